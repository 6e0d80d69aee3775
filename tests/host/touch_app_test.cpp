// The real start-up under the mobile target: a phone-sized window signs in through the phone
// screens and shows the projects in the phone shell; widened, the same page shows in the tablet
// shell, and narrowed again in the phone shell.
#include "real_app.h"

#include "accounts/model/app_user.h"
#include "accounts/model/auth_controller.h"
#include "accounts/ui/auth_widgets.h"
#include "accounts/ui/login_screens.h"
#include "accounts/ui/phone_number_widgets.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/ui/desktop_shell.h"
#include "app/ui/primary_button.h"
#include "app/ui/touch_shells.h"
#include "host/root_window.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_detail_screen.h"
#include "projects/ui/project_screen_desktop.h"
#include "projects/ui/projects_scope.h"
#include "projects/ui/search_project_screen.h"
#include "sync/project_repo.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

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

  RealApp::clickShown([&] { return app.find("loginButton"); });
  auto *shown = app.await<LoginScreenView>("loginScreenMobile");
  ASSERT_NE(shown, nullptr) << app.router().current().location.toStdString();
  ASSERT_NE(app.find("authAppBar"), nullptr);
  RealApp::click(shown->emailField()->lineEdit());
  RealApp::type("ann@example.com", RealApp::Pace::person);
  RealApp::click(shown->passwordField()->lineEdit());
  RealApp::type("secret-pass", RealApp::Pace::person);
  RealApp::click(shown->loginButton());
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return auth.state().status == AuthenticationState::Status::authenticated;
  })) << app.router().current().location.toStdString();
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return app.find("projectScreenMobile") != nullptr && app.findShown<MobileShell>() != nullptr;
  })) << app.router().current().location.toStdString()
      << " " << app.window().width();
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

  // Narrowed again in one request: the tablet form's own minimum does not hold the window.
  app.window().resize(390, 844);
  EXPECT_EQ(app.window().size(), QSize(390, 844));
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return app.find("projectScreenMobile") != nullptr && app.findShown<MobileShell>() != nullptr;
  }));
  EXPECT_EQ(app.window().size(), QSize(390, 844));
}

// A new account has no phone number: its phone and tablet homes offer to add one. The project
// and search routes show each form's own screen.
TEST(TouchApp, EachFormShowsItsProjectScreensAndOffersAPhoneNumber) {
  MobileTarget target;
  RealApp app;
  app.window().resize(390, 844);
  RealApp::settle();
  app.signUp("ann@example.com", "secret-pass");
  auto &record = app.container().get<AppUserNotifier>();
  ASSERT_TRUE(RealApp::pumpUntil([&] { return record.value().has_value(); }));
  ASSERT_FALSE(record.value()->phone.has_value());
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return app.find("projectScreenMobile") != nullptr &&
           app.findShown<MissingPhoneNudgeCard>() != nullptr;
  }));

  ProjectsSession &projects = *app.container().userScope()->get<ProjectsScope>().session();
  QFile plan(QDir(TAVRIN_PLANS_DIR).filePath("plan-page.png"));
  ASSERT_TRUE(plan.open(QIODevice::ReadOnly));
  runTask(projects.repo().createProject("", MeasurementSystem::imperial, "Shed", plan.readAll(),
                                        "png", ProjectFileType::image, plan.fileName()));
  std::optional<Project> shed;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    for (const Project &listed : projects.list().state().projects)
      if (listed.name == "Shed")
        shed = listed;
    return shed.has_value();
  }));

  app.router().pushNamed("/search_project");
  EXPECT_TRUE(
      RealApp::pumpUntil([&] { return app.findShown<SearchProjectScreenMobile>() != nullptr; }));
  app.router().pop();
  app.router().pushNamed("/project_detail", {}, *shed);
  EXPECT_TRUE(
      RealApp::pumpUntil([&] { return app.findShown<ProjectDetailScreenMobile>() != nullptr; }));
  app.router().pop();
  ASSERT_TRUE(RealApp::pumpUntil([&] { return app.find("projectScreenMobile") != nullptr; }));

  app.window().resize(1024, 1366);
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return app.find("projectScreenTablet") != nullptr &&
           app.findShown<MissingPhoneNudgeCard>() != nullptr;
  }));
  grabToPng(app.window(), "touch_app_tablet_missing_phone");
  app.router().go("/project/search");
  EXPECT_TRUE(
      RealApp::pumpUntil([&] { return app.findShown<SearchProjectScreenTablet>() != nullptr; }));
  EXPECT_EQ(app.findShown<SearchProjectScreenMobile>(), nullptr);
  app.router().go("/project/detail", *shed);
  EXPECT_TRUE(
      RealApp::pumpUntil([&] { return app.findShown<ProjectDetailScreenTablet>() != nullptr; }));
  EXPECT_EQ(app.findShown<ProjectDetailScreenMobile>(), nullptr);
}

// A tablet and a desktop started in one process, as two devices are in tests, each lay out as their
// own platform: the tablet's window takes its size and shows the tablet shell, the desktop's keeps
// its least size and shows the desktop shell.
TEST(TouchApp, ATabletAndADesktopInOneProcessEachRunAsTheirOwnPlatform) {
  RealApp desktop({}, {"tavrin"}, TargetPlatform::desktop);
  RealApp tablet({}, {"tavrin"}, TargetPlatform::mobile);
  tablet.window().resize(1024, 1366);
  desktop.window().resize(600, 600);
  RealApp::settle();
  desktop.signUp("ann@example.com", "secret-pass");
  tablet.signUp("bob@example.com", "secret-pass");
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    const auto *shell = tablet.window().findChild<TabletShell *>();
    return shell && shell->isVisible() &&
           tablet.window().findChild<QWidget *>("projectScreenTablet");
  }));
  EXPECT_EQ(tablet.window().size(), QSize(1024, 1366));
  EXPECT_EQ(tablet.window().findChild<DesktopShell *>(), nullptr);
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    const auto *shell = desktop.window().findChild<DesktopShell *>();
    return shell && shell->isVisible();
  }));
  EXPECT_EQ(desktop.window().size(), RootWindow::kMinimumSize);
  EXPECT_EQ(desktop.window().findChild<TabletShell *>(), nullptr);
}

} // namespace
} // namespace tavrin::test
