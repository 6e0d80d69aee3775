/*
 * Holds the form for saving or restyling one measurement and writes it to the page. Loading fills
 * the text fields from a new draft, a saved measurement or the parent of a composite draft, and
 * the resulting m_uid later decides between adding and updating. Style changes go into the fields
 * and, as a preview, to the editing provider and the canvas. Saving takes the current shape from
 * the canvas or provider, lays the fields over it and waits for the page's write. The editor may
 * close during that wait, so the code after it must not rely on the object still being there.
 */
#include "canvas/model/save_measurement_editor_logic.h"

#include "app/model/snackbar_service.h"
#include "canvas/model/canvas_notifier_mobile.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "projects/model/error_text.h"
#include "projects/model/page_store.h"
#include "sync/project_repo.h"
#include "sync/versioned_sync_api.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

Q_LOGGING_CATEGORY(lcEditor, "tavrin.canvas.editor", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSave, "tavrin.canvas.save", QtInfoMsg)

constexpr double kDefaultWidth = 2.0;
constexpr double kDefaultFillPercent = 50.0;

bool isCount(CanvasMeasurmentType type) { return type == CanvasMeasurmentType::countMarker; }

double numberOr(const QString &text, double fallback) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(value) ? value : fallback;
}

// The option after `value` in the direction of `step`; `value` itself at either end.
double nextOption(const std::vector<int> &options, double value, int step) {
  // Only the sign of `step` counts. The value need not be an option itself: from 5 in the width
  // list, up gives 8 and down gives 4.
  if (step > 0) {
    const auto above = std::find_if(options.begin(), options.end(),
                                    [value](int option) { return option > value; });
    return above == options.end() ? value : *above;
  }
  if (step < 0) {
    // Searched from the back, so the first option below `value` is also the nearest one.
    const auto below = std::find_if(options.rbegin(), options.rend(),
                                    [value](int option) { return option < value; });
    return below == options.rend() ? value : *below;
  }
  return value;
}

// Points into `state`, so the result is good only while that state lives unchanged. Adding to and
// removing from an area both work on the area list. Null means the type has no list of finished
// shapes.
const std::vector<CanvasMeasurement> *listOf(const CanvasState &state, CanvasMeasurmentType type) {
  switch (type) {
  case CanvasMeasurmentType::linearMeasurement:
    return &state.allLinearLines;
  case CanvasMeasurmentType::areaMeasurement:
  case CanvasMeasurmentType::addAreaMeasurement:
  case CanvasMeasurmentType::removeAreaMeasurement:
    return &state.allAreaLines;
  case CanvasMeasurmentType::countMarker:
    return &state.allCounterMarkers;
  default:
    return nullptr;
  }
}

// A stale version can arrive as either of two exception types, depending on which layer refused
// the write, so both are looked at. Any other error counts as not stale.
bool isStaleVersion(const std::exception &error) {
  if (const auto *versioned = dynamic_cast<const VersionedSyncException *>(&error))
    return versioned->reason == VersionedSyncErrorReason::staleVersion;
  if (const auto *rejected = dynamic_cast<const PageWriteRejected *>(&error))
    return rejected->staleVersion();
  return false;
}

} // namespace

MeasurementChipData SaveMeasurementEditorLogic::valueChip() const {
  return MeasurementChipCalculator::fromEditingContext(
      m_services.canvas.state(), m_services.providers.editingMeasurement.value(), m_measurement,
      m_uid, measurementSystem(), m_type);
}

QString SaveMeasurementEditorLogic::typeTitle(CanvasMeasurmentType type) {
  switch (type) {
  case CanvasMeasurmentType::areaMeasurement:
    return QStringLiteral("Area");
  case CanvasMeasurmentType::linearMeasurement:
    return QStringLiteral("Linear");
  case CanvasMeasurmentType::countMarker:
    return QStringLiteral("Count");
  default:
    return QStringLiteral("Measurement");
  }
}

// The options must stay in ascending order, because nextOption() takes the first match from either
// end as the nearest one. The same holds for the opacities.
const std::vector<int> &SaveMeasurementEditorLogic::widthOptions() {
  static const std::vector<int> options{1, 2, 3, 4, 8, 12, 16, 24, 32, 48, 56};
  return options;
}

const std::vector<int> &SaveMeasurementEditorLogic::opacityOptions() {
  static const std::vector<int> options{25, 50, 75, 100};
  return options;
}

