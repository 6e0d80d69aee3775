// Screens and their work through the real start-up on every form: each routed screen survives
// what may happen while it shows (the session ended from elsewhere, sign-out, account deletion, a
// resize across 600 px, the window closed, a route away, the project's measurement system
// changed), and the application is used again after it: a page opened, a count placed, the
// calculator opened. Also the faults once seen: a row's menu that rebuilt its own row, a page
// list replaced under its screen, and a canvas widget that unregistered its successor.
#include "app_forms.h"
#include "real_app.h"

#include "accounts/model/app_user.h"
#include "accounts/model/auth_controller.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/router_names.h"
#include "app/ui/router_view.h"
#include "app/ui/screen_registry.h"
#include "app/ui/snackbar_host.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/ui/canvas_measure_tool_panel.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_screen_mobile.h"
#include "canvas/ui/canvas_sidebar_desktop.h"
#include "canvas/ui/phone_bottom_sheet.h"
#include "cloud/cloud_app.h"
#include "cloud/cloud_http.h"
#include "cloud_server/cloud_server.h"
#include "host/cloud_backend.h"
#include "host/root_window.h"
#include "projects/model/project_local_controller.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_detail_screen.h"
#include "projects/ui/project_screen_desktop.h"
#include "projects/ui/project_slidable_item.h"
#include "shared/ui/measurement_list_item.h"
#include "support/map_read.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tavrin::test {
namespace {

constexpr const char *kPassword = "secret-pass";

// One application on one form, signed up, with one project made from a plan image.
class FormApp {
public:
  explicit FormApp(const Form &form) : m_form(form) {
    if (form.touch)
      m_target.emplace();
    app = std::make_unique<RealApp>();
    app->window().resize(form.size);
    RealApp::settle();
  }

  const Form &form() const { return m_form; }

  // A new account, and its project. The first shows the projects; a later one may come back to
  // where the last account left the window.
  void signUpWithProject() {
    m_email = QString("user%1@example.com").arg(++m_accounts);
    m_accountGone = false;
    if (m_accounts == 1) {
      app->signUp(m_email, kPassword);
    } else {
      runTask(app->container().get<CloudApp>().auth().signUp(m_email, kPassword));
      ASSERT_TRUE(signedIn());
    }
    makeProject();
  }

  // Waits until the user is in, with the user's record loaded.
  bool signedIn() {
    auto &auth = app->container().get<AuthController>();
    auto &record = app->container().get<AppUserNotifier>();
    return RealApp::pumpUntil([&] {
      return auth.state().status == AuthenticationState::Status::authenticated && !auth.busy() &&
             record.value().has_value();
    });
  }

  ProjectsSession *projects() const {
    AppContainer *scope = app->container().userScope();
    auto *found = scope ? scope->find<ProjectsScope>() : nullptr;
    return found ? found->session() : nullptr;
  }
  CanvasSession *canvas() const {
    AppContainer *scope = app->container().userScope();
    auto *found = scope ? scope->find<CanvasScope>() : nullptr;
    return found ? found->session() : nullptr;
  }

  void makeProject() {
    ASSERT_TRUE(RealApp::pumpUntil([&] { return projects() != nullptr; }));
    QFile plan(QDir(TAVRIN_PLANS_DIR).filePath("plan-page.png"));
    ASSERT_TRUE(plan.open(QIODevice::ReadOnly));
    runTask(projects()->repo().createProject("", MeasurementSystem::imperial, "Shed",
                                             plan.readAll(), "png", ProjectFileType::image,
                                             plan.fileName()));
    ASSERT_TRUE(waitForProject());
  }
  // Waits until the project and its page are listed.
  bool waitForProject() {
    return RealApp::pumpUntil([&] {
      ProjectsSession *session = projects();
      if (!session)
        return false;
      project.reset();
      for (const Project &shown : session->list().state().projects)
        if (shown.name == "Shed")
          project = shown;
      if (!project)
        return false;
      const auto &pages = session->pageLists().of(project->uid).state().pages;
      if (pages.empty())
        return false;
      page = pages.front();
      return true;
    });
  }

