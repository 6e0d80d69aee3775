/*
 * Starts the whole application on a temporary directory and follows the profile menu to the
 * account settings. The test's steps run inside the `exec` hook, which gets the finished window,
 * and its return value is expected back as the exit code.
 */
#include "accounts/model/auth_controller.h"
#include "accounts/ui/account_setting_desktop.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/ui/desktop_header_bars.h"
#include "cloud/cloud_app.h"
#include "host/root_window.h"
#include "host/tavrin_app.h"
#include "test_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

bool pumpUntil(const std::function<bool()> &done) {
  QDeadlineTimer deadline(std::chrono::seconds(60));
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // Asks once more after the deadline, so a change made by the last batch of events still counts.
  return done();
}

TEST(AccountSettingsWiringTest, TheProfileMenusSettingsOpenTheAccountSettings) {
  QTemporaryDir dir;
  HostEnvironment env;
  env.dataDirectory = dir.path();
  env.settingsFile = dir.filePath("settings.ini");
  env.passwordCost = PasswordCost::minimum();
  QString fatal;
  env.reportFatal = [&fatal](const QString &message) { fatal = message; };
  env.exec = [](RootWindow &window) {
    AppContainer &container = window.container();
    test::runTask(container.get<CloudApp>().auth().signUp("ann@example.com", "secret-pass"));
    auto &auth = container.get<AuthController>();
    // Being authenticated is not enough: the controller must be idle and the menu button built
    // before the menu can be used.
    EXPECT_TRUE(pumpUntil([&] {
      return auth.state().status == AuthenticationState::Status::authenticated && !auth.busy() &&
             window.findChild<ProfileMenuButton *>() != nullptr;
    }));
    auto *menu = window.findChild<ProfileMenuButton *>();
    // An EXPECT does not stop the steps, and an ASSERT cannot be used in a lambda that returns a
    // value, so a missing widget ends the run with 1.
    if (!menu)
      return 1;
    menu->openAccountDialog();
    EXPECT_TRUE(pumpUntil([&] { return window.findChild<AccountSettingDesktop *>() != nullptr; }));
    auto *settings = window.findChild<AccountSettingDesktop *>();
    if (!settings)
      return 1;
    EXPECT_EQ(settings->currentTab(), 0);
    EXPECT_NE(settings->findChild<QLabel *>("emailValue"), nullptr);
    return 0;
  };
  EXPECT_EQ(runTavrin({"tavrin"}, env), 0);
  EXPECT_TRUE(fatal.isEmpty()) << fatal.toStdString();
}

} // namespace
} // namespace tavrin
