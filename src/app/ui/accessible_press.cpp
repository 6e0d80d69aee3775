/*
 * Describes painted widgets, and the items painted inside them, to assistive technology. The
 * makeAccessible functions store names, roles and callbacks in an AccessibleTraits object owned by
 * the widget. paintedFactory() then gives such a widget a PaintedInterface, which reads the traits
 * at each question and hands out an ItemInterface for each painted item. Items are known by their
 * index alone and fetch the current list whenever asked, so a changed list shows without
 * rebuilding interfaces.
 */
#include "app/ui/accessible_press.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace tavrin {
namespace {

// What a painted widget tells assistive technology; a child object of the widget.
class AccessibleTraits : public QObject {
public:
  // The class has no Q_OBJECT macro, so traitsOf() finds it by this object name and then checks
  // the type with dynamic_cast.
  static constexpr const char *kName = "tavrinAccessibleTraits";
  explicit AccessibleTraits(QWidget *widget) : QObject(widget) { setObjectName(kName); }

  QString name;
  QString value;
  QAccessible::Role role = QAccessible::Button;
  // Left empty, the widget offers no press action of its own.
  std::function<void()> press;
  std::function<bool()> checked;
  std::function<std::vector<AccessibleItem>()> items; // set for a group of painted items
  QAccessible::Role itemRole = QAccessible::Button;
};

// Looks at direct children only. A null object gives null, which lets callers pass a QPointer
// whose widget has gone.
AccessibleTraits *traitsOf(const QObject *object) {
  if (!object)
    return nullptr;
  for (QObject *child : object->children())
    if (child->objectName() == AccessibleTraits::kName)
      return dynamic_cast<AccessibleTraits *>(child);
  return nullptr;
}

QRect onScreen(const QWidget *widget, QRect rect) {
  return {widget->mapToGlobal(rect.topLeft()), rect.size()};
}

// One painted item; it reads the widget's current list whenever asked.
class ItemInterface : public QAccessibleInterface,
                      public QAccessibleActionInterface,
                      public AccessibleReadOnlyText {
public:
  ItemInterface(QWidget *widget, int index) : m_widget(widget), m_index(index) {}
  using AccessibleReadOnlyText::text;

  // An item turns invalid when the widget goes or the list shrinks past it: index 3 is invalid
  // once three items are left.
  bool isValid() const override { return current().has_value(); }
  QObject *object() const override { return nullptr; }
  QWindow *window() const override {
    return m_widget ? m_widget->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface *parent() const override {
    return m_widget ? QAccessible::queryAccessibleInterface(m_widget) : nullptr;
  }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  // The value is not given here but through the text interface, see interface_cast().
  QString text(QAccessible::Text type) const override {
    const std::optional<AccessibleItem> item = current();
    return item && type == QAccessible::Name ? item->name : QString();
  }
  void setText(QAccessible::Text, const QString &) override {}
  QRect rect() const override {
    const std::optional<AccessibleItem> item = current();
    return item ? onScreen(m_widget, item->rect) : QRect();
  }
  QAccessible::Role role() const override {
    const AccessibleTraits *traits = traitsOf(m_widget);
    return traits ? traits->itemRole : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    const std::optional<AccessibleItem> item = current();
    // An item can be found only while the widget exists, so testing it first guards the use of
    // m_widget.
    if (!item || !m_widget->isVisible())
      state.invisible = true;
    if (item && item->checked) {
      state.checkable = true;
      state.checked = *item->checked;
    }
    return state;
  }
  // Each base has its own address inside the object, so the pointer is cast to the base asked for
  // before it becomes a void pointer. The text interface is offered only while the item has a
  // value.
  void *interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface)
      return static_cast<QAccessibleActionInterface *>(this);
    const std::optional<AccessibleItem> item = current();
    if (type == QAccessible::TextInterface && item && !item->value.isEmpty())
      return static_cast<QAccessibleTextInterface *>(this);
    return nullptr;
  }
  QStringList actionNames() const override {
    const std::optional<AccessibleItem> item = current();
    return item && item->press ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString &action) override {
    if (action != pressAction())
      return;
    // The item is a local copy, so its callback stays alive during the call even if pressing
    // changes the widget's list.
    if (const std::optional<AccessibleItem> item = current(); item && item->press)
      item->press();
  }
  QStringList keyBindingsForAction(const QString &) const override { return {}; }

protected:
  QString readText() const override {
    const std::optional<AccessibleItem> item = current();
    return item ? item->value : QString();
  }

private:
  // Calls the items callback for every question, so what that callback captures must stay valid as
  // long as the widget can be asked.
  std::optional<AccessibleItem> current() const {
    const AccessibleTraits *traits = traitsOf(m_widget);
    if (!traits || !traits->items)
      return std::nullopt;
    std::vector<AccessibleItem> items = traits->items();
    if (m_index >= int(items.size()))
      return std::nullopt;
    return std::move(items[size_t(m_index)]);
  }

  QPointer<QWidget> m_widget;
  int m_index;
};

class PaintedInterface : public QAccessibleWidget {
public:
  explicit PaintedInterface(QWidget *widget) : QAccessibleWidget(widget) {}
  // The item interfaces are registered with QAccessible rather than owned by pointer, so they are
  // removed here by id; an id that no longer resolves is skipped.
  ~PaintedInterface() override {
    for (const QAccessible::Id id : m_items)
      if (QAccessible::accessibleInterface(id))
        QAccessible::deleteAccessibleInterface(id);
  }

