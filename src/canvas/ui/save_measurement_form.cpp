/*
 * Edits one measurement by handing each input to the logic object and then showing what that
 * object holds. Typing and clicks call setters on the logic; its changed signal runs refresh,
 * which writes the values back into the widgets and ends in rebuildParts. A change of the canvas
 * state runs rebuildParts alone. Part rows are updated in place while the same parts remain, so a
 * field in use is not destroyed under the user. The value chip is a separate widget fed from the
 * same logic.
 */
#include "canvas/ui/save_measurement_form.h"

#include "app/model/unhandled_errors.h"
#include "app/ui/app_theme.h"
#include "app/ui/custom_text_field.h"
#include "app/ui/primary_button.h"
#include "canvas/model/canvas_notifier_mobile.h"
#include "canvas/ui/measurement_panel_parts.h"
#include "geometry/measurement_rows.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

// Reports focus changes of a part's name field.
class PartFocusWatcher : public QObject {
public:
  PartFocusWatcher(SaveMeasurementEditorLogic &logic, QString partId, QObject *parent)
      : QObject(parent), m_logic(logic), m_partId(std::move(partId)) {}

protected:
  // Only reports the focus change: the base class does not consume the event, so the field still
  // handles it.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
      m_logic.setPartFocused(m_partId, event->type() == QEvent::FocusIn);
    return QObject::eventFilter(watched, event);
  }

private:
  // Owned by the form, not by the watcher.
  SaveMeasurementEditorLogic &m_logic;
  QString m_partId;
};

} // namespace

// The type settles here, once, which rows exist: a count gets colour and radius, the rest a
// border, and area types a fill as well. Rows that are not made stay null, which refresh tests
// for.
SaveMeasurementForm::SaveMeasurementForm(SaveMeasurementEditorLogic::Services services,
                                         CanvasMeasurmentType type,
                                         std::optional<CanvasMeasurement> measurement,
                                         QWidget *parent)
    : QWidget(parent), m_services(services),
      m_logic(std::make_unique<SaveMeasurementEditorLogic>(services, type, std::move(measurement))),
      m_name(new CustomTextField(QStringLiteral("Title"),
                                 QStringLiteral("Name your measurement here"))),
      m_parts(new QWidget), m_partsLayout(new QVBoxLayout(m_parts)), m_buttons(new QHBoxLayout),
      m_save(new PrimaryButton(QStringLiteral("Save"))) {
  auto *body = new QVBoxLayout(this);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(12);
  m_name->lineEdit()->setAccessibleName(QStringLiteral("Title"));
  body->addWidget(m_name);
  if (type == CanvasMeasurmentType::countMarker) {
    m_colorCircle = new ColorSwatchButton(QStringLiteral("Color"), {24, 24}, 12);
    body->addWidget(colorRow(QStringLiteral("Color"), m_colorCircle));
    connect(m_colorCircle, &ColorSwatchButton::clicked, this, [this] {
      // A count's one colour is read from outlineColor, here and in refresh, but set through
      // setCounterColor.
      pickPanelColor(m_colorCircle, m_logic->outlineColor(),
                     [this](QColor color) { m_logic->setCounterColor(color); });
    });
    m_radius = new MeasurementOptionRow(QStringLiteral("Radius"), QStringLiteral("px"));
    // The colour has a row of its own above, so the radius row needs no swatch.
    m_radius->swatch()->hide();
    body->addWidget(m_radius);
    connect(m_radius, &MeasurementOptionRow::decrement, this, [this] { m_logic->stepRadius(-1); });
    connect(m_radius, &MeasurementOptionRow::increment, this, [this] { m_logic->stepRadius(+1); });
  } else {
    m_border = new MeasurementOptionRow(QStringLiteral("Border"), QStringLiteral("px"));
    body->addWidget(m_border);
    // The steppers pass on a direction only; the number shown is written by refresh from what the
    // logic holds.
    connect(m_border, &MeasurementOptionRow::decrement, this, [this] { m_logic->stepWidth(-1); });
    connect(m_border, &MeasurementOptionRow::increment, this, [this] { m_logic->stepWidth(+1); });
    connect(m_border, &MeasurementOptionRow::colorTapped, this, [this] {
      pickPanelColor(m_border->swatch(), m_logic->outlineColor(),
                     [this](QColor color) { m_logic->setOutlineColor(color); });
    });
    if (isAreaType(type)) {
      m_fill = new MeasurementOptionRow(QStringLiteral("Fill"), QStringLiteral("%"));
      body->addWidget(m_fill);
      connect(m_fill, &MeasurementOptionRow::decrement, this, [this] { m_logic->stepOpacity(-1); });
      connect(m_fill, &MeasurementOptionRow::increment, this, [this] { m_logic->stepOpacity(+1); });
      connect(m_fill, &MeasurementOptionRow::colorTapped, this, [this] {
        pickPanelColor(m_fill->swatch(), m_logic->fillColor(),
                       [this](QColor color) { m_logic->setFillColor(color); });
      });
    }
  }
  m_partsLayout->setContentsMargins(0, 0, 0, 0);
  m_partsLayout->setSpacing(8);
  body->addWidget(m_parts);
  // Takes the spare height, so the rows stay at the top and the buttons at the bottom.
  body->addStretch();
  m_buttons->setSpacing(12);
  // With stretch 1, "Save" fills the row alone and shares it evenly with a host's button of the
  // same stretch.
  m_buttons->addWidget(m_save, 1);
  body->addLayout(m_buttons);

  // textEdited comes from the user's typing and not from setText, so refresh can write the name
  // without calling setName again.
  connect(m_name->lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString &text) { m_logic->setName(text); });
  connect(m_save, &PrimaryButton::clicked, this, [this] {
    runDetached(m_logic->saveMeasurement(), QStringLiteral("Saving a measurement"));
  });
  connect(m_logic.get(), &SaveMeasurementEditorLogic::changed, this, &SaveMeasurementForm::refresh);
  // The parts follow the shape on the canvas, which can change while the logic reports nothing.
  // The notifier is a QObject and cannot be copied, so this connects to the shared one although
  // services is a parameter.
  connect(&services.canvas, &CanvasNotifierMobile::stateChanged, this,
          &SaveMeasurementForm::rebuildParts);
  // The signals tell of later changes only; the first values are put in here.
  refresh();
}

