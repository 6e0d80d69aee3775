// Painted controls for assistive technology: a widget that paints and handles its own taps, or
// items painted inside one, read as named controls with a role, a value and a press action.
#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace tavrin {

// One item painted inside a widget.
struct AccessibleItem {
  QString name;
  QRect rect;                  // in the widget
  std::function<void()> press; // none: nothing to press
  std::optional<bool> checked; // none: not a choice
  QString value;               // a figure it shows, read as its text; empty: none
};

// The Text interface of something read and never typed in: its whole text, no caret, no
// selection. (A plain interface's Value text never reaches a screen reader on Linux.)
class AccessibleReadOnlyText : public QAccessibleTextInterface {
public:
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  void selection(int, int *startOffset, int *endOffset) const override;
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint &) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int *startOffset, int *endOffset) const override;

protected:
  virtual QString readText() const = 0;
};

// Makes `widget` one control of `role`, named `name`, whose press action runs `press`. A
// checkable role (check box, radio button) reads `checked` when given.
void makeAccessiblePress(QWidget *widget, const QString &name, std::function<void()> press,
                         QAccessible::Role role = QAccessible::Button,
                         std::function<bool()> checked = {});

// Makes `widget` one item of `role` named `name` whose value is `value`: the figure it paints.
void makeAccessibleValue(QWidget *widget, const QString &name, const QString &value,
                         QAccessible::Role role = QAccessible::ListItem);

// Makes `widget` a group named `name` of the items `items` lists whenever asked (the list may
// change), each of `itemRole` with its own name, place, press action and value.
void makeAccessibleItems(QWidget *widget, const QString &name,
                         std::function<std::vector<AccessibleItem>()> items,
                         QAccessible::Role itemRole = QAccessible::Button);

// Makes `widget` a control of `role` named `name` whose press runs `press` (opening a menu, say)
// and that holds the choices `choices` lists whenever asked, open or not, each of `choiceRole`.
void makeAccessibleChoices(QWidget *widget, const QString &name, std::function<void()> press,
                           std::function<std::vector<AccessibleItem>()> choices,
                           QAccessible::Role role = QAccessible::ButtonMenu,
                           QAccessible::Role choiceRole = QAccessible::MenuItem);

} // namespace tavrin
