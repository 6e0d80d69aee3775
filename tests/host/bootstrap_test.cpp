/*
 * Starts the application in-process with runTavrin and checks what start-up wires together:
 * routing, theme, the embedded cloud, sync and the signed-in user's services. The environment's
 * exec callback receives the built RootWindow and drives it from inside the run, so state that a
 * test needs afterwards is captured by reference. Sign-in, sync and list updates settle through
 * the event loop, so the tests poll for them with pumpUntil instead of reading them once. After a
 * run, the exit code and the fixture's collected fatal text tell whether start-up and the callback
 * went well. Runs within one test share a data directory, which lets a second run pick up where
 * the first stopped.
 */
#include "accounts/model/auth_controller.h"
#include "accounts/ui/account_setting_desktop.h"
#include "accounts/ui/login_screens.h"
#include "app/model/app_container.h"
#include "app/model/app_environment.h"
#include "app/model/app_router.h"
#include "app/model/canvas_project_gate_model.h"
#include "app/model/project_search_port.h"
#include "app/model/sync_startup.h"
#include "app/ui/app_screens.h"
#include "app/ui/app_theme.h"
#include "app/ui/desktop_header_bars.h"
#include "app/ui/router_view.h"
#include "calculator/model/calculator_scope.h"
#include "cloud/cloud_app.h"
#include "host/cloud_backend.h"
#include "host/root_window.h"
#include "host/tavrin_app.h"
#include "host_fixture.h"
#include "projects/model/project_state.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_screen_desktop.h"
#include "storage/local_database_provider.h"
#include "sync/firebase_paths.h"
#include "sync/outbox_writer.h"
#include "sync/sync_engine.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using BootstrapTest = test::HostTest;
using test::pumpUntil;

// Signs a new user up and runs the event loop until the sign-in settled and `done` holds.
bool signUpUntil(AppContainer &container, const std::function<bool()> &done) {
  test::runTask(container.get<CloudApp>().auth().signUp("ann@example.com", "secret-pass"));
  auto &auth = container.get<AuthController>();
  // The finished sign-up call says nothing about the controller, so its own state is polled. The
  // order of the conditions matters: `done` is reached only once the user is authenticated and the
  // controller is idle, and it may run many times before it holds.
  return pumpUntil([&] {
    return auth.state().status == AuthenticationState::Status::authenticated && !auth.busy() &&
           done();
  });
}

TEST_F(BootstrapTest, SignedOutStartShowsTheWelcomeRouteWithCloudAndDatabaseUp) {
  HostEnvironment env = environment();
  env.exec = [](RootWindow &window) {
    AppContainer &container = window.container();
    // No --cloud-url is passed in this run, so the backend is expected to host a server of its
    // own.
    EXPECT_NE(container.get<CloudBackend>().embeddedServer(), nullptr);
    EXPECT_NE(test::runTask(container.get<LocalDatabaseProvider>().database()), nullptr);
    // The sign-in state arrives from the cloud session's first event.
    test::waitUntil(
        [&] { return container.get<AppRouter>().current().location == "/onboarding_screen"; });
    EXPECT_EQ(container.get<AppRouter>().current().location, "/onboarding_screen");
    EXPECT_NE(qobject_cast<OnboardingScreen *>(window.routerView().currentBody()), nullptr);
    EXPECT_EQ(window.size(), RootWindow::kInitialSize);
    EXPECT_EQ(window.minimumSize(), RootWindow::kMinimumSize);

    QCoreApplication::processEvents(); // the layouts settle before the first paint
    const QImage image = test::grabToPng(window, "bootstrap_window").image;
    // Every fourth pixel both ways is enough: a 400 by 300 image gives 100 times 75, or 7500
    // samples, in place of 120000. A window that painted only its background would leave a single
    // colour in the set.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
      for (int x = 0; x < image.width(); x += 4)
        colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 2); // text drawn on the background

    // The window follows the theme mode.
    auto &themeMode = container.get<ThemeModeNotifier>();
    // The palette read here belongs to the whole QApplication, not to this window. Light comes
    // last, so the loop leaves the light palette in place.
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
      mode == ThemeMode::dark ? themeMode.setDark() : themeMode.setLight();
      EXPECT_EQ(QApplication::palette().color(QPalette::Window),
                AppTheme::forMode(mode).palette.color(QPalette::Window));
    }
    return 0;
  };
  EXPECT_EQ(runTavrin({"tavrin"}, env), 0);
  EXPECT_TRUE(fatal.isEmpty()) << fatal.toStdString();
  // The data directory outlives the run, so the embedded cloud's entry can be looked for after the
  // application has closed.
  EXPECT_TRUE(QFileInfo::exists(QDir(m_dir.path()).filePath("cloud")));
}

