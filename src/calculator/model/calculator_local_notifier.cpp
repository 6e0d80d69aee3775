/*
 * Builds the calculator's rows from one snapshot of pages, overlay entries, walls and drafts, and
 * lets them be edited ahead of their save. calculatorRows first puts measurement and manual rows
 * in order, page by page when grouped, and then expands each into itself and its derived rows. The
 * notifier holds the finished list. An edit changes a copy of it, publishes the copy at once and
 * then awaits the save; a failed save is logged and leaves the published rows as they are.
 * Publishing comes before the save, so whatever the save needs is copied out of the notifier
 * first.
 */
#include "calculator/model/calculator_local_notifier.h"

#include "app/model/logger.h"
#include "app/model/snackbar_service.h"
#include "calculator/model/calculator_overlay_controller.h"
#include "calculator/model/pricing_actions.h"
#include "geometry/calculator_rows.h"

#include <cmath>

namespace tavrin {
namespace {

// Null means either that there is no overlay or that it has no entry for the id.
const CalculatorRow *entryOf(const CalculatorRowInputs &inputs, const QString &id) {
  return inputs.overlay ? inputs.overlay->entries.find(id) : nullptr;
}

// The measurement and manual rows of one page in the given order.
void appendPageRows(std::vector<CalculatorItem> &out,
                    const std::shared_ptr<const CalculatorRowInputs> &shared,
                    const ProjectPage &page, const std::vector<QString> &storedOrder,
                    const std::vector<QString> &manualIds) {
  // The rows are collected in a map first, because the final order mixes measurements and manual
  // rows and can be worked out only once both id lists are complete.
  const CalculatorRowInputs &inputs = *shared;
  std::map<QString, CalculatorItem> rows;
  std::vector<QString> measurementIds;
  for (const CanvasMeasurement &m : page.measurements) {
    if (!isCalculatorMeasurement(m))
      continue;
    measurementIds.push_back(m.uid);
    rows.emplace(m.uid,
                 CalculatorItem::fromMeasurement({shared, m}, entryOf(inputs, m.uid), page.uid,
                                                 page.name, page.measurementSystem));
  }
  // The entry is dereferenced unchecked, so manualIds may hold only ids that have an entry in the
  // overlay.
  for (const QString &id : manualIds)
    rows.emplace(id, CalculatorItem::fromManual(id, *entryOf(inputs, id), page.uid, page.name,
                                                page.measurementSystem));
  // Each row is moved out of the map and at throws for an unknown id, so the normalised order must
  // name only collected rows, and each of them once.
  for (const QString &id : normalizeCalculatorRowOrder(storedOrder, manualIds, measurementIds))
    out.push_back(std::move(rows.at(id)));
}

// Turns one row into itself followed by the rows derived from it. It keeps only a reference to the
// inputs and so must not outlive them; calculatorRows uses it as a local while holding the
// snapshot.
class DerivedExpansion {
public:
  explicit DerivedExpansion(const CalculatorRowInputs &inputs) : m_inputs(inputs) {}

