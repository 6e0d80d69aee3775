// A menu entry's work runs once its menu has closed. The work may rebuild the row that holds the
// menu, which must not go while the menu still handles the click.
#pragma once

#include <QAction>
#include <QObject>

#include <utility>

namespace tavrin {

// Runs `run` after `action` was chosen and its menu has closed; dropped when `context` went first.
template <typename Run> void onMenuChoice(QAction *action, QObject *context, Run run) {
  QObject::connect(action, &QAction::triggered, context, std::move(run), Qt::QueuedConnection);
}

} // namespace tavrin