// An ftp address is refused as a cloud URL before any window is handed over: exec must not run,
// the exit code is 1, and the reason reaches the fatal text.
TEST_F(BootstrapTest, AStartUpFailureIsShownAndEndsWithOne) {
  HostEnvironment env = environment();
  bool ran = false;
  env.exec = [&ran](RootWindow &) {
    ran = true;
    return 0;
  };
  EXPECT_EQ(runTavrin({"tavrin", "--cloud-url", "ftp://cloud.example"}, env), 1);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(fatal.startsWith("Tavrin could not start: Not a cloud URL")) << fatal.toStdString();
}

// Works in three stages over one data directory: a first run signs the user up, the local database
// is then filled while the application is closed, and a second run has to send what it finds
// there.
TEST_F(BootstrapTest, ASignedInUsersQueuedWorkReachesTheEmbeddedCloud) {
  HostEnvironment env = environment();
  QString uid;
  env.exec = [&uid](RootWindow &window) {
    AppContainer &container = window.container();
    uid = test::runTask(container.get<CloudApp>().auth().signUp("ann@example.com", "secret-pass"))
              .uid;
    auto &sync = container.get<AppSyncStartup>();
    // The engine pointer stays null until sync has started for the signed-in user, so it is
    // polled.
    EXPECT_TRUE(pumpUntil([&] { return sync.engine() != nullptr; }));
    return 0;
  };
  ASSERT_EQ(runTavrin({"tavrin"}, env), 0);
  // An assertion that stops the test, because the second run builds its cloud path from this uid.
  ASSERT_FALSE(uid.isEmpty());

  // Work left queued when the application last closed.
  {
    // The handle lives only in this block, so it is released before the second run opens the same
    // directory.
    auto db = LocalDatabase::open(m_dir.path());
    ProjectEntity project;
    project.uid = "p1";
    project.name = "Warehouse";
    project.measurementSystem = "imperial";
    // One transaction holds both writes, so the project and the task that announces it are stored
    // together or not at all.
    db->writeTxn([&] {
      db->projectEntitys().put(project);
      OutboxWriter(*db).enqueueOrMergeTask("createProject:p1", OutboxTaskType::createProject, "p1",
                                           std::nullopt, std::nullopt);
    });
  }

  // The same environment is run again with a new callback. Nothing signs in here: the test relies
  // on the session kept from the first run.
  env.exec = [&uid](RootWindow &window) {
    AppContainer &container = window.container();
    LocalDatabase &db = *test::runTask(container.get<LocalDatabaseProvider>().database());
    EXPECT_TRUE(pumpUntil([&] {
      const auto task = db.outboxTaskEntitys().getByKey("createProject:p1");
      return task && task->status == OutboxTaskStatus::done;
    }));
    // Asks the server itself, so a copy held on the client cannot satisfy the checks. A missing
    // name reads as an empty string and fails the comparison below.
    const CloudDocumentSnapshot stored = test::runTask(container.get<CloudApp>().documents().get(
        FirebasePaths::projectDoc(uid, "p1"), Source::server));
    EXPECT_TRUE(stored.exists);
    EXPECT_EQ(stored.data.value("name", ""), "Warehouse");
    return 0;
  };
  EXPECT_EQ(runTavrin({"tavrin"}, env), 0);
  EXPECT_TRUE(fatal.isEmpty()) << fatal.toStdString();
}

