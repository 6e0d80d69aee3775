/*
 * Drives the desktop shell through a real router, screen registry and container, with fakes for
 * sign-in, selection, canvas and search. A test sets the fakes, opens a location with the router
 * and then reads the header, toolbar, tabs, body and modal that the shell shows for it. Registered
 * builders return labels that spell out what the shell handed them, so the texts prove the right
 * data arrived. The fakes count calls, which tells an ignored action from one that ran. Focus and
 * shortcuts need the window to be active, and the theme is shared by the whole application, so the
 * fixture takes care of both.
 */
#include "../model/fake_auth.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/canvas_project_gate_model.h"
#include "app/model/desktop_shell_ports.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/desktop_header_bars.h"
#include "app/ui/desktop_search_field.h"
#include "app/ui/desktop_shell.h"
#include "app/ui/desktop_toolbars.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/modals.h"
#include "app/ui/nav_tabs_bar.h"
#include "app/ui/primary_button.h"
#include "app/ui/router_view.h"
#include "app/ui/snackbar_host.h"
#include "screen_checks.h"
#include "widget_grab.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Status = AuthenticationState::Status;

// Records undo, redo and matrix changes and leaves the other commands without effect. Nothing here
// emits a signal by itself; a test that needs one emits it.
class FakeCanvas : public CanvasCommands {
public:
  int undos = 0, redos = 0;
  // One flag answers for both undo and redo, so clearing it leaves the shell with nothing to do in
  // either direction.
  bool history = true;
  std::optional<QSizeF> size = QSizeF(800, 600);
  QTransform matrix;
  // Counts the writes, because the matrix alone cannot tell a skipped write from one that repeats
  // the same value.
  int matrixSets = 0;
  bool canUndo() const override { return history; }
  bool canRedo() const override { return history; }
  void undo() override { ++undos; }
  void redo() override { ++redos; }
  std::optional<QSizeF> canvasViewSize() const override { return size; }
  QTransform viewMatrix() const override { return matrix; }
  void setViewMatrix(const QTransform &m) override {
    matrix = m;
    ++matrixSets;
  }
  void fitPage() override {}
  bool hasPageImage() const override { return false; }
  void applyViewTransform(CanvasViewTransform) override {}
  void selectNoteTool() override {}
  bool showsMeasurementValues() const override { return true; }
  void setShowMeasurementText(bool) override {}
};

// Holds the selection in open fields. Writing a field directly is silent, while the setters also
// emit changed(), so a test chooses whether the shell is told at once or finds the value when it
// next reads it.
class FakeSelection : public ActiveSelection {
public:
  std::optional<Project> project;
  std::optional<ProjectPage> page;
  std::optional<Project> activeProject() const override { return project; }
  std::optional<ProjectPage> activePage() const override { return page; }
  int currentPageIndex() const override { return -1; }
  void setActiveProject(const Project &p) override {
    project = p;
    emit changed();
  }
  void setActivePage(const std::optional<ProjectPage> &p) override {
    page = p;
    emit changed();
  }
  void setCurrentPageIndex(int) override {}
};

class FailingAuth : public test::FakeAuth {
public:
  QCoro::Task<void> logOut() override {
    ++logOuts;
    throw std::runtime_error("network down");
    // Never reached, but it makes this function a coroutine: the exception is kept in the task and
    // thrown to whoever awaits it. Without it the exception would leave the call itself.
    co_return;
  }
};

// Fills in the uid and the name; the other fields keep their defaults, so two projects made from
// the same arguments start out alike.
Project project(const char *uid, const char *name) {
  Project p;
  p.uid = uid;
  p.name = name;
  return p;
}

// Finds the same projects whatever is asked.
class FixedSearch final : public ProjectSearchPort {
public:
  explicit FixedSearch(std::vector<Project> results) : m_results(std::move(results)) {}
  ProjectSearchResults state() const override { return {false, m_results}; }
  // Emits stateChanged() even when the list is the same, which is how a repeated result reaches an
  // open card.
  void set(std::vector<Project> results) {
    m_results = std::move(results);
    emit stateChanged();
  }
  void onScreenOpened() override {}
  void onChangeText(const QString &) override {}
  QCoro::Task<void> onSubmit(QString) override { co_return; }
  void resetFilters() override {}

private:
  std::vector<Project> m_results;
};