  // Opens the page as a page row does, and waits until its plan is fitted in and its screen has
  // slid in over the one beneath: until then both show, and a control found may be the old one's.
  void openPage() {
    ProjectsSession &session = *projects();
    PageOpening opening{session.services().projectActive, session.services().openPage,
                        session.services().canvas, app->router()};
    openProjectPage(opening, *project, *page);
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      return canvas() && canvas()->providers().isInitialTransformed.value() &&
             app->find("interactiveCanvas") != nullptr && !app->window().routerView().isAnimating();
    })) << m_form.name
        << " " << app->router().current().location.toStdString();
    RealApp::settle();
  }

  // Chooses Count and places one: the touch forms with the panel's add button at the
  // crosshair, the desktop with a click on the plan.
  void placeCount() {
    ASSERT_TRUE(RealApp::pumpUntil([&] { return app->find("canvas_count") != nullptr; }));
    // A notice floating over the tool card (one after a sign-out that kept unsent work) takes a
    // tap there, as it would a finger's: wait it out.
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      const SnackbarHost *notices = SnackbarHost::of(app->find("canvas_count"));
      return !notices || !notices->current();
    }));
    RealApp::click(app->find("canvas_count"));
    ASSERT_TRUE(RealApp::pumpUntil(
        [&] { return canvas()->canvas().state().mode == CanvasMeasurmentType::countMarker; }));
    if (m_form.touch) {
      CanvasMeasureToolPanel *panel = nullptr;
      ASSERT_TRUE(RealApp::pumpUntil([&] {
        panel = app->findShown<CanvasMeasureToolPanel>();
        return panel && panel->primaryButton()->isVisible();
      }));
      RealApp::click(panel->primaryButton());
    } else {
      RealApp::click(app->find("interactiveCanvas"));
    }
    EXPECT_TRUE(RealApp::pumpUntil([&] {
      const auto &counting = canvas()->canvas().state().inProgressCounterMeasurement;
      return counting && !counting->points.empty();
    })) << m_form.name
        << ": no count placed";
  }

  void openCalculator() {
    const QString path = m_form.touch ? calculatorNativePath(project->uid, page->uid)
                                      : projectCalculatorPath(project->uid, page->uid);
    app->router().go(path);
    EXPECT_TRUE(RealApp::pumpUntil([&] { return app->router().current().location == path; }));
    RealApp::settle();
    EXPECT_EQ(app->findShown<RouteErrorView>(), nullptr) << m_form.name;
  }

  // Signed in (again, or anew once the account is gone), then a page opened, a count placed
  // and the calculator opened.
  void useAgain() {
    auto &auth = app->container().get<AuthController>();
    using Status = AuthenticationState::Status;
    auto &record = app->container().get<AppUserNotifier>();
    // Settled: in with the user's record loaded, or out.
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      const Status status = auth.state().status;
      return !auth.busy() && ((status == Status::authenticated && record.value().has_value()) ||
                              status == Status::unauthenticated);
    }));
    if (auth.state().status == Status::unauthenticated) {
      if (m_accountGone)
        signUpWithProject();
      else
        signInAgain();
    }
    ASSERT_TRUE(waitForProject());
    openPage();
    placeCount();
    openCalculator();
  }

  // Signs in again with the account's password as it now is.
  void signInAgain() {
    runTask(app->container().get<CloudApp>().auth().signIn(m_email, m_password));
    ASSERT_TRUE(signedIn());
  }

  // Ends every session of the account from elsewhere: its password is reset through the mail
  // the cloud sends. The application finds out at its next renewal of the session.
  void endSessionElsewhere() {
    const CloudServer *server = app->container().get<CloudBackend>().embeddedServer();
    ASSERT_NE(server, nullptr);
    CloudHttp http(QUrl(QString::fromStdString(server->baseUrl())));
    runTask(http.sendJson("POST", "accounts/sendPasswordReset", {{"email", toStd(m_email)}},
                          {"auth", "network-request-failed"}, false));
    QString mail;
    const QDir drop(QDir(app->dataDirectory()).filePath("cloud/mail"));
    for (const QString &name : drop.entryList({"*.eml"}, QDir::Files, QDir::Name)) {
      QFile file(drop.filePath(name));
      if (file.open(QIODevice::ReadOnly))
        mail = QString::fromUtf8(file.readAll());
    }
    const QString code = QRegularExpression("code=([A-Za-z0-9_-]+)").match(mail).captured(1);
    ASSERT_FALSE(code.isEmpty());
    m_password = m_password == kPassword ? "secret-pass-2" : kPassword;
    runTask(http.sendJson("POST", "accounts/resetPassword",
                          {{"code", toStd(code)}, {"newPassword", toStd(m_password)}},
                          {"auth", "network-request-failed"}, false));
    CloudAuth &auth = app->container().get<CloudApp>().auth();
    try {
      runTask(auth.idToken(true));
    } catch (const std::exception &) {
      // "user-token-expired": the session ended here too.
    }
    EXPECT_FALSE(auth.currentUser().has_value());
  }

  void signOut() { runTask(app->container().get<AuthController>().logOut()); }

  void deleteAccount() {
    EXPECT_TRUE(runTask(app->container().get<AuthController>().deleteAccount()));
    m_accountGone = true;
  }

  // Across the 600-pixel breakpoint and back.
  void resizeAcross() {
    const QSize across = std::min(m_form.size.width(), m_form.size.height()) < 600
                             ? QSize(1024, 1366)
                             : QSize(590, 820);
    app->window().resize(across);
    RealApp::settle();
    RealApp::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    app->window().resize(m_form.size);
    RealApp::settle();
  }

  // The window closed, and the application started again on the same data.
  void closeWindow() {
    app->window().close();
    RealApp::settle();
    app->restart();
    app->window().resize(m_form.size);
    RealApp::settle();
  }

  void routeAway() {
    app->router().go("/profile");
    EXPECT_TRUE(RealApp::pumpUntil([&] { return app->router().current().location == "/profile"; }));
    RealApp::settle();
  }

  void changeMeasurementSystem() {
    const Project current = *project;
    const MeasurementSystem other = current.measurementSystem == MeasurementSystem::imperial
                                        ? MeasurementSystem::metric
                                        : MeasurementSystem::imperial;
    runTask(projects()->controller().updateProjectName(current.name, current.description, other,
                                                       current));
    RealApp::settle();
  }

  std::unique_ptr<RealApp> app;
  std::optional<Project> project;
  std::optional<ProjectPage> page;

