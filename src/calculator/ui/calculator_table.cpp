#include "calculator/ui/calculator_table.h"

#include "app/model/logger.h"
#include "app/model/snackbar_service.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/modals.h"
#include "calculator/model/build_item_drag.h"
#include "calculator/model/calculator_table_source.h"
#include "calculator/ui/calculator_cells.h"
#include "calculator/ui/calculator_table_accessible.h"
#include "calculator/ui/row_move_arrows.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <set>
#include <utility>

namespace tavrin {
namespace {

using Kind = CalculatorTableRow::Kind;
using Control = CalculatorTable::Control;

constexpr int kRowHeight = 44;
constexpr int kControl = kRowControlBox;
constexpr int kEye = 28;
// The eye button's room from the cell's right edge and from the value beside it. A phone's
// Total Price column is narrow and keeps its width for the value.
struct EyeSpacing {
  int edge;
  int gap;
};
EyeSpacing eyeSpacing(const QWidget &table) {
  return layoutAround(&table).formFactor == DeviceFormFactor::phone ? EyeSpacing{2, 2}
                                                                    : EyeSpacing{8, 6};
}
constexpr int kPartMenuDesktop = 24;
constexpr int kPartMenuTouch = 44;
// A part's menu sits this far from the cell's right edge, and this far from the name.
constexpr int kPartMenuEdge = 6;
constexpr int kPartMenuGap = 8;
// What of a name shows at least beside a part's menu: a few letters and "…".
constexpr int kLeastNameRoom = 36;
// The item cell's padding left and right.
constexpr int kItemPadding = 10;
// A price field's box sits this far inside its cell, or down to the least in a narrow one.
constexpr int kFieldInset = 6;
constexpr int kLeastFieldInset = 2;
// Where a wall-height cell's name line starts (its margin and padding) and how high it is for
// a 13 px name.
constexpr int kNameLineTop = 6;
constexpr int kNameLineHeight = 20;
// Marks a price field held open with text that does not read.
constexpr const char *kHeld = "calculatorHeldField";
// The text an open field was last given from the table.
constexpr const char *kFilled = "calculatorFilledText";

Kind kindOf(const QModelIndex &index) {
  return Kind(index.data(CalculatorTableModel::RowKindRole).toInt());
}

// A cell widget sits over the item cell of rows with a wall-height field or a mode switch.
bool hasCellWidget(const QModelIndex &index) {
  return index.data(CalculatorTableModel::WallHeightRole).toBool() ||
         index.data(CalculatorTableModel::PricingModeRole).isValid();
}

// Room left of an attached item's name for its tree connector.
constexpr int kAttachedIndent = 36;

// Room left of the name for a row's indicator ("measurement", "component" or "child").
int indicatorWidth(const QString &indicator) {
  if (indicator == "measurement")
    return 16;
  if (indicator == "component")
    return 34;
  return indicator == "child" ? 20 : 0;
}

const QFont &nameFont(Kind kind) {
  if (kind == Kind::component)
    return calculatorFont(13, 400);
  return calculatorFont(13, kind == Kind::attached ? 500 : 600);
}

QCoro::Task<bool> confirm(QWidget *context, ConfirmationDialog::Content content) {
  auto holder = std::make_shared<QPointer<QWidget>>();
  auto *dialog = new ConfirmationDialog(
      content, [holder] { ModalOverlay::pop(*holder, true); },
      [holder] { ModalOverlay::pop(*holder, false); });
  *holder = dialog;
  const QVariant answer = co_await Methods::showAdaptiveModal(context, dialog);
  co_return answer.toBool();
}

class CalculatorCellDelegate : public QStyledItemDelegate {
public:
  explicit CalculatorCellDelegate(CalculatorTable *table)
      : QStyledItemDelegate(table), m_table(table) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                        const QModelIndex &index) const override {
    QLineEdit *editor = index.column() == CalculatorTableModel::item ||
                                index.column() == CalculatorTableModel::units
                            ? new QLineEdit(parent)
                            : new CalculatorEditCell(parent);
    editor->setFrame(false);
    if (!qobject_cast<CalculatorEditCell *>(editor))
      editor->setStyleSheet(cellEditorStyle(13));
    editor->setAlignment(index.column() == CalculatorTableModel::item ? Qt::AlignLeft
                                                                      : Qt::AlignCenter);
    editor->setAccessibleName(
        m_table->model()->headerData(index.column(), Qt::Horizontal).toString());
    return editor;
  }
  void setEditorData(QWidget *editor, const QModelIndex &index) const override {
    auto *field = static_cast<QLineEdit *>(editor);
    // The table refreshes open fields whenever a value changes elsewhere (another device's price
    // arriving); what the user has typed stays, and so does a field being typed in, its text and
    // selection whole: a value that arrived meanwhile shows once the field is left.
    if (field->isModified() || field->property(kHeld).toBool() ||
        (field->hasFocus() && field->property(kFilled).isValid()))
      return;
    field->setText(index.data(Qt::EditRole).toString());
    field->setProperty(kFilled, field->text());
    // The view selects an opened editor's text; only a zero stays selected.
    QTimer::singleShot(0, field, [field] {
      if (!isZeroValue(field->text()))
        field->deselect();
    });
  }
  void setModelData(QWidget *editor, QAbstractItemModel *,
                    const QModelIndex &index) const override {
    auto *field = static_cast<QLineEdit *>(editor);
    // A field left as it was given commits nothing: a value that arrived while it was open stays.
    if (!field->isModified() && field->text() == field->property(kFilled).toString())
      return;
    m_table->commitCell(index, field->text());
  }
  bool eventFilter(QObject *object, QEvent *event) override {
    // A number that does not read is not committed: the field stays open with what was typed
    // and says why, until it is mended or Escape cancels it.
    auto *field = qobject_cast<CalculatorEditCell *>(object);
    if (!field)
      return QStyledItemDelegate::eventFilter(object, event);
    const auto *key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event) : nullptr;
    if (key && key->key() == Qt::Key_Escape && m_table->releaseHeldField(field))
      return true;
    const bool enter = key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
    const auto *focus =
        event->type() == QEvent::FocusOut ? static_cast<QFocusEvent *>(event) : nullptr;
    // A popup or another window taking the keyboard is no leaving.
    const bool leaving = (focus && focus->reason() != Qt::ActiveWindowFocusReason &&
                          focus->reason() != Qt::PopupFocusReason) ||
                         (key && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab));
    // The view's own handling would put the text through the validator's fix-up (and forget it
    // was typed) and close the field: a field held open is passed by.
    if (field->isInvalid() && (enter || leaving)) {
      m_table->holdInvalidField(field);
      if (key && !enter)
        emit const_cast<CalculatorCellDelegate *>(this)->closeEditor(
            field, key->key() == Qt::Key_Backtab ? EditPreviousItem : EditNextItem);
      return key != nullptr;
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }
  void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const override {
    // A part menu sits at the right of its cell, other cell widgets (wall height, pricing mode)
    // fill their cell; fields are 30 high.
    if (qobject_cast<MeasurementComponentMenu *>(editor)) {
      editor->setGeometry(m_table->controlRect(index.row(), Control::partMenu));
      return;
    }
    if (!qobject_cast<QLineEdit *>(editor)) {
      editor->setGeometry(option.rect);
      return;
    }
    const QRect cell = option.rect.adjusted(4, 0, -4, 0)
                           .intersected(QRect(option.rect.left(), option.rect.center().y() - 15,
                                              option.rect.width(), 30));
    if (auto *field = qobject_cast<CalculatorEditCell *>(editor))
      field->setCellGeometry(cell);
    else
      editor->setGeometry(cell);
  }

private:
  void paintControls(QPainter &painter, int row) const;