// Builds a signed-in shell in an active window of 1280 by 820. Everything is wired in the
// constructor, so a derived fixture can change the account's behaviour only by passing in another
// FakeAuth.
class DesktopShellTest : public ::testing::Test {
protected:
  explicit DesktopShellTest(
      std::unique_ptr<test::FakeAuth> made = std::make_unique<test::FakeAuth>())
      : ownAuth(std::move(made)), auth(*ownAuth) {
    // The router was made from the same account by its member initialiser, before this body runs,
    // so the sign-in comes after it.
    this->auth.set(Status::authenticated, "u1");
    container.expose<AuthStateSource>(this->auth);
    container.expose<ActiveSelection>(selection);
    container.expose<CanvasCommands>(canvas);
    screens.add("ProjectScreen", [](const RouteContext &) { return new QLabel("Projects body"); });
    screens.add("CanvasProjectGate", [](const RouteContext &) {
      auto *canvas = new QLabel("Canvas body");
      // A QLabel takes no focus from clicks or Tab by default; the canvas body has to accept it
      // for the keyboard tests.
      canvas->setFocusPolicy(Qt::StrongFocus);
      return canvas;
    });
    // Features' panels and views the shell opens: each shows what it was handed.
    screens.add("PlanPdfExportPanel", [this](const RouteContext &context) {
      // The cast by value throws if the shell hands over anything but a PlanPdfExportRequest, so
      // it checks the type as well.
      const auto request = std::any_cast<PlanPdfExportRequest>(context.extra);
      ++exportPanels;
      auto *panel = new QWidget;
      auto *column = new QVBoxLayout(panel);
      column->addWidget(new QLabel("Plan export of " + request.project.name + " page " +
                                   (request.page ? request.page->uid : QString("none"))));
      auto *close = new QPushButton("Close");
      close->setObjectName("closePanel");
      // The panel closes itself through the callback in the request. With the panel as context,
      // the connection ends when the panel is deleted.
      QObject::connect(close, &QPushButton::clicked, panel, request.close);
      column->addWidget(close);
      return panel;
    });
    screens.add("ProjectItemMenuButton", [this](const RouteContext &context) {
      ++projectMenus;
      auto *menu = new QLabel("Menu of " + std::any_cast<Project>(context.extra).name);
      menu->setObjectName("projectMenuButton");
      return menu;
    });
    screens.add("CalculatorBuildItemPanel",
                [](const RouteContext &) { return new QLabel("Build item panel"); });
    // The name shadows the view member. It is captured by value and points to a string literal, so
    // it stays valid when the builder runs after the loop.
    for (const char *view : {"AddNewPageView", "ExportToExcelView"})
      screens.add(view, [view](const RouteContext &context) {
        // The pointer form of any_cast gives null instead of throwing when no Project was passed.
        // The label then reads "ExportToExcelView", against "AddNewPageView for Warehouse" when
        // there is one.
        const auto *project = std::any_cast<Project>(&context.extra);
        return new QLabel(QString(view) + (project ? " for " + project->name : QString()));
      });
    container.expose<ScreenRegistry>(screens);
    // The shell's own screens join the same registry before the RouterView below is made from it.
    registerDesktopShell(screens);
    AppTheme::light().apply();
    window.resize(1280, 820);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    view = new RouterView(router, screens, container);
    layout->addWidget(new LayoutSpecScope(view));
    new SnackbarHost(&window);
    window.show();
    window.activateWindow();
    // Qt gives the keyboard focus only within an active window, so the focus and shortcut tests
    // would fail without this wait.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // The theme outlives the fixture; a test that ends in dark would otherwise colour the next one.
  ~DesktopShellTest() override { AppTheme::light().apply(); }

  // Null when the current page is not a DesktopShell, which is why several tests assert on it
  // first. It is looked up on each call, so a page replaced by the router is not kept by mistake.
  DesktopShell *shell() const { return qobject_cast<DesktopShell *>(view->currentPage()); }
  // The open modal; a closed one waits hidden for its deletion.
  ModalOverlay *modal() const {
    for (ModalOverlay *overlay : window.findChildren<ModalOverlay *>())
      if (overlay->isVisible())
        return overlay;
    return nullptr;
  }

  // The order of the members matters. The account comes before the reference and the router that
  // use it, and the window comes after the container, screens and router, so its widgets are
  // destroyed while those still exist.
  std::unique_ptr<test::FakeAuth> ownAuth;
  test::FakeAuth &auth;
  FakeSelection selection;
  FakeCanvas canvas;
  AppContainer container;
  ScreenRegistry screens;
  AppRouter router{auth};
  QWidget window;
  // Owned by the window through its layout; this is just a way to reach it.
  RouterView *view = nullptr;
  int exportPanels = 0;
  int projectMenus = 0;
};

TEST_F(DesktopShellTest, ProjectsSectionInLightAndDark) {
  ASSERT_NE(shell(), nullptr);
  EXPECT_EQ(shell()->section(), DesktopSection::projects);
  EXPECT_TRUE(shell()->projectsHeader()->isVisible());
  EXPECT_FALSE(shell()->canvasHeader()->isVisible());
  EXPECT_EQ(shell()->toolbar(), nullptr);
  EXPECT_TRUE(shell()->tabs()->item("Project")->isSelected());
  EXPECT_TRUE(shell()->tabs()->item("Project")->isEnabled());
  // No page is open yet, so there is nothing for the calculator to work on.
  EXPECT_FALSE(shell()->tabs()->item("Calculator")->isEnabled());
  EXPECT_EQ(shell()->searchField()->lineEdit()->placeholderText(), "Search");
  EXPECT_EQ(shell()->window()->findChild<QPushButton *>("shareButton"), nullptr);

  QRgb backgrounds[2];
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    const test::Grab grab = test::grabToPng(window, dark ? "desktop_shell_projects_dark"
                                                         : "desktop_shell_projects_light");
    EXPECT_FALSE(grab.path.isEmpty());
    // A blank or unpainted window would have very few colours.
    EXPECT_GE(grab.colours, 8);
    // The bool serves as the index, 0 for light and 1 for dark. The point lies midway across the
    // window and well below the bars, in the plain background.
    backgrounds[dark] = grab.image.pixel(640, 500);
  }
  EXPECT_EQ(backgrounds[0], QColor(Qt::white).rgb());
  EXPECT_EQ(backgrounds[1], QColor(0xFF12151B).rgb());
}

