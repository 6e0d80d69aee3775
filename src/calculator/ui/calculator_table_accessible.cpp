#include "calculator/ui/calculator_table_accessible.h"

#include "app/ui/accessible_press.h"
#include "calculator/ui/calculator_table.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>

#include <map>

namespace tavrin {
namespace {

using Kind = CalculatorTableRow::Kind;
using Control = CalculatorTable::Control;

// Qt's own table numbers its children row by row, the header row first and a row-header column
// first in each row (hidden here); the view's focus events name children that way, so do we.
struct CellPlace {
  int row;    // -1: the header row
  int column; // -1: the row-header column
};

int columnsOf(const CalculatorTable &table) { return table.model()->columnCount() + 1; }

CellPlace placeOf(const CalculatorTable &table, int child) {
  return {child / columnsOf(table) - 1, child % columnsOf(table) - 1};
}

int childOf(const CalculatorTable &table, const QModelIndex &index) {
  return (index.row() + 1) * columnsOf(table) + index.column() + 1;
}

QRect onScreen(const QWidget *widget, const QRect &rect) {
  return {widget->mapToGlobal(rect.topLeft()), rect.size()};
}

void forget(QAccessible::Id id) {
  if (QAccessible::accessibleInterface(id))
    QAccessible::deleteAccessibleInterface(id);
}

// What the painted pieces of the table share: they belong to the table's window, have no object
// of their own and take no text from outside unless they say so.
class TableItemInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  explicit TableItemInterface(CalculatorTable *table) : m_table(table) {}

  QObject *object() const override { return nullptr; }
  QWindow *window() const override { return m_table ? m_table->window()->windowHandle() : nullptr; }
  void setText(QAccessible::Text, const QString &) override {}
  void *interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                : nullptr;
  }
  QStringList keyBindingsForAction(const QString &) const override { return {}; }

protected:
  QPointer<CalculatorTable> m_table;
};

// The "New Input" button painted on a page's band: a press adds a manual row to that page.
class NewInputInterface : public TableItemInterface {
public:
  NewInputInterface(CalculatorTable *table, int cell) : TableItemInterface(table), m_cell(cell) {}

  bool isValid() const override {
    return m_table && !m_table->controlRect(row(), Control::newInput).isEmpty();
  }
  QAccessibleInterface *parent() const override {
    return m_table ? QAccessible::queryAccessibleInterface(m_table)->child(m_cell) : nullptr;
  }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text type) const override {
    return type == QAccessible::Name ? QStringLiteral("New Input") : QString();
  }
  QRect rect() const override {
    return isValid() ? onScreen(m_table->viewport(), m_table->controlRect(row(), Control::newInput))
                     : QRect();
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invisible = !isValid() || !m_table->isVisible();
    state.offscreen = isValid() && !m_table->viewport()->rect().intersects(
                                       m_table->controlRect(row(), Control::newInput));
    return state;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString &action) override {
    if (action == pressAction() && isValid() && m_table->controlEnabled(row(), Control::newInput))
      m_table->press(row(), Control::newInput);
  }

private:
  int row() const { return m_table ? placeOf(*m_table, m_cell).row : -1; }

  int m_cell;
};

// One cell: a column label, or a row's cell with its value. The value is the cell's text, which
// is what a screen reader reads of a cell (a plain interface's Value text never reaches it). An
// editable cell opens its editor on a press and commits a value set from outside as a typed one;
// the widget over a cell, when there is one, is its child, as is the "New Input" button of a
// page's band.
class CellInterface : public TableItemInterface, public AccessibleReadOnlyText {
public:
  CellInterface(CalculatorTable *table, int child) : TableItemInterface(table), m_child(child) {}
  using AccessibleReadOnlyText::text;
  ~CellInterface() override {
    if (m_newInput)
      forget(m_newInput);
  }