  CalculatorTable *m_table;
};

void CalculatorCellDelegate::paintControls(QPainter &painter, int row) const {
  const std::pair<Control, QString> icons[] = {{Control::up, moveArrowIcon(true)},
                                               {Control::down, moveArrowIcon(false)},
                                               {Control::close, "close"}};
  for (const auto &[control, icon] : icons) {
    const QRect rect = m_table->controlRect(row, control);
    if (!rect.isEmpty())
      paintRowControl(painter, rect, icon, m_table->controlEnabled(row, control),
                      m_table->hoverOpacity());
  }
}

void CalculatorCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
  const CalculatorColors colors = CalculatorColors::current();
  const AppTheme &theme = AppTheme::current();
  const Kind kind = kindOf(index);
  const int column = index.column();
  QRect rect = option.rect;
  painter->save();
  if (kind == Kind::pageHeader) {
    QColor band = theme.surface;
    band.setAlphaF(0.55);
    painter->fillRect(rect, band);
    if (column == 0) {
      const QRect inner = rect.adjusted(12, 10, -12, -10);
      painter->drawPixmap(QRect(inner.left(), inner.center().y() - 8, 16, 16),
                          calculatorIcon("description", 16, colors.text));
      const QRect button = m_table->controlRect(index.row(), Control::newInput);
      painter->setFont(calculatorFont(14, 700));
      painter->setPen(colors.text);
      const QRect name(inner.left() + 24, inner.top(), button.left() - inner.left() - 32,
                       inner.height());
      painter->drawText(
          name, Qt::AlignLeft | Qt::AlignVCenter,
          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, name.width()));
      painter->drawPixmap(QRect(button.left() + 8, button.center().y() - 8, 16, 16),
                          calculatorIcon("add", 16, theme.accentText));
      painter->setFont(calculatorFont(13, 600));
      painter->setPen(theme.accentText);
      painter->drawText(button.adjusted(28, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        "New Input");
    }
    painter->restore();
    return;
  }
  if (kind == Kind::unavailable) {
    if (column == 0) {
      painter->setFont(calculatorFont(13, 400));
      painter->setPen(colors.secondary);
      painter->drawText(rect.adjusted(12, 12, -12, -12), Qt::AlignLeft | Qt::TextWordWrap,
                        index.data().toString());
    }
    painter->restore();
    return;
  }
  if (index.row() == m_table->dropRow()) {
    QColor tint = colors.primary;
    tint.setAlphaF(0.08);
    painter->fillRect(rect, tint);
  }
  painter->setOpacity(index.data(CalculatorTableModel::OpacityRole).toDouble());
  const QString text = index.data().toString();
  const auto *item = static_cast<const CalculatorTableModel *>(index.model())->itemAt(index.row());
  if (column == CalculatorTableModel::item) {
    // The marks sit left of the name, at the offsets the name's rectangle leaves for them.
    const QRect inner = m_table->itemNameRect(index.row());
    if (kind == Kind::attached) {
      QPen pen(colors.outline, 2, Qt::DashLine);
      painter->setPen(pen);
      const int x = inner.left() - kAttachedIndent + 12;
      const bool last = index.data(CalculatorTableModel::LastAttachedRole).toBool();
      painter->drawLine(x, rect.top(), x, last ? rect.center().y() : rect.bottom());
      painter->drawLine(x, rect.center().y(), x + 18, rect.center().y());
    } else {
      const int markY = m_table->markLine(index.row());
      if (index.data(CalculatorTableModel::BreakdownRole).toInt() > 0) {
        const QRect toggle = m_table->controlRect(index.row(), Control::breakdown);
        const bool collapsed = index.data(CalculatorTableModel::BreakdownRole).toInt() == 2;
        painter->drawPixmap(
            toggle.adjusted(3, 3, -3, -3),
            calculatorIcon(collapsed ? "chevron_right" : "expand_more", 16, colors.secondary));
      }
      const QString indicator = index.data(CalculatorTableModel::IndicatorRole).toString();
      const int markLeft = inner.left() - indicatorWidth(indicator);
      if (indicator == "measurement" && item) {
        ColorIndicator::paint(*painter, QPointF(markLeft + 4, markY), *item->measurement);
      } else if (indicator == "component" && item) {
        ComponentIndicator::paint(
            *painter, QRect(markLeft, markY - rect.height() / 2, 28, rect.height()),
            item->derived->componentKind.value_or(MeasurementComponentKind::other));
      } else if (indicator == "child") {
        painter->drawPixmap(QRect(markLeft, markY - 7, 14, 14),
                            calculatorIcon("subdirectory_arrow_right", 14, colors.childMarker));
      }
    }
    if (kind == Kind::component)
      ComponentNameCell::paint(*painter, inner, text);
    else if (item && item->derived && item->derived->kind == DerivedKind::wall)
      WallAreaNameCell::paint(*painter, inner, text);
    else if (!hasCellWidget(index)) {
      QFont font = nameFont(kind);
      font.setStrikeOut(index.data(CalculatorTableModel::StruckRole).toBool());
      painter->setFont(font);
      painter->setPen(colors.text);
      painter->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, m_table->shownText(index));
    }
    if (index.row() == m_table->hoveredRow())
      paintControls(*painter, index.row());
    painter->restore();
    return;
  }
  const QString caption = index.data(CalculatorTableModel::CaptionRole).toString();
  if (!caption.isEmpty()) {
    RoomSubtotalCell::paint(*painter, rect, text, caption);
    painter->restore();
    return;
  }
  const QRect eye = m_table->controlRect(index.row(), Control::eye);
  if (column == CalculatorTableModel::total && !eye.isEmpty()) {
    const bool hidden = index.data(CalculatorTableModel::HiddenRole).toBool();
    painter->save();
    painter->setOpacity(0.7);
    painter->drawPixmap(eye.adjusted(5, 5, -5, -5),
                        calculatorIcon(hidden ? "visibility_off" : "visibility", 18, colors.text));
    painter->restore();
  }
  const QRect value = m_table->valueRect(index);
  if (index.flags() & Qt::ItemIsEditable) {
    // The price's box; the value is painted inside it.
    painter->setPen(QPen(colors.outline, 1));
    painter->setBrush(Qt::NoBrush);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->drawRoundedRect(QRectF(value.left(), rect.center().y() - 15, value.width(), 30)
                                 .adjusted(0.5, 0.5, -0.5, -0.5),
                             4, 4);
  }
  CenterCell::paint(*painter, value, text, colors.text);
  painter->restore();
}

} // namespace

// --- Header ---

CalculatorHeaderView::CalculatorHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionResizeMode(QHeaderView::Fixed);
  setFixedHeight(kRowHeight + 4);
  setFont(calculatorFont(13, 600)); // what HeaderCell paints in
  setHighlightSections(false);
  setSectionsClickable(false);
}

void CalculatorHeaderView::paintSection(QPainter *painter, const QRect &rect,
                                        int logicalIndex) const {
  const CalculatorColors colors = CalculatorColors::current();
  painter->fillRect(rect, colors.header);
  painter->setPen(colors.outline);
  painter->drawRect(rect.adjusted(0, 0, -1, -1));
  HeaderCell::paint(*painter, rect, model()->headerData(logicalIndex, Qt::Horizontal).toString(),
                    logicalIndex == 0 ? Qt::AlignLeft : Qt::AlignHCenter);
}