SaveMeasurementEditorLogic::SaveMeasurementEditorLogic(Services services,
                                                       CanvasMeasurmentType type,
                                                       std::optional<CanvasMeasurement> measurement,
                                                       QObject *parent)
    : QObject(parent), m_services(services), m_type(type), m_measurement(std::move(measurement)) {
  // Loading here emits changed() before a listener can be connected, so the creator has to read
  // the fields itself once. It can also write to the providers and the canvas when the type is a
  // count marker.
  load(m_measurement);
}

SaveMeasurementEditorLogic::~SaveMeasurementEditorLogic() = default;

MeasurementSystem SaveMeasurementEditorLogic::measurementSystem() const {
  return m_services.canvas.state().measurementSystem;
}

void SaveMeasurementEditorLogic::setHostMeasurement(std::optional<CanvasMeasurement> measurement) {
  // What makes it another measurement is its uid, parent and type. A new copy of the same one, for
  // example with a changed colour or shape, replaces m_measurement but does not reload, so the
  // name and styles typed so far survive.
  const auto identity = [](const std::optional<CanvasMeasurement> &m) {
    return m ? std::make_tuple(true, m->uid, m->parentUid, m->measurementType)
             : std::make_tuple(false, QString(), std::optional<QString>(),
                               CanvasMeasurmentType::idle);
  };
  const bool another = identity(measurement) != identity(m_measurement);
  m_measurement = std::move(measurement);
  if (another)
    load(m_measurement);
}

QString SaveMeasurementEditorLogic::defaultName(CanvasMeasurmentType type,
                                                const std::vector<CanvasMeasurement> &measurements) {
  // Counts only the measurements of this type, so a page with two areas and five linear runs
  // suggests "Area 3".
  const auto count = std::count_if(measurements.begin(), measurements.end(),
                                   [type](const CanvasMeasurement &m) {
                                     return m.measurementType == type;
                                   });
  return typeTitle(type) + QLatin1Char(' ') + QString::number(count + 1);
}

void SaveMeasurementEditorLogic::load(const std::optional<CanvasMeasurement> &measurement) {
  m_name.clear();
  m_width.clear();
  m_fill.clear();
  m_radius.clear();
  // Typed part names belong to the previous measurement and must go before parts() fills the map
  // again.
  m_partNames.clear();
  m_loadError.reset();
  // A colour the source does not set must not carry over from the previous measurement.
  m_outlineColor = QColor::fromRgba(kDefaultOutline);
  m_fillColor = QColor::fromRgba(kDefaultFill);
  qCDebug(lcEditor).noquote() << "[_load] uid='" + (measurement ? measurement->uid : QString()) +
                                     "'";

  // Three cases follow. No measurement, or one with neither uid nor parent, is a new one; an empty
  // uid with a parent is a composite draft, which edits that parent; a uid means a saved
  // measurement.
  const bool newMain = !measurement || (measurement->uid.isEmpty() && !measurement->parentUid);
  if (newMain) {
    const auto &page = m_services.providers.activePage.value();
    m_name = defaultName(m_type, page ? page->measurements : std::vector<CanvasMeasurement>{});
    m_width = QStringLiteral("2.0");
    m_fill = QStringLiteral("50");
    m_radius = QStringLiteral("32.0");
    // A draft can already have colours of its own, and these win over the defaults set above.
    if (measurement && measurement->outlineColor)
      m_outlineColor = *measurement->outlineColor;
    if (measurement && measurement->fillColor)
      m_fillColor = *measurement->fillColor;
    // An empty uid makes the save add a measurement instead of updating one.
    m_uid.clear();
    qCDebug(lcEditor).noquote() << "[_load] NEW main with default='" + m_name + "'";
  } else {
    std::optional<CanvasMeasurement> source;
    if (measurement->uid.isEmpty()) {
      const QString parentUid = *measurement->parentUid;
      // The open page is read rather than the page list, which a page opening leaves as it was
      // until the first change.
      if (const auto &page = m_services.providers.activePage.value())
        for (const auto &stored : page->measurements)
          if (stored.uid == parentUid)
            source = m_services.canvas.toShown(stored);
      // Without the parent there is nothing to fill the form from. The fields stay blank, and with
      // an empty name canSave() is false.
      if (!source) {
        m_uid.clear();
        m_loadError = "[_load] composite draft but parentUid=" + parentUid + " missing";
        qCWarning(lcEditor).noquote() << *m_loadError;
        emit changed();
        return;
      }
      qCDebug(lcEditor).noquote() << "[_load] Composite draft → parent uid='" + parentUid + "'";
    } else {
      source = measurement;
      qCDebug(lcEditor).noquote() << "[_load] Editing existing uid='" + measurement->uid + "'";
    }
    // For a composite draft this is the parent's uid, so saving updates the parent and does not
    // add a second measurement.
    m_uid = source->uid;
    m_name = source->label;
    m_width = QString::number(source->outlineWidth.value_or(kDefaultWidth), 'f', 1);
    // The field holds percent while the measurement holds a fraction: 0.25 becomes "25". Rounding
    // removes the noise of the multiplication.
    m_fill = QString::number(std::lround(source->fillColorOpacity.value_or(0.5) * 100));
    m_radius = QString::number(source->counterDotRadius.value_or(kDefaultRadius), 'f', 1);
    m_outlineColor = source->outlineColor.value_or(QColor::fromRgba(kDefaultOutline));
    // Without a fill colour in the source, the default set at the start of the load stays.
    if (source->fillColor)
      m_fillColor = *source->fillColor;
  }

  if (isCount(m_type)) {
    // Only a saved marker is put into the provider and the canvas here. A new one has no uid yet,
    // and its dots are still being placed.
    if (measurement && !measurement->uid.isEmpty() && isCount(measurement->measurementType)) {
      m_services.providers.editingMeasurement.set(*measurement);
      m_services.canvas.seedCounterForEditing(*measurement);
    }
    // This runs after the seeding above, because the lookup falls back to the editing provider. A
    // marker without a radius gets the default at once, so the canvas draws what the form shows.
    if (auto counter = currentCounterMeasurement(); counter && !counter->counterDotRadius) {
      const auto seeded = counter->copyWith({.counterDotRadius = kDefaultRadius});
      preview(seeded);
    }
  }
  emit changed();
}