// The open project's menu sits between redo and the title, made again only for another project.
TEST_F(DesktopShellTest, TheCanvasHeaderHoldsTheOpenProjectsMenu) {
  // Set without a signal; the shell has picked the project up by the time the route is open.
  selection.project = project("p1", "Warehouse");
  router.go("/project/p1/canvas/home");
  ASSERT_NE(shell(), nullptr);
  CanvasHeaderBar *header = shell()->canvasHeader();
  auto *menu = qobject_cast<QLabel *>(header->projectMenu());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->text(), "Menu of Warehouse");
  EXPECT_TRUE(menu->isVisible());
  auto *title = header->findChild<QWidget *>("canvasProjectTitle");
  ASSERT_NE(title, nullptr);
  // Puts the positions into the header's coordinates, so widgets with different parents can be
  // compared.
  const auto left = [header](QWidget *widget) { return widget->mapTo(header, QPoint()).x(); };
  EXPECT_GT(left(menu), left(header->redoButton()) + header->redoButton()->width());
  EXPECT_LT(left(menu) + menu->width(), left(title));

  // Neither a canvas change nor a page change concerns the project, so the same menu widget must
  // survive both and the builder must not run again.
  emit canvas.changed();
  selection.setActivePage(std::nullopt);
  EXPECT_EQ(header->projectMenu(), menu);
  EXPECT_EQ(projectMenus, 1);

  // The uid stays p1 and only the name differs, yet this counts as another project: a menu that
  // kept the old value would show the old name.
  selection.setActiveProject(project("p1", "Warehouse B"));
  ASSERT_NE(header->projectMenu(), nullptr);
  EXPECT_EQ(qobject_cast<QLabel *>(header->projectMenu())->text(), "Menu of Warehouse B");
  EXPECT_EQ(projectMenus, 2);
}

