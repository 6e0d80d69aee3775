// The desktop sidebar's measurement rows for host tests: a row found once it shows, and an entry
// of its menu chosen as a person would, by pointer, keyboard or screen reader.
#pragma once

#include "real_app.h"

#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_sidebar_desktop.h"
#include "shared/ui/measurement_list_item.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMenu>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::test {

enum class Choice { pointer, keyboard, accessible };

// The row of `uid` in the desktop sidebar, laid out; null when it does not show.
inline MeasurementListItem *rowOf(CanvasScreenDesktop &screen, const QString &uid) {
  MeasurementListItem *row = nullptr;
  RealApp::pumpUntil([&] {
    row = nullptr;
    for (auto *item : screen.sidebar()->findChildren<MeasurementListItem *>())
      if (item->isVisible() && item->measurement().uid == uid && item->menuButton() &&
          item->menuButton()->isVisible())
        row = item;
    return row != nullptr;
  });
  return row;
}

inline QAction *entryOf(QMenu &menu, const QString &label) {
  for (QAction *action : menu.actions())
    if (action->text() == label)
      return action;
  return nullptr;
}

// Chooses `label` in the menu of `row` as a user would by `choice`: the pointer clicks "…" and
// the entry; the keyboard focuses "…", opens it with Space, walks down to the entry and presses
// Return; a screen reader presses "…" and then the entry by their accessible actions.
inline void chooseFromRowMenu(MeasurementListItem &row, const QString &label, Choice choice) {
  MoreMenuButton &button = *row.menuButton();
  // The rows above grow with their parts: scrolled to, as the user would.
  for (QWidget *up = row.parentWidget(); up; up = up->parentWidget())
    if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
      scroll->ensureWidgetVisible(&button);
      break;
    }
  QMenu &menu = *button.entries();
  QAction *entry = entryOf(menu, label);
  ASSERT_NE(entry, nullptr) << label.toStdString();
  switch (choice) {
  case Choice::pointer:
    RealApp::click(&button);
    ASSERT_TRUE(RealApp::pumpUntil([&] { return menu.isVisible(); }));
    RealApp::click(&menu, menu.actionGeometry(entry).center());
    break;
  case Choice::keyboard:
    button.window()->activateWindow();
    button.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&button, Qt::Key_Space);
    ASSERT_TRUE(RealApp::pumpUntil([&] { return menu.isVisible(); }));
    for (int step = 0; step < menu.actions().size() && menu.activeAction() != entry; ++step)
      QTest::keyClick(&menu, Qt::Key_Down);
    ASSERT_EQ(menu.activeAction(), entry);
    QTest::keyClick(&menu, Qt::Key_Return);
    break;
  case Choice::accessible: {
    QAccessibleInterface *opener = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(opener, nullptr);
    ASSERT_NE(opener->actionInterface(), nullptr);
    opener->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(RealApp::pumpUntil([&] { return menu.isVisible(); }));
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&menu);
    QAccessibleInterface *item = nullptr;
    for (int i = 0; list && i < list->childCount(); ++i)
      if (list->child(i)->text(QAccessible::Name) == label)
        item = list->child(i);
    ASSERT_NE(item, nullptr) << label.toStdString();
    ASSERT_NE(item->actionInterface(), nullptr);
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    break;
  }
  }
}

} // namespace tavrin::test