// --- Table ---

CalculatorTable::CalculatorTable(CalculatorTableSource &source, SnackbarService *snackbar,
                                 QWidget *parent, std::optional<MeasurementRowServices> partRows)
    : QTableView(parent), m_source(source), m_snackbar(snackbar), m_partRows(std::move(partRows)),
      m_fade(new HoverFade(this)), m_subtotalTip(new QTimer(this)), m_hold(new QTimer(this)) {
  m_subtotalTip->setSingleShot(true);
  m_subtotalTip->setInterval(kSubtotalTipDelay);
  connect(m_subtotalTip, &QTimer::timeout, this, &CalculatorTable::showSubtotalTip);
  m_hold->setSingleShot(true);
  m_hold->setInterval(kLongPress);
  connect(m_hold, &QTimer::timeout, this, [this] {
    m_held = true;
    showWholeName(indexAt(m_holdAt).row());
  });
  installCalculatorTableAccessible();
  setObjectName("CalculatorTable");
  setAccessibleName("Calculator table");
  setHorizontalHeader(new CalculatorHeaderView(this));
  setModel(&m_model);
  setItemDelegate(new CalculatorCellDelegate(this));
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  setMouseTracking(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  setWordWrap(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  followTheme(this, [this] {
    const AppTheme &theme = AppTheme::current();
    setStyleSheet(QString("QTableView { gridline-color: %1; border: 1px solid %1; background: "
                          "%2; color: %3; }")
                      .arg(CalculatorColors::current().outline.name(), theme.card.name(),
                           theme.onSurface.name()));
  });
  setColumnWidths(kCalculatorStartWidths);
  connect(m_fade, &HoverFade::changed, viewport(), qOverload<>(&QWidget::update));
  connect(&source, &NotifierSignals::stateChanged, this, &CalculatorTable::rebuild);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CalculatorTable::placeCellWidgets);
  connect(&source, &CalculatorTableSource::noticesChanged, this,
          [this] { QTimer::singleShot(0, this, &CalculatorTable::showNotices); });
  rebuild();
  // Drafts of an earlier table are gone; notices that came meanwhile are shown.
  QTimer::singleShot(0, this, [this] {
    m_source.clearWallHeightDrafts();
    showNotices();
  });
}

CalculatorTable::~CalculatorTable() {
  // A height typed when the screen goes (a page or project switch) is committed as leaving its
  // field does, should that commit still wait: what the user typed is theirs. Saves run on in
  // the source; a field already committed commits nothing again.
  disconnect(&m_source, nullptr, this, nullptr); // no redraw while going
  std::vector<QString> ids;
  for (const auto &entry : m_wallFields)
    ids.push_back(entry.first);
  for (const QString &id : ids)
    applyWallActions(id, m_wallFields.at(id).commit());
  if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
      field && field->parentWidget() == viewport() && field->isModified())
    commitCell(currentIndex(), field->text());
  m_tasks.end();
  for (auto &[id, cell] : m_wallCells)
    if (cell)
      cell->blockSignals(true);
}

void CalculatorTable::setColumnWidths(const CalculatorColumnWidths &widths) {
  for (int i = 0; i < int(widths.size()); ++i)
    horizontalHeader()->resizeSection(i, int(std::lround(widths[size_t(i)])));
}

void CalculatorTable::rebuild() {
  // Rows come and go without a reset, so open fields keep their text, focus and place. Fields of
  // rows that go must not commit on the way out.
  for (auto &[id, cell] : m_wallCells)
    if (cell)
      cell->blockSignals(true);
  const bool reshaped = m_model.setInputs(m_source.tableInputs());
  for (auto &[id, cell] : m_wallCells)
    if (cell)
      cell->blockSignals(false);
  if (reshaped)
    layOutRows();
  placeCellWidgets();
  m_dropRow = std::min(m_dropRow, m_model.rowCount() - 1);
}

void CalculatorTable::layOutRows() {
  clearSpans();
  for (int row = 0; row < m_model.rowCount(); ++row) {
    const QModelIndex index = m_model.index(row, 0);
    const Kind kind = kindOf(index);
    if (kind == Kind::pageHeader || kind == Kind::unavailable) {
      setSpan(row, 0, 1, CalculatorTableModel::kColumnCount);
      setRowHeight(row, kind == Kind::pageHeader ? 40 : 48);
      continue;
    }
    int height = kRowHeight;
    if (m_model.hasRoomSubtotal(row) || index.data(CalculatorTableModel::PricingModeRole).isValid())
      height = 60;
    if (index.data(CalculatorTableModel::WallHeightRole).toBool())
      height = (index.data(CalculatorTableModel::PricingModeRole).isValid() ? 132 : 106) +
               nameLineHeight(row) - kNameLineHeight;
    if (const CalculatorItem *item = m_model.itemAt(row);
        item && item->derived && item->derived->kind == DerivedKind::wall)
      height = 52;
    setRowHeight(row, height);
  }
}

int CalculatorTable::nameLineHeight(int row) const {
  // A part's menu is a finger's size on touch forms: the name line grows to hold it, so the
  // caption and the field stay clear of it.
  const CalculatorItem *item = m_model.itemAt(row);
  const bool part = m_partRows && item && item->derived && item->derived->partId;
  return part ? std::max(kNameLineHeight, partMenuSize()) : kNameLineHeight;
}

bool CalculatorTable::controlsTakeRoom(int row) const {
  return row == m_hoverRow || layoutAround(this).formFactor == DeviceFormFactor::desktop;
}

int CalculatorTable::partMenuSize() const {
  return layoutAround(this).formFactor == DeviceFormFactor::desktop ? kPartMenuDesktop
                                                                    : kPartMenuTouch;
}

void CalculatorTable::placeCellWidgets() {
  // Fields of rows that are gone are forgotten.
  std::set<QString> wallRows;
  for (int row = 0; row < m_model.rowCount(); ++row)
    if (const CalculatorItem *item = m_model.itemAt(row); item && item->showsWallHeight)
      wallRows.insert(item->id);
  for (auto it = m_wallFields.begin(); it != m_wallFields.end();)
    it = wallRows.count(it->first) ? std::next(it) : m_wallFields.erase(it);
  for (auto it = m_wallCells.begin(); it != m_wallCells.end();)
    it = it->second && wallRows.count(it->first) ? std::next(it) : m_wallCells.erase(it);
  // Cell widgets are made for the rows in view (and a few around them) as they scroll in; a field
  // being typed in stays wherever its row is.
  constexpr int kAround = 4;
  const int top = rowAt(0);
  const int bottom = rowAt(viewport()->height() - 1);
  const int first = std::max(0, top - kAround);
  const int last =
      std::min(m_model.rowCount() - 1, (bottom < 0 ? m_model.rowCount() - 1 : bottom) + kAround);
  for (int row = first; row <= last; ++row)
    placeItemCell(row);
}

std::optional<CalculatorTable::PartMenuKey> CalculatorTable::partMenuKey(int row) const {
  const CalculatorItem *item = m_model.itemAt(row);
  if (!m_partRows || !item || m_model.rows()[size_t(row)].kind == Kind::attached)
    return std::nullopt;
  const auto part = partOf(item->id);
  if (!part)
    return std::nullopt;
  return PartMenuKey{measurementComponentLabel(part->first, item->measurement->measurementType),
                     part->first.canDelete()};
}

