/*
 * Shows the volume calculator's rows as a tall fixed-size widget that holds real widgets only for
 * the lines near the visible part. New data is turned into sections, then into a list of lines
 * with their tops and heights; scrolling creates and deletes widgets from that list. When the
 * structure is unchanged, rows are refreshed in place so that a field keeps its focus. Edits leave
 * the cells as sets of changes, gain the item's id in the table and go out through its commands;
 * the result returns with the next setData(). The totals row under the table uses the same column
 * widths.
 */
#include "calculator/ui/volume_calculator_table.h"

#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/menu_choice.h"
#include "calculator/ui/calculator_cells.h"
#include "calculator/ui/row_move_arrows.h"
#include "geometry/volume_calculator.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <numeric>

namespace tavrin {

namespace {

constexpr int kFieldHeight = 44;
constexpr int kFieldRadius = 18;
constexpr int kUnitMenuWidth = 72;
constexpr int kBandHeight = 36;
constexpr int kHeaderHeight = 40;
constexpr int kRowHeight = 60;
constexpr int kUnavailableHeight = 60;
// Rows are made this far above and below the view, so a short scroll shows no gap.
constexpr int kOverscan = 200;
// The height assumed while the table is not visible. With the overscan, lines from -200 to 1100
// are made.
constexpr int kOffscreenView = 900;

bool isLinear(const VolumeCalculatorItem &item) {
  return item.measurement.measurementType == CanvasMeasurmentType::linearMeasurement;
}

// Linear and area items can be given a material and a depth; other types show "N/A" in those cells
// and a quieter result.
bool hasInputs(const VolumeCalculatorItem &item) {
  return isLinear(item) ||
         item.measurement.measurementType == CanvasMeasurmentType::areaMeasurement;
}

// One line, whole while it fits and elided where it does not; a figure shrinks first.
FittedLabel *cellText(const QString &text, Qt::Alignment align, int weight = 400,
                      bool figure = false) {
  auto *label = new FittedLabel(text, 14, weight, figure);
  label->setAlignment(align | Qt::AlignVCenter);
  label->setContentsMargins(8, 10, 8, 10);
  return label; // the theme's palette gives it the text colour
}

// A fixed-width cell holding `content`.
QWidget *cell(QWidget *content, double width) {
  auto *box = new QWidget;
  // The fraction is cut off, so a width of 100.6 gives a cell of 100, while the grid lines are
  // placed from the unrounded widths.
  box->setFixedWidth(int(width));
  auto *layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  return box;
}

QString dropDownText(const QString &text) { return text + QStringLiteral("  ▾"); }

void paintFieldFrame(QWidget *widget, bool focused) {
  const AppTheme &theme = AppTheme::current();
  QPainter painter(widget);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(focused ? QPen(withOpacity(AppColors::blue(500), 0.8), 1.5)
                         : QPen(theme.border, 1));
  painter.setBrush(theme.fieldFill);
  // Drawn one pixel inside the widget, so the wider focused border of 1.5 is not clipped at the
  // edges.
  painter.drawRoundedRect(QRectF(widget->rect()).adjusted(1, 1, -1, -1), kFieldRadius,
                          kFieldRadius);
}

// Paints the vertical borders at the running sum of `widths` and a line along the bottom.
void paintGrid(QWidget *widget, const std::vector<double> &widths) {
  QPainter painter(widget);
  painter.setPen(QPen(AppTheme::current().border, 1));
  // Each border lies half a pixel inside the end of its column, which puts it on a single pixel
  // column: widths of 100 and 60 give lines at 99.5 and 159.5. The left edge gets its own line at
  // 0.5 below.
  double x = 0;
  for (double w : widths) {
    x += w;
    painter.drawLine(QPointF(x - 0.5, 0), QPointF(x - 0.5, widget->height()));
  }
  painter.drawLine(QPointF(0, widget->height() - 0.5),
                   QPointF(widget->width(), widget->height() - 0.5));
  painter.drawLine(QPointF(0.5, 0), QPointF(0.5, widget->height()));
}

class HeaderRow : public QWidget {
public:
  HeaderRow(const std::vector<QString> &titles, const std::vector<double> &widths)
      : m_widths(widths) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Titles and widths are matched by index, so there must be a width for each title. The first
    // column is aligned left like the item names, the others are centred.
    for (std::size_t i = 0; i < titles.size(); ++i)
      row->addWidget(
          cell(cellText(titles[i], i == 0 ? Qt::AlignLeft : Qt::AlignHCenter, 600), widths[i]));
    setFixedWidth(int(std::accumulate(widths.begin(), widths.end(), 0.0)));
    setAutoFillBackground(true);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    {
      // This painter has to end before paintGrid() opens its own, as a widget takes one active
      // painter at a time; hence the inner block.
      QPainter painter(this);
      painter.fillRect(rect(), AppTheme::current().card);
      painter.setPen(QPen(AppTheme::current().border, 1));
      painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    }
    paintGrid(this, m_widths);
  }

private:
  std::vector<double> m_widths;
};

// The page's name across the table.
class PageBand : public QLabel {
public:
  PageBand(const QString &name, double width) : QLabel(name) {
    setObjectName("volumePageBand");
    setAccessibleName(name);
    setFont(appFont(14, 700));
    setFixedSize(int(width), kBandHeight);
    setContentsMargins(12, 0, 12, 0);
  }

protected:
  void paintEvent(QPaintEvent *event) override {
    {
      // The background is painted and its painter closed before QLabel draws the name; in the
      // other order the fill would cover the text.
      QPainter painter(this);
      painter.fillRect(rect(), AppTheme::current().fieldFill);
      painter.setPen(QPen(AppTheme::current().border, 1));
      painter.drawRect(QRectF(rect()).adjusted(0.5, 0, -0.5, -0.5));
    }
    QLabel::paintEvent(event);
  }
};

QWidget *unavailableBox(double width) {
  auto *box = new QLabel(VolumeCalculatorTable::kUnavailableText);
  box->setObjectName("volumeUnavailable");
  box->setAccessibleName(box->text());
  box->setFont(appFont(14, 400));
  box->setWordWrap(true);
  box->setFixedWidth(int(width));
  return box;
}

} // namespace