  void expand(CalculatorItem row, std::vector<CalculatorItem> &out) const {
    const ProjectPage *page = row.measurement ? pageOf(row.pageUid) : nullptr;
    // A row without a measurement, or one whose page is not found, passes through unchanged, since
    // the derived rows need the page's scale and units.
    if (!page) {
      out.push_back(std::move(row));
      return;
    }
    // The derived rows share the measurement row's copy.
    const Shared<CanvasMeasurement> shared = row.measurement;
    const CanvasMeasurement &m = *shared;
    const auto breakdown = measurementBreakdownFor(m, page->scale);
    // Priced by parts, the measurement's row only heads its parts. Its own cost and markup are
    // cleared so that they do not stand beside the prices of the parts, and the rows for the
    // undivided measurement below are skipped.
    if (breakdown && m_inputs.partPriced.count(m.uid)) {
      row.isPricedByParts = true;
      row.cost = 0;
      row.markup = 0;
      out.push_back(std::move(row));
      for (const MeasurementComponent &component : breakdown->components)
        partRows(shared, *page, component, out);
      return;
    }
    const bool isLinear = m.measurementType == CanvasMeasurmentType::linearMeasurement;
    // The stored wall is looked up under the measurement for linear and area measurements alike. A
    // linear row shows the height itself, while an area passes the wall to its perimeter row.
    const QString wallRowId = WallTarget{page->uid, m.uid}.rowId();
    const WallView *wall = wallOf(wallRowId);
    if (isLinear) {
      row.showsWallHeight = true;
      row.wallHeightFt = wall ? std::optional(wall->wall.heightFt) : std::nullopt;
    }
    // The row is moved away here and must not be read below. The measurement stays reachable
    // through shared, which was copied from the row beforehand.
    out.push_back(std::move(row));
    if (breakdown) {
      for (const MeasurementComponent &component : breakdown->components)
        out.push_back(CalculatorItem::fromComponent(shared, component, page->uid, page->name,
                                                    page->measurementSystem));
    }
    if (isLinear) {
      wallRow(shared, *page, m.uid, std::nullopt, std::nullopt, out);
    } else if (m.measurementType == CanvasMeasurmentType::areaMeasurement) {
      const QString perimeterRowId = PerimeterTarget{page->uid, m.uid}.rowId();
      out.push_back(CalculatorItem::fromPerimeter(
          shared, entryOf(m_inputs, perimeterRowId), page->uid, page->name, page->scale,
          page->measurementSystem, wall ? std::optional(wall->wall) : std::nullopt));
      wallRow(shared, *page, perimeterRowId, std::nullopt, std::nullopt, out);
    }
  }

private:
  // The active page is tried first, so its copy is used even when the page list holds one with the
  // same uid.
  const ProjectPage *pageOf(const QString &pageId) const {
    if (m_inputs.activePage && m_inputs.activePage->uid == pageId)
      return &*m_inputs.activePage;
    for (const ProjectPage &page : m_inputs.pages) {
      if (page.uid == pageId)
        return &page;
    }
    return nullptr;
  }

  const WallView *wallOf(const QString &rowId) const {
    const auto it = m_inputs.walls.find(rowId);
    return it == m_inputs.walls.end() ? nullptr : &it->second;
  }

  // Adds a wall row only when a height is known. Drafts are looked up by anchorId, the row the
  // wall hangs from, while the stored wall and its entry are found under the wall row's own id. A
  // drafted height wins: with 8 ft stored and 9 ft drafted the row shows 9. A draft with no stored
  // wall gives a row without a wall id, and with neither there is no row.
  void wallRow(const Shared<CanvasMeasurement> &shared, const ProjectPage &page,
               const QString &anchorId, const std::optional<AreaPerimeter> &length,
               const std::optional<QString> &partId, std::vector<CalculatorItem> &out) const {
    const CanvasMeasurement &m = *shared;
    const QString rowId = partId ? PartTarget{PartSlot::wall, page.uid, m.uid, *partId}.rowId()
                                 : WallTarget{page.uid, m.uid}.rowId();
    const WallView *wall = wallOf(rowId);
    std::optional<double> height;
    if (const auto draft = m_inputs.drafts.find(anchorId); draft != m_inputs.drafts.end())
      height = draft->second.heightFt;
    if (!height && wall)
      height = wall->wall.heightFt;
    if (!height)
      return;
    out.push_back(CalculatorItem::fromWall(shared, length, entryOf(m_inputs, rowId), page.uid,
                                           page.name, partId, *height,
                                           wall ? std::optional(wall->wall.wallId) : std::nullopt,
                                           page.measurementSystem, page.scale));
  }

  // Adds the rows of one part in display order: the part itself, for areas its perimeter, and then
  // its wall if that has a height. The wall's draft is sought under the perimeter row for an area
  // and under the part's own row otherwise.
  void partRows(const Shared<CanvasMeasurement> &shared, const ProjectPage &page,
                const MeasurementComponent &component, std::vector<CalculatorItem> &out) const {
    const CanvasMeasurement &m = *shared;
    const QString componentRowId =
        PartTarget{PartSlot::qty, page.uid, m.uid, component.partId}.rowId();
    const QString perimeterRowId =
        PartTarget{PartSlot::perimeter, page.uid, m.uid, component.partId}.rowId();
    const WallView *wall =
        wallOf(PartTarget{PartSlot::wall, page.uid, m.uid, component.partId}.rowId());
    const std::optional<WallEntry> wallEntry = wall ? std::optional(wall->wall) : std::nullopt;
    const CalculatorRow *entry = entryOf(m_inputs, componentRowId);
    out.push_back(CalculatorItem::fromComponent(
        shared, component, page.uid, page.name, page.measurementSystem,
        {.entry = entry ? std::optional(*entry) : std::nullopt,
         .priced = true,
         .wall = wallEntry}));
    const bool isArea = m.measurementType == CanvasMeasurmentType::areaMeasurement;
    if (isArea) {
      out.push_back(CalculatorItem::fromPartPerimeter(
          shared, component, entryOf(m_inputs, perimeterRowId), page.uid, page.name,
          page.measurementSystem, wallEntry));
      // An empty length is what expand passes for an undivided measurement, so a part without a
      // perimeter passes needsReview to stay distinct from it.
      wallRow(shared, page, perimeterRowId,
              component.perimeter ? component.perimeter : AreaPerimeter::needsReview(),
              component.partId, out);
    } else {
      wallRow(shared, page, componentRowId, CalculatorItem::runLength(component), component.partId,
              out);
    }
  }