MeasurementComponentMenu *CalculatorTable::makePartMenu(const QString &rowId,
                                                        const PartMenuKey &key) {
  auto *menu = new MeasurementComponentMenu(key.label, key.removable);
  menu->setObjectName("calculatorPartMenu");
  menu->setFixedSize(partMenuSize(), partMenuSize());
  menu->setProperty("partKey", key.text());
  connect(menu, &MeasurementComponentMenu::renameRequested, this,
          [this, rowId] { runDetached(changePart(rowId, false), "Renaming a part"); });
  connect(menu, &MeasurementComponentMenu::removeRequested, this,
          [this, rowId] { runDetached(changePart(rowId, true), "Removing a part"); });
  return menu;
}

namespace {
// What sits over the item cell of a row with a wall-height field or a mode switch: the name (or
// the field), the switch under it, and the part menu beside them. Kept while its row stays, so a
// field being typed in is never taken away.
class ItemCellWidget : public QWidget {
public:
  ItemCellWidget()
      : column(new QVBoxLayout(this)), line(new QHBoxLayout), switchLine(new QHBoxLayout) {
    column->setSpacing(2);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    column->addLayout(line);
    switchLine->setContentsMargins(0, 0, 0, 0);
    column->addLayout(switchLine);
  }
  QVBoxLayout *column;
  QHBoxLayout *line;
  QHBoxLayout *switchLine;
  FittedLabel *name = nullptr;
  PerimeterNameCell *wall = nullptr;
  PricingModeSwitch *modeSwitch = nullptr;
  // Over the right end of the name line, outside the layout: the field under it keeps the
  // cell's whole width.
  MeasurementComponentMenu *menu = nullptr;

  // The height the menu is centred at; the middle when unset.
  int menuCentre = -1;

  void placeMenu() {
    if (!menu)
      return;
    const int centre = menuCentre < 0 ? height() / 2 : menuCentre;
    menu->move(width() - kPartMenuEdge - menu->width(), std::max(0, centre - menu->height() / 2));
    menu->raise();
  }

protected:
  void resizeEvent(QResizeEvent *event) override {
    QWidget::resizeEvent(event);
    placeMenu();
  }
};

// Takes a cell's part away; deleted once the event that may have come from it is over.
template <typename Widget> void dropLater(Widget *&widget) {
  widget->hide();
  widget->deleteLater();
  widget = nullptr;
}

bool sameMenu(const MeasurementComponentMenu *menu, const QString &key, int size) {
  return menu && menu->property("partKey").toString() == key && menu->width() == size;
}
} // namespace

void CalculatorTable::placeItemCell(int row) {
  const QModelIndex index = m_model.index(row, CalculatorTableModel::item);
  const CalculatorItem *item = m_model.itemAt(row);
  const Kind kind = kindOf(index);
  if (!item || kind == Kind::attached)
    return;
  const std::optional<PartMenuKey> part = partMenuKey(row);
  const QString partKey = part ? part->text() : QString();
  // Only what this table placed: an open editor (a manual row's name) is the user's.
  QWidget *shown = indexWidget(index);
  if (!qobject_cast<MeasurementComponentMenu *>(shown) && !dynamic_cast<ItemCellWidget *>(shown))
    shown = nullptr;
  if (kind != Kind::item || !hasCellWidget(index)) {
    // The part menu alone, at the right of the painted name.
    auto *menu = qobject_cast<MeasurementComponentMenu *>(shown);
    if (!part) {
      if (shown)
        setIndexWidget(index, nullptr);
    } else if (!sameMenu(menu, partKey, partMenuSize())) {
      setIndexWidget(index, makePartMenu(item->id, *part));
    }
    return;
  }
  const bool wall = index.data(CalculatorTableModel::WallHeightRole).toBool();
  const QVariant mode = index.data(CalculatorTableModel::PricingModeRole);
  auto *cell = dynamic_cast<ItemCellWidget *>(shown);
  if (cell && bool(cell->wall) != wall)
    cell = nullptr;
  if (!cell) {
    cell = new ItemCellWidget;
    if (wall) {
      auto [field, added] =
          m_wallFields.try_emplace(item->id, WallHeightField(item->system, item->wallHeightFt));
      cell->wall = new PerimeterNameCell(item->name, field->second);
      const QString id = item->id;
      connect(cell->wall, &PerimeterNameCell::edited, this, [this, id](const QString &text) {
        if (m_wallFields.count(id))
          applyWallActions(id, m_wallFields.at(id).type(text, m_source.wallHeightDraft(id)));
      });
      connect(cell->wall, &PerimeterNameCell::committed, this, [this, id] {
        if (m_wallFields.count(id))
          applyWallActions(id, m_wallFields.at(id).commit());
      });
      connect(cell->wall, &PerimeterNameCell::escaped, this, [this, id] { revertWallHeight(id); });
      connect(cell->wall, &PerimeterNameCell::tabbed, this,
              [this, id](bool forward) { tabOutOfWallHeight(id, forward); });
      cell->line->addWidget(cell->wall, 1);
    } else {
      cell->name = new FittedLabel(item->name, 13, 600);
      cell->line->addWidget(cell->name, 1, Qt::AlignVCenter);
    }
    setIndexWidget(index, cell);
  }
  // Clear of the indicator on the left and the row's controls on the right.
  const int breakdown =
      index.data(CalculatorTableModel::BreakdownRole).toInt() > 0 ? kControl + 4 : 0;
  const int indent = item->derived ? 20 + item->depth() * 14 : breakdown + 16;
  int controls = 0;
  for (Control control : {Control::up, Control::down, Control::close})
    controls += controlRect(row, control).isEmpty() || !controlsTakeRoom(row) ? 0 : kControl;
  // The part menu sits kPartMenuEdge from the cell's edge, kPartMenuGap after the name.
  const int menuRoom = part ? kPartMenuEdge + partMenuSize() + kPartMenuGap : 0;
  if (cell->wall) {
    // Only the name line is indented and kept clear of the controls: the field under it takes
    // the whole cell, so a phone's narrow column still shows a whole height.
    cell->column->setContentsMargins(kItemPadding, 2, 8, 2);
    cell->wall->setLabelInsets(indent, controls + std::max(0, menuRoom - 8), nameLineHeight(row));
    cell->menuCentre = markLine(row) - visualRect(index).top();
    WallHeightField &field =
        m_wallFields.try_emplace(item->id, WallHeightField(item->system, item->wallHeightFt))
            .first->second;
    const bool focused = cell->wall->input()->hasFocus();
    field.setSaved(item->wallHeightFt, focused, m_source.wallHeightDraft(item->id).has_value());
    cell->wall->setLabel(item->name);
    cell->wall->refresh(field, focused);
    m_wallCells[item->id] = cell->wall;
  } else {
    cell->column->setContentsMargins(kItemPadding, 2, 8, 2);
    cell->line->setContentsMargins(indent, 0, controls + menuRoom, 0);
    cell->name->setText(item->name);
  }
  // The switch under the name, or nearer the cell's edge where a narrow (phone) column leaves it
  // no room there.
  if (mode.isValid()) {
    const int room = visualRect(index).width() - kItemPadding - 8 -
                     PricingModeSwitch::widthFor(PricingMode(mode.toInt()));
    cell->switchLine->setContentsMargins(std::clamp(room, 0, cell->wall ? 0 : indent), 0, 0, 0);
  }
  // The switch under the name, rebuilt when the mode changed.
  const bool switchStale = cell->modeSwitch && (!mode.isValid() || cell->modeSwitch->mode() !=
                                                                       PricingMode(mode.toInt()));
  if (switchStale)
    dropLater(cell->modeSwitch);
  if (mode.isValid() && !cell->modeSwitch) {
    const QString pageId = item->pageUid;
    const QString measurementId = item->id;
    cell->modeSwitch = new PricingModeSwitch(
        PricingMode(mode.toInt()), [this, pageId, measurementId](PricingMode chosen) {
          runDetached(switchPricingMode(pageId, measurementId, chosen), "Switching a pricing mode");
        });
    // Absolute: the chip lays itself out right to left (its arrow after the label), which would
    // turn a plain left alignment round.
    cell->switchLine->addWidget(cell->modeSwitch, 0, Qt::AlignAbsolute | Qt::AlignLeft);
  }
  // The part menu beside the name or field, never in place of it.
  if (cell->menu && (!part || !sameMenu(cell->menu, partKey, partMenuSize())))
    dropLater(cell->menu);
  if (part && !cell->menu) {
    cell->menu = makePartMenu(item->id, *part);
    cell->menu->setParent(cell);
    cell->menu->show();
  }
  cell->placeMenu();
}