_DimensionCell::_DimensionCell(VolumeField field, const QString &name, QWidget *parent)
    : QWidget(parent), m_field(field), m_name(name), m_edit(new QLineEdit),
      m_unit(new QToolButton) {
  setFixedHeight(kFieldHeight);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(8, 2, 4, 2);
  row->setSpacing(4);
  // The table's style sheet finds the fields by these names, so renaming one here would lose its
  // transparent background.
  m_edit->setObjectName(field == VolumeField::width ? "widthEdit" : "depthEdit");
  m_edit->setAlignment(Qt::AlignCenter);
  m_edit->setFont(appFont(14, 600));
  m_edit->setFrame(false);
  m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // The focus events go to the line edit and not to this cell, which needs them to repaint its
  // frame.
  m_edit->installEventFilter(this);
  row->addWidget(m_edit, 1);
  m_unit->setObjectName("unitButton");
  m_unit->setAutoRaise(true);
  m_unit->setFixedWidth(kUnitMenuWidth);
  // The menu is made on a press: a long table would otherwise hold two menus a row.
  connect(m_unit, &QToolButton::clicked, this, [this] {
    QMenu menu(this);
    for (VolumeInputUnit unit : unitsOf(m_system))
      onMenuChoice(menu.addAction(volumeInputUnitName(unit)), this,
                   [this, unit] { chooseUnit(unit); });
    // Opens under the button's lower left corner and blocks until the menu closes. The choice
    // itself runs through onMenuChoice().
    menu.exec(m_unit->mapToGlobal(QPoint(0, m_unit->height())));
  });
  row->addWidget(m_unit);
  // textEdited is emitted for the user's typing only, so the setText() in present() does not come
  // back as another edit.
  connect(m_edit, &QLineEdit::textEdited, this,
          [this] { sendText(VolumeFieldEvent::textChanged); });
  // Emitted on Return or when the field loses focus; it sends the same text as a committed value.
  connect(m_edit, &QLineEdit::editingFinished, this,
          [this] { sendText(VolumeFieldEvent::committed); });
  setRowName({});
}

void _DimensionCell::setRowName(const QString &row) {
  // Named with their row, as a screen reader lists every row's fields alike.
  m_row = row;
  const QString name = row.isEmpty() ? m_name : m_name + " of " + row;
  setAccessibleName(name);
  m_edit->setAccessibleName(name);
  nameUnit();
}

// Called when the row's name changes and when the shown unit changes, since the button's
// accessible name holds both, as in "Width unit of Slab: " followed by the short unit name.
void _DimensionCell::nameUnit() {
  // A button is read by its name alone: the name carries the chosen unit.
  const QString unit = m_name + " unit" + (m_row.isEmpty() ? QString() : " of " + m_row);
  m_unit->setAccessibleName(unit + ": " + volumeInputUnitShortName(m_unitShown));
}

void _DimensionCell::present(std::optional<double> value, VolumeInputUnit shownUnit,
                             MeasurementSystem system, bool isLinear,
                             std::function<void(VolumeCalculatorRow::Changes)> send) {
  // These are kept for later edits: sendText() reads the typed number in the unit shown here, and
  // passes on whether the item is linear.
  m_unitShown = shownUnit;
  m_isLinear = isLinear;
  m_send = std::move(send);
  const QString text = formatVolumeInputValue(value);
  // A focused field keeps what is being typed. Each keystroke can come back through here, and
  // rewriting the text would move the cursor or replace a half-typed number. Equal text is left
  // alone as well.
  if (!m_edit->hasFocus() && m_edit->text() != text)
    m_edit->setText(text);
  m_unit->setText(dropDownText(volumeInputUnitShortName(shownUnit)));
  nameUnit();
  m_system = system;
}

std::vector<VolumeInputUnit> _DimensionCell::unitsOf(MeasurementSystem system) {
  if (system == MeasurementSystem::metric)
    return {VolumeInputUnit::centimeters, VolumeInputUnit::meters};
  return {VolumeInputUnit::inches, VolumeInputUnit::feet};
}