TEST_F(DesktopShellTest, CanvasSectionsShowTheCanvasHeaderToolbarAndActions) {
  selection.project = project("p1", "Warehouse");
  router.go("/project/p1/canvas/home");
  ASSERT_NE(shell(), nullptr);
  EXPECT_EQ(shell()->section(), DesktopSection::home);
  EXPECT_TRUE(shell()->canvasHeader()->isVisible());
  EXPECT_NE(qobject_cast<HomeToolbarDesktop *>(shell()->toolbar()), nullptr);
  EXPECT_NE(window.findChild<QPushButton *>("shareButton"), nullptr);
  EXPECT_NE(window.findChild<QWidget *>("canvasProjectTitle"), nullptr);
  EXPECT_TRUE(shell()->tabs()->item("Home")->isSelected());
  // The open page belongs to another project: no calculator.
  ProjectPage page;
  page.uid = "g1";
  // The selected project is p1, so this page does not belong to it and the calculator stays
  // disabled.
  page.projectUID = "p2";
  selection.setActivePage(page);
  EXPECT_FALSE(shell()->tabs()->item("Calculator")->isEnabled());
  page.projectUID = "p1";
  // The setter emits changed(), and the tab must follow without a new route.
  selection.setActivePage(page);
  EXPECT_TRUE(shell()->tabs()->item("Calculator")->isEnabled());
  test::grabToPng(window, "desktop_shell_canvas_home");
  EXPECT_EQ(window.findChild<QWidget *>("calculatorBuildItemPanel"), nullptr);

  router.go("/project/p1/calculator/g1");
  // The calculator's body sits beside the build-item panel.
  auto *panel = window.findChild<QLabel *>("calculatorBuildItemPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->text(), "Build item panel");
  // The calculator goes back to the projects header, although the route belongs to a project; the
  // share and sync buttons are therefore absent.
  EXPECT_TRUE(shell()->projectsHeader()->isVisible());
  EXPECT_NE(qobject_cast<CalculatorToolbarDesktop *>(shell()->toolbar()), nullptr);
  EXPECT_EQ(window.findChild<QPushButton *>("shareButton"), nullptr);
  EXPECT_EQ(window.findChild<QToolButton *>("syncButton"), nullptr);
}

TEST_F(DesktopShellTest, ShortcutsFollowTheSectionAndTheFocus) {
  router.go("/project/p1/canvas/page");
  QLineEdit *search = shell()->searchField()->lineEdit();
  QWidget *body = view->currentBody();

  // Ctrl+K focuses search; Backspace then edits the field and never undoes.
  body->setFocus();
  // Sent to the window and not to the field, since the shortcut has to work while the canvas body
  // holds the focus.
  QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(search->hasFocus());
  QTest::keyClicks(search, "abc");
  QTest::keyClick(search, Qt::Key_Backspace);
  EXPECT_EQ(search->text(), "ab");
  EXPECT_EQ(canvas.undos, 0);

  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int undos, redos;
  };
  const Case cases[] = {{Qt::Key_Backspace, Qt::NoModifier, 1, 0},
                        {Qt::Key_Delete, Qt::NoModifier, 1, 0},
                        {Qt::Key_Z, Qt::ControlModifier, 1, 0},
                        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 0, 1}};
  for (const Case &c : cases) {
    // Both counters start from zero, so each case also proves that the opposite command did not
    // run: Ctrl+Shift+Z must give 0 undos and 1 redo.
    canvas.undos = canvas.redos = 0;
    body->setFocus();
    QTest::keyClick(body, c.key, c.modifiers);
    EXPECT_EQ(canvas.undos, c.undos) << c.key;
    EXPECT_EQ(canvas.redos, c.redos) << c.key;
  }
  // Nothing to undo: the key does nothing.
  canvas.undos = 0;
  canvas.history = false;
  QTest::keyClick(body, Qt::Key_Backspace);
  EXPECT_EQ(canvas.undos, 0);

  // A modal over the window takes the keys.
  canvas.history = true;
  auto *modalContent = new QLabel("Modal");
  // The dialog stays open while the test goes on; the returned task is held here and not awaited.
  QCoro::Task<QVariant> open = Methods::showDialogView(&window, modalContent);
  // The key goes to the body behind the modal on purpose, as the shell's shortcut must not act on
  // it either.
  QTest::keyClick(body, Qt::Key_Backspace);
  EXPECT_EQ(canvas.undos, 0);
  ModalOverlay::pop(modalContent);

  // Outside the canvas the keys do not undo.
  router.go("/project");
  view->currentBody()->setFocus();
  QTest::keyClick(view->currentBody(), Qt::Key_Backspace);
  QTest::keyClick(view->currentBody(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(canvas.undos, 0);
}

TEST_F(DesktopShellTest, ZoomStopsAtTheLimitAndShareWithoutAPageSaysSo) {
  router.go("/project/p1/canvas/home");
  // Starting at 90, the first zoom would pass the limit and is cut to 100. The second finds the
  // scale already at 100 and writes nothing, hence one write for two calls.
  canvas.matrix = QTransform::fromScale(90, 90);
  shell()->zoomBy(kZoomInFactor);
  shell()->zoomBy(kZoomInFactor);
  EXPECT_EQ(canvas.matrixSets, 1);
  EXPECT_DOUBLE_EQ(canvas.matrix.m11(), 100);

  QWidget *body = view->currentBody();
  shell()->share();
  ASSERT_NE(SnackbarHost::of(&window)->current(), nullptr);
  EXPECT_EQ(SnackbarHost::of(&window)->current()->text, "Select a page to share.");
  // The refusal leaves the canvas body in place, with no panel put over it.
  EXPECT_EQ(view->currentBody(), body);
}

TEST_F(DesktopShellTest, ShareOpensTheExportPanelOnlyOverAnOpenPage) {
  ProjectPage page;
  page.uid = "g1";
  page.projectUID = "p1";
  struct Case {
    const char *what;
    bool project, page;
    bool opens;
  };
  const Case cases[] = {{"no project", false, false, false},
                        {"a project without a page", true, false, false},
                        {"a page of the project", true, true, true}};
  for (const Case &c : cases) {
    selection.project = c.project ? std::optional(project("p1", "Warehouse")) : std::nullopt;
    // This setter emits after the project field above was written silently, so the shell hears of
    // both values together.
    selection.setActivePage(c.page ? std::optional(page) : std::nullopt);
    router.go("/project/p1/canvas/page");
    delete SnackbarHost::of(&window); // a fresh host: no message
    new SnackbarHost(&window);
    QWidget *body = view->currentBody();
    QTest::mouseClick(window.findChild<QPushButton *>("shareButton"), Qt::LeftButton);
    EXPECT_EQ(shell()->isShareExportOpen(), c.opens) << c.what;
    EXPECT_EQ(shell()->shareExportPanel() != nullptr, c.opens) << c.what;
    // The panel takes the body's place, so one is visible exactly when the other is not.
    EXPECT_EQ(body->isVisible(), !c.opens) << c.what;
    const SnackbarHost::Message *message = SnackbarHost::of(&window)->current();
    // With no message the left side is false, which is what an opened panel expects; a refusal
    // must give this very text.
    EXPECT_EQ(message && message->text == "Select a page to share.", !c.opens) << c.what;
    // The same shell may serve the next case, so the panel must not stay open.
    shell()->closeShareExport();
  }
}

TEST_F(DesktopShellTest, TheOpenExportPanelDimsTheBarsAndCloses) {
  selection.project = project("p1", "Warehouse");
  ProjectPage page;
  page.uid = "g1";
  page.projectUID = "p1";
  selection.page = page;
  router.go("/project/p1/canvas/page");
  QWidget *body = view->currentBody();
  shell()->share();
  ASSERT_TRUE(shell()->isShareExportOpen());
  QWidget *panel = shell()->shareExportPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_NE(panel->findChild<QLabel *>(), nullptr);
  EXPECT_EQ(panel->findChild<QLabel *>()->text(), "Plan export of Warehouse page g1");
  // Dimmed means both disabled and drawn at half opacity; a bar that merely looks faded would
  // still take clicks.
  const auto dimmed = [&](QWidget *bar) {
    const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(bar->graphicsEffect());
    return !bar->isEnabled() && effect && effect->opacity() == 0.5;
  };
  for (QWidget *bar : {static_cast<QWidget *>(shell()->canvasHeader()),
                       static_cast<QWidget *>(shell()->tabs()), shell()->toolbar()})
    EXPECT_TRUE(dimmed(bar)) << bar->metaObject()->className();
  test::grabToPng(window, "desktop_shell_share_export_open");

  // A second share while open builds nothing new; a late router change keeps the panel.
  shell()->share();
  router.go("/project/p1/canvas/page");
  EXPECT_EQ(exportPanels, 1);
  EXPECT_EQ(shell()->shareExportPanel(), panel);
  EXPECT_FALSE(body->isVisible());

  // The click runs the callback that the shell put into the request, so this covers the way back
  // from the panel to the shell. The panel pointer is cleared at once, and the bars must regain
  // both their input and their opacity.
  QTest::mouseClick(panel->findChild<QPushButton *>("closePanel"), Qt::LeftButton);
  EXPECT_FALSE(shell()->isShareExportOpen());
  EXPECT_EQ(shell()->shareExportPanel(), nullptr);
  EXPECT_TRUE(body->isVisible());
  for (QWidget *bar : {static_cast<QWidget *>(shell()->canvasHeader()),
                       static_cast<QWidget *>(shell()->tabs()), shell()->toolbar()})
    EXPECT_FALSE(dimmed(bar)) << bar->metaObject()->className();
  shell()->closeShareExport(); // closing again does nothing
  EXPECT_FALSE(shell()->isShareExportOpen());
}

TEST_F(DesktopShellTest, NewPageAndSpreadsheetExportOpenTheRegisteredViews) {
  // Searches the window by label and skips hidden buttons, so one left in a toolbar that is not on
  // show is not pressed.
  const auto button = [&](const QString &label) -> DesktopToolbarButton * {
    for (auto *b : window.findChildren<DesktopToolbarButton *>())
      if (b->isVisible() && b->text() == label)
        return b;
    return nullptr;
  };
  struct Case {
    const char *location;
    bool project;
    const char *label;
    const char *opens; // none: the button has no action
  };
  const Case cases[] = {
      {"/project/p1/canvas/home", true, "New\nPage", "AddNewPageView for Warehouse"},
      {"/project/p1/canvas/page", true, "New\nPage", "AddNewPageView for Warehouse"},
      {"/project/p1/canvas/home", false, "New\nPage", nullptr},
      {"/project/p1/calculator/g1", true, "Export\nto Excel", "ExportToExcelView"},
  };
  for (const Case &c : cases) {
    selection.setActiveProject(project("p1", "Warehouse"));
    if (!c.project)
      selection.project.reset();
    router.go(c.location);
    DesktopToolbarButton *pressed = button(c.label);
    ASSERT_NE(pressed, nullptr) << c.location;
    EXPECT_EQ(pressed->hasAction(), c.opens != nullptr) << c.location;
    // Pressed in the case without an action as well, where no modal may appear.
    QTest::mouseClick(pressed, Qt::LeftButton);
    ASSERT_EQ(modal() != nullptr, c.opens != nullptr) << c.location;
    if (!c.opens)
      continue;
    auto *shown = modal()->findChild<QLabel *>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), c.opens) << c.location;
    // Closed before the next case, whose check for an open modal would otherwise find this one.
    ModalOverlay::pop(shown);
  }
}