  void *interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface)
      return isValid() && index().isValid() ? static_cast<QAccessibleTextInterface *>(this)
                                            : nullptr;
    return TableItemInterface::interface_cast(type);
  }

  bool isValid() const override {
    if (!m_table)
      return false;
    return placeOf(*m_table, m_child).row < m_table->model()->rowCount();
  }
  QAccessibleInterface *parent() const override {
    return m_table ? QAccessible::queryAccessibleInterface(m_table) : nullptr;
  }
  int childCount() const override { return ownWidget() || hasNewInput() ? 1 : 0; }
  QAccessibleInterface *child(int index) const override {
    if (index != 0)
      return nullptr;
    if (QWidget *widget = ownWidget())
      return QAccessible::queryAccessibleInterface(widget);
    if (!hasNewInput())
      return nullptr;
    if (!m_newInput)
      m_newInput =
          QAccessible::registerAccessibleInterface(new NewInputInterface(m_table.data(), m_child));
    return QAccessible::accessibleInterface(m_newInput);
  }
  int indexOfChild(const QAccessibleInterface *item) const override {
    return item && item == child(0) ? 0 : -1;
  }
  QAccessibleInterface *childAt(int x, int y) const override {
    QAccessibleInterface *item = child(0);
    return item && item->rect().contains(x, y) ? item : nullptr;
  }

  QString text(QAccessible::Text type) const override {
    if (!isValid())
      return {};
    const CellPlace place = placeOf(*m_table, m_child);
    if (place.row < 0 || place.column < 0) {
      const bool label = type == QAccessible::Name && place.column >= 0;
      return label ? header(place.column) : QString();
    }
    if (type == QAccessible::Value)
      return shown();
    if (type != QAccessible::Name)
      return {};
    // A row's cells are named by their column and the row, the row's own name cell by itself.
    const QString rowName =
        m_table->model()->index(place.row, CalculatorTableModel::item).data().toString();
    return place.column == CalculatorTableModel::item ? rowName
                                                      : header(place.column) + " of " + rowName;
  }
  void setText(QAccessible::Text type, const QString &text) override {
    if (type == QAccessible::Value && editable())
      m_table->commitCell(index(), text);
  }
  QRect rect() const override {
    if (!isValid())
      return {};
    const CellPlace place = placeOf(*m_table, m_child);
    if (place.column < 0)
      return {};
    if (place.row < 0) {
      const QHeaderView *labels = m_table->horizontalHeader();
      return onScreen(labels, QRect(labels->sectionViewportPosition(place.column), 0,
                                    labels->sectionSize(place.column), labels->height()));
    }
    return onScreen(m_table->viewport(), m_table->visualRect(index()));
  }
  QAccessible::Role role() const override {
    if (!isValid())
      return QAccessible::NoRole;
    const CellPlace place = placeOf(*m_table, m_child);
    if (place.row < 0)
      return QAccessible::ColumnHeader;
    if (place.column < 0)
      return QAccessible::RowHeader;
    return editable() ? QAccessible::EditableText : QAccessible::Cell;
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invisible = true;
      return state;
    }
    const CellPlace place = placeOf(*m_table, m_child);
    // The row-header column is hidden; a page's band spans the whole row from its first cell.
    state.invisible = !m_table->isVisible() || place.column < 0 ||
                      (place.row >= 0 && place.column > 0 && m_table->columnSpan(place.row, 0) > 1);
    if (state.invisible || place.row < 0)
      return state;
    state.offscreen = !m_table->viewport()->rect().intersects(m_table->visualRect(index()));
    if (editable()) {
      state.editable = true;
      state.focusable = true;
      state.focused = m_table->hasFocus() && m_table->currentIndex() == index();
    } else {
      state.readOnly = true;
    }
    return state;
  }
  QStringList actionNames() const override {
    return editable() ? QStringList{pressAction(), setFocusAction()} : QStringList{};
  }
  void doAction(const QString &action) override {
    if ((action != pressAction() && action != setFocusAction()) || !editable())
      return;
    // As a click: the cell becomes current, which opens its editor.
    m_table->setFocus(Qt::OtherFocusReason);
    m_table->setCurrentIndex(index());
    if (!m_table->indexWidget(index()))
      m_table->edit(index());
  }

protected:
  QString readText() const override { return read(); }

private:
  QModelIndex index() const {
    const CellPlace place = placeOf(*m_table, m_child);
    return m_table->model()->index(place.row, place.column);
  }
  QString shown() const { return isValid() ? index().data(Qt::DisplayRole).toString() : QString(); }
  // What a reader reads: the shown text, and the caption painted under a room subtotal.
  QString read() const {
    const QString caption =
        isValid() ? index().data(CalculatorTableModel::CaptionRole).toString() : QString();
    return caption.isEmpty() ? shown() : shown() + ' ' + caption;
  }
  QString header(int column) const {
    return m_table->model()->headerData(column, Qt::Horizontal).toString();
  }
  bool editable() const {
    return isValid() && index().isValid() && (index().flags() & Qt::ItemIsEditable);
  }
  // The widget the view holds over this cell: an open editor or a cell widget.
  QWidget *ownWidget() const { return isValid() ? m_table->indexWidget(index()) : nullptr; }
  bool hasNewInput() const {
    return isValid() && index().isValid() && index().column() == 0 &&
           Kind(index().data(CalculatorTableModel::RowKindRole).toInt()) == Kind::pageHeader;
  }

  int m_child;
  mutable QAccessible::Id m_newInput = 0;
};

class TableInterface : public QAccessibleWidget {
public:
  explicit TableInterface(CalculatorTable *table) : QAccessibleWidget(table, QAccessible::Table) {}
  ~TableInterface() override {
    for (const auto &[child, id] : m_cells)
      forget(id);
  }

  int childCount() const override {
    return (table()->model()->rowCount() + 1) * columnsOf(*table());
  }
  QAccessibleInterface *child(int index) const override {
    if (index < 0 || index >= childCount())
      return nullptr;
    QAccessible::Id &id = m_cells[index]; // ids start above zero
    if (!id)
      id = QAccessible::registerAccessibleInterface(new CellInterface(table(), index));
    return QAccessible::accessibleInterface(id);
  }
  int indexOfChild(const QAccessibleInterface *item) const override {
    for (const auto &[child, id] : m_cells)
      if (QAccessible::accessibleInterface(id) == item)
        return child;
    return -1;
  }
  QAccessibleInterface *childAt(int x, int y) const override {
    const QModelIndex index = table()->indexAt(table()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(childOf(*table(), index)) : nullptr;
  }
  QAccessibleInterface *focusChild() const override {
    // An open editor holds the focus inside the view; else the current cell has it.
    QWidget *focused = QApplication::focusWidget();
    if (focused && focused != table() && table()->isAncestorOf(focused))
      return QAccessible::queryAccessibleInterface(focused);
    const QModelIndex current = table()->currentIndex();
    return table()->hasFocus() && current.isValid() ? child(childOf(*table(), current)) : nullptr;
  }

private:
  CalculatorTable *table() const { return static_cast<CalculatorTable *>(widget()); }

  mutable std::map<int, QAccessible::Id> m_cells;
};

QAccessibleInterface *tableFactory(const QString &, QObject *object) {
  if (auto *table = qobject_cast<CalculatorTable *>(object))
    return new TableInterface(table);
  return nullptr;
}

} // namespace

void installCalculatorTableAccessible() {
  static const bool installed = (QAccessible::installFactory(tableFactory), true);
  Q_UNUSED(installed);
}

} // namespace tavrin
