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
  QRect rect; // in the widget
  std::function<void()> press;
  std::optional<bool> checked; // none: not a choice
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
// change), each of `itemRole` with its own name, place and press action.
void makeAccessibleItems(QWidget *widget, const QString &name,
                         std::function<std::vector<AccessibleItem>()> items,
                         QAccessible::Role itemRole = QAccessible::Button);

} // namespace tavrin