TEST_F(DesktopShellTest, ProfileMenuShowsTheUserAndAsksBeforeLoggingOut) {
  auto *button = window.findChild<ProfileMenuButton *>("profileMenuButton");
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  auto *menu = button->findChild<QMenu *>("profileMenu");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->width(), 292);
  EXPECT_EQ(menu->findChild<QLabel *>("profileName")->text(), "Tavrin user");
  EXPECT_EQ(menu->findChild<QLabel *>("profileEmail")->text(), "ann@example.com");
  const test::Grab grab = test::grabToPng(*menu, "profile_menu");
  EXPECT_GE(grab.colours, 8);
  // An open menu is a popup and takes the input, so it is closed before the dialog is tried.
  menu->close();

  // Called directly, so the question is tested without picking the entry in the menu.
  button->confirmLogout();
  ASSERT_NE(modal(), nullptr);
  auto *dialog = modal()->findChild<ConfirmationDialog *>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel *>("dialogTitle")->text(), "Log out");
  EXPECT_EQ(dialog->findChild<QLabel *>("dialogMessage")->text(),
            "This will sign you out of\nann@example.com. You can log in again any time.");
  EXPECT_GE(test::grabToPng(window, "logout_confirmation").colours, 8);

  QTest::mouseClick(dialog->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
  EXPECT_EQ(modal(), nullptr);
  // Cancelling closes the dialog and must never reach the account.
  EXPECT_EQ(auth.logOuts, 0);

  button->confirmLogout();
  QTest::mouseClick(modal()->findChild<PrimaryButton *>("confirmButton"), Qt::LeftButton);
  EXPECT_EQ(auth.logOuts, 1);
  // There is no wait after the click: with this account the log-out finishes within it, and the
  // dialog closes only because it succeeded.
  EXPECT_EQ(modal(), nullptr);
}