void _DimensionCell::chooseUnit(VolumeInputUnit unit) {
  // Only the unit: the number stays as entered.
  VolumeCalculatorRow::Changes changes{.clearDepth = false, .clearWidth = false};
  (m_field == VolumeField::width ? changes.widthUnit : changes.depthUnit) = unit;
  if (m_send)
    m_send(changes);
}

void _DimensionCell::sendText(VolumeFieldEvent event) {
  // The rules behind volumeFieldEdit() decide what a text means for this event. Without a result
  // nothing is sent, and the typed text stays in the field.
  const auto changes = volumeFieldEdit(m_field, event, m_edit->text(), m_unitShown, m_isLinear);
  if (changes && m_send)
    m_send(*changes);
}

bool _DimensionCell::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_edit) {
    // The selection is put off until the event loop runs again, because the click that gave the
    // focus would still place the cursor and undo it. With the edit as context, the timer is
    // dropped if the field is deleted first.
    if (event->type() == QEvent::FocusIn) {
      // Zero or nothing is selected whole, so typing replaces it.
      if (!parseVolumeFieldValue(m_edit->text()))
        QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->selectAll(); });
      update();
    } else if (event->type() == QEvent::FocusOut) {
      update();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void _DimensionCell::paintEvent(QPaintEvent *) {
  paintFieldFrame(this, m_edit->hasFocus());
  QPainter painter(this);
  painter.setPen(QPen(AppTheme::current().border, 1));
  // The divider sits in the middle of the gap between field and unit button. In a cell 160 wide
  // the edit ends at 80, the button starts at 84 and the line is at 82.
  const double x = width() - kUnitMenuWidth - 6;
  painter.drawLine(QPointF(x, 10), QPointF(x, height() - 10));
}

_MaterialCell::_MaterialCell(QWidget *parent) : QWidget(parent), m_button(new QToolButton) {
  setFixedHeight(kFieldHeight);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  m_button->setObjectName("materialButton");
  m_button->setAccessibleName("Material");
  m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_button->setFont(appFont(14, 500));
  m_button->setCursor(Qt::PointingHandCursor);
  row->addWidget(m_button);
  connect(m_button, &QToolButton::clicked, this, [this] {
    QMenu menu(this);
    menu.setMinimumWidth(210);
    // The same two materials are listed again for the accessible choices below, so a new one has
    // to be added in both places.
    for (VolumeMaterialType type : {VolumeMaterialType::concrete, VolumeMaterialType::asphalt}) {
      QAction *action = menu.addAction(volumeMaterialLabel(type));
      action->setCheckable(true);
      action->setChecked(m_material == type);
      if (m_material == type) {
        QFont bold = menu.font();
        bold.setBold(true);
        action->setFont(bold);
      }
      onMenuChoice(action, this, [this, type] {
        // The callback is only set by present(), so a choice made before that is ignored.
        if (m_choose)
          m_choose(type);
      });
    }
    menu.exec(m_button->mapToGlobal(QPoint(0, m_button->height() + 6)));
  });
  // The materials are listed under the button, closed or open, as a menu button's menu is: a
  // screen reader finds and picks them without opening it.
  makeAccessibleChoices(
      m_button, {}, [button = m_button] { button->animateClick(); },
      [this] {
        // Made from the current state on each call, so the checked entry follows m_material.
        // Picking one calls the same callback as the menu does.
        std::vector<AccessibleItem> choices;
        for (VolumeMaterialType type : {VolumeMaterialType::concrete, VolumeMaterialType::asphalt})
          choices.push_back({volumeMaterialLabel(type),
                             {},
                             [this, type] {
                               if (m_choose)
                                 m_choose(type);
                             },
                             m_material == type});
        return choices;
      });
}

void _MaterialCell::setRowName(const QString &row) {
  m_row = row;
  nameButton();
}

void _MaterialCell::nameButton() {
  // A button is read by its name alone: the name carries the chosen material.
  const QString shown = m_material ? volumeMaterialLabel(*m_material) : "Select";
  m_button->setAccessibleName("Material" + (m_row.isEmpty() ? QString() : " of " + m_row) + ": " +
                              shown);
}

void _MaterialCell::present(std::optional<VolumeMaterialType> material,
                            std::function<void(VolumeMaterialType)> choose) {
  // The cell does not change m_material itself when a choice is made: the callback stores it, and
  // the next refresh of the row brings it back here.
  m_material = material;
  m_choose = std::move(choose);
  m_button->setText(dropDownText(material ? volumeMaterialLabel(*material) : "Select"));
  nameButton();
  restyle();
}

void _MaterialCell::restyle() {
  // "Select" is dimmed until a material is chosen (see the table's style sheet).
  const bool unset = !m_material;
  // Without a value the property reads as false, the same as "a material is set". The isValid()
  // test makes the first call go through; later calls with the same state return early and save
  // the restyling.
  if (m_button->property("unset").toBool() == unset && m_button->property("unset").isValid())
    return;
  m_button->setProperty("unset", unset);
  // Qt does not apply property selectors again when a dynamic property changes. Removing and
  // applying the style makes the button pick up the [unset] rule.
  m_button->style()->unpolish(m_button);
  m_button->style()->polish(m_button);
}

_ResultCell::_ResultCell(QWidget *parent)
    : QWidget(parent), m_primary(new FittedLabel({}, 14, 600, true)),
      m_secondary(new FittedLabel({}, 12, 400, true)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(8, 6, 8, 6);
  column->setSpacing(2);
  for (QLabel *label : {m_primary, m_secondary}) {
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
  }
  m_primary->setObjectName("resultPrimary");
  m_secondary->setObjectName("resultSecondary");
}

void _ResultCell::present(const VolumeCalculatorDisplayResult &display, bool muted) {
  m_primary->setText(display.volumeText);
  m_secondary->setText(display.weightText);
  // Hidden when there is no weight, so the volume is centred in the cell on its own.
  m_secondary->setVisible(!display.weightText.isEmpty());
  m_muted = muted;
  restyle();
}

void _ResultCell::restyle() {
  // Rows without inputs show their text quieter (see the table's style sheet).
  if (m_primary->property("muted").toBool() == m_muted && m_primary->property("muted").isValid())
    return;
  m_primary->setProperty("muted", m_muted);
  m_primary->style()->unpolish(m_primary);
  m_primary->style()->polish(m_primary);
}

QString _ResultCell::primaryText() const { return m_primary->text(); }

VolumeTableRow::VolumeTableRow(const VolumeCalculatorItem &item, const std::vector<double> &widths,
                               bool showWidth, std::function<void(int)> moveBy, bool first,
                               bool last, QWidget *parent)
    : QWidget(parent), m_look(lookOf(item, showWidth, bool(moveBy))), m_widths(widths),
      m_moveBy(std::move(moveBy)), m_first(first), m_last(last), m_result(new _ResultCell) {
  setObjectName("volumeRow");
  setAccessibleName(item.name);
  setFixedHeight(kRowHeight);
  setFixedWidth(int(std::accumulate(widths.begin(), widths.end(), 0.0)));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto *itemCell = new QWidget;
  itemCell->setObjectName("_ItemCell");
  auto *itemRow = new QHBoxLayout(itemCell);
  // Clear of the arrows drawn on the right.
  itemRow->setContentsMargins(8, 10, m_moveBy ? 8 + 2 * kRowControlBox : 4, 10);
  auto *names = new QVBoxLayout;
  names->setSpacing(2);
  // Kept in a member because setTexts() may later replace the text without building the row again.
  auto *name = m_name = cellText(item.name, Qt::AlignLeft, 500);
  name->setContentsMargins(0, 0, 0, 0);
  // An ignored width lets the layout make the label narrower than its text, so a long name is
  // elided instead of widening the cell.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  names->addWidget(name);
  // m_page stays unset without a page name, which setTexts() allows for. Whether there is one is
  // part of the look, so a reused row has the label exactly when it needs it.
  if (!item.pageName.isEmpty()) {
    auto *page = m_page = new FittedLabel(item.pageName, 12, 400);
    page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    page->setObjectName("pageName");
    names->addWidget(page);
  }
  itemRow->addLayout(names, 1);
  // The fade exists only in rows that can move; without it the arrows' opacity is 0, and they are
  // neither drawn nor clickable.
  if (m_moveBy) {
    m_fade = new HoverFade(this);
    connect(m_fade, &HoverFade::changed, this, qOverload<>(&QWidget::update));
  }
  // Runs along widths while the cells are added, so the order of the cells must follow the
  // header's. The width column takes an index only when it is shown.
  std::size_t column = 0;
  row->addWidget(cell(itemCell, widths[column++]));
  m_qty = cellText(QString::number(item.qty, 'f', 2), Qt::AlignHCenter, 400, true);
  row->addWidget(cell(m_qty, widths[column++]));
  m_unit = cellText(item.unit, Qt::AlignHCenter);
  row->addWidget(cell(m_unit, widths[column++]));
  // Leaves 8 pixels at the sides and 6 above and below. In a row of 60 that gives 48, enough for a
  // field of 44.
  auto padded = [](QWidget *content) {
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(content);
    return box;
  };
  const bool inputs = hasInputs(item);
  if (inputs) {
    m_material = new _MaterialCell;
    row->addWidget(cell(padded(m_material), widths[column++]));
  } else {
    row->addWidget(cell(cellText("N/A", Qt::AlignHCenter), widths[column++]));
  }
  // Decided for the whole table: if one item is linear, each row gets the column, and rows that
  // are not linear fill it with a dash so that the cells stay aligned.
  if (showWidth) {
    if (isLinear(item)) {
      m_width = new _DimensionCell(VolumeField::width, "Width");
      row->addWidget(cell(padded(m_width), widths[column++]));
    } else {
      row->addWidget(cell(cellText("—", Qt::AlignHCenter, 700), widths[column++]));
    }
  }
  if (inputs) {
    m_depth = new _DimensionCell(VolumeField::depth, "Depth");
    row->addWidget(cell(padded(m_depth), widths[column++]));
  } else {
    row->addWidget(cell(cellText("N/A", Qt::AlignHCenter), widths[column++]));
  }
  // The last column, so the index is not advanced any more.
  row->addWidget(cell(m_result, widths[column]));
  nameInputs(item.name);
}

void VolumeTableRow::nameInputs(const QString &row) {
  if (m_material)
    m_material->setRowName(row);
  // The width field is missing in rows that are not linear, and both are missing in rows without
  // inputs.
  for (_DimensionCell *field : {m_width, m_depth})
    if (field)
      field->setRowName(row);
}

QString VolumeTableRow::lookOf(const VolumeCalculatorItem &item, bool showWidth, bool movable) {
  // Covers what the constructor bases its widgets on: whether there is a page name, the
  // measurement type, the width column and the arrows. Rows with equal looks differ only in texts,
  // widths, place and values, which the setters can replace.
  return QString::number(item.pageName.isEmpty()) +
         QString::number(int(item.measurement.measurementType)) + QString::number(showWidth) +
         QString::number(movable);
}

void VolumeTableRow::setTexts(const VolumeCalculatorItem &item) {
  setAccessibleName(item.name);
  const std::pair<QLabel *, QString> texts[] = {{m_name, item.name},
                                                {m_page, item.pageName},
                                                {m_qty, QString::number(item.qty, 'f', 2)},
                                                {m_unit, item.unit}};
  // Skips the page label when the row has none, and leaves equal texts alone so the labels do not
  // lay themselves out for nothing.
  for (const auto &[label, text] : texts)
    if (label && label->text() != text)
      label->setText(text);
  nameInputs(item.name);
}

void VolumeTableRow::setWidths(const std::vector<double> &widths) {
  if (widths == m_widths)
    return;
  m_widths = widths;
  QLayout *cells = layout();
  // The layout holds one cell widget per column in the same order as the widths, so the index fits
  // both. The second test stops at the end of a shorter list.
  for (int i = 0; i < cells->count() && i < int(widths.size()); ++i)
    cells->itemAt(i)->widget()->setFixedWidth(int(widths[size_t(i)]));
  setFixedWidth(int(std::accumulate(widths.begin(), widths.end(), 0.0)));
  update();
}

void VolumeTableRow::setPlace(std::function<void(int)> moveBy, bool first, bool last) {
  // Only replaces the callback and the end flags. The fade is not created or removed here, so a
  // row must not change between movable and fixed; lookOf() keeps such rows apart.
  m_moveBy = std::move(moveBy);
  m_first = first;
  m_last = last;
  update();
}

void VolumeTableRow::refresh(const VolumeCalculatorItem &item, const VolumeCalculatorRow *stored,
                             const std::function<void(VolumeCalculatorRow::Changes)> &upsert) {
  // An item with nothing stored is shown from a default row. The row is normalised for the item's
  // measurement system before its units and values are read.
  const VolumeCalculatorRow row =
      normalizeVolumeRowForSystem(item.system, stored ? *stored : VolumeCalculatorRow{});
  const VolumeInputUnit widthUnit = resolveWidthUnitForSystem(item.system, row.widthUnit);
  const VolumeInputUnit depthUnit = resolveDepthUnitForSystem(item.system, row.depthUnit);
  const bool linear = isLinear(item);
  if (m_material)
    m_material->present(
        row.materialType, [upsert, widthUnit, depthUnit, linear](VolumeMaterialType type) {
          VolumeCalculatorRow::Changes changes{.clearDepth = false, .clearWidth = false};
          changes.materialType = type;
          changes.depthUnit = depthUnit;
          if (linear)
            changes.widthUnit = widthUnit;
          upsert(changes);
        });
  if (m_width)
    m_width->present(row.widthValue, widthUnit, item.system, linear, upsert);
  if (m_depth)
    m_depth->present(row.depthValue, depthUnit, item.system, linear, upsert);
  // Computed from the same normalised row as the fields, so the result belongs to the units shown
  // beside it.
  m_result->present(resolveVolumeDisplay(item, row), !hasInputs(item));
}

QRect VolumeTableRow::arrowRect(bool up) const {
  // An empty rectangle contains no point, so a row that cannot move has no arrow to hit.
  if (!m_moveBy)
    return {};
  // The pair ends 6 pixels before the right edge of the item column: with a first column of 200 it
  // ends at x 194, centred at half the row's height.
  return moveArrowRect(up, int(m_widths.front()) - 6, height() / 2);
}

// The up arrow is disabled in the first row of a section and the down arrow in the last, where a
// step would leave the list.
bool VolumeTableRow::arrowEnabled(bool up) const { return m_moveBy && !(up ? m_first : m_last); }

double VolumeTableRow::arrowOpacity() const { return m_fade ? m_fade->opacity() : 0; }

bool VolumeTableRow::event(QEvent *event) {
  // Entering starts the fade from hidden, and leaving hides the arrows at once, as restart(false)
  // does not fade.
  if (m_fade && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
    m_fade->restart(event->type() == QEvent::Enter);
  return QWidget::event(event);
}

void VolumeTableRow::mousePressEvent(QMouseEvent *event) {
  // Arrows answer only while shown.
  for (const bool up : {true, false})
    if (arrowOpacity() > 0 && arrowRect(up).contains(event->position().toPoint())) {
      // A press on a disabled arrow does nothing but is still accepted, so it does not pass on as
      // a press on the row.
      if (arrowEnabled(up))
        m_moveBy(up ? -1 : 1);
      event->accept();
      return;
    }
  QWidget::mousePressEvent(event);
}

void VolumeTableRow::paintEvent(QPaintEvent *) {
  paintGrid(this, m_widths);
  // Most rows are not under the pointer, so they stop after the grid without opening a second
  // painter.
  if (arrowOpacity() <= 0)
    return;
  QPainter painter(this);
  for (const bool up : {true, false})
    paintRowControl(painter, arrowRect(up), moveArrowIcon(up), arrowEnabled(up), arrowOpacity());
}

VolumeCalculatorTable::VolumeCalculatorTable(VolumeTableCommands commands, QWidget *parent)
    : QWidget(parent), m_commands(std::move(commands)) {
  setObjectName("VolumeCalculatorTable");
  setAccessibleName("Volume table");
  // One sheet for every cell: a sheet per cell would be parsed again for each of them.
  followTheme(this, [this] {
    const AppTheme &theme = AppTheme::current();
    setStyleSheet(
        QString(
            "QLineEdit#widthEdit, QLineEdit#depthEdit { background: transparent; border: none; }"
            "QToolButton#unitButton::menu-indicator { image: none; }"
            "QToolButton#materialButton { border: 1px solid %1; border-radius: %2px;"
            " background: %3; color: %4; padding: 0 12px; }"
            "QToolButton#materialButton[unset=\"true\"] { color: %5; }"
            "QLabel#resultPrimary { color: %4; }"
            "QLabel#resultPrimary[muted=\"true\"], QLabel#resultSecondary, QLabel#pageName"
            " { color: %5; }"
            "QLabel#volumeUnavailable { border: 1px solid %1; padding: 14px 12px; color: %5; }")
            .arg(theme.border.name())
            .arg(kFieldRadius)
            .arg(theme.fieldFill.name(), theme.onSurface.name(), theme.secondaryText.name()));
  });
}

VolumeCalculatorTable::~VolumeCalculatorTable() = default;

void VolumeCalculatorTable::setData(std::vector<VolumeCalculatorItem> items,
                                    std::vector<ProjectPage> pages,
                                    const OrderedMap<VolumeCalculatorRow> *entries,
                                    std::optional<double> availableWidth, int bottomPadding) {
  // The pages and items are stored before the sections are made from them, and the sections before
  // the key, since each step reads the one before.
  m_items = std::move(items);
  m_pages = std::move(pages);
  // The entries are copied, so the caller's document may change or go away later without affecting
  // rows that are made while scrolling.
  m_entries = entries ? *entries : OrderedMap<VolumeCalculatorRow>{};
  m_sections = volumeTableSections(m_items, m_pages);
  m_showWidth = std::any_of(m_items.begin(), m_items.end(),
                            [](const VolumeCalculatorItem &item) { return isLinear(item); });
  m_widths = resolveVolumeCalculatorColumnWidths(m_showWidth, availableWidth);
  m_bottomPadding = bottomPadding;
  // Rows keep their widgets while the table's shape stays, so a field being typed in keeps
  // its focus when the edit comes back.
  QString key = QString::number(m_showWidth) + '|' + QString::number(bottomPadding);
  // Rounded to one decimal, so a change of width too small to see does not rebuild the table.
  for (double w : m_widths)
    key += QString::number(w, 'f', 1) + ',';
  // The key holds titles, ids, names, page names and quantities in their order, so a reordered or
  // renamed row rebuilds the lines. Stored materials, widths and depths are left out on purpose:
  // editing them must take the path below that keeps the widgets.
  for (const VolumeSection &section : m_sections) {
    key += '|' + section.title + (section.unavailable ? "!" : "") + ':';
    for (const VolumeCalculatorItem &item : section.items)
      key += item.id + '/' + item.name + '/' + item.pageName + '/' +
             QString::number(item.qty, 'f', 4) + ',';
  }
  if (key != m_structureKey) {
    m_structureKey = key;
    rebuild();
    return;
  }
  // The lines still match the new sections here, as the key was equal. Items without a widget are
  // skipped; they read m_entries when scrolling makes their row.
  for (const VolumeSection &section : m_sections)
    for (const VolumeCalculatorItem &item : section.items)
      if (VolumeTableRow *row = rowFor(item.id))
        refreshRow(row, item);
}

void VolumeCalculatorTable::rebuild() {
  // Rows are taken up again by the new lines of the same look; the other lines are made anew.
  for (auto &[line, widget] : m_shown)
    if (m_lines[size_t(line)].kind != Line::Kind::row)
      delete widget.data();
  // The rows are set aside by item id so that makeLine() can take them back. This and the deletion
  // above need the old m_lines, so the lists are cleared only afterwards.
  m_reusable = std::move(m_rows);
  m_shown.clear();
  m_rows.clear();
  m_lines.clear();
  int top = 0;
  // Places each line directly under the one before. A titled section with two rows gives tops of
  // 0, 40, 76 and 136 and ends at 196.
  const auto add = [&](Line::Kind kind, int section, int index, int height) {
    m_lines.push_back({kind, section, index, top, height});
    top += height;
  };
  add(Line::Kind::header, 0, 0, kHeaderHeight);
  for (int s = 0; s < static_cast<int>(m_sections.size()); ++s) {
    const VolumeSection &section = m_sections[s];
    if (section.hasHeader)
      add(Line::Kind::band, s, 0, kBandHeight);
    // One box stands for the whole section, so no row lines are added for it.
    if (section.unavailable) {
      add(Line::Kind::unavailable, s, 0, kUnavailableHeight);
      continue;
    }
    for (int i = 0; i < static_cast<int>(section.items.size()); ++i)
      add(Line::Kind::row, s, i, kRowHeight);
  }
  // The full height is set even though few widgets exist, so the scroll bar has its proper range.
  // A bottom padding of 120 turns the 196 above into 316.
  setFixedSize(int(std::accumulate(m_widths.begin(), m_widths.end(), 0.0)), top + m_bottomPadding);
  // Called here as well because setting an unchanged size sends no resize event, and the lines
  // would not be made.
  materialize();
  // What is left belongs to items that are gone, out of view or of another look, and nothing else
  // owns a reference to them now.
  for (auto &[id, row] : m_reusable)
    delete row.data();
  m_reusable.clear();
}

void VolumeCalculatorTable::materialize() {
  // Out of a window (or before it shows) the first screenful stands in for the view.
  QRect view = isVisible() ? visibleRegion().boundingRect() : QRect(0, 0, width(), kOffscreenView);
  // Widened before both loops, so the same range decides what is dropped and what is made. A line
  // cannot be deleted by one loop and made again by the other.
  view.adjust(0, -kOverscan, 0, kOverscan);
  for (auto it = m_shown.begin(); it != m_shown.end();) {
    const Line &line = m_lines[it->first];
    QWidget *widget = it->second;
    const bool inView = line.top < view.bottom() && line.top + line.height > view.top();
    // A row holding the focused field survives outside the view; deleting it would end the user's
    // input in the middle of scrolling.
    if (widget && (inView || widget->isAncestorOf(QApplication::focusWidget()))) {
      ++it;
      continue;
    }
    // Taken out of m_rows before the widget is deleted, so rowFor() does not find it. Only rows
    // are registered there, by the id of their item.
    if (line.kind == Line::Kind::row)
      m_rows.erase(m_sections[line.section].items[line.index].id);
    delete widget;
    it = m_shown.erase(it);
  }
  for (int i = 0; i < static_cast<int>(m_lines.size()); ++i) {
    const Line &line = m_lines[i];
    // Skips lines outside the range and those that already have a widget, so repeated calls for
    // the same view change nothing.
    if (line.top >= view.bottom() || line.top + line.height <= view.top() || m_shown.count(i))
      continue;
    QWidget *widget = makeLine(line);
    // A reused row is already a child of the table. Setting its parent again would hide it and
    // take the focus from its field.
    if (widget->parentWidget() != this)
      widget->setParent(this);
    widget->setGeometry(0, line.top, width(), line.height);
    // Children added to a visible parent stay hidden until they are shown explicitly.
    widget->show();
    m_shown[i] = widget;
  }
}

QWidget *VolumeCalculatorTable::makeLine(const Line &line) {
  const double total = std::accumulate(m_widths.begin(), m_widths.end(), 0.0);
  switch (line.kind) {
  case Line::Kind::header: {
    std::vector<QString> titles{"Item", "Qty", "Units", "Material"};
    // Inserted between Material and Depth, the same place where VolumeTableRow puts its width
    // cell.
    if (m_showWidth)
      titles.push_back("Width");
    titles.insert(titles.end(), {"Depth", "Volume"});
    return new HeaderRow(titles, m_widths);
  }
  case Line::Kind::band:
    return new PageBand(m_sections[line.section].title, total);
  case Line::Kind::unavailable:
    return unavailableBox(total);
  case Line::Kind::row:
    break;
  }
  const VolumeSection &section = m_sections[line.section];
  const int count = static_cast<int>(section.items.size());
  const int i = line.index;
  std::function<void(int)> moveBy;
  // A single row has nowhere to go, so it gets no callback and therefore no arrows. Otherwise the
  // section and row index are captured, which is why setPlace() has to hand a reused row a new
  // callback.
  if (count > 1)
    moveBy = [this, s = line.section, i](int step) { moveRow(m_sections[s], i, i + step); };
  const VolumeCalculatorItem &item = section.items[i];
  VolumeTableRow *row = nullptr;
  if (const auto old = m_reusable.find(item.id); old != m_reusable.end()) {
    row = old->second;
    // Removed from the reusable rows whether it fits or not, so that rebuild() does not delete a
    // row that is in use again.
    m_reusable.erase(old);
    // A row of the same look is brought up to date and keeps its fields and focus. With another
    // look its cells would be the wrong kind, so it is deleted and a new one is made below.
    if (row && row->look() == VolumeTableRow::lookOf(item, m_showWidth, bool(moveBy))) {
      row->setWidths(m_widths);
      row->setPlace(moveBy, i == 0, i == count - 1);
      row->setTexts(item);
    } else {
      delete row;
      row = nullptr;
    }
  }
  if (!row)
    row = new VolumeTableRow(item, m_widths, m_showWidth, moveBy, i == 0, i == count - 1);
  // Registered under the item's id before the refresh, so that later updates from setData() reach
  // it.
  m_rows[item.id] = row;
  refreshRow(row, item);
  return row;
}

void VolumeCalculatorTable::refreshRow(VolumeTableRow *row, const VolumeCalculatorItem &item) {
  // The command and the id are captured by value, so the callback does not depend on the item
  // passed in, which the next setData() replaces.
  row->refresh(item, m_entries.find(item.id),
               [upsert = m_commands.upsertRow, id = item.id](auto changes) {
                 if (upsert)
                   upsert(id, changes);
               });
}

void VolumeCalculatorTable::moveEvent(QMoveEvent *event) {
  QWidget::moveEvent(event);
  materialize(); // a scroll area scrolls by moving the table
}

void VolumeCalculatorTable::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  materialize();
}

void VolumeCalculatorTable::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The view is known once the table is laid out in its window.
  QTimer::singleShot(0, this, [this] { materialize(); });
}

