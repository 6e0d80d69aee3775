// The pricing table: rows of the calculator model under a header of six fixed columns, edited in
// place. Hovered rows show their move and remove controls, dragged build items attach to the row
// they are dropped on, wall heights are typed beside perimeter rows, and pricing notices show in
// one snackbar.
#pragma once

#include "calculator/model/calculator_table_model.h"
#include "calculator/model/calculator_table_rules.h"
#include "calculator/model/pricing_actions.h"
#include "shared/ui/measurement_list_item.h"
#include "support/task_scope.h"

#include <QCoro/QCoroTask>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <chrono>
#include <map>

namespace tavrin {

class CalculatorEditCell;
class CalculatorTableSource;
class HoverFade;
class PerimeterNameCell;
class SnackbarService;

// The header row: each label painted as a HeaderCell on the outline colour.
class CalculatorHeaderView : public QHeaderView {
  Q_OBJECT
public:
  explicit CalculatorHeaderView(QWidget *parent = nullptr);

protected:
  void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

class CalculatorTable : public QTableView {
  Q_OBJECT
public:
  static constexpr std::chrono::milliseconds kNoticeDuration{6000};
  static constexpr std::chrono::milliseconds kUndoDuration{8000};
  // How long the pointer rests on a room subtotal before its tip shows.
  static constexpr std::chrono::milliseconds kSubtotalTipDelay{400};
  // How long a finger rests on a cut name before it shows whole.
  static constexpr std::chrono::milliseconds kLongPress{500};
  static constexpr const char *kSaveFailed = "Unable to save pricing. Please try again.";
  static constexpr const char *kWallRemoved = "Wall height removed.";
  static constexpr const char *kUndoRefused = "Couldn't undo — the wall has changed since.";

  // The hover and row controls a cell may carry.
  enum class Control { up, down, close, eye, breakdown, newInput, partMenu };

  // The source and snackbar must outlive the table; without a snackbar messages are dropped.
  // With `partRows` a part's row carries its rename and remove menu.
  CalculatorTable(CalculatorTableSource &source, SnackbarService *snackbar,
                  QWidget *parent = nullptr,
                  std::optional<MeasurementRowServices> partRows = std::nullopt);
  ~CalculatorTable() override;

  CalculatorTableModel &tableModel() { return m_model; }
  void setColumnWidths(const CalculatorColumnWidths &widths);
  // Reads the source again.
  void rebuild();

  // Where a control of a row is drawn (viewport coordinates); empty when the row has none.
  QRect controlRect(int row, Control control) const;
  bool controlEnabled(int row, Control control) const;
  // The height (viewport coordinates) at which a row's indicator and controls are centred.
  int markLine(int row) const;
  // Where the item cell's painted name goes, clear of the marks and controls beside it.
  QRect itemNameRect(int row) const;
  // Where a value cell's text goes, clear of an eye button.
  QRect valueRect(const QModelIndex &index) const;
  // The least width of each column that shows what its rows hold whole: headings, figures (at
  // their smallest size), units, and in the item column the wall-height fields, mode switches and
  // a part's menu beside the start of its name. Names and messages beyond that are elided.
  CalculatorColumnWidths columnNeeds() const;
  // The least width of the item column that leaves its controls usable: the widest wall-height
  // field or pricing-mode chip whole (0 without them).
  int itemControlsNeed() const;
  // A painted cell's text as shown: whole, or elided where it does not fit.
  QString shownText(const QModelIndex &index) const;
  // Whether a row's name shows cut, painted or in its cell's widget.
  bool nameIsCut(int row) const;
  // The row a dragged build item is over, or -1.
  int dropRow() const { return m_dropRow; }
  int hoveredRow() const { return m_hoverRow; }
  double hoverOpacity() const;
  PerimeterNameCell *wallHeightCell(const QString &rowId) const;
  // The part menu of a row; null while the row is out of view or has none.
  MeasurementComponentMenu *partMenu(const QString &rowId) const;