MeasurementComponentMenu *CalculatorTable::partMenu(const QString &rowId) const {
  const int row = m_model.rowOf(rowId);
  QWidget *shown = row < 0 ? nullptr : indexWidget(m_model.index(row, CalculatorTableModel::item));
  if (auto *cell = dynamic_cast<ItemCellWidget *>(shown))
    return cell->menu;
  return qobject_cast<MeasurementComponentMenu *>(shown);
}

std::optional<std::pair<MeasurementComponent, MeasurementPartPage>>
CalculatorTable::partOf(const QString &rowId) const {
  const int row = m_model.rowOf(rowId);
  const CalculatorItem *item = row < 0 ? nullptr : m_model.itemAt(row);
  if (!item)
    return std::nullopt;
  const ProjectPage &page = m_model.sections()[size_t(m_model.rows()[size_t(row)].section)].page;
  const auto component = calculatorRowComponent(*item, page.scale);
  if (!component)
    return std::nullopt;
  MeasurementPartPage partPage = MeasurementPartPage::of(page);
  partPage.pageId = item->pageUid;
  partPage.system = item->system;
  return std::pair(*component, partPage);
}

QCoro::Task<void> CalculatorTable::changePart(QString rowId, bool remove) {
  const auto part = partOf(rowId);
  if (!part || !m_partRows)
    co_return;
  const CanvasMeasurement measurement = *m_model.itemAt(m_model.rowOf(rowId))->measurement;
  if (remove)
    co_await confirmRemoveMeasurementPart(this, *m_partRows, measurement, part->first,
                                          part->second);
  else
    co_await promptRenameMeasurementPart(this, *m_partRows, measurement, part->first, part->second);
}

PerimeterNameCell *CalculatorTable::wallHeightCell(const QString &rowId) const {
  const auto it = m_wallCells.find(rowId);
  return it == m_wallCells.end() ? nullptr : it->second.data();
}

// --- Controls ---

QRect CalculatorTable::controlRect(int row, Control control) const {
  if (row < 0 || row >= m_model.rowCount())
    return {};
  const CalculatorTableRow &layout = m_model.rows()[size_t(row)];
  const CalculatorItem *item = m_model.itemAt(row);
  if (control == Control::newInput) {
    if (layout.kind != Kind::pageHeader)
      return {};
    const QRect band =
        visualRect(m_model.index(row, 0))
            .united(visualRect(m_model.index(row, CalculatorTableModel::kColumnCount - 1)));
    return QRect(band.right() - 12 - 110, band.center().y() - 12, 110, 24);
  }
  if (control == Control::eye) {
    const bool hasEye =
        layout.kind == Kind::attached || (layout.kind == Kind::item && item->isManual);
    if (!hasEye)
      return {};
    const QRect cell = visualRect(m_model.index(row, CalculatorTableModel::total));
    return QRect(cell.right() - eyeSpacing(*this).edge - kEye, cell.center().y() - kEye / 2, kEye,
                 kEye);
  }
  const QRect cell = visualRect(m_model.index(row, CalculatorTableModel::item));
  if (control == Control::partMenu) {
    // Rows with a field or mode switch hold their menu in that cell widget.
    const bool part = m_partRows && layout.kind != Kind::attached && item && item->derived &&
                      item->derived->partId && !hasCellWidget(m_model.index(row, 0));
    const int size = partMenuSize();
    return part ? QRect(cell.right() + 1 - kPartMenuEdge - size, markLine(row) - size / 2, size,
                        size)
                : QRect();
  }
  if (control == Control::breakdown) {
    if (m_model.index(row, 0).data(CalculatorTableModel::BreakdownRole).toInt() == 0)
      return {};
    return QRect(cell.left() + 8, markLine(row) - kControl / 2, kControl, kControl);
  }
  const bool attachedRow = layout.kind == Kind::attached;
  const bool topLevel = layout.kind == Kind::item && !item->derived;
  const bool arrows = (attachedRow || topLevel) && layout.siblings > 1;
  const bool close = attachedRow || (layout.kind == Kind::item && item->isManual);
  const int right = cell.right() - 6;
  const int y = markLine(row) - kControl / 2;
  const int closeLeft = right - kControl;
  const int arrowsRight = close ? closeLeft : right;
  switch (control) {
  case Control::close:
    return close ? QRect(closeLeft, y, kControl, kControl) : QRect();
  case Control::down:
  case Control::up:
    return arrows ? moveArrowRect(control == Control::up, arrowsRight, markLine(row)) : QRect();
  default:
    return {};
  }
}

QRect CalculatorTable::itemNameRect(int row) const {
  const QModelIndex index = m_model.index(row, CalculatorTableModel::item);
  QRect inner = visualRect(index).adjusted(10, 0, -10, 0);
  const int depth = index.data(CalculatorTableModel::DepthRole).toInt();
  if (kindOf(index) == Kind::attached) {
    inner.setLeft(inner.left() + depth * 18 + kAttachedIndent);
  } else {
    if (const QRect toggle = controlRect(row, Control::breakdown); !toggle.isEmpty())
      inner.setLeft(toggle.right() + 4);
    const QString indicator = index.data(CalculatorTableModel::IndicatorRole).toString();
    inner.setLeft(inner.left() + (indicator == "child" ? depth * 14 : 0) +
                  indicatorWidth(indicator));
  }
  for (Control control : {Control::up, Control::down, Control::close, Control::partMenu})
    if (const QRect r = controlRect(row, control);
        !r.isEmpty() && (control == Control::partMenu || controlsTakeRoom(row)))
      inner.setRight(
          std::min(inner.right(), r.left() - (control == Control::partMenu ? kPartMenuGap : 4)));
  return inner;
}

QRect CalculatorTable::valueRect(const QModelIndex &index) const {
  QRect rect = visualRect(index);
  const QRect eye = controlRect(index.row(), Control::eye);
  if (index.column() == CalculatorTableModel::total && !eye.isEmpty())
    rect.setRight(eye.left() - eyeSpacing(*this).gap);
  if (index.flags() & Qt::ItemIsEditable) {
    // Inside the price's box, which gives up its inset in a narrow (phone) column first.
    const int inset = std::clamp((rect.width() - CenterCell::need(index.data().toString())) / 2,
                                 kLeastFieldInset, kFieldInset);
    rect.adjust(inset, 0, -inset, 0);
  }
  return rect;
}