void VolumeCalculatorTable::moveRow(const VolumeSection &section, int from, int to) {
  const int count = static_cast<int>(section.items.size());
  // Steps past either end are ignored, and so are moves when no command was given.
  if (from < 0 || from >= count || to < 0 || to >= count || !m_commands.reorderRows)
    return;
  std::vector<QString> ids;
  for (const VolumeCalculatorItem &item : section.items)
    ids.push_back(item.id);
  const QString moved = ids[from];
  ids.erase(ids.begin() + from);
  // The target index counts in the list without the moved id. Moving 0 to 1 in A, B, C leaves B, C
  // and gives B, A, C; moving 2 to 1 gives A, C, B.
  ids.insert(ids.begin() + to, moved);
  // Only the order is reported, for this section alone. The rows on screen move when the new order
  // comes back through setData().
  m_commands.reorderRows(std::move(ids));
}

VolumeTableRow *VolumeCalculatorTable::rowFor(const QString &measurementId) const {
  const auto it = m_rows.find(measurementId);
  return it == m_rows.end() ? nullptr : it->second.data();
}

VolumeTotalsBarDetailed::VolumeTotalsBarDetailed(QWidget *parent) : QWidget(parent) {
  setObjectName("VolumeTotalsBarDetailed");
  setAccessibleName("Volume totals");
  setFixedHeight(64);
  // Each figure a child of its own, with its label as name and the figure as text.
  makeAccessibleItems(
      this, {},
      [this] {
        // Both figures are drawn in the last cell, so they share its box.
        return std::vector<AccessibleItem>{
            {kTotalVolume, lastCellRect(), {}, {}, m_totals.volumeText},
            {kTotalWeight, lastCellRect(), {}, {}, m_totals.weightText}};
      },
      QAccessible::StaticText);
}