  // The delegate's way back: a committed cell.
  void commitCell(const QModelIndex &index, const QString &text);
  // A price field left with text that does not read stays open as typed and says why; Escape
  // (true: the field was held) or a number that reads lets it go.
  void holdInvalidField(CalculatorEditCell *field);
  bool releaseHeldField(CalculatorEditCell *field);
  // What a click on a row's enabled control does; assistive technology presses them too.
  void press(int row, Control control);

protected:
  bool viewportEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dragLeaveEvent(QDragLeaveEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  // A part's menu: what it offers decides whether a shown one stays.
  struct PartMenuKey {
    QString label;
    bool removable = false;
    // What a menu made for this key carries, to tell whether it still serves.
    QString text() const { return label + (removable ? "+" : "-"); }
  };
  void layOutRows();
  void placeCellWidgets();
  // The widgets over a row's item cell: a field or mode switch with the part menu beside it, or
  // the part menu alone.
  void placeItemCell(int row);
  std::optional<PartMenuKey> partMenuKey(int row) const;
  MeasurementComponentMenu *makePartMenu(const QString &rowId, const PartMenuKey &key);
  // 24 on desktop, 44 on phones and tablets (a finger's reach).
  int partMenuSize() const;
  // Whether a row's hover controls (move arrows, remove) keep their room beside its name: always
  // on desktop; on touch forms, whose narrow columns would leave a name no room, only on the row
  // last touched, where they show.
  bool controlsTakeRoom(int row) const;
  // How high a wall-height cell's name line is: the part menu's size where the row has one.
  int nameLineHeight(int row) const;
  // What columnNeeds() asks of a row's item cell, and of it itemControlsNeed().
  int itemNeed(int row) const;
  int itemControlsNeed(int row) const;
  // The part row `rowId` stands for now, with its page; none when it is gone.
  std::optional<std::pair<MeasurementComponent, MeasurementPartPage>>
  partOf(const QString &rowId) const;
  // Asks for the part's new name, or whether to remove it, and makes the change.
  QCoro::Task<void> changePart(QString rowId, bool remove);
  void setHoverRow(int row);
  // A cut name shown whole in a tip over its cell.
  void showWholeName(int row);
  bool isRoomSubtotal(const QModelIndex &index) const;
  // Starts the room subtotal's tip wait when the pointer comes onto one; stops it off one.
  void followSubtotalTip(const QPoint &at);
  void showSubtotalTip();
  void setDropRow(int row);
  void showNotices();
  void showMessage(const QString &message,
                   std::chrono::milliseconds duration = std::chrono::seconds(3));
  // Wall-height field of a row.
  void applyWallActions(const QString &rowId, const std::vector<WallHeightAction> &actions);
  QCoro::Task<void> saveWallHeight(QString rowId, double heightFt);
  QCoro::Task<void> clearWallHeight(QString rowId);
  QCoro::Task<void> undoClear(ClearedWall token);
  void revertWallHeight(const QString &rowId);
  // Tab or Shift+Tab in a wall-height field: the focus moves to the cell after or before it.
  void tabOutOfWallHeight(const QString &rowId, bool forward);
  QCoro::Task<void> switchPricingMode(QString pageId, QString measurementId, PricingMode mode);
  QCoro::Task<void> savePricing(QCoro::Task<void> edit);

  CalculatorTableSource &m_source;
  SnackbarService *m_snackbar;
  std::optional<MeasurementRowServices> m_partRows;
  CalculatorTableModel m_model;
  std::map<QString, WallHeightField> m_wallFields;
  std::map<QString, QPointer<PerimeterNameCell>> m_wallCells;
  int m_hoverRow = -1;
  int m_dropRow = -1;
  HoverFade *m_fade;
  QTimer *m_subtotalTip;
  QPersistentModelIndex m_tipIndex;
  // A press held on a name, until it is long enough or the finger moves or lifts.
  QTimer *m_hold;
  QPoint m_holdAt;
  bool m_held = false;
  // The part's row whose name was pressed: its highlight toggles on a tap's release.
  int m_partPress = -1;
  TaskScope m_tasks; // last: its work stops touching the table once the table goes
};

} // namespace tavrin