CalculatorColumnWidths CalculatorTable::columnNeeds() const {
  CalculatorColumnWidths needs{};
  for (int column = 0; column < CalculatorTableModel::kColumnCount; ++column)
    needs[size_t(column)] = HeaderCell::need(m_model.headerData(column, Qt::Horizontal).toString());
  const EyeSpacing eye = eyeSpacing(*this);
  for (int row = 0; row < m_model.rowCount(); ++row) {
    const Kind kind = m_model.rows()[size_t(row)].kind;
    if (kind == Kind::pageHeader || kind == Kind::unavailable)
      continue;
    needs[0] = std::max<double>(needs[0], itemNeed(row));
    for (int column = 1; column < CalculatorTableModel::kColumnCount; ++column) {
      const QModelIndex index = m_model.index(row, column);
      const QString text = index.data().toString();
      bool number = false;
      text.toDouble(&number);
      // Figures and units; a message such as "Needs scale calibration" may be elided.
      if (text.isEmpty() || (!number && column != CalculatorTableModel::units))
        continue;
      int need = 0;
      if (!index.data(CalculatorTableModel::CaptionRole).toString().isEmpty()) {
        need = RoomSubtotalCell::need(text);
      } else {
        need = CenterCell::need(text);
        if (index.flags() & Qt::ItemIsEditable)
          need += 2 * kLeastFieldInset;
        if (column == CalculatorTableModel::total && !controlRect(row, Control::eye).isEmpty())
          need += kEye + eye.edge + eye.gap;
      }
      needs[size_t(column)] = std::max<double>(needs[size_t(column)], need);
    }
  }
  return needs;
}

int CalculatorTable::itemControlsNeed() const {
  int need = 0;
  for (int row = 0; row < m_model.rowCount(); ++row)
    need = std::max(need, itemControlsNeed(row));
  return need;
}

int CalculatorTable::itemControlsNeed(int row) const {
  const QModelIndex index = m_model.index(row, CalculatorTableModel::item);
  const CalculatorItem *item = m_model.itemAt(row);
  if (!item || kindOf(index) != Kind::item)
    return 0;
  int need = 0;
  if (index.data(CalculatorTableModel::WallHeightRole).toBool())
    need = 2 * kItemPadding +
           PerimeterNameCell::fieldWidth(WallHeightField(item->system, std::nullopt).hint());
  if (const QVariant mode = index.data(CalculatorTableModel::PricingModeRole); mode.isValid())
    need =
        std::max(need, 2 * kItemPadding + PricingModeSwitch::widthFor(PricingMode(mode.toInt())));
  return need;
}

int CalculatorTable::itemNeed(int row) const {
  const QModelIndex index = m_model.index(row, CalculatorTableModel::item);
  if (!m_model.itemAt(row) || kindOf(index) == Kind::attached)
    return 0;
  int need = itemControlsNeed(row);
  if (partMenuKey(row)) {
    // A part's menu beside the start of its name: the marks left of it, a few letters, the gap
    // and the menu.
    const int marks = itemNameRect(row).left() - visualRect(index).left();
    need = std::max(need, marks + kLeastNameRoom + kPartMenuGap + partMenuSize() + kPartMenuEdge);
  }
  return need;
}

QString CalculatorTable::shownText(const QModelIndex &index) const {
  const QString text = index.data().toString();
  if (!index.data(CalculatorTableModel::CaptionRole).toString().isEmpty())
    return RoomSubtotalCell::shown(visualRect(index), text);
  if (index.column() != CalculatorTableModel::item)
    return CenterCell::shown(valueRect(index), text);
  return QFontMetrics(nameFont(kindOf(index)))
      .elidedText(text, Qt::ElideRight, itemNameRect(index.row()).width());
}

int CalculatorTable::markLine(int row) const {
  const QRect cell = visualRect(m_model.index(row, CalculatorTableModel::item));
  // A wall-height row's marks and controls sit beside its name, clear of the field under it.
  return m_model.index(row, 0).data(CalculatorTableModel::WallHeightRole).toBool()
             ? cell.top() + kNameLineTop + nameLineHeight(row) / 2
             : cell.center().y();
}

bool CalculatorTable::controlEnabled(int row, Control control) const {
  if (controlRect(row, control).isEmpty())
    return false;
  const CalculatorTableRow &layout = m_model.rows()[size_t(row)];
  if (control == Control::up)
    return layout.place > 0;
  if (control == Control::down)
    return layout.place < layout.siblings - 1;
  return true;
}

void CalculatorTable::press(int row, Control control) {
  const CalculatorTableRow layout = m_model.rows()[size_t(row)];
  const CalculatorItem item = m_model.itemAt(row) ? *m_model.itemAt(row) : CalculatorItem{};
  switch (control) {
  case Control::partMenu: // a widget of its own
    return;
  case Control::newInput:
    runDetached(savePricing(m_source.addManualRowForPage(
                    m_model.sections()[size_t(layout.section)].page.uid)),
                "Adding a row");
    return;
  case Control::breakdown: {
    std::set<QString> collapsed = m_model.inputs().collapsed;
    if (!collapsed.erase(item.id))
      collapsed.insert(item.id);
    m_source.setCollapsed(std::move(collapsed));
    return;
  }
  case Control::eye:
    if (layout.kind == Kind::attached) {
      const bool hidden = m_model.index(row, 0).data(CalculatorTableModel::HiddenRole).toBool();
      runDetached(savePricing(m_source.setAttachedItemEnabled(item.id, layout.attachedId, hidden)),
                  "Hiding an item");
    } else {
      m_source.setManualHidden(item.id, !item.isHidden);
    }
    return;
  case Control::close:
    if (layout.kind == Kind::attached)
      runDetached(savePricing(m_source.removeAttachedItem(item.id, layout.attachedId)),
                  "Removing an item");
    else
      m_source.removeManualRow(item.id);
    return;
  case Control::up:
  case Control::down: {
    const int step = control == Control::up ? -1 : 1;
    if (layout.kind == Kind::attached) {
      if (auto ids =
              moveAttachedItem(m_model.attachedIds(item.id), layout.place, layout.place + step))
        runDetached(savePricing(m_source.reorderAttachedItems(item.id, std::move(*ids))),
                    "Moving an item");
      return;
    }
    const auto &indexes = m_model.sections()[size_t(layout.section)].items;
    const int at = int(std::find(indexes.begin(), indexes.end(), layout.item) - indexes.begin());
    if (auto ids = moveTopLevelRow(m_model.sectionItems(layout.section), at, at + step))
      runDetached(savePricing(m_source.reorderRows(std::move(*ids))), "Moving a row");
    return;
  }
  }
}

void CalculatorTable::holdInvalidField(CalculatorEditCell *field) {
  const QModelIndex index = indexAt(field->geometry().center());
  if (!index.isValid())
    return;
  // Persistent: the view leaves it open when it loses the focus or the current cell moves on.
  if (!field->property(kHeld).toBool()) {
    field->setProperty(kHeld, true);
    openPersistentEditor(index);
  }
  // Said whether the field was left, tabbed out of or submitted.
  if (isVisible())
    showMessage(CalculatorEditCell::kInvalid);
}

bool CalculatorTable::releaseHeldField(CalculatorEditCell *field) {
  const QModelIndex index = indexAt(field->geometry().center());
  if (!field->property(kHeld).toBool() || !index.isValid())
    return false;
  field->setProperty(kHeld, false);
  const bool hadFocus = field->hasFocus();
  const QWidget *focused = QApplication::focusWidget();
  const bool otherField = focused && focused != field && focused->parentWidget() == viewport();
  closePersistentEditor(index);
  // The view counts a field it never closed itself as still being edited.
  if (!otherField)
    setState(NoState);
  if (hadFocus)
    setFocus();
  return true;
}