// Runs the same shell on an account whose log-out always throws.
class FailingLogoutTest : public DesktopShellTest {
protected:
  FailingLogoutTest() : DesktopShellTest(std::make_unique<FailingAuth>()) {}
};

TEST_F(FailingLogoutTest, AFailedLogOutKeepsTheDialogOpenWithTheMessage) {
  auto *button = window.findChild<ProfileMenuButton *>("profileMenuButton");
  button->confirmLogout();
  auto *dialog = modal()->findChild<ConfirmationDialog *>();
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  // The fake counts before it throws, so 1 shows that the attempt was made and then failed.
  EXPECT_EQ(auth.logOuts, 1);
  ASSERT_NE(modal(), nullptr);
  // Loading has ended, so the dialog is ready for another try. The snackbar text joins a fixed
  // beginning with the exception's own words.
  EXPECT_FALSE(dialog->isLoading());
  EXPECT_EQ(SnackbarHost::of(&window)->current()->text, "Logout failed: network down");
  ModalOverlay::pop(dialog);
}

TEST_F(DesktopShellTest, TheSearchCardOpensOnFocusAndClosesOnAPressOutside) {
  DesktopSearchField *field = shell()->searchField();
  // Focus alone opens the card; no text is needed.
  field->lineEdit()->setFocus();
  ASSERT_TRUE(field->isOverlayVisible());
  DesktopSearchOverlayCard *card = field->card();
  EXPECT_EQ(card->headerText(), "All projects");
  EXPECT_NE(card->findChild<QLabel *>(), nullptr);
  // The card holds several labels whose order is not fixed here, so the empty-list text may be in
  // any of them.
  bool emptyText = false;
  for (const QLabel *label : card->findChildren<QLabel *>())
    emptyText |= label->text() == "No projects yet.";
  EXPECT_TRUE(emptyText);
  EXPECT_EQ(card->width(), 354);
  // QRect::right() is x + width - 1, so 1 is added to get the true edge, which must line up with
  // the field's right edge in window coordinates.
  EXPECT_EQ(card->geometry().right() + 1, field->mapTo(&window, QPoint(field->width(), 0)).x());
  test::grabToPng(window, "desktop_search_card");

  QTest::keyClicks(field->lineEdit(), "Ware");
  EXPECT_EQ(card->headerText(), "Results for \u201CWare\u201D");

  // Through the window, as the pointer gives it.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                    view->currentBody()->mapTo(&window, QPoint(20, 20)));
  EXPECT_FALSE(field->isOverlayVisible());
  EXPECT_FALSE(field->lineEdit()->hasFocus());
  field->reset(); // the card's reset keeps it open and focused with no text
  EXPECT_TRUE(field->isOverlayVisible());
  EXPECT_TRUE(field->lineEdit()->text().isEmpty());
}