SaveMeasurementForm::~SaveMeasurementForm() = default;

QLineEdit *SaveMeasurementForm::nameField() const { return m_name->lineEdit(); }

void SaveMeasurementForm::refresh() {
  const SaveMeasurementEditorLogic &logic = *m_logic;
  // setText moves the cursor to the end, so a text that already matches is left alone; otherwise
  // typing in the middle of the name would be disturbed.
  if (m_name->lineEdit()->text() != logic.name())
    m_name->lineEdit()->setText(logic.name());
  if (m_border) {
    m_border->setValue(logic.shownWidth());
    m_border->setColor(logic.outlineColor());
  }
  if (m_fill) {
    m_fill->setValue(logic.shownFill());
    m_fill->setColor(logic.fillColor());
  }
  if (m_radius)
    m_radius->setValue(logic.shownRadius());
  if (m_colorCircle)
    m_colorCircle->setColor(logic.outlineColor());
  m_save->setEnabled(logic.canSave());
  m_save->setLoading(logic.isSaving());
  rebuildParts();
}

// The same parts: the fields keep their text and focus, and the lines take the values the shape
// has now (a vertex dragged meanwhile). False when a line comes or goes: the rows are built anew.
bool SaveMeasurementForm::refreshPartLines(const MeasurementBreakdown &parts) {
  const auto type = m_logic->type();
  const auto system = m_logic->measurementSystem();
  for (const auto &component : parts.components) {
    // at() throws on an unknown id, so the caller must have found the same ids in both places
    // first.
    const PartRow &row = m_partRows.at(component.partId);
    // The label exists exactly when the line did at the last build. If that no longer holds, rows
    // already updated in this loop do not matter, as the caller then replaces them all.
    const auto perimeter = partPerimeterLine(component, system);
    if (perimeter.has_value() != (row.perimeter != nullptr))
      return false;
    row.value->setText(measurementComponentValue(component, type, system));
    if (perimeter)
      row.perimeter->setText(perimeter->text);
  }
  return true;
}

