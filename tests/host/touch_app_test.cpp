// The real start-up under the mobile target: a phone-sized window signs in through the phone
// screens and shows the projects in the phone shell; widened, the same page shows in the tablet
// shell.
#include "real_app.h"

#include "accounts/model/auth_controller.h"
#include "accounts/ui/auth_widgets.h"
#include "accounts/ui/login_screens.h"
#include "app/model/app_container.h"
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

#include <stdexcept>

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

  // The welcome screen may be built again while the sign-out settles: a click on one that went
  // away is made again on the new one.
  const auto atLogin = [&] { return app.find("loginScreenMobile") != nullptr; };
  for (int attempt = 0; attempt < 3 && !atLogin(); ++attempt) {
    RealApp::settle();
    try {
      RealApp::click(app.find("loginButton"));
    } catch (const std::invalid_argument &) {
      continue;
    }
    RealApp::pumpUntil(atLogin, std::chrono::seconds(20));
  }
  ASSERT_TRUE(atLogin()) << app.router().current().location.toStdString();
  ASSERT_NE(app.find("authAppBar"), nullptr);
  // A click made while the screen still settles may land on one that is then replaced; as a
  // user would, click again.
  const auto signedIn = [&] {
    return auth.state().status == AuthenticationState::Status::authenticated;
  };
  for (int attempt = 0; attempt < 3 && !signedIn(); ++attempt) {
    RealApp::settle();
    auto *shown = app.find<LoginScreenView>("loginScreenMobile");
    if (!shown)
      continue;
    if (shown->emailField()->text().isEmpty()) {
      QTest::keyClicks(shown->emailField()->lineEdit(), "ann@example.com");
      QTest::keyClicks(shown->passwordField()->lineEdit(), "secret-pass");
    }
    RealApp::click(shown->loginButton());
    RealApp::pumpUntil(signedIn, std::chrono::seconds(20));
  }
  ASSERT_TRUE(signedIn()) << app.router().current().location.toStdString();
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return app.find("projectScreenMobile") != nullptr && app.findShown<MobileShell>() != nullptr;
  })) << app.router().current().location.toStdString() << " " << app.window().width();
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