// Escape closes the card, from the field or from inside the card; a click outside only closes
// it, and whatever lies under the click sees nothing of it.
TEST_F(DesktopShellTest, EscapeOrAClickOutsideOnlyClosesTheSearchCard) {
  DesktopSearchField *field = shell()->searchField();
  field->lineEdit()->setFocus();
  ASSERT_TRUE(field->isOverlayVisible());
  QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
  EXPECT_FALSE(field->isOverlayVisible());

  // Opens the card again and clears the text, giving the next part the same start.
  field->reset();
  ASSERT_TRUE(field->isOverlayVisible());
  auto *close = field->card()->findChild<QToolButton *>("closeButton");
  // Focus moves from the field to a button in the card, so Escape has to be handled there too and
  // not just by the line edit.
  close->setFocus();
  QTest::keyClick(close, Qt::Key_Escape);
  EXPECT_FALSE(field->isOverlayVisible());

  field->reset();
  ASSERT_TRUE(field->isOverlayVisible());
  auto *profile = window.findChild<ProfileMenuButton *>("profileMenuButton");
  ASSERT_NE(profile, nullptr);
  // Counts what gets through to the button under the pointer: the first click is used up by
  // closing the card, the second must arrive.
  int clicks = 0;
  QObject::connect(profile, &QToolButton::clicked, [&clicks] { ++clicks; });
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                    profile->mapTo(&window, profile->rect().center()));
  EXPECT_FALSE(field->isOverlayVisible());
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

  // The next click reaches it.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                    profile->mapTo(&window, profile->rect().center()));
  EXPECT_EQ(clicks, 1);
  // The click that got through may have opened the profile menu; a popup left open would take
  // input from later tests.
  if (QWidget *popup = QApplication::activePopupWidget())
    popup->close();
}

