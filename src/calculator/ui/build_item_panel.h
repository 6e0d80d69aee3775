// The build-item catalogue's panels: the desktop side panel (search, groups with their items, the
// add, rename, edit and delete dialogs, reordering by arrows, items dragged onto calculator
// rows), the phone and tablet panel, and the picker of the row a tapped item goes to.
#pragma once

#include "calculator/model/build_items_controller.h"
#include "geometry/calculator_item.h"
#include "support/coro.h"
#include "support/task_scope.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace tavrin {

class ScreenRegistry;

// "Failed to load build items." over a "Retry" button.
class BuildItemsError : public QWidget {
  Q_OBJECT
public:
  explicit BuildItemsError(std::function<void()> retry, QWidget *parent = nullptr);
};

// One catalogue item: a dashed tree connector, the name over "Cost … • Markup …", and a menu
// with "Edit" and "Delete". Dragging it carries the item (see build_item_drag.h); the row stays
// in place at 35 % opacity while dragged.
class BuildMenuItemRow : public QWidget {
  Q_OBJECT
public:
  static constexpr double kDraggedOpacity = 0.35;

  BuildMenuItemRow(BuildMenuItem item, bool isLast, std::function<void()> edit,
                   std::function<void()> remove, QWidget *parent = nullptr);
  const BuildMenuItem &item() const { return m_item; }
  bool isDragging() const { return m_dragging; }
  // The picture under the pointer while dragging: a small card with the name.
  QPixmap dragImage() const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

private:
  void startDrag();

  BuildMenuItem m_item;
  bool m_isLast;
  QPoint m_pressAt;
  bool m_pressed = false;
  bool m_dragging = false;
};

// What a group section asks of its panel.
struct BuildGroupCommands {
  std::function<void()> select, addItem, rename, remove;
  // Empty while the arrow is not offered or disabled.
  std::function<void()> moveUp, moveDown;
  bool showArrows = false;
  // Per item: edit, delete and, while offered, moves.
  std::function<void(const BuildMenuItem &)> editItem, deleteItem;
  std::function<void(const QString &itemId, int step)> moveItem;
  bool showItemArrows = false;
};

// A group's header (arrows, icon, name, add and menu buttons), then its items or "No items yet".
class BuildGroupSection : public QWidget {
  Q_OBJECT
public:
  BuildGroupSection(const BuildItemGroupDisplay &display, bool selected,
                    BuildGroupCommands commands, QWidget *parent = nullptr);
  QWidget *header() const { return m_header; }

private:
  QWidget *m_header;
};

// 360 wide: "Build items" with add-group and delete-group icons, the search field, and the
// catalogue as group sections. The controller and panel state must outlive the panel.
class CalculatorBuildItemPanel : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 360;

  CalculatorBuildItemPanel(BuildItemsController &controller, BuildItemPanelState &state,
                           QWidget *parent = nullptr);

  QLineEdit *searchField() const { return m_search; }
  std::optional<QString> selectedGroup() const { return m_selected; }
  // The shown group sections, in order.
  QList<BuildGroupSection *> sections() const;

private:
  void rebuild();
  QWidget *buildContent();
  void deleteSelectedGroup();
  // Asks, then deletes the group and drops its selection.
  void confirmGroupDelete(const QString &id);
  void moveGroup(const std::vector<BuildItemGroupDisplay> &shown, const QString &id, int step);

  BuildItemsController &m_controller;
  BuildItemPanelState &m_state;
  std::optional<QString> m_selected;
  QToolButton *m_add;
  QToolButton *m_trash;
  QLineEdit *m_search;
  QVBoxLayout *m_contentSlot;
  QWidget *m_content = nullptr;
};

// "Add to row" for a build item: the calculator's priceable rows (as they were when it opened);
// a tap attaches the item and, when that worked, closes the picker.
class BuildItemTargetPicker : public QWidget {
  Q_OBJECT
public:
  static constexpr double kMaxWidth = 520;
  static constexpr double kMaxHeightFraction = 0.7;
  static constexpr const char *kEmptyText = "No calculator rows yet";
  // Attaches the item to the row and tells the user; true when attached.
  using Attach = std::function<QCoro::Task<bool>(QString rowId, BuildItem item)>;

  BuildItemTargetPicker(BuildMenuItem item, const std::vector<CalculatorItem> &rows, Attach attach,
                        QWidget *parent = nullptr);
  // A row's name; a part row whose parent is among `rows` as "parent · part".
  static QString rowTitle(const CalculatorItem &row, const std::vector<CalculatorItem> &rows);
  // The page name and the quantity, the non-empty ones joined by " • ".
  static QString rowSubtitle(const CalculatorItem &row);
  // The entries' buttons, in order.
  QList<QAbstractButton *> entries() const;

private:
  QCoro::Task<void> pick(QString rowId);

  BuildMenuItem m_item;
  Attach m_attach;
  bool m_busy = false;
  TaskScope m_tasks; // last: an attach that ends after the picker closed touches nothing of it
};

// Phones and tablets: "Build items" with add-group and close buttons, the search field, and the
// catalogue as bordered group boxes whose item tiles open the row picker (no reordering, no
// selected group). Not embedded on a phone it is a sheet whose handle drags it between 0.5 and
// 0.86 of the screen's height; not embedded elsewhere it is 0.9 of it; embedded it fills its
// place. The controller and panel state must outlive the panel.
class BuildItemTouchPanel : public QWidget {
  Q_OBJECT
public:
  static constexpr double kSheetMin = 0.5;
  static constexpr double kSheetMax = 0.86;
  static constexpr double kBoxFraction = 0.9;
  static constexpr int kHandleBand = 28;

  // The rows a tapped item may go to, read when the picker opens.
  using Rows = std::function<std::vector<CalculatorItem>()>;

  BuildItemTouchPanel(BuildItemsController &controller, BuildItemPanelState &state, bool embedded,
                      Rows rows, BuildItemTargetPicker::Attach attach, QWidget *parent = nullptr);

  QLineEdit *searchField() const { return m_search; }
  // Of the screen's height, while it is a phone sheet.
  double sheetFraction() const { return m_fraction; }
  // A sheet at `start` dragged down by `dy` on a screen `screenHeight` high.
  static double draggedFraction(double start, double dy, double screenHeight);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  bool isSheet() const;
  void rebuild();
  QWidget *buildContent();
  void openPicker(const BuildMenuItem &item);

  BuildItemsController &m_controller;
  BuildItemPanelState &m_state;
  bool m_embedded;
  Rows m_rows;
  BuildItemTargetPicker::Attach m_attach;
  QLineEdit *m_search;
  QVBoxLayout *m_contentSlot;
  QWidget *m_content = nullptr;
  double m_fraction = kSheetMin;
  std::optional<double> m_dragFrom; // global y while the handle is dragged
};

// Registers "CalculatorBuildItemPanel", the panel over the signed-in user's catalogue.
void registerBuildItemPanel(ScreenRegistry &screens);

} // namespace tavrin