void SaveMeasurementEditorLogic::setName(const QString &name) {
  if (name == m_name)
    return;
  m_name = name;
  emit changed();
}

// Rounded for display only: a stored width of 2.5 shows as 3, yet merged() still saves 2.5 unless
// the width is stepped.
int SaveMeasurementEditorLogic::shownWidth() const {
  return int(std::lround(numberOr(m_width, kDefaultWidth)));
}

int SaveMeasurementEditorLogic::shownFill() const {
  return int(std::lround(numberOr(m_fill, kDefaultFillPercent)));
}

int SaveMeasurementEditorLogic::shownRadius() const {
  return int(std::lround(numberOr(m_radius, kDefaultRadius)));
}

std::optional<CanvasMeasurement>
SaveMeasurementEditorLogic::liveIn(const CanvasState &state, const CanvasMeasurement &measurement) {
  const auto *list = listOf(state, measurement.measurementType);
  if (!list)
    return std::nullopt;
  // An unsaved draft has an empty uid and is found by it, as the entry of its type whose uid is
  // empty too.
  const auto found = std::find_if(list->begin(), list->end(), [&](const CanvasMeasurement &m) {
    return m.uid == measurement.uid;
  });
  return found == list->end() ? std::nullopt : std::optional(*found);
}

// Looks up by m_uid and m_type, not by m_measurement, so for a composite draft it finds the parent
// in the canvas.
std::optional<CanvasMeasurement> SaveMeasurementEditorLogic::liveTarget() const {
  CanvasMeasurement probe;
  probe.uid = m_uid;
  probe.measurementType = m_type;
  return liveIn(m_services.canvas.state(), probe);
}

std::optional<CanvasMeasurement> SaveMeasurementEditorLogic::currentCounterMeasurement() const {
  if (!isCount(m_type))
    return std::nullopt;
  // The canvas's marker comes first, as the host's copy may be older. The editing provider serves
  // when no marker there has the host's uid, or when the host gave no measurement.
  if (m_measurement) {
    for (const auto &marker : m_services.canvas.state().allCounterMarkers)
      if (marker.uid == m_measurement->uid)
        return marker;
  }
  const auto &editing = m_services.providers.editingMeasurement.value();
  if (editing && isCount(editing->measurementType))
    return editing;
  return std::nullopt;
}

