// The whole application in this process with its embedded cloud (minimum password cost), for
// tests that drive the screens as a user would.
#pragma once

#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/ui/router_view.h"
#include "host/root_window.h"

#include <QTemporaryDir>

#include <functional>

namespace tavrin::test {

// Runs the event loop until `done` holds; false when it never does within a minute.
bool pumpUntil(const std::function<bool()> &done);

// Starts the application in a fresh data folder, waits for the signed-out welcome route and
// runs `body` with the shown window and the data folder.
void runApp(const std::function<void(RootWindow &window, const QString &dataDirectory)> &body);

// The screen the router shows, as `Screen` (null when it is another).
template <typename Screen> Screen *currentScreen(RootWindow &window) {
  return qobject_cast<Screen *>(window.routerView().currentBody());
}

// Lets the frame's transition end and the layouts settle. The router view builds the screen
// anew whenever the router changes, so screens are looked up after this, never kept across it.
void settle(RootWindow &window);

// Waits until the router is at `path` (whatever the query) and its screen is a `Screen`, and the
// view has settled.
template <typename Screen> Screen *waitForScreen(RootWindow &window, const QString &path) {
  AppRouter &router = window.container().get<AppRouter>();
  pumpUntil([&] {
    return router.current().location.section('?', 0, 0) == path &&
           currentScreen<Screen>(window) != nullptr;
  });
  settle(window);
  return currentScreen<Screen>(window);
}

} // namespace tavrin::test
