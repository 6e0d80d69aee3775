// A menu entry's work runs once its menu has closed. The work may rebuild the row that holds the
// menu, which must not go while the menu still handles the click.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>

#include <utility>

namespace tavrin {

// Runs `run` after `action` was chosen and its menu has closed; dropped when `context` went first.
// A choice made without the menu's own click or key (a screen reader's press) leaves the menu
// open: it closes here as after a click, or the user's next click would only close it.
template <typename Run> void onMenuChoice(QAction *action, QObject *context, Run run) {
  QObject::connect(action, &QAction::triggered, action, [action] {
    for (QObject *holder : action->associatedObjects())
      if (auto *menu = qobject_cast<QMenu *>(holder); menu && menu->isVisible())
        menu->close();
  });
  QObject::connect(action, &QAction::triggered, context, std::move(run), Qt::QueuedConnection);
}

} // namespace tavrin