private:
  Form m_form;
  std::optional<MobileTarget> m_target;
  QString m_email;
  QString m_password = kPassword;
  int m_accounts = 0;
  bool m_accountGone = false;
};

// ---- the matrix ----

enum class Screen { projects, projectDetail, canvas, calculator };
enum class Event {
  sessionEndedElsewhere,
  signOut,
  accountDeleted,
  resizeAcross600,
  windowClosed,
  routeAway,
  measurementSystemChanged
};

constexpr Event kEvents[] = {
    Event::sessionEndedElsewhere,   Event::signOut,      Event::accountDeleted,
    Event::resizeAcross600,         Event::windowClosed, Event::routeAway,
    Event::measurementSystemChanged};

struct MatrixCase {
  const Form *form;
  Screen screen;
};

const char *nameOf(Screen screen) {
  switch (screen) {
  case Screen::projects:
    return "Projects";
  case Screen::projectDetail:
    return "ProjectDetail";
  case Screen::canvas:
    return "Canvas";
  case Screen::calculator:
    return "Calculator";
  }
  return "";
}

const char *nameOf(Event event) {
  switch (event) {
  case Event::sessionEndedElsewhere:
    return "SessionEndedElsewhere";
  case Event::signOut:
    return "SignOut";
  case Event::accountDeleted:
    return "AccountDeleted";
  case Event::resizeAcross600:
    return "ResizeAcross600";
  case Event::windowClosed:
    return "WindowClosed";
  case Event::routeAway:
    return "RouteAway";
  case Event::measurementSystemChanged:
    return "MeasurementSystemChanged";
  }
  return "";
}

std::vector<MatrixCase> matrix() {
  std::vector<MatrixCase> cases;
  for (const Form *form : {&kDesktop, &kTabletPortrait, &kTabletLandscape, &kPhone})
    for (Screen screen :
         {Screen::projects, Screen::projectDetail, Screen::canvas, Screen::calculator}) {
      // The desktop has no project detail screen.
      if (screen == Screen::projectDetail && !form->touch)
        continue;
      cases.push_back({form, screen});
    }
  // The canvas also on the narrowest phone and on a phone on its side.
  for (const Form *form : {&kPhoneNarrow, &kPhoneLandscape})
    cases.push_back({form, Screen::canvas});
  return cases;
}

void show(FormApp &run, Screen screen) {
  RealApp &app = *run.app;
  switch (screen) {
  case Screen::projects:
    app.router().go("/project");
    ASSERT_TRUE(RealApp::pumpUntil([&] { return app.findShown<ProjectScreenView>() != nullptr; }));
    break;
  case Screen::projectDetail:
    // The project shown is the active one, as a project row makes it.
    run.projects()->services().projectActive.set(*run.project);
    app.router().go("/project/detail", *run.project);
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      return app.router().current().location == "/project/detail" &&
             app.findShown<ProjectDetailScreenView>() != nullptr;
    }));
    break;
  case Screen::canvas:
    run.openPage();
    break;
  case Screen::calculator:
    run.openCalculator();
    break;
  }
  RealApp::settle();
}