// Provider and canvas are set together, so that later reads of either one see the same style.
// Nothing is written to the page.
void SaveMeasurementEditorLogic::preview(const CanvasMeasurement &measurement) {
  m_services.providers.editingMeasurement.set(measurement);
  m_services.canvas.updateDraftStyle(measurement);
}

void SaveMeasurementEditorLogic::stepWidth(int step) {
  const double option = nextOption(widthOptions(), numberOr(m_width, kDefaultWidth), step);
  // At either end of the list the option equals the current value, and the text is left as it was,
  // so "56.0" does not turn into "56".
  if (option != numberOr(m_width, kDefaultWidth))
    m_width = QString::number(option);
  if (const auto target = liveTarget())
    preview(target->copyWith({.outlineWidth = option}));
  emit changed();
}

void SaveMeasurementEditorLogic::stepOpacity(int step) {
  const double option = nextOption(opacityOptions(), numberOr(m_fill, kDefaultFillPercent), step);
  if (option != numberOr(m_fill, kDefaultFillPercent))
    m_fill = QString::number(option);
  // The measurement keeps a fraction, so a step from 50 to 75 percent previews as 0.75.
  if (const auto target = liveTarget())
    preview(target->copyWith({.fillColorOpacity = std::clamp(option / 100.0, 0.0, 1.0)}));
  emit changed();
}

void SaveMeasurementEditorLogic::stepRadius(int step) {
  // Steps from the rounded value: "32.4" shows as 32, and one step up gives 33. The result stays
  // within 1 to 99.
  const int radius = std::clamp(shownRadius() + step, 1, 99);
  m_radius = QString::number(radius);
  updateCounterStyle(std::nullopt, radius);
  emit changed();
}

void SaveMeasurementEditorLogic::setOutlineColor(const QColor &color) {
  m_outlineColor = color;
  // The preview builds on the measurement being edited. When there is none, the colour waits in
  // the field and reaches the measurement through merged() on saving.
  if (const auto &editing = m_services.providers.editingMeasurement.value())
    preview(editing->copyWith({.outlineColor = color}));
  emit changed();
}

void SaveMeasurementEditorLogic::setFillColor(const QColor &color) {
  m_fillColor = color;
  if (const auto &editing = m_services.providers.editingMeasurement.value())
    preview(editing->copyWith({.fillColor = color}));
  emit changed();
}

void SaveMeasurementEditorLogic::setCounterColor(const QColor &color) {
  m_outlineColor = color;
  updateCounterStyle(color, std::nullopt);
  emit changed();
}

void SaveMeasurementEditorLogic::updateCounterStyle(std::optional<QColor> color,
                                                    std::optional<double> radius) {
  const auto counter = currentCounterMeasurement();
  if (!counter)
    return;
  CanvasMeasurement::Changes changes;
  if (color) {
    // A marker's outline and fill take the same colour.
    changes.outlineColor = color;
    changes.fillColor = color;
  }
  // Written on a colour change as well, so a marker that had no radius leaves here with one.
  changes.counterDotRadius = radius ? *radius : counter->counterDotRadius.value_or(kDefaultRadius);
  preview(counter->copyWith(changes));
}

std::optional<MeasurementBreakdown> SaveMeasurementEditorLogic::parts() {
  if (!m_measurement)
    return std::nullopt;
  // The breakdown is made from the shape now on the canvas, so parts drawn or removed during
  // editing show up without a reload.
  const auto live = liveIn(m_services.canvas.state(), *m_measurement);
  if (!live)
    return std::nullopt;
  auto breakdown = measurementBreakdownFor(*live, m_services.canvas.state().scale);
  // Names are matched to parts by id. If even one id could change between calls, a name might land
  // on the wrong part, so no parts are offered at all.
  if (!breakdown || breakdown->components.empty() ||
      !std::all_of(breakdown->components.begin(), breakdown->components.end(),
                   [](const MeasurementComponent &c) { return c.idsStable; }))
    return std::nullopt;
  // Asking for the parts also brings m_partNames up to date. Until this has run, partName() finds
  // nothing and setPartName() ignores its input.
  syncPartFields(breakdown->components);
  return breakdown;
}