void VolumeTotalsBarDetailed::setTotals(const VolumeCalculatorDisplayResult &totals,
                                        const std::vector<double> &widths) {
  m_totals = totals;
  m_widths = widths;
  setAccessibleDescription(
      QString("Total: %1 %2, %3 %4")
          .arg(kTotalVolume, totals.volumeText, kTotalWeight, totals.weightText));
  // The same sum as the table's own width, so the last cell lies under the volume column.
  setFixedWidth(int(std::accumulate(widths.begin(), widths.end(), 0.0)));
  update();
}

QRect VolumeTotalsBarDetailed::lastCellRect() const {
  const double total = std::accumulate(m_widths.begin(), m_widths.end(), 0.0);
  // Guards back() before the first setTotals(), when there are no widths. With a total of 900 and
  // a last column of 140 the cell starts at 760.
  const double last = m_widths.empty() ? 0 : m_widths.back();
  return QRectF(total - last, 0, last, height()).toRect();
}

QString VolumeTotalsBarDetailed::shownVolume() const {
  // Repeats the fit of paintEvent(): 16 is the two insets of 8, with the same size and weight.
  return fitText(m_totals.volumeText, lastCellRect().width() - 16, 14, 700, true).text;
}

void VolumeTotalsBarDetailed::paintEvent(QPaintEvent *) {
  const AppTheme &theme = AppTheme::current();
  {
    QPainter painter(this);
    painter.fillRect(rect(), theme.isDark ? QColor(0xFF12151B) : theme.surface);
    painter.setPen(QPen(theme.border, 1));
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    // Before the first totals only the background and the top line are drawn; front() below needs
    // at least one width.
    if (m_widths.empty())
      return;
    painter.setPen(theme.onSurface);
    painter.setFont(appFont(14, 600));
    painter.drawText(QRectF(8, 0, m_widths.front() - 16, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, "Total");
    // The figures give up font size before they are cut.
    const QRectF last = QRectF(lastCellRect()).adjusted(8, 8, -8, -8);
    const FittedText volume = fitText(m_totals.volumeText, int(last.width()), 14, 700, true);
    painter.setFont(*volume.font);
    // The volume sits at the top and the weight at the bottom of the same inset cell, so each is
    // fitted to the width on its own.
    painter.drawText(last, Qt::AlignHCenter | Qt::AlignTop, volume.text);
    const FittedText weight = fitText(m_totals.weightText, int(last.width()), 12, 400, true);
    painter.setFont(*weight.font);
    painter.setPen(theme.secondaryText);
    painter.drawText(last, Qt::AlignHCenter | Qt::AlignBottom, weight.text);
  }
  // Runs after the block has ended the first painter, and draws the borders over the fill.
  paintGrid(this, m_widths);
}

} // namespace tavrin