  const CalculatorRowInputs &m_inputs;
};

// Rounds to two decimals, so 3.3333 becomes 3.33.
double roundedToCents(double value) { return std::round(value * 100) / 100; }

} // namespace

std::vector<CalculatorItem> calculatorRows(std::shared_ptr<const CalculatorRowInputs> shared) {
  const CalculatorRowInputs &inputs = *shared;
  std::vector<CalculatorItem> rows;
  // A named empty list lets storedOrder bind to either vector by reference; a temporary in its
  // place would force a copy of the stored order.
  const std::vector<QString> noOrder;
  const std::vector<QString> &storedOrder = inputs.overlay ? inputs.overlay->rowOrder : noOrder;
  if (inputs.grouped) {
    for (const ProjectPage *pagePtr : resolvedGroupedPages(inputs.pages)) {
      const ProjectPage &page = *pagePtr;
      const std::vector<QString> section =
          groupedCalculatorSectionIdsForPage(storedOrder, page.uid);
      // Keeps the section's manual ids, each at its first place. Ids without an entry are dropped
      // here, which appendPageRows relies on.
      std::vector<QString> manualIds;
      for (const QString &id : section) {
        const CalculatorRow *entry = entryOf(inputs, id);
        if (entry && entry->isManual &&
            std::find(manualIds.begin(), manualIds.end(), id) == manualIds.end())
          manualIds.push_back(id);
      }
      appendPageRows(rows, shared, page, section, manualIds);
    }
  } else if (inputs.activePage) {
    appendPageRows(rows, shared, *inputs.activePage, storedOrder,
                   inputs.overlay ? manualCalculatorRowIds(inputs.overlay->entries)
                                  : std::vector<QString>{});
  }
  // Expansion comes after ordering, so derived rows directly follow the row they belong to and
  // need no place in the stored order.
  std::vector<CalculatorItem> expanded;
  expanded.reserve(rows.size() * 2);
  const DerivedExpansion expansion(inputs);
  for (CalculatorItem &row : rows)
    expansion.expand(std::move(row), expanded);
  return expanded;
}

// The rows are worked out once from the inputs. The edits below change the finished list and do
// not run calculatorRows again.
CalculatorLocalNotifier::CalculatorLocalNotifier(CalculatorRowInputs inputs, Services services)
    : m_services(services),
      m_rows(calculatorRows(std::make_shared<const CalculatorRowInputs>(std::move(inputs)))) {}

CalculatorLocalNotifier::~CalculatorLocalNotifier() = default;

// The pointer leads into m_rows, so it is void once publish replaces the list.
const CalculatorItem *CalculatorLocalNotifier::rowById(const QString &rowId) const {
  const auto it = std::find_if(m_rows.begin(), m_rows.end(),
                               [&](const CalculatorItem &row) { return row.id == rowId; });
  return it == m_rows.end() ? nullptr : &*it;
}

void CalculatorLocalNotifier::publish(std::vector<CalculatorItem> rows) {
  m_rows = std::move(rows);
  emit stateChanged();
}

// Uses no member of the notifier, since that may be destroyed while the save runs. The lifetime
// token tells whether it still exists: the failure is logged either way, but the snackbar appears
// only while the notifier lives.
QCoro::Task<void> CalculatorLocalNotifier::savePricing(QCoro::Task<void> save,
                                                       TaskScope::Lifetime notifier,
                                                       SnackbarService *snackbar) {
  try {
    co_await std::move(save);
  } catch (const std::exception &error) {
    Logger::log("GENERAL", "[Calculator] pricing save failed: " + QString::fromUtf8(error.what()));
    if (!notifier.ended() && snackbar)
      snackbar->show("Unable to save pricing. Please try again.");
  }
}

// The arguments are taken by value because the coroutine still needs them after it has been
// suspended. Without an overlay service, or for a row that is not manual, nothing is published
// either.
QCoro::Task<void> CalculatorLocalNotifier::updateManual(QString rowId,
                                                        CalculatorItem::Changes changes) {
  const CalculatorItem *row = rowById(rowId);
  if (!row || !row->isManual || !m_services.overlay)
    co_return;
  std::vector<CalculatorItem> next = m_rows;
  for (CalculatorItem &item : next) {
    if (item.id == rowId)
      item = item.copyWith(changes);
  }
  // Both copies must be taken before publish, as the members may no longer be readable after it.
  const Services services = m_services;
  const TaskScope::Lifetime alive = m_tasks.lifetime();
  publish(std::move(next));
  // From here on `this` may be gone: the save's result replaces the row list.
  co_await savePricing(services.overlay->updateManualRow(rowId, {.name = changes.name,
                                                                 .qty = changes.qty,
                                                                 .unit = changes.unit,
                                                                 .cost = changes.cost,
                                                                 .markup = changes.markup,
                                                                 .hidden = changes.isHidden}),
                       alive, services.snackbar);
}

// This and the three wrappers after it each fill one field of Changes and leave the others unset.
QCoro::Task<void> CalculatorLocalNotifier::updateManualName(QString rowId, QString name) {
  co_await updateManual(rowId, {.name = name});
}
QCoro::Task<void> CalculatorLocalNotifier::updateManualUnit(QString rowId, QString unit) {
  co_await updateManual(rowId, {.unit = unit});
}
QCoro::Task<void> CalculatorLocalNotifier::updateManualQty(QString rowId, double qty) {
  co_await updateManual(rowId, {.qty = qty});
}
QCoro::Task<void> CalculatorLocalNotifier::setManualHidden(QString rowId, bool hidden) {
  co_await updateManual(rowId, {.isHidden = hidden});
}

QCoro::Task<void> CalculatorLocalNotifier::removeManualRow(QString rowId) {
  const CalculatorItem *row = rowById(rowId);
  if (!row || !row->isManual || !m_services.overlay)
    co_return;
  // Works on a copy, so m_rows still holds the old list until publish swaps in the shorter one.
  std::vector<CalculatorItem> next = m_rows;
  std::erase_if(next, [&](const CalculatorItem &item) { return item.id == rowId; });
  const Services services = m_services;
  const TaskScope::Lifetime alive = m_tasks.lifetime();
  publish(std::move(next));
  co_await savePricing(services.overlay->removeManualRow(rowId), alive, services.snackbar);
}

// Exactly one of cost and markup is expected, as updateCost and updateMarkup pass them: with no
// cost given, markup is dereferenced unchecked.
QCoro::Task<void> CalculatorLocalNotifier::updateRate(QString rowId, std::optional<double> cost,
                                                      std::optional<double> markup) {
  const CalculatorItem *row = rowById(rowId);
  // These rows take no rate of their own. For one priced by parts, expand has cleared the rates
  // and the parts carry them instead.
  if (!row || row->isReferenceOnly() || row->isPricedByParts || row->isWallPreview())
    co_return;
  const double value = cost ? *cost : *markup;
  const double current = cost ? row->cost : row->markup;
  // A derived row's rate can have more decimals than two. If it is 3.3333 and 3.33 comes in,
  // nothing is saved and the finer value is kept; 3.34 goes through.
  if (row->derived && value == roundedToCents(current))
    co_return;
  // Read now because row points into the list that publish replaces.
  const bool isManual = row->isManual;
  std::vector<CalculatorItem> next = m_rows;
  for (CalculatorItem &item : next) {
    if (item.id == rowId)
      item = item.copyWith({.cost = cost, .markup = markup});
  }
  const Services services = m_services;
  const TaskScope::Lifetime alive = m_tasks.lifetime();
  publish(std::move(next));
  // Manual rows are saved through the overlay and the others as a pricing entry under their row
  // id. If the service concerned is absent, the change stays in the published rows only.
  if (isManual) {
    if (services.overlay)
      co_await savePricing(
          services.overlay->updateManualRow(rowId, {.cost = cost, .markup = markup}), alive,
          services.snackbar);
    co_return;
  }
  if (services.actions)
    co_await savePricing(services.actions->upsertEntry(rowId, cost, markup), alive,
                         services.snackbar);
}

QCoro::Task<void> CalculatorLocalNotifier::updateCost(QString rowId, double cost) {
  co_await updateRate(rowId, cost, std::nullopt);
}
QCoro::Task<void> CalculatorLocalNotifier::updateMarkup(QString rowId, double markup) {
  co_await updateRate(rowId, std::nullopt, markup);
}

} // namespace tavrin