// A name already held is kept, even an emptied one, and a part seen for the first time starts with
// its stored name. Building a new map drops the names of parts that are gone.
void SaveMeasurementEditorLogic::syncPartFields(const std::vector<MeasurementComponent> &components) {
  std::map<QString, QString> names;
  for (const auto &component : components) {
    const auto kept = m_partNames.find(component.partId);
    names[component.partId] =
        kept != m_partNames.end() ? kept->second : component.name.value_or(QString());
  }
  m_partNames = std::move(names);
}

std::optional<QString> SaveMeasurementEditorLogic::partName(const QString &partId) const {
  const auto found = m_partNames.find(partId);
  return found == m_partNames.end() ? std::nullopt : std::optional(found->second);
}

void SaveMeasurementEditorLogic::setPartName(const QString &partId, const QString &name) {
  // Ids not listed by the last parts() call are ignored, so a late edit from a removed field
  // cannot bring its part back.
  if (m_partNames.contains(partId))
    m_partNames[partId] = name;
}

QString SaveMeasurementEditorLogic::highlightOwner() const {
  return m_measurement ? m_measurement->uid : QString();
}

void SaveMeasurementEditorLogic::setPartFocused(const QString &partId, bool focused) {
  auto &highlighted = m_services.providers.highlightedMeasurementPart;
  const MeasurementPartRef ref{highlightOwner(), partId};
  // When focus moves between fields, the new one may report before the old one lets go. Clearing
  // only if the highlight is still this part keeps the old field from erasing the new highlight.
  if (focused)
    highlighted.set(ref);
  else if (highlighted.value() == ref)
    highlighted.set(std::nullopt);
}

void SaveMeasurementEditorLogic::clearPartHighlight() {
  auto &highlighted = m_services.providers.highlightedMeasurementPart;
  const auto &current = highlighted.value();
  // The highlight is shared, so it is cleared only when it marks a part of this editor's
  // measurement.
  if (current && current->measurementUid == highlightOwner() &&
      m_partNames.contains(current->partId))
    highlighted.set(std::nullopt);
}

// The m_saving test also keeps a second press from starting another write while the first is
// waiting.
bool SaveMeasurementEditorLogic::canSave() const { return !m_name.trimmed().isEmpty() && !m_saving; }

std::optional<CanvasMeasurement> SaveMeasurementEditorLogic::saveSource() const {
  const auto &state = m_services.canvas.state();
  const auto &editing = m_services.providers.editingMeasurement.value();
  if (isCount(m_type)) {
    // Dots still being placed are newer than what the provider holds, so the in-progress marker
    // comes first.
    if (state.inProgressCounterMeasurement) {
      qCDebug(lcEditor).noquote()
          << "[_save] Using in-progress counter with "
          << state.inProgressCounterMeasurement->points.size() << " dots";
      return state.inProgressCounterMeasurement;
    }
    return editing;
  }
  // A new shape is looked for among the canvas lists first, then in the provider.
  if (m_uid.isEmpty()) {
    qCDebug(lcEditor) << "[_save] Looking for draft (uid.isEmpty) in canvas lists";
    if (auto draft = liveTarget()) {
      qCDebug(lcEditor).noquote() << "[_save] Found draft: points=" << draft->points.size();
      return draft;
    }
    return editing;
  }
  qCDebug(lcEditor).noquote() << "[_save] Looking for existing uid='" + m_uid + "'";
  // There is no fallback for a saved measurement: if the canvas no longer has it, the save ends
  // with a message instead of writing an older copy.
  auto existing = liveTarget();
  if (existing)
    qCDebug(lcEditor).noquote() << "[_save] Found existing: label='" + existing->label + "'";
  return existing;
}

CanvasMeasurement SaveMeasurementEditorLogic::merged(const CanvasMeasurement &source) const {
  CanvasMeasurement::Changes changes;
  changes.label = m_name.trimmed();
  changes.outlineColor = m_outlineColor;
  changes.fillColor = m_fillColor;
  // Percent back to a fraction, held within 0 to 1: "50" gives 0.5 and "150" would give 1.
  changes.fillColorOpacity = std::clamp(numberOr(m_fill, kDefaultFillPercent) / 100.0, 0.0, 1.0);
  changes.outlineWidth = numberOr(m_width, kDefaultWidth);
  if (isCount(m_type))
    changes.counterDotRadius = numberOr(m_radius, kDefaultRadius);
  changes.pointCount = int(source.points.size());
  // With no names held, the source's parts pass through copyWith() unchanged. Otherwise each part
  // is matched by id, and one without an entry keeps its name.
  if (!source.parts.empty() && !m_partNames.empty()) {
    std::vector<MeasurementPart> parts;
    for (const auto &part : source.parts) {
      const auto name = m_partNames.find(part.id);
      parts.push_back(name == m_partNames.end() ? part : part.withName(name->second));
    }
    changes.parts = std::move(parts);
  }
  auto updated = source.copyWith(changes);
  qCDebug(lcEditor).noquote() << "[_save] Merged form → updated.label='" + updated.label + "'";
  return updated;
}