// A pull landing while the card is open lists the same projects again: the rows stay where the
// pointer is, and a row opens the project as it now stands. A different list replaces them.
TEST_F(DesktopShellTest, TheSearchCardKeepsItsRowsWhenTheSameProjectsComeAgain) {
  // Declared before the host window, so it outlives the widgets that listen to it.
  FixedSearch search({project("p1", "Warehouse")});
  container.expose<ProjectSearchPort>(search);
  // The fixture's own shell was built before the search was exposed, so a second one is made on
  // the same router and container.
  QWidget host;
  host.resize(1280, 820);
  (new QVBoxLayout(&host))
      ->addWidget(new LayoutSpecScope(new RouterView(router, screens, container)));
  host.show();
  host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  auto *field = host.findChild<DesktopSearchField *>();
  ASSERT_NE(field, nullptr);
  field->lineEdit()->setFocus();
  ASSERT_TRUE(field->isOverlayVisible());
  // A QPointer turns null when its widget is deleted, which lets the test tell a kept row from a
  // new one that looks the same.
  QPointer<QPushButton> row = field->card()->findChild<QPushButton *>("resultRow");
  ASSERT_NE(row, nullptr);

  Project pulled = project("p1", "Warehouse");
  // The uid and name are unchanged, so the row stays, but the version is new. Opening it must give
  // version 7, so a row may not keep the project it was first made with.
  pulled.version = 7;
  search.set({pulled});
  ASSERT_TRUE(row);
  QTest::mouseClick(row, Qt::LeftButton);
  ASSERT_TRUE(selection.project.has_value());
  EXPECT_EQ(selection.project->version, 7);

  // Picking a row took the user to the project, so the field is focused again before the rows are
  // looked up.
  field->lineEdit()->setFocus();
  row = field->card()->findChild<QPushButton *>("resultRow");
  search.set({pulled, project("p2", "Clinic extension")});
  // No events are processed after the new list, so the old row must be deleted at once and not
  // merely scheduled for it.
  EXPECT_FALSE(row);
  EXPECT_EQ(field->card()->findChildren<QPushButton *>("resultRow").size(), 2);
}

// Without an action the button gets an empty std::function, and a click must neither run nor
// crash. The size limits are minimums that hold in both forms.
TEST(DesktopToolbarButtonTest, OnlyAButtonWithAnActionReactsToClicks) {
  for (const bool withAction : {false, true}) {
    int runs = 0;
    DesktopToolbarButton button(
        "Zoom\nIn", [] { return QPixmap(30, 30); },
        withAction ? std::function<void()>([&] { ++runs; }) : nullptr);
    button.resize(button.sizeHint());
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, withAction ? 1 : 0);
    EXPECT_EQ(button.hasAction(), withAction);
    EXPECT_GE(button.width(), 72);
    EXPECT_GE(button.height(), 56);
  }
}

// The shell's sections and the log-out dialog, built in each theme and switched live each way.
using DesktopShellLook = DesktopShellTest;

TEST_F(DesktopShellLook, EverySectionAndTheLogOutDialogReadInBothThemes) {
  selection.project = project("p1", "Warehouse");
  // Gives back a builder that opens the location and adds a fresh shell to the host. The location
  // is captured by copy, because the builder runs after this call has returned.
  const auto shellAt = [this](const QString &location) {
    return [this, location](QWidget &host) {
      router.go(location);
      host.layout()->addWidget(new LayoutSpecScope(new RouterView(router, screens, container)));
    };
  };
  const std::pair<const char *, test::ScreenBuilder> cases[] = {
      {"desktop_shell_projects", shellAt("/project")},
      {"desktop_shell_canvas", shellAt("/project/p1/canvas/home")},
      {"desktop_shell_logout_dialog",
       [&](QWidget &host) {
         // Builds the projects section with the same helper and runs it at once, so the profile
         // button exists before it is asked for the dialog.
         shellAt("/project")(host);
         host.show();
         host.findChild<ProfileMenuButton *>()->confirmLogout();
       }},
  };
  for (const auto &[name, build] : cases)
    test::walkScreen(name, build);
}

// The search card over the projects section, listing what it found.
TEST_F(DesktopShellLook, TheSearchCardReadsInBothThemes) {
  FixedSearch search({project("p1", "Warehouse"), project("p2", "Clinic extension")});
  container.expose<ProjectSearchPort>(search);
  test::walkScreen("desktop_search_card", [&](QWidget &host) {
    router.go("/project");
    host.layout()->addWidget(new LayoutSpecScope(new RouterView(router, screens, container)));
    host.show();
    // The card opens on focus, and focus needs an active window, so the host is activated and
    // waited for before the field is used.
    host.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
    auto *field = host.findChild<DesktopSearchField *>();
    field->lineEdit()->setFocus();
    EXPECT_TRUE(field->isOverlayVisible());
  });
}

} // namespace
} // namespace tavrin
