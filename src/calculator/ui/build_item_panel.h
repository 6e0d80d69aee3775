// The desktop side panel of the build-item catalogue: search, groups with their items, the add,
// rename, edit and delete dialogs, reordering by arrows, and items dragged onto calculator rows.
#pragma once

#include "calculator/model/build_items_controller.h"

#include <QWidget>

#include <functional>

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
  void openForm(
      const QString &title, const QString &button, const QString &name, std::optional<double> cost,
      std::optional<double> markup, bool amounts,
      std::function<void(const QString &, std::optional<double>, std::optional<double>)> submit);
  void confirmDelete(const QString &title, const QString &message, std::function<void()> remove);
  void deleteSelectedGroup();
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

// Registers "CalculatorBuildItemPanel", the panel over the signed-in user's catalogue.
void registerBuildItemPanel(ScreenRegistry &screens);

} // namespace tavrin