// Compares the parts' ids with those of the rows, tries to refresh the rows in place, and builds
// everything anew only if that fails. No parts at all hides the section.
void SaveMeasurementForm::rebuildParts() {
  const auto parts = m_logic->parts();
  std::vector<QString> ids;
  if (parts)
    for (const auto &component : parts->components)
      ids.push_back(component.partId);
  std::vector<QString> shown;
  // The map runs in key order, so this list comes out sorted; ids is sorted below to match. Parts
  // given as b, a thus equal rows a, b.
  for (const auto &[id, row] : m_partRows)
    shown.push_back(id);
  std::sort(ids.begin(), ids.end());
  // isVisibleTo tells whether the section would show within the form, even while the form itself
  // is still hidden; isVisible would be false then and force a rebuild.
  if (ids == shown && m_parts->isVisibleTo(this) == parts.has_value() &&
      (!parts || refreshPartLines(*parts)))
    return;
  // Cleared along with the widgets, whose pointers it holds.
  m_partRows.clear();
  // takeAt hands over the layout item, and the item does not own its widget, so both are deleted.
  // The "Parts" title goes too and is added again below.
  while (auto *item = m_partsLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  m_parts->setVisible(parts.has_value());
  if (!parts)
    return;
  m_partsLayout->addWidget(panelTitle(QStringLiteral("Parts")));
  const auto type = m_logic->type();
  const QString hint = isAreaType(type) ? QStringLiteral("Area") : QStringLiteral("Linear");
  const auto shownSystem = m_logic->measurementSystem();
  for (const auto &component : parts->components) {
    auto *row = new QWidget;
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The name comes from the logic, so it survives a rebuild; a part without one shows the
    // placeholder, such as "Area-2" for part 2 of an area.
    auto *field = new QLineEdit(m_logic->partName(component.partId).value_or(QString()));
    field->setPlaceholderText(hint + "-" + QString::number(component.number));
    field->setAccessibleName(QStringLiteral("Name of part %1").arg(component.number));
    // installEventFilter takes no ownership; the field as parent deletes the watcher with itself.
    field->installEventFilter(new PartFocusWatcher(*m_logic, component.partId, field));
    // The id is copied, since the component belongs to the local parts and is gone when the user
    // types.
    connect(field, &QLineEdit::textEdited, this,
            [this, id = component.partId](const QString &text) { m_logic->setPartName(id, text); });
    layout->addWidget(field);
    auto *values = new QHBoxLayout;
    auto *value = new QLabel(measurementComponentValue(component, type, shownSystem));
    values->addWidget(value);
    values->addStretch();
    // Stays null for a part without a perimeter; refreshPartLines compares against that.
    QLabel *perimeterLine = nullptr;
    if (const auto perimeter = partPerimeterLine(component, shownSystem)) {
      perimeterLine = new QLabel(perimeter->text);
      followTextColor(perimeterLine, &AppTheme::secondaryText);
      values->addWidget(perimeterLine);
    }
    layout->addLayout(values);
    m_partsLayout->addWidget(row);
    m_partRows[component.partId] = {field, value, perimeterLine};
  }
}

MeasurementValueChip *
SaveMeasurementForm::makeValueChip(const MeasurementValueChip::Settings &settings) {
  // A child from the start: shown without a parent it would open as a window of its own.
  auto *chip = new MeasurementValueChip(settings, this);
  // Copied into each connection below, so it holds plain pointers to the form and the chip.
  const auto refresh = [this, chip] {
    const MeasurementChipData data = m_logic->valueChip();
    chip->setTexts(data.text, data.secondaryText);
    chip->setVisible(data.visible && !data.text.isEmpty());
  };
  // The chip is the context object, so these three connections end when it is deleted.
  connect(m_logic.get(), &SaveMeasurementEditorLogic::changed, chip, refresh);
  connect(&m_services.canvas, &CanvasNotifierMobile::stateChanged, chip, refresh);
  connect(&m_services.providers.editingMeasurement, &StateHolderSignals::changed, chip, refresh);
  refresh();
  return chip;
}

} // namespace tavrin