QCoro::Task<void> SaveMeasurementEditorLogic::saveMeasurement() {
  if (!canSave())
    co_return;
  // The save goes on when the editor closes meanwhile: only the editor's own state is left.
  const TaskScope::Lifetime editor = m_tasks.lifetime();
  const Services services = m_services; // references that outlive the editor
  // Every way out calls this to allow saving again. It checks the editor first, since m_saving and
  // changed() belong to an object that may have gone during the wait.
  const auto finish = [&] {
    if (editor.ended())
      return;
    m_saving = false;
    emit changed();
  };
  m_saving = true;
  emit changed();
  // A local of the coroutine, so it lasts through the wait and the canvas update, whichever way
  // the save ends.
  const EditorWriteRun write(services.providers, &EditorWrites::measurement);
  qCDebug(lcEditor).noquote() << "[_save] start – _uid='" + m_uid + "'";
  try {
    const auto source = saveSource();
    // The shape must also be of the editor's type, as the provider may hold a measurement of
    // another kind.
    if (!source || source->measurementType != m_type) {
      m_services.snackbar.show(QStringLiteral("Unable to save measurement. Please try again."));
      finish();
      co_return;
    }
    const CanvasMeasurement updated = merged(*source);
    // Done before the wait, while the editor's members can still be used.
    clearPartHighlight();
    CanvasMeasurement stored = updated;
    if (m_uid.isEmpty()) {
      qCDebug(lcSave) << "[_save] Calling addMeasurement(...)";
      // The returned copy carries the uid the page gave it, which the canvas needs in place of the
      // draft. An update returns nothing, so there `stored` remains the merged copy.
      stored = co_await services.pageMeasurements.addMeasurement(updated);
      qCDebug(lcSave).noquote() << "[_save] addMeasurement → uid='" + stored.uid + "'";
    } else {
      qCDebug(lcSave) << "[_save] Calling updateMeasurement(...)";
      co_await services.pageMeasurements.updateMeasurement(updated);
      qCDebug(lcSave).noquote() << "[_save] updateMeasurement complete for uid='" + stored.uid +
                                       "'";
    }
    finish();
    // From here on only `services` and locals are used, so the canvas and the sheet are brought up
    // to date even if the editor has closed.
    services.canvas.replaceDraftWith(stored);
    qCDebug(lcEditor) << "[_save] Canvas updated with saved measurement";
    services.providers.editingMeasurement.set(std::nullopt);
    services.pageMeasurements.setMeasurementSheetMode(MeasurementSheetMode::viewing);
    services.canvas.clearTempUndoRedo();
    qCDebug(lcEditor) << "[_save] Closed editor → VIEWING mode";
    // Asked again here, because emitting needs the editor itself.
    if (!editor.ended())
      emit saved(stored);
  } catch (const DeletedElsewhere &) {
    // Said already by the page's writer; the page (or its project) has gone, and its editor
    // with it.
    qCWarning(lcEditor) << "[_save] page or project deleted on another device";
    // Handlers are tried in order, so this case stands before the general one. It closes the
    // editing state as a success does, since there is no page left to try again on.
    finish();
    services.providers.editingMeasurement.set(std::nullopt);
    services.pageMeasurements.setMeasurementSheetMode(MeasurementSheetMode::viewing);
  } catch (const std::exception &error) {
    qCWarning(lcEditor) << "[_save] ERROR: " << error.what();
    // A stale version gets no message here. The draft, the provider and the sheet mode are left
    // alone after any failure in this branch, so the user can save again.
    if (!isStaleVersion(error))
      services.snackbar.show(QStringLiteral("Unable to save measurement: ") +
                             userMessageOf(std::current_exception()));
    finish();
  }
}

} // namespace tavrin