void CalculatorTable::commitCell(const QModelIndex &index, const QString &text) {
  const CalculatorItem *item = m_model.itemAt(index.row());
  if (!item || !(index.flags() & Qt::ItemIsEditable))
    return;
  const QString id = item->id;
  switch (index.column()) {
  case CalculatorTableModel::item:
    m_source.updateManualName(id, text.trimmed());
    return;
  case CalculatorTableModel::units:
    m_source.updateManualUnit(id, text.trimmed());
    return;
  default:
    break;
  }
  // A number that does not read keeps the value the cell had (its field stays held open).
  const std::optional<double> value = parseCalculatorCellValue(text);
  if (!value)
    return;
  // A held field that now reads closes once the view is done with the key or focus change.
  if (auto *held = qobject_cast<CalculatorEditCell *>(indexWidget(index));
      held && held->property(kHeld).toBool())
    QTimer::singleShot(0, held, [this, held] { releaseHeldField(held); });
  switch (index.column()) {
  case CalculatorTableModel::qty:
    m_source.updateManualQty(id, *value);
    return;
  case CalculatorTableModel::cost:
    m_source.updateCost(id, *value);
    return;
  case CalculatorTableModel::markup:
    m_source.updateMarkup(id, *value);
    return;
  default:
    return;
  }
}

// --- Pointer and drops ---

void CalculatorTable::setHoverRow(int row) {
  if (row == m_hoverRow)
    return;
  const int left = m_hoverRow;
  m_hoverRow = row;
  m_fade->restart(row >= 0);
  if (layoutAround(this).formFactor != DeviceFormFactor::desktop) {
    // The names of the row left and the row touched make or give back room for the controls.
    for (const int changed : {left, row})
      if (changed >= 0 && changed < m_model.rowCount())
        placeItemCell(changed);
    viewport()->update();
  }
}

double CalculatorTable::hoverOpacity() const { return m_fade->opacity(); }

void CalculatorTable::setDropRow(int row) {
  if (row == m_dropRow)
    return;
  m_dropRow = row;
  m_source.setDropHover(
      row >= 0
          ? std::optional(m_model.index(row, 0).data(CalculatorTableModel::RowIdRole).toString())
          : std::nullopt);
  viewport()->update();
}

bool CalculatorTable::isRoomSubtotal(const QModelIndex &index) const {
  return index.isValid() && index.column() == CalculatorTableModel::total &&
         !index.data(CalculatorTableModel::CaptionRole).toString().isEmpty();
}

void CalculatorTable::followSubtotalTip(const QPoint &at) {
  const QModelIndex index = indexAt(at);
  if (!isRoomSubtotal(index)) {
    m_tipIndex = QPersistentModelIndex();
    m_subtotalTip->stop();
    return;
  }
  if (index == m_tipIndex)
    return;
  m_tipIndex = index;
  m_subtotalTip->start();
}

bool CalculatorTable::nameIsCut(int row) const {
  const QModelIndex index = m_model.index(row, CalculatorTableModel::item);
  if (auto *cell = dynamic_cast<const ItemCellWidget *>(indexWidget(index)))
    return cell->name ? cell->name->isCut() : cell->wall->label()->isCut();
  return index.isValid() && shownText(index) != index.data().toString();
}

void CalculatorTable::showWholeName(int row) {
  if (row < 0 || !isVisible() || !nameIsCut(row))
    return;
  // No rect to keep it to: a finger leaves no pointer behind.
  const QRect cell = visualRect(m_model.index(row, CalculatorTableModel::item));
  QToolTip::showText(viewport()->mapToGlobal(cell.topLeft()),
                     m_model.index(row, CalculatorTableModel::item).data().toString(), viewport());
}

void CalculatorTable::showSubtotalTip() {
  if (!m_tipIndex.isValid() || !isVisible())
    return;
  const QRect cell = visualRect(m_tipIndex);
  QToolTip::showText(viewport()->mapToGlobal(cell.center()),
                     m_tipIndex.data(Qt::ToolTipRole).toString(), viewport(), cell);
}

bool CalculatorTable::viewportEvent(QEvent *event) {
  // The breakdown toggle is painted in its cell: its tip says what a press does.
  if (event->type() == QEvent::ToolTip) {
    const auto *help = static_cast<QHelpEvent *>(event);
    // A room subtotal's tip has its own, shorter wait.
    if (isRoomSubtotal(indexAt(help->pos())))
      return true;
    const QModelIndex index = indexAt(help->pos());
    const int row = index.row();
    if (index.column() == CalculatorTableModel::item && itemNameRect(row).contains(help->pos()) &&
        nameIsCut(row)) {
      showWholeName(row);
      return true;
    }
    if (controlRect(row, Control::breakdown).contains(help->pos())) {
      const bool collapsed =
          m_model.index(row, 0).data(CalculatorTableModel::BreakdownRole).toInt() == 2;
      QToolTip::showText(help->globalPos(), collapsed ? "Show breakdown" : "Hide breakdown",
                         viewport(), controlRect(row, Control::breakdown));
      return true;
    }
  }
  return QTableView::viewportEvent(event);
}

void CalculatorTable::resizeEvent(QResizeEvent *event) {
  QTableView::resizeEvent(event);
  placeCellWidgets();
}

void CalculatorTable::mouseMoveEvent(QMouseEvent *event) {
  if ((event->position().toPoint() - m_holdAt).manhattanLength() >
      QApplication::startDragDistance())
    m_hold->stop();
  setHoverRow(indexAt(event->position().toPoint()).row());
  followSubtotalTip(event->position().toPoint());
  QTableView::mouseMoveEvent(event);
}

void CalculatorTable::leaveEvent(QEvent *event) {
  setHoverRow(-1);
  followSubtotalTip(QPoint(-1, -1));
  QTableView::leaveEvent(event);
}

void CalculatorTable::mouseReleaseEvent(QMouseEvent *event) {
  const bool held = m_held;
  m_hold->stop();
  m_held = false;
  const int pressed = std::exchange(m_partPress, -1);
  if (pressed < 0) {
    QTableView::mouseReleaseEvent(event);
    return;
  }
  // A tap on the name of a part's row highlights that part on the canvas; a press held to read
  // the name does not.
  event->accept();
  const CalculatorItem *item = m_model.itemAt(pressed);
  if (held || !item || indexAt(event->position().toPoint()).row() != pressed)
    return;
  if (const auto part = highlightablePart(*item, m_source.activePageId()))
    m_source.setHighlightedPart(toggledPartHighlight(m_source.highlightedPart(), *part));
}

void CalculatorTable::mousePressEvent(QMouseEvent *event) {
  const QPoint at = event->position().toPoint();
  const int row = indexAt(at).row();
  // A finger held on a cut name shows it whole; on a touch form a tap does where the name
  // takes no tap of its own (a part's highlight, a manual row's field).
  const bool onName = indexAt(at).column() == CalculatorTableModel::item && nameIsCut(row);
  m_held = false;
  m_partPress = -1;
  if (onName) {
    m_holdAt = at;
    m_hold->start();
  }
  const CalculatorItem *pressed = m_model.itemAt(row);
  if (onName && layoutAround(this).formFactor != DeviceFormFactor::desktop && pressed &&
      !(m_model.index(row, 0).flags() & Qt::ItemIsEditable) &&
      !highlightablePart(*pressed, m_source.activePageId()))
    showWholeName(row);
  for (Control control : {Control::up, Control::down, Control::close, Control::eye,
                          Control::breakdown, Control::newInput}) {
    if (controlRect(row, control).contains(at)) {
      // Hover controls answer only while shown.
      const bool hoverOnly =
          control == Control::up || control == Control::down || control == Control::close;
      if (hoverOnly && row != m_hoverRow)
        break;
      if (controlEnabled(row, control))
        press(row, control);
      event->accept();
      return;
    }
  }
  // The name of a part's row takes its tap (see the release).
  if (pressed && indexAt(at).column() == CalculatorTableModel::item &&
      m_model.rows()[size_t(row)].kind != Kind::attached &&
      highlightablePart(*pressed, m_source.activePageId())) {
    m_partPress = row;
    event->accept();
    return;
  }
  QTableView::mousePressEvent(event);
}