  // A name set on the widget itself wins over the one in the traits.
  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Value && traits())
      return traits()->value;
    if (type != QAccessible::Name || !widget()->accessibleName().isEmpty())
      return QAccessibleWidget::text(type);
    return traits() ? traits()->name : QString();
  }
  QAccessible::Role role() const override {
    if (!traits())
      return QAccessibleWidget::role();
    // Items of their own and nothing to press: a group of them.
    return traits()->items && !traits()->press ? QAccessible::Grouping : traits()->role;
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (traits() && traits()->checked) {
      state.checkable = true;
      state.checked = traits()->checked();
    }
    return state;
  }
  int childCount() const override {
    return grouped() ? int(traits()->items().size()) : QAccessibleWidget::childCount();
  }
  // Interfaces are made on demand up to the index asked for: child(2) on an empty m_items
  // registers 0, 1 and 2. Later calls return the same ones, so an item keeps its identity. When
  // the list shrinks the extra ids stay, hidden by the range check, and serve again if it grows.
  QAccessibleInterface *child(int index) const override {
    if (!grouped())
      return QAccessibleWidget::child(index);
    if (index < 0 || index >= childCount())
      return nullptr;
    while (int(m_items.size()) <= index)
      m_items.push_back(QAccessible::registerAccessibleInterface(
          new ItemInterface(widget(), int(m_items.size()))));
    return QAccessible::accessibleInterface(m_items[size_t(index)]);
  }
  // Compares with the interfaces handed out so far; one that child() did not make gives -1.
  int indexOfChild(const QAccessibleInterface *child) const override {
    if (!grouped())
      return QAccessibleWidget::indexOfChild(child);
    for (size_t i = 0; i < m_items.size(); ++i)
      if (QAccessible::accessibleInterface(m_items[i]) == child)
        return int(i);
    return -1;
  }
  QAccessibleInterface *childAt(int x, int y) const override {
    if (!grouped())
      return QAccessibleWidget::childAt(x, y);
    // Where items overlap, the first in the list wins.
    for (int i = 0; i < childCount(); ++i)
      if (QAccessibleInterface *item = child(i); item->rect().contains(x, y))
        return item;
    return nullptr;
  }
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (traits() && traits()->press)
      names << pressAction();
    return names;
  }
  // The press action goes to the callback when there is one; other actions stay with Qt's own
  // handling.
  void doAction(const QString &action) override {
    if (action == pressAction() && traits() && traits()->press)
      traits()->press();
    else
      QAccessibleWidget::doAction(action);
  }

private:
  AccessibleTraits *traits() const { return traitsOf(widget()); }
  bool grouped() const { return traits() && traits()->items; }

  // Ids by item index; mutable because the const child() fills it.
  mutable std::vector<QAccessible::Id> m_items;
};

// Returning null for a widget without traits leaves it to Qt's other factories.
QAccessibleInterface *paintedFactory(const QString &, QObject *object) {
  if (object && object->isWidgetType() && traitsOf(object))
    return new PaintedInterface(static_cast<QWidget *>(object));
  return nullptr;
}

AccessibleTraits &traitsFor(QWidget *widget) {
  // A static initialiser runs once, so the factory is installed on the first call and not again.
  static const bool installed = (QAccessible::installFactory(paintedFactory), true);
  Q_UNUSED(installed);
  // Reusing the traits lets a later call update the widget and keep the fields it does not set.
  if (AccessibleTraits *traits = traitsOf(widget))
    return *traits;
  // The traits must exist before the next query, since paintedFactory() accepts only widgets that
  // have them.
  auto *traits = new AccessibleTraits(widget);
  // An interface made before (a name set earlier announces itself) is Qt's plain one: the next
  // query makes this one.
  if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  return *traits;
}

} // namespace

QString AccessibleReadOnlyText::text(int startOffset, int endOffset) const {
  return readText().mid(startOffset, endOffset - startOffset);
}

int AccessibleReadOnlyText::characterCount() const { return int(readText().size()); }

void AccessibleReadOnlyText::selection(int, int *startOffset, int *endOffset) const {
  *startOffset = *endOffset = 0;
}

// Reports the whole text as a single run without attributes.
QString AccessibleReadOnlyText::attributes(int, int *startOffset, int *endOffset) const {
  *startOffset = 0;
  *endOffset = characterCount();
  return {};
}

// Leaves value and items as they were. Without a checked callback the widget gets no checkable
// state from here.
void makeAccessiblePress(QWidget *widget, const QString &name, std::function<void()> press,
                         QAccessible::Role role, std::function<bool()> checked) {
  AccessibleTraits &traits = traitsFor(widget);
  traits.name = name;
  traits.role = role;
  traits.press = std::move(press);
  traits.checked = std::move(checked);
}

void makeAccessibleValue(QWidget *widget, const QString &name, const QString &value,
                         QAccessible::Role role) {
  AccessibleTraits &traits = traitsFor(widget);
  traits.name = name;
  traits.value = value;
  traits.role = role;
}

// Does not set the widget's own role: while press is empty, PaintedInterface::role() answers
// Grouping.
void makeAccessibleItems(QWidget *widget, const QString &name,
                         std::function<std::vector<AccessibleItem>()> items,
                         QAccessible::Role itemRole) {
  AccessibleTraits &traits = traitsFor(widget);
  traits.name = name;
  traits.items = std::move(items);
  traits.itemRole = itemRole;
}

// Having a press callback is what makes PaintedInterface::role() report this role instead of
// Grouping, while the choices remain its children.
void makeAccessibleChoices(QWidget *widget, const QString &name, std::function<void()> press,
                           std::function<std::vector<AccessibleItem>()> choices,
                           QAccessible::Role role, QAccessible::Role choiceRole) {
  makeAccessibleItems(widget, name, std::move(choices), choiceRole);
  AccessibleTraits &traits = traitsFor(widget);
  traits.press = std::move(press);
  traits.role = role;
}

} // namespace tavrin
