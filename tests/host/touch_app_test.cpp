// The real start-up under the mobile target: a phone-sized window signs in through the phone
// screens and shows the projects in the phone shell; widened, the same page shows in the tablet
// shell.
#include "real_app.h"

#include "accounts/model/auth_controller.h"
#include "accounts/ui/auth_widgets.h"
#include "accounts/ui/login_screens.h"
#include "app/model/app_router.h"
#include "app/ui/primary_button.h"
#include "app/ui/touch_shells.h"
#include "host/root_window.h"
#include "projects/ui/project_screen_desktop.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

TEST(TouchApp, SignsInOnAPhoneAndSeesTheProjectsThenWidensToATablet) {
  MobileTarget target;
  RealApp app;
  app.window().resize(390, 844);
  RealApp::settle();
  app.signUp("ann@example.com", "secret-pass");
  auto &auth = app.container().get<AuthController>();
  runTask(auth.logOut());
  ASSERT_TRUE(RealApp::pumpUntil([&] { return app.find("onBoardingScreenMobile") != nullptr; }));
  EXPECT_EQ(app.window().width(), 390); // no form on the way grew the window

  RealApp::click(app.find("loginButton"));
  ASSERT_TRUE(RealApp::pumpUntil([&] { return app.find("loginScreenMobile") != nullptr; }));
  auto *login = app.find<LoginScreenView>("loginScreenMobile");
  ASSERT_NE(login, nullptr);
  ASSERT_NE(app.find("authAppBar"), nullptr);
  QTest::keyClicks(login->emailField()->lineEdit(), "ann@example.com");
  QTest::keyClicks(login->passwordField()->lineEdit(), "secret-pass");
  EXPECT_EQ(login->emailField()->text(), "ann@example.com");
  EXPECT_TRUE(login->loginButton()->isVisible());
  RealApp::click(login->loginButton());

  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return app.find("projectScreenMobile") != nullptr && app.findShown<MobileShell>() != nullptr;
  }));
  EXPECT_EQ(app.router().current().location, "/project");
  EXPECT_NE(app.find("fab-projects"), nullptr);
  grabToPng(app.window(), "touch_app_phone_projects");

  app.window().resize(1024, 1366);
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return app.find("projectScreenTablet") != nullptr && app.findShown<TabletShell>() != nullptr;
  }));
  EXPECT_EQ(app.findShown<MobileShell>(), nullptr);
  EXPECT_TRUE(app.findShown<TabletShell>()->projectsItem()->isSelected());
  grabToPng(app.window(), "touch_app_tablet_projects");
}

} // namespace
} // namespace tavrin::test