void CalculatorTable::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasFormat(kBuildItemMimeType))
    event->acceptProposedAction();
  else
    event->ignore();
}

void CalculatorTable::dragMoveEvent(QDragMoveEvent *event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const bool accepts = event->mimeData()->hasFormat(kBuildItemMimeType) &&
                       index.data(CalculatorTableModel::AcceptsDropRole).toBool();
  setDropRow(accepts ? index.row() : -1);
  if (accepts)
    event->acceptProposedAction();
  else
    event->ignore();
}

void CalculatorTable::dragLeaveEvent(QDragLeaveEvent *event) {
  setDropRow(-1);
  event->accept();
}

void CalculatorTable::dropEvent(QDropEvent *event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  setDropRow(-1);
  const auto item = decodeBuildItemDrag(event->mimeData()->data(kBuildItemMimeType));
  if (!item || !index.data(CalculatorTableModel::AcceptsDropRole).toBool()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  m_source.attachBuildItem(index.data(CalculatorTableModel::RowIdRole).toString(), *item);
}

// --- Messages and saves ---

void CalculatorTable::showMessage(const QString &message, std::chrono::milliseconds duration) {
  if (m_snackbar)
    m_snackbar->show(message, std::nullopt, duration);
}

void CalculatorTable::showNotices() {
  QStringList messages;
  for (const QString &message : m_source.takeNotices())
    if (!messages.contains(message))
      messages.push_back(message);
  if (!messages.isEmpty())
    showMessage(messages.join('\n'), kNoticeDuration);
}

QCoro::Task<void> CalculatorTable::savePricing(QCoro::Task<void> edit) {
  try {
    co_await m_tasks.guard(std::move(edit));
  } catch (const OwnerGone &) {
    throw;
  } catch (const std::exception &error) {
    Logger::log("GENERAL", "[Calculator] pricing edit failed: " + QString::fromUtf8(error.what()));
    showMessage(kSaveFailed);
  }
}

QCoro::Task<void> CalculatorTable::switchPricingMode(QString pageId, QString measurementId,
                                                     PricingMode mode) {
  if (const auto question =
          pricingModeConfirmation(mode, m_source.modeHoldings(pageId, measurementId))) {
    const bool yes = co_await m_tasks.guard(
        confirm(this, {question->iconAsset, question->title, question->message,
                       question->confirmLabel, question->cancelLabel}));
    if (!yes)
      co_return;
  }
  co_await savePricing(m_source.setPricingMode(pageId, measurementId, mode));
}

// --- Wall height ---

void CalculatorTable::applyWallActions(const QString &rowId,
                                       const std::vector<WallHeightAction> &actions) {
  for (const WallHeightAction &action : actions) {
    switch (action.kind) {
    case WallHeightAction::Kind::storeDraft:
      m_source.setWallHeightDraft(rowId, WallHeightDraft{action.heightFt, action.invalid});
      break;
    case WallHeightAction::Kind::clearDraft:
      m_source.setWallHeightDraft(rowId, std::nullopt);
      break;
    case WallHeightAction::Kind::saveHeight:
      runDetached(saveWallHeight(rowId, *action.heightFt), "Saving a wall height");
      break;
    case WallHeightAction::Kind::clearWall:
      runDetached(clearWallHeight(rowId), "Removing a wall height");
      break;
    }
  }
  if (PerimeterNameCell *cell = wallHeightCell(rowId))
    cell->refresh(m_wallFields.at(rowId), true);
}

QCoro::Task<void> CalculatorTable::saveWallHeight(QString rowId, double heightFt) {
  try {
    co_await m_tasks.guard(m_source.setWallHeight(rowId, heightFt));
    if (m_wallFields.count(rowId))
      applyWallActions(rowId, m_wallFields.at(rowId).saveSucceeded());
  } catch (const OwnerGone &) {
    throw;
  } catch (const std::exception &error) {
    Logger::log("GENERAL",
                "[Calculator] wall height not saved: " + QString::fromUtf8(error.what()));
    if (!m_wallFields.count(rowId))
      co_return;
    m_wallFields.at(rowId).saveFailed();
    showMessage(WallHeightField::kSaveFailed);
  }
}

void CalculatorTable::tabOutOfWallHeight(const QString &rowId, bool forward) {
  const int row = m_model.rowOf(rowId);
  if (row < 0)
    return;
  // On from the field's own cell, as Tab moves on from any cell; the field loses the focus, which
  // commits it.
  setCurrentIndex(m_model.index(row, CalculatorTableModel::item));
  setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  setCurrentIndex(moveCursor(forward ? MoveNext : MovePrevious, Qt::NoModifier));
}

void CalculatorTable::revertWallHeight(const QString &rowId) {
  if (!m_wallFields.count(rowId))
    return;
  applyWallActions(rowId, m_wallFields.at(rowId).revert());
  if (PerimeterNameCell *cell = wallHeightCell(rowId)) {
    cell->refresh(m_wallFields.at(rowId));
    cell->blockSignals(true);
    cell->input()->clearFocus();
    cell->blockSignals(false);
  }
}

QCoro::Task<void> CalculatorTable::clearWallHeight(QString rowId) {
  if (m_source.wallIsPriced(rowId)) {
    const bool yes = co_await m_tasks.guard(
        confirm(this, {"assets/svgs/delete_fill.svg", "Remove wall height?",
                       "This removes the Wall area row with its rates and materials. You can undo "
                       "this right after.",
                       "Yes, Remove", "No, Go back"}));
    if (!yes) {
      revertWallHeight(rowId);
      co_return;
    }
  }
  try {
    const std::optional<ClearedWall> token = co_await m_tasks.guard(m_source.clearWall(rowId));
    m_source.setWallHeightDraft(rowId, std::nullopt);
    if (token && m_snackbar)
      m_snackbar->show(kWallRemoved,
                       SnackbarAction{"Undo",
                                      [this, alive = m_tasks.lifetime(), token = *token] {
                                        if (!alive.ended())
                                          runDetached(undoClear(token), "Restoring a wall");
                                      }},
                       kUndoDuration);
  } catch (const OwnerGone &) {
    throw;
  } catch (const std::exception &error) {
    Logger::log("GENERAL",
                "[Calculator] wall height not removed: " + QString::fromUtf8(error.what()));
    revertWallHeight(rowId);
    showMessage(WallHeightField::kClearFailed);
  }
}

QCoro::Task<void> CalculatorTable::undoClear(ClearedWall token) {
  bool restored = false;
  try {
    restored = co_await m_tasks.guard(m_source.restoreWall(std::move(token)));
  } catch (const OwnerGone &) {
    throw;
  } catch (const std::exception &error) {
    Logger::log("GENERAL", "[Calculator] wall not restored: " + QString::fromUtf8(error.what()));
  }
  if (!restored)
    showMessage(kUndoRefused);
}

} // namespace tavrin