// Sync hears only of returns to the foreground: a hidden or minimised window still counts as
// visible, so its return forces no pull.
TEST_F(BootstrapTest, HidingOrMinimisingTheWindowLeavesSyncVisible) {
  HostEnvironment env = environment();
  env.exec = [](RootWindow &window) {
    auto &sync = window.container().get<AppSyncStartup>();
    EXPECT_TRUE(pumpUntil([&] { return sync.engine() != nullptr; }));
    SyncEngine &engine = *sync.engine();
    // The starting point: without it, the checks after each window change could not show that the
    // value was kept.
    EXPECT_TRUE(engine.appVisible());
    window.hide();
    EXPECT_TRUE(engine.appVisible());
    window.show();
    window.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(engine.appVisible());
    window.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(engine.appVisible());
    return 0;
  };
  EXPECT_EQ(runTavrin({"tavrin"}, env), 0);
}

// Unsent work leaves with its user at sign-out and comes back at that user's next sign-in.
TEST_F(BootstrapTest, SigningOutParksUnsentWorkUntilTheSameUserReturns) {
  HostEnvironment env = environment();
  env.exec = [](RootWindow &window) {
    AppContainer &container = window.container();
    CloudAuth &auth = container.get<CloudApp>().auth();
    auto &controller = container.get<AuthController>();
    // Waits for the status and for the controller to be idle, since the status alone could match
    // while work for the change of user is still under way.
    const auto settled = [&](AuthenticationState::Status status) {
      return pumpUntil([&] { return controller.state().status == status && !controller.busy(); });
    };
    const QString ann = test::runTask(auth.signUp("ann@example.com", "secret-pass")).uid;
    EXPECT_TRUE(pumpUntil([&] { return container.get<AppSyncStartup>().engine() != nullptr; }));
    EXPECT_TRUE(settled(AuthenticationState::Status::authenticated));
    // The same database object is used through the changes of user below, so what differs between
    // the checks is its content.
    LocalDatabase &db = *test::runTask(container.get<LocalDatabaseProvider>().database());
    ProjectEntity project;
    project.uid = "p1";
    project.name = "Warehouse";
    project.measurementSystem = "imperial";
    db.writeTxn([&] {
      db.projectEntitys().put(project);
      // Queued without a wake: still unsent when the user leaves.
      OutboxWriter(db).enqueueOrMergeTask("createProject:p1", OutboxTaskType::createProject, "p1",
                                          std::nullopt, std::nullopt);
    });

    test::runTask(auth.signOut());
    EXPECT_TRUE(settled(AuthenticationState::Status::unauthenticated));
    test::runTask(auth.signUp("bob@example.com", "secret-pass"));
    EXPECT_TRUE(settled(AuthenticationState::Status::authenticated));
    // Neither the project nor its queued task may be there for the second user; a task left behind
    // could be sent under the wrong account.
    EXPECT_FALSE(db.projectEntitys().getByKey("p1"));
    EXPECT_FALSE(db.outboxTaskEntitys().getByKey("createProject:p1"));

    test::runTask(auth.signOut());
    EXPECT_TRUE(settled(AuthenticationState::Status::unauthenticated));
    test::runTask(auth.signIn("ann@example.com", "secret-pass"));
    EXPECT_TRUE(settled(AuthenticationState::Status::authenticated));
    // The task has to come back under its old key before it can be done, so this one wait covers
    // both its return and its sending.
    EXPECT_TRUE(pumpUntil([&] {
      const auto task = db.outboxTaskEntitys().getByKey("createProject:p1");
      return task && task->status == OutboxTaskStatus::done;
    }));
    // The path is built from the first user's uid, which shows that the work went to the account
    // it was made in.
    const CloudDocumentSnapshot stored = test::runTask(container.get<CloudApp>().documents().get(
        FirebasePaths::projectDoc(ann, "p1"), Source::server));
    EXPECT_EQ(stored.data.value("name", ""), "Warehouse");
    return 0;
  };
  EXPECT_EQ(runTavrin({"tavrin"}, env), 0);
  EXPECT_TRUE(fatal.isEmpty()) << fatal.toStdString();
}