void happen(FormApp &run, Event event) {
  switch (event) {
  case Event::sessionEndedElsewhere:
    run.endSessionElsewhere();
    break;
  case Event::signOut:
    run.signOut();
    break;
  case Event::accountDeleted:
    run.deleteAccount();
    break;
  case Event::resizeAcross600:
    run.resizeAcross();
    break;
  case Event::windowClosed:
    run.closeWindow();
    break;
  case Event::routeAway:
    run.routeAway();
    break;
  case Event::measurementSystemChanged:
    run.changeMeasurementSystem();
    break;
  }
  RealApp::settle();
}

class Lifecycle : public ::testing::TestWithParam<MatrixCase> {};

// One application takes every event in turn: the screen shown, the event, then the application
// used again, which leaves it signed in for the next event.
TEST_P(Lifecycle, TheScreenSurvivesEachEventAndTheAppIsUsedAgain) {
  const MatrixCase &c = GetParam();
  FormApp run(*c.form);
  run.signUpWithProject();
  ASSERT_FALSE(HasFatalFailure());
  for (Event event : kEvents) {
    SCOPED_TRACE(nameOf(event));
    show(run, c.screen);
    ASSERT_FALSE(HasFatalFailure());
    happen(run, event);
    ASSERT_FALSE(HasFatalFailure());
    run.useAgain();
    ASSERT_FALSE(HasFatalFailure());
  }
}

std::string caseName(const ::testing::TestParamInfo<MatrixCase> &info) {
  return std::string(info.param.form->name) + "_" + nameOf(info.param.screen);
}

INSTANTIATE_TEST_SUITE_P(FormsScreensEvents, Lifecycle, ::testing::ValuesIn(matrix()), caseName);

// ---- the faults once seen ----

// A count placed at once after a clean start on a tablet, and on a phone after the layout
// switched to a tablet's and back: the canvas widget of the form showing holds the viewport.
class PlacesACount : public ::testing::TestWithParam<std::pair<const Form *, bool>> {};

TEST_P(PlacesACount, AtTheCrosshair) {
  const auto [form, switched] = GetParam();
  FormApp run(*form);
  run.signUpWithProject();
  run.openPage();
  if (switched)
    run.resizeAcross();
  run.placeCount();
}

INSTANTIATE_TEST_SUITE_P(Forms, PlacesACount,
                         ::testing::Values(std::pair{&kTabletPortrait, false},
                                           std::pair{&kTabletLandscape, false},
                                           std::pair{&kPhone, true}),
                         [](const auto &info) {
                           return std::string(info.param.first->name) +
                                  (info.param.second ? "AfterALayoutSwitch" : "");
                         });

// The row's "…" menu stores the label's change, and the list rebuilds the row that holds the
// menu: the rebuild waits until the menu has closed.
TEST(RowMenu, ShowLabelRebuildsTheRowAfterTheMenuClosed) {
  FormApp run(kPhone);
  run.signUpWithProject();
  run.openPage();
  RealApp &app = *run.app;
  CanvasSession &session = *run.canvas();
  runTask(session.pageMeasurements().addMeasurement(
      CanvasMeasurement{.label = "Wall",
                        .measurementType = CanvasMeasurmentType::linearMeasurement,
                        .points = {QPointF(100, 100), QPointF(300, 100)},
                        .pointCount = 2}));
  auto *screen = app.findShown<CanvasScreenMobile>();
  ASSERT_NE(screen, nullptr);
  screen->sheet()->animateTo(0.65);
  MeasurementOptionsMenuButton *button = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    button = app.findShown<MeasurementOptionsMenuButton>();
    return button && !screen->sheet()->isAnimating();
  }));
  const QPointer<MeasurementOptionsMenuButton> old(button);
  RealApp::click(button);
  // The menu as it shows: a row rebuilt meanwhile (a sync landing) takes its button with it.
  QPointer<QMenu> menu;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    return menu && menu->isVisible();
  }));
  QAction *show = nullptr;
  for (QAction *action : menu->actions())
    if (action->text() == "Show Label")
      show = action;
  ASSERT_NE(show, nullptr);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(show).center());
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    const auto &page = session.providers().activePage.value();
    return page && !page->measurements.empty() && page->measurements.front().labelConfig.show;
  }));
  // The row was built again, with its menu.
  EXPECT_TRUE(RealApp::pumpUntil(
      [&] { return !old && app.findShown<MeasurementOptionsMenuButton>() != nullptr; }));
}

