/*
 * Runs the whole application against a temporary folder and hands its window to a test inside the
 * exec hook, where pumpUntil() keeps events flowing while the test waits.
 */
#include "app_run.h"

#include "accounts/ui/desktop_auth_flow_shell.h"
#include "host/tavrin_app.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include <gtest/gtest.h>

namespace tavrin::test {

bool pumpUntil(const std::function<bool()> &done) {
  return waitUntil(done, std::chrono::seconds(60));
}

void settle(RootWindow &window) {
  QPointer<DesktopAuthFlowShell> frame =
      qobject_cast<DesktopAuthFlowShell *>(window.routerView().currentPage());
  // The frame may be deleted while events run; the QPointer then turns null and ends the wait.
  pumpUntil([frame] { return !frame || !frame->isAnimating(); });
  QCoreApplication::processEvents();
}

void runApp(const std::function<void(RootWindow &window, const QString &dataDirectory)> &body) {
  QTemporaryDir dir;
  HostEnvironment env;
  env.dataDirectory = dir.path();
  env.settingsFile = dir.filePath("settings.ini");
  env.passwordCost = PasswordCost::minimum();
  env.reportFatal = [](const QString &message) { ADD_FAILURE() << message.toStdString(); };
  env.exec = [&body, &dir](RootWindow &window) {
    AppRouter &router = window.container().get<AppRouter>();
    // EXPECT and not ASSERT, which cannot return from a lambda that yields an int; body therefore
    // runs even after a failed wait.
    EXPECT_TRUE(pumpUntil([&] { return router.current().location == "/onboarding_screen"; }));
    body(window, dir.path());
    return 0;
  };
  EXPECT_EQ(runTavrin({"tavrin"}, env), 0);
}

} // namespace tavrin::test