TEST_F(BootstrapTest, TheProfileMenusSettingsOpenTheAccountSettings) {
  HostEnvironment env = environment();
  env.exec = [](RootWindow &window) {
    AppContainer &container = window.container();
    EXPECT_TRUE(
        signUpUntil(container, [&] { return window.findChild<ProfileMenuButton *>() != nullptr; }));
    auto *menu = window.findChild<ProfileMenuButton *>();
    // The callback returns int, so gtest's ASSERT macros, which return nothing, cannot be used in
    // it. Returning 1 avoids the null pointer and makes the exit code differ from the 0 expected
    // below.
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

// The signed-in user's scope holds the projects feature once the engine runs, behind the ports
// the shell and the canvas gate use, and the home route shows it; signing out drops it.
TEST_F(BootstrapTest, ASignedInUserSeesTheProjectsScreenOverTheShellsPorts) {
  HostEnvironment env = environment();
  env.exec = [](RootWindow &window) {
    AppContainer &container = window.container();
    // The scope is tested before it is asked for anything, as it is null while no user is signed
    // in; the session inside it can arrive later still.
    EXPECT_TRUE(signUpUntil(container, [&] {
      return container.userScope() && container.userScope()->get<ProjectsScope>().session();
    }));
    AppContainer *scope = container.userScope();
    if (!scope)
      return 1;
    // The projects route shows the desktop projects screen.
    EXPECT_TRUE(pumpUntil([&] {
      const auto *screen = window.findChild<ProjectScreenView *>();
      return screen && screen->isVisible();
    }));
    LocalDatabase &db = *test::runTask(container.get<LocalDatabaseProvider>().database());
    ProjectEntity project;
    project.uid = "p1";
    project.name = "Warehouse";
    project.measurementSystem = "imperial";
    // The project is written straight to the local database, past the projects feature, so the
    // lookup and the search below have to notice the change by themselves.
    db.writeTxn([&] { db.projectEntitys().put(project); });

    auto &lookup = scope->get<ProjectLookup>();
    EXPECT_TRUE(pumpUntil([&] { return lookup.listedProject("p1").has_value(); }));
    auto &search = scope->get<ProjectSearchPort>();
    search.onScreenOpened();
    // A new account has the sample project too, listed first as a demo project is.
    EXPECT_TRUE(pumpUntil([&] {
      const auto results = search.state().results;
      return results.size() == 2 && results.front().isDemo && results.back().name == "Warehouse";
    }));
    auto &selection = scope->get<ActiveSelection>();
    // The selection is made through the shell's port and read back from the projects feature's own
    // holder, which shows that the two are connected.
    selection.setActiveProject(*lookup.listedProject("p1"));
    EXPECT_EQ(scope->get<ProjectActiveHolder>().value()->uid, "p1");
    // The calculator prices every page of the open project on desktop.
    const CalculatorProviders *calculator = scope->get<CalculatorScope>().providers();
    EXPECT_NE(calculator, nullptr);
    if (!calculator)
      return 1;
    EXPECT_TRUE(calculator->grouped());
    EXPECT_EQ(calculator->projectId(), "p1");

    // The scope goes away with the user, so the references taken from it above must not be used
    // after this point.
    test::runTask(container.get<CloudApp>().auth().signOut());
    EXPECT_TRUE(pumpUntil([&] { return container.userScope() == nullptr; }));
    return 0;
  };
  EXPECT_EQ(runTavrin({"tavrin"}, env), 0);
  EXPECT_TRUE(fatal.isEmpty()) << fatal.toStdString();
}

// 1.3 is the upper limit: 2.0 comes down to it, 1.3 itself passes unchanged, and 0.8 stays as it
// is because there is no matching lower limit at that size.
TEST(RootWindowTest, TextScaleIsClampedAboveOnly) {
  EXPECT_DOUBLE_EQ(clampedTextScale(2.0), 1.3);
  EXPECT_DOUBLE_EQ(clampedTextScale(1.3), 1.3);
  EXPECT_DOUBLE_EQ(clampedTextScale(0.8), 0.8);
}

} // namespace
} // namespace tavrin