// The project's measurement system changes while its page list shows: the list followed is the
// new one, which a pull refreshes.
TEST(ProjectDetail, FollowsThePageListThatReplacesItsOwn) {
  FormApp run(kTabletPortrait);
  run.signUpWithProject();
  RealApp &app = *run.app;
  ProjectsSession &session = *run.projects();
  session.services().projectActive.set(*run.project);
  app.router().go("/project/detail", *run.project);
  ProjectDetailScreenView *screen = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    screen = app.findShown<ProjectDetailScreenView>();
    return screen && screen->pageRows().size() == 1;
  }));
  const ProjectPagesController *before = &session.pageLists().of(run.project->uid);
  run.changeMeasurementSystem();
  ASSERT_NE(&session.pageLists().of(run.project->uid), before);

  // A page added shows through the new list.
  QFile plan(QDir(TAVRIN_PLANS_DIR).filePath("plan-page.png"));
  ASSERT_TRUE(plan.open(QIODevice::ReadOnly));
  runTask(session.repo().addPage(plan.readAll(), "png", ProjectFileType::image, plan.fileName(),
                                 *run.project));
  EXPECT_TRUE(RealApp::pumpUntil([&] { return screen->pageRows().size() == 2; }));

  // A pull past the top refreshes the new list.
  auto *scroll = screen->findChild<QScrollArea *>();
  ASSERT_NE(scroll, nullptr);
  QWidget *viewport = scroll->viewport();
  QWheelEvent wheel(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(0, 120),
                    QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(viewport, &wheel);
  EXPECT_TRUE(screen->isRefreshing());
  EXPECT_TRUE(RealApp::pumpUntil([&] { return !screen->isRefreshing(); }));
  EXPECT_EQ(screen->pageRows().size(), 2);
}

// The session ended elsewhere while a page shows on a phone: the welcome screen comes with a
// word of why, and signing in again lands on the projects, not on a canvas link that has lost
// the page it was handed.
TEST(SessionEndedElsewhere, TheUserIsToldAndSignsInToTheProjects) {
  FormApp run(kPhone);
  run.signUpWithProject();
  run.openPage();
  RealApp &app = *run.app;
  ASSERT_EQ(app.router().current().location, "/canvas_top");
  // Told that the session ended (and, when unsent work was kept, what became of it) once the
  // welcome screen shows.
  run.endSessionElsewhere();
  const SnackbarHost *notices = SnackbarHost::of(&app.window());
  ASSERT_NE(notices, nullptr);
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    return app.router().current().location.startsWith("/onboarding_screen") && notices->current() &&
           notices->current()->text.startsWith(AuthController::kSessionEndedText);
  })) << (notices->current() ? notices->current()->text.toStdString() : "no notice");
  grabToPng(app.window(), "session_ended_elsewhere_Phone");

  run.signInAgain();
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    return app.findShown<ProjectScreenView>() != nullptr ||
           app.findShown<RouteErrorView>() != nullptr;
  }));
  EXPECT_EQ(app.findShown<RouteErrorView>(), nullptr);
  EXPECT_EQ(app.router().current().location, "/project");
  run.useAgain();
}

// The desktop canvas with its sidebar folded into the "Pages" chip: signing out lets go of the
// chip with the session, so nothing reaches the session after it.
TEST(DesktopCanvas, ThePagesChipGoesWithTheSession) {
  FormApp run(kDesktop);
  run.signUpWithProject();
  run.openPage();
  RealApp &app = *run.app;
  run.canvas()->providers().canvasSidebarCollapsed.set(true);
  auto *screen = app.findShown<CanvasScreenDesktop>();
  ASSERT_NE(screen, nullptr);
  QPointer<CollapsedPagesChip> chip = screen->collapsedChip();
  ASSERT_TRUE(RealApp::pumpUntil([&] { return chip && chip->isVisible(); }));
  // Pressed as the session closes, the press is handled once it has gone.
  AppContainer *scope = app.container().userScope();
  QObject::connect(&scope->get<CanvasScope>(), &CanvasScope::closing, chip,
                   [chip] { QTimer::singleShot(0, chip, [chip] { chip->click(); }); });
  run.signOut();
  RealApp::settle();
  run.useAgain();
}

// The touch canvas syncs the page index on a later turn of the event loop: when the user's scope
// goes first, that turn finds the canvas closed and leaves the session alone.
TEST(TouchCanvas, ThePageIndexSyncWaitsOutTheSessionsEnd) {
  FormApp run(kTabletPortrait);
  run.signUpWithProject();
  run.openPage();
  RealApp &app = *run.app;
  ProjectPage renamed = *run.canvas()->providers().activePage.value();
  renamed.name += " (renamed)";
  run.canvas()->providers().openPage.replace(renamed);
  app.container().switchUser(std::nullopt);
  RealApp::settle();
  EXPECT_EQ(app.container().userScope(), nullptr);
}

} // namespace
} // namespace tavrin::test
