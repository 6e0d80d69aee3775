// The desktop canvas with its page sidebar through the application's own wiring: the first page
// opens by itself, a calibrated line is saved from the save panel, pages switch and are renamed
// in place, a page without a source refuses to open, undo and redo, zoom and fit, and a
// measurement removed from the tree. Screenshots of the sidebar's states in both themes.
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/desktop_section.h"
#include "app/model/desktop_shell_ports.h"
#include "app/model/router_names.h"
#include "app/model/snackbar_service.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/desktop_header_bars.h"
#include "app/ui/primary_button.h"
#include "calculator/model/calculator_scope.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/model/file_processing_notifier.h"
#include "canvas/ui/canvas_bottom_toolbar_desktop.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_sidebar_desktop.h"
#include "canvas/ui/canvas_widget_desktop.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas/ui/save_measurement_side_panel_web.h"
#include "cloud/cloud_app.h"
#include "domain/calculator_row_target.h"
#include "fake_snackbar.h"
#include "host/root_window.h"
#include "host_fixture.h"
#include "plan_projects.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_grid_item_desktop.h"
#include "shared/ui/measurement_list_item.h"
#include "shared/ui/measurement_row_layout.h"
#include "storage/local_database_provider.h"
#include "storage/outbox_task_entity.h"
#include "storage/page_entity.h"
#include "storage/project_entity.h"
#include "storage/record_mappers.h"
#include "sync/project_repo.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::makeProject;
using test::outboxDrained;
using test::pumpUntil;

// The project's pages in list order.
std::vector<QString> pageIds(ProjectsSession &projects, const QString &projectId) {
  // Reads the list as it stands at this moment. While pages are still loading the result can be
  // short or empty, so callers wait for the expected size before they index into it.
  std::vector<QString> ids;
  for (const ProjectPage &page : projects.pageLists().of(projectId).state().pages)
    ids.push_back(page.uid);
  return ids;
}

// Sends the press and release straight to the widget with sendEvent, which returns once the
// handlers have run. Callers can therefore check the direct effects of a click without pumping
// events; only work the handlers queue needs a wait.
void press(QWidget *target, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
  for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    // The last button argument is the set still held after the event: the button itself on a
    // press, none on a release. A release that still listed the button would look like one that
    // had not ended.
    QMouseEvent event(type, at, target->mapToGlobal(at), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
}

// Clicks a row away from its name, once the sidebar has laid it out.
void openRow(PageListTileDesktopView *tile) {
  EXPECT_NE(tile, nullptr);
  if (!tile)
    return;
  // The press point is computed from the tile's size, so a tile that is not laid out yet would be
  // hit at a meaningless place.
  EXPECT_TRUE(pumpUntil([&] { return tile->isVisible() && tile->height() > 0; }));
  // The point is 40 in from the right edge at half height: a tile 300 wide and 48 tall is pressed
  // at (260, 24), clear of a name that starts on the left.
  press(tile, QPointF(tile->width() - 40, tile->height() / 2.0));
}

// Writes the screen; it must show more than a blank fill. A shown sidebar is 310 wide with the
// theme's border as its last column.
void shoot(CanvasScreenDesktop &screen, const QString &name) {
  for (int pass = 0; pass < 3; ++pass) { // queued rebuilds, then their layouts
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  // Taken after the passes above, so the picture holds the rebuilt widgets. The state's name goes
  // into the file name and into each failure message, which tells apart the many calls of one
  // test.
  const test::Grab grab = test::grabToPng(screen, "canvas_desktop_" + name);
  EXPECT_FALSE(grab.path.isEmpty()) << name.toStdString();
  EXPECT_GT(grab.colours, 30) << name.toStdString();
  CanvasSidebarDesktop *sidebar = screen.sidebar();
  // With the sidebar absent or hidden, as when it is collapsed to its chip, there is no edge to
  // sample and the checks end here.
  if (!sidebar || !sidebar->isVisible())
    return;
  EXPECT_EQ(sidebar->width(), CanvasSidebarDesktop::kWidth) << name.toStdString();
  // Both samples lie 12 rows above the bottom of the picture. With a width of 310 they are columns
  // 309, the border, and 298, the plain surface just inside it. Image pixels are used as widget
  // coordinates, which holds at a device pixel ratio of 1.
  const int y = grab.image.height() - 12;
  const AppTheme &theme = AppTheme::current();
  EXPECT_EQ(grab.image.pixelColor(CanvasSidebarDesktop::kWidth - 1, y), theme.border)
      << name.toStdString();
  EXPECT_EQ(grab.image.pixelColor(CanvasSidebarDesktop::kWidth - 12, y), theme.surface)
      << name.toStdString();
}

// Adds two ways to reach a canvas screen to the shared flow: screen() builds one directly from the
// scope's objects, openInShell() goes through the router. The inherited constructors let
// startCanvasFlow<Flow>() create it like its base.
struct Flow : test::CanvasFlow {
  using CanvasFlow::CanvasFlow;

  // The caller owns the screen, but its canvas scope, projects session and active project holder
  // are the flow's. Screens built one after another therefore meet the state left by the earlier
  // ones.
  std::unique_ptr<CanvasScreenDesktop> screen(const Project &project) {
    auto made = std::make_unique<CanvasScreenDesktop>(
        scope().get<CanvasScope>(), &projects(), &scope().get<ProjectActiveHolder>(), nullptr,
        snackbar, project, std::nullopt,
        CanvasScreenParts{.pricing = scope().find<PagePricingSource>()});
    // A fixed size keeps the screenshots comparable and keeps the fixed press points of the tests
    // on the canvas.
    made->resize(1280, 820);
    made->show();
    // Qt delivers focus changes within the active window, and the rename steps rely on a name
    // field losing focus.
    made->activateWindow();
    return made;
  }
  // Counts what the store holds, not what the canvas shows. The tests wait on both, since an edit
  // can reach them at different moments.
  std::size_t storedMeasurements(const QString &pageId) { return stored(pageId).size(); }

  // "Warehouse" opened in the shell as a user opens it, once its first page shows; its page ids
  // in `ids`. Null when it does not open.
  CanvasScreenDesktop *openInShell(RootWindow &window, std::vector<QString> &ids) {
    // The last argument decides whether the page without a source is added: false gives the three
    // pages waited for below, true gives four.
    const QString p1 = makeProject(projects(), db, "Warehouse", false);
    window.container().get<AppRouter>().go(projectCanvasHomePath(p1),
                                           Project{.uid = p1, .name = "Warehouse"});
    CanvasScreenDesktop *shown = nullptr;
    // The screen is looked up again on each poll because the route change creates it; before that
    // findChild returns null.
    EXPECT_TRUE(pumpUntil([&] {
      shown = window.findChild<CanvasScreenDesktop *>();
      return shown && shown->isVisible();
    }));
    EXPECT_TRUE(pumpUntil([&] { return pageIds(projects(), p1).size() == 3; }));
    ids = pageIds(projects(), p1);
    // The expectations above only record a failure, so a missing screen or an empty list has to be
    // stopped here before ids[0] is read.
    if (!shown || ids.empty())
      return nullptr;
    // Callers draw straight away, so the first page has to be on the canvas before the screen is
    // handed over.
    EXPECT_TRUE(pageShown(ids[0]));
    return shown;
  }
};

// Adds nothing of its own: environment() and runTavrin() come from HostTest, and the class gives
// the suite its name.
class CanvasDesktopFlowTest : public test::HostTest {};

// The steps form one chain on one project. The line saved first is the one found again after the
// page switch, edited from the tree, deleted and brought back, so moving a step changes what the
// later ones find.
TEST_F(CanvasDesktopFlowTest, OpenMeasureSwitchRenameAndRemove) {
  HostEnvironment env = environment();
  // The body runs inside runTavrin() with the application's own window. It returns int, so gtest's
  // ASSERT macros, which return nothing, cannot be used in it: checks are EXPECTs, and a plain
  // return 1 stops where going on would read a null or a missing entry.
  env.exec = [](RootWindow &window) -> int {
    AppTheme::light().apply();
    auto flow = test::startCanvasFlow<Flow>(window);
    const QString p1 = makeProject(flow->projects(), flow->db, "Warehouse", true);
    // Declared after the flow and so destroyed before it, while the scope and snackbar it was
    // given still exist.
    const auto screen = flow->screen(Project{.uid = p1, .name = "Warehouse"});
    EXPECT_TRUE(pumpUntil([&] { return pageIds(flow->projects(), p1).size() == 4; }));
    const std::vector<QString> ids = pageIds(flow->projects(), p1);
    if (ids.size() != 4)
      return 1;
    // The first three pages are taken by position. The page without a source is addressed by its
    // uid, the project's uid plus "-lost".
    const QString g1 = ids[0], g2 = ids[1], g3 = ids[2], lost = p1 + "-lost";
    CanvasSidebarDesktop *sidebar = screen->sidebar();
    CanvasProviders &providers = flow->session().providers();
    CanvasLocalNotifier &canvas = flow->session().canvas();

    // The first page opens by itself and its row is the open one.
    EXPECT_TRUE(flow->pageShown(g1));
    // The tile is fetched on each poll, and tested for null first, because the sidebar has no row
    // for the page until its list is built.
    EXPECT_TRUE(pumpUntil([&] {
      return sidebar->tileOf(g1) && sidebar->tileOf(g1)->isActive() &&
             providers.currentPageIndex.value() == 0;
    }));

    // A direct-ratio scale, a line, Done, the save panel's Save.
    canvas.applyDirectUniformScale(Scale{.uniformFactor = 0.05}, QSizeF(2592, 1728), "1:48");
    // Waits until the scale is in the page's row and the outbox is empty, so the line's save does
    // not overlap the scale's. Only the presence of a scale is checked, not its value.
    EXPECT_TRUE(pumpUntil([&] {
      const auto row = flow->db.pageEntitys().getByKey(g1);
      return row && PageEntityMapper::toRemote(*row).scale && outboxDrained(flow->db);
    }));
    // The mode is compared on the next line without a wait, so the toolbar's handler has to switch
    // it before it returns.
    screen->toolbar()->handleSelect(CanvasMeasurmentType::linearMeasurement);
    EXPECT_EQ(canvas.state().mode, CanvasMeasurmentType::linearMeasurement);
    QWidget *view = screen->canvasWidget()->canvas();
    // Two presses set the ends, 400 across and 120 down, a line of about 418 view pixels. The
    // right press further on adds no point: it brings up the menu with Done.
    press(view, {300, 300});
    press(view, {700, 420});
    EXPECT_EQ(screen->floatingPanelKind(), FloatingPanelKind::toolPanel);
    press(view, {500, 300}, Qt::RightButton);
    auto *done = screen->canvasWidget()->doneMenu()->findChild<QPushButton *>("canvasDoneButton");
    EXPECT_TRUE(pumpUntil([&] { return done && done->isVisible(); }));
    done->click();
    EXPECT_TRUE(pumpUntil([&] { return screen->floatingPanelKind() ==
                                       FloatingPanelKind::saveMeasurement; }));
    // The panel sits 28 from the right of the canvas area.
    QWidget *panel = screen->floatingPanel();
    // QRect::right() is x + width - 1, hence the + 1 for the real edge. In an area 970 wide the
    // panel has to end at 942. The position is polled because it can settle after the panel's kind
    // has changed.
    EXPECT_TRUE(pumpUntil([&] {
      return panel && panel->geometry().right() + 1 == screen->canvasArea()->width() - 28;
    }));
    press(panel, {5, 5}); // a press and release without a move leaves it
    // The cast doubles as a check of the panel's type: it gives null for another kind of panel as
    // well as for none.
    auto *savePanel = qobject_cast<SaveMeasurementSidePanelWeb *>(panel);
    if (!savePanel)
      return 1;
    savePanel->saveButton()->click();
    EXPECT_TRUE(pumpUntil([&] { return flow->storedMeasurements(g1) == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return screen->floatingPanelKind() == FloatingPanelKind::none; }));

    // Zoom about the centre and fit.
    auto *commands = flow->scope().find<CanvasCommands>();
    EXPECT_NE(commands, nullptr);
    if (!commands)
      return 1;
    // Nothing has zoomed or moved the view yet, so this matrix is the fitted one and serves as the
    // baseline for the zoom and for fitPage().
    const QTransform fitted = commands->viewMatrix();
    const QSizeF viewSize = *commands->canvasViewSize();
    const QPointF centre(viewSize.width() / 2, viewSize.height() / 2);
    // Maps the view's centre back to the page point under it. A zoom about the centre has to leave
    // that point in place: with scale 0.5, no offset and centre (400, 300) the point is (800,
    // 600), and at scale 0.6 the offset must become (-80, -60) to map it to (400, 300) again.
    const QPointF under = fitted.inverted().map(centre);
    commands->setViewMatrix(*zoomedViewMatrix(fitted, viewSize, 1.2));
    EXPECT_NEAR(commands->viewMatrix().m11(), fitted.m11() * 1.2, 1e-9);
    const QPointF after = commands->viewMatrix().map(under);
    EXPECT_NEAR(after.x(), centre.x(), 1e-6);
    EXPECT_NEAR(after.y(), centre.y(), 1e-6);
    commands->fitPage();
    EXPECT_NEAR(commands->viewMatrix().m11(), fitted.m11(), 1e-9);

    // Page 2 and back: the line is intact and each page has its own index.
    openRow(sidebar->tileOf(g2));
    // Nothing was drawn on the second page, so the empty line list that follows shows that the
    // first page's line did not stay on the canvas.
    EXPECT_TRUE(flow->pageShown(g2));
    EXPECT_TRUE(canvas.state().allLinearLines.empty());
    EXPECT_TRUE(pumpUntil([&] { return providers.currentPageIndex.value() == 1; }));
    openRow(sidebar->tileOf(g1));
    EXPECT_TRUE(flow->pageShown(g1));
    // The list was empty on the other page, so a count of one means that the line was loaded again
    // with its page.
    EXPECT_EQ(canvas.state().allLinearLines.size(), 1u);

    // Renaming in place: a name click does not open the page; Enter commits.
    EXPECT_TRUE(pumpUntil([&] { return outboxDrained(flow->db); }));
    PageListTileDesktopView *second = sidebar->tileOf(g3);
    // The third page's name is clicked while the first page is open. Had the click also opened the
    // page, the active page checked after the commit would be different.
    press(second->nameLabel(), {4, 4});
    EXPECT_TRUE(second->isEditingName());
    shoot(*screen, "sidebar_renaming_light");
    second->nameField()->setText("Ground floor");
    QTest::keyClick(second->nameField(), Qt::Key_Return);
    // The field closes before the new name is written, so the row in the database is polled.
    EXPECT_TRUE(pumpUntil([&] {
      const auto row = flow->db.pageEntitys().getByKey(g3);
      return row && row->name == "Ground floor";
    }));
    EXPECT_EQ(providers.activePage.value()->uid, g1);
    // Whitespace restores the name; focus loss commits.
    second = sidebar->tileOf(g3);
    press(second->nameLabel(), {4, 4});
    second->nameField()->setText("   ");
    QTest::keyClick(second->nameField(), Qt::Key_Return);
    EXPECT_FALSE(second->isEditingName());
    // Compared with the name in the tile's own page, which a blank entry has to leave as it was.
    EXPECT_EQ(second->nameLabel()->text(), second->page().name);
    press(second->nameLabel(), {4, 4});
    EXPECT_TRUE(second->isEditingName());
    second->nameField()->setText("Roof");
    // Moving the focus to the canvas takes it from the field. The new label is checked at once,
    // without waiting for the store.
    screen->canvasWidget()->setFocus();
    EXPECT_FALSE(second->isEditingName());
    EXPECT_EQ(second->nameLabel()->text(), "Roof");
    EXPECT_EQ(providers.activePage.value()->uid, g1);

    // A page without a source does not open.
    openRow(sidebar->tileOf(lost));
    EXPECT_TRUE(sidebar->tileOf(lost)->isMissingSource());
    // back() on an empty list is undefined, so the case with no message compares an empty text
    // instead and fails as an ordinary expectation.
    EXPECT_EQ(flow->snackbar.shown.empty() ? QString() : flow->snackbar.shown.back().message,
              "Source file missing. Recover or reattach the original to open this page.");
    EXPECT_EQ(providers.activePage.value()->uid, g1);

    // Removing the line from the open page's tree, after confirming.
    EXPECT_TRUE(pumpUntil([&] { return sidebar->expandedPageIds().contains(g1); }));
    MeasurementListItem *row = nullptr;
    // The loop keeps the last visible item. One line is stored at this point, so there is a single
    // candidate.
    EXPECT_TRUE(pumpUntil([&] {
      for (auto *item : sidebar->findChildren<MeasurementListItem *>())
        if (item->isVisible())
          row = item;
      return row != nullptr;
    }));
    if (!row)
      return 1;

    // Edit from the tree, drag the line's end: the canvas, the open page and the store keep the
    // moved point once the write has settled.
    emit row->editRequested(canvas.state().allLinearLines.at(0));
    // The drag has to start in editing mode; the same mouse events mean something else to a canvas
    // in another mode.
    EXPECT_TRUE(pumpUntil(
        [&] { return providers.draggableSheetMode.value() == MeasurementSheetMode::editing; }));
    // One copy of the view matrix turns the line's end into a press point and is used again in the
    // checks, so presses and comparisons share the same coordinates.
    const QTransform shown = commands->viewMatrix();
    const QPointF end = shown.map(canvas.state().allLinearLines.at(0).points.back());
    const QPointF target = end + QPointF(0, 120);
    // press() has no move between its two events, so the drag is spelled out. The left button
    // stays held through both moves, halfway at 60 and then at 120 below the start, and is gone on
    // the release. An end at (700, 420) goes by way of (700, 480) to (700, 540).
    for (const auto &[type, at] :
         {std::pair{QEvent::MouseButtonPress, end},
          std::pair{QEvent::MouseMove, end + QPointF(0, 60)}, std::pair{QEvent::MouseMove, target},
          std::pair{QEvent::MouseButtonRelease, target}}) {
      QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(view, &event);
    }
    const auto endsAtTarget = [&](const std::vector<CanvasMeasurement> &lines) {
      // Measured in view pixels, so the tolerance of half a pixel does not depend on the page's
      // scale. The size is tested first because lines[0] needs an entry.
      return lines.size() == 1 && QLineF(shown.map(lines[0].points.back()), target).length() < 0.5;
    };
    EXPECT_TRUE(endsAtTarget(canvas.state().allLinearLines));
    // Stored measurements go through toShown() before the comparison, which brings them into the
    // form the canvas holds.
    EXPECT_TRUE(pumpUntil([&] { return endsAtTarget(canvas.toShown(flow->stored(g1))); }));
    EXPECT_TRUE(pumpUntil([&] { return outboxDrained(flow->db); }));
    // Checked again after the outbox has drained: the answer to the write must not put the old
    // point back on the canvas or in the open page.
    EXPECT_TRUE(endsAtTarget(canvas.state().allLinearLines));
    EXPECT_TRUE(endsAtTarget(canvas.toShown(providers.activePage.value()->measurements)));
    // The edit can rebuild the tree, so the earlier item may be gone and is looked up afresh.
    row = nullptr;
    EXPECT_TRUE(pumpUntil([&] {
      for (auto *item : sidebar->findChildren<MeasurementListItem *>())
        if (item->isVisible())
          row = item;
      return row != nullptr;
    }));
    if (!row)
      return 1;
    row->openSwipePane();
    // This click only asks. The line stays until the dialog found below is confirmed.
    row->swipeDelete()->click();
    ConfirmationDialog *dialog = nullptr;
    EXPECT_TRUE(pumpUntil([&] {
      dialog = screen->window()->findChild<ConfirmationDialog *>();
      return dialog && dialog->isVisible();
    }));
    if (!dialog)
      return 1;
    dialog->confirmButton()->click();
    EXPECT_TRUE(pumpUntil([&] { return flow->storedMeasurements(g1) == 0; }));
    EXPECT_TRUE(pumpUntil([&] { return canvas.state().allLinearLines.empty(); }));
    // Ctrl+Z brings the removed line back, Ctrl+Shift+Z removes it again.
    canvas.setMode(CanvasMeasurmentType::idle);
    // The history can change after the canvas does, so undo and redo each wait until they are on
    // offer; calling them too early would do nothing the next wait could see.
    EXPECT_TRUE(pumpUntil([&] { return commands->canUndo(); }));
    commands->undo();
    EXPECT_TRUE(pumpUntil([&] { return canvas.state().allLinearLines.size() == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return commands->canRedo(); }));
    commands->redo();
    EXPECT_TRUE(pumpUntil([&] { return canvas.state().allLinearLines.empty(); }));
    return 0;
  };
  // An expectation that failed inside the body still fails the test even when the body returns 0;
  // the code compared here adds the early exits.
  ASSERT_EQ(runTavrin({"tavrin"}, env), 0);
}

// The project opened as a user opens it, in the shell: Ctrl+Z and Ctrl+Shift+Z pressed on the
// canvas undo and redo a drawn line; the shell's zoom and fit buttons move the view.
TEST_F(CanvasDesktopFlowTest, ShellKeysUndoAndRedoADrawnLine) {
  HostEnvironment env = environment();
  env.exec = [](RootWindow &window) -> int {
    AppTheme::light().apply();
    auto flow = test::startCanvasFlow<Flow>(window);
    std::vector<QString> ids;
    CanvasScreenDesktop *screen = flow->openInShell(window, ids);
    if (!screen)
      return 1;
    CanvasLocalNotifier &canvas = flow->session().canvas();
    canvas.applyDirectUniformScale(Scale{.uniformFactor = 0.05}, QSizeF(2592, 1728), "1:48");
    // The scale's write is finished before the drawing starts, as in the test above.
    EXPECT_TRUE(pumpUntil([&] { return outboxDrained(flow->db); }));

    screen->toolbar()->handleSelect(CanvasMeasurmentType::linearMeasurement);
    QWidget *view = screen->canvasWidget()->canvas();
    press(view, {300, 300});
    press(view, {700, 420});
    press(view, {500, 300}, Qt::RightButton);
    auto *done = screen->canvasWidget()->doneMenu()->findChild<QPushButton *>("canvasDoneButton");
    EXPECT_TRUE(pumpUntil([&] { return done && done->isVisible(); }));
    if (!done)
      return 1;
    done->click();
    SaveMeasurementSidePanelWeb *savePanel = nullptr;
    // The tool's own panel is open first and the cast gives null for it, so the wait ends when the
    // save panel has taken its place.
    EXPECT_TRUE(pumpUntil([&] {
      savePanel = qobject_cast<SaveMeasurementSidePanelWeb *>(screen->floatingPanel());
      return savePanel != nullptr;
    }));
    if (!savePanel)
      return 1;
    savePanel->saveButton()->click();
    EXPECT_TRUE(pumpUntil([&] { return flow->storedMeasurements(ids[0]) == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return screen->floatingPanelKind() == FloatingPanelKind::none; }));
    EXPECT_EQ(canvas.state().allLinearLines.size(), 1u);

    // The keys as the window gets them, with the canvas focused.
    window.activateWindow();
    // Shortcuts of a window fire only while it is active, so the keys have to wait for the
    // activation to arrive.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    auto *commands = flow->scope().find<CanvasCommands>();
    if (!commands)
      return 1;
    EXPECT_TRUE(pumpUntil([&] { return commands->canUndo(); }));
    // The canvas and the store are both awaited after each key, since undoing has to delete the
    // stored line and redoing has to write it again.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(pumpUntil([&] { return canvas.state().allLinearLines.empty(); }));
    EXPECT_TRUE(pumpUntil([&] { return flow->storedMeasurements(ids[0]) == 0; }));
    EXPECT_TRUE(pumpUntil([&] { return commands->canRedo(); }));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(pumpUntil([&] { return canvas.state().allLinearLines.size() == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return flow->storedMeasurements(ids[0]) == 1; }));

    // Zoom in and out about the centre, then fit, from the shell's tool bar.
    const auto button = [&](const QString &name) -> QAbstractButton * {
      // Matches visible buttons by accessible name and searches anew on each call, so no pointer
      // is kept if the bar is rebuilt in between.
      for (auto *shown : window.findChildren<QAbstractButton *>())
        if (shown->isVisible() && shown->accessibleName() == name)
          return shown;
      return nullptr;
    };
    for (const QString name : {"Zoom In", "Zoom Out", "Fit Page"})
      EXPECT_NE(button(name), nullptr) << name.toStdString();
    if (!button("Zoom In") || !button("Zoom Out") || !button("Fit Page"))
      return 1;
    // One step in and two out leave the view one step below the fit: from 0.5 to 0.6, back to 0.5,
    // then to about 0.417, which is 0.5 / 1.2.
    const QTransform fitted = commands->viewMatrix();
    button("Zoom In")->click();
    EXPECT_NEAR(commands->viewMatrix().m11(), fitted.m11() * 1.2, 1e-9);
    button("Zoom Out")->click();
    button("Zoom Out")->click();
    EXPECT_NEAR(commands->viewMatrix().m11(), fitted.m11() / 1.2, 1e-9);
    button("Fit Page")->click();
    EXPECT_NEAR(commands->viewMatrix().m11(), fitted.m11(), 1e-9);
    return 0;
  };
  ASSERT_EQ(runTavrin({"tavrin"}, env), 0);
}

// The canvas header's menu of the open project: marking it completed there changes the stored
// project and the header's status chip, and the header keeps one menu for the same project.
TEST_F(CanvasDesktopFlowTest, TheHeaderMenuMarksTheOpenProjectCompleted) {
  HostEnvironment env = environment();
  env.exec = [](RootWindow &window) -> int {
    AppTheme::light().apply();
    auto flow = test::startCanvasFlow<Flow>(window);
    std::vector<QString> ids;
    if (!flow->openInShell(window, ids))
      return 1;
    auto *header = window.findChild<CanvasHeaderBar *>();
    if (!header)
      return 1;
    ProjectItemMenuButton *menu = nullptr;
    EXPECT_TRUE(pumpUntil([&] {
      menu = qobject_cast<ProjectItemMenuButton *>(header->projectMenu());
      return menu && menu->isVisible();
    }));
    if (!menu)
      return 1;
    // The chip is read anew each time. A missing chip gives an empty text, which fails the
    // comparison instead of crashing.
    const auto chipText = [&] {
      auto *chip = header->findChild<QLabel *>("statusChip");
      return chip ? chip->text() : QString();
    };
    EXPECT_EQ(chipText(), "In progress");
    auto *redo = header->redoButton();
    // Both positions are mapped into the header, so they compare correctly whatever parents the
    // two widgets have.
    EXPECT_GT(menu->mapTo(header, QPoint()).x(), redo->mapTo(header, QPoint()).x());
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      test::grabToPng(*header, dark ? "canvas_header_menu_dark" : "canvas_header_menu_light");
    }
    // The loop ends in the dark theme, and apply() changes it for the whole application.
    AppTheme::light().apply();
    auto *commands = flow->scope().find<CanvasCommands>();
    if (!commands)
      return 1;
    emit commands->changed(); // the shell refreshes on every change of the canvas
    // Compares the pointers: a refresh for the same project has to keep the widget, not put an
    // equal one in its place.
    EXPECT_EQ(header->projectMenu(), menu);

    QMenu *popup = menu->openMenu();
    QAction *complete = nullptr;
    for (QAction *action : popup->actions())
      if (action->text() == "Mark Completed")
        complete = action;
    if (!complete)
      return 1;
    complete->trigger();
    // Triggering an action from code does not close its popup, so it is closed by hand.
    popup->close();
    // openInShell() hands back page ids but not the project's, so that is read from the current
    // route.
    const QString projectId =
        projectIdFromLocation(window.container().get<AppRouter>().current().location).value_or("");
    EXPECT_TRUE(pumpUntil([&] { return chipText() == "Completed"; }));
    EXPECT_TRUE(pumpUntil([&] {
      const auto stored = flow->db.projectEntitys().getByKey(projectId);
      return stored && stored->status == "Completed";
    }));
    return 0;
  };
  ASSERT_EQ(runTavrin({"tavrin"}, env), 0);
}

// A note placed and saved, then undone: it leaves the list, the store and the plan alike.
TEST_F(CanvasDesktopFlowTest, UndoingANewNoteTakesItOffThePlan) {
  HostEnvironment env = environment();
  env.exec = [](RootWindow &window) -> int {
    AppTheme::light().apply();
    auto flow = test::startCanvasFlow<Flow>(window);
    std::vector<QString> ids;
    CanvasScreenDesktop *screen = flow->openInShell(window, ids);
    if (!screen)
      return 1;
    CanvasLocalNotifier &canvas = flow->session().canvas();
    auto *commands = flow->scope().find<CanvasCommands>();
    if (!commands)
      return 1;
    InteractiveCanvas *view = screen->canvasWidget()->canvas();
    // Several rounds, because handling one event can queue another, such as a repaint after a
    // layout.
    const auto settle = [] {
      for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    };
    // Where the note goes, as drawn before it, with it and after its undo.
    const QRect around(300, 240, 260, 160);
    // Cuts the frame to the area around the note, so changes elsewhere on the canvas do not count.
    // The press at (400, 300) falls 100 right of and 60 below the corner of this area.
    const auto drawn = [&] {
      settle();
      return view->grab().toImage().copy(around);
    };
    // The picture's finer levels come in off the UI thread: the frame before is the final one.
    EXPECT_TRUE(pumpUntil([&] {
      return view->pictureSettled() && flow->session().providers().isInitialTransformed.value();
    }));
    // The reference for the final comparison, which is exact to the pixel; taken earlier, it could
    // never be matched again.
    const QImage before = drawn();

    commands->selectNoteTool();
    press(view, {400, 300});
    EXPECT_TRUE(
        pumpUntil([&] { return screen->floatingPanelKind() == FloatingPanelKind::noteEditor; }));
    PrimaryButton *save = nullptr;
    for (auto *button : screen->floatingPanel()->findChildren<PrimaryButton *>())
      if (button->isVisible() && button->text() == "Save")
        save = button;
    if (!save)
      return 1;
    // Saved as the editor opened it, with no text typed in.
    save->click();
    EXPECT_TRUE(pumpUntil([&] { return flow->storedMeasurements(ids[0]) == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return screen->floatingPanelKind() == FloatingPanelKind::none; }));
    EXPECT_EQ(canvas.state().allNotes.size(), 1u);
    // Also shows that the chosen area covers the note. Without this the comparison after the undo
    // would pass even if the note were drawn elsewhere.
    EXPECT_NE(drawn(), before); // the note shows

    EXPECT_TRUE(pumpUntil([&] { return commands->canUndo(); }));
    commands->undo();
    EXPECT_TRUE(pumpUntil([&] { return flow->storedMeasurements(ids[0]) == 0; }));
    EXPECT_TRUE(pumpUntil([&] { return canvas.state().allNotes.empty(); }));
    // The plan is painted in bands off the UI thread: wait for the frame without the note.
    QImage after;
    // Each poll stores its grab in `after`, so the frame tested below is the last one seen. If it
    // never matches, the whole view is written out to look at.
    EXPECT_TRUE(pumpUntil([&] { return (after = drawn()) == before; }));
    if (after != before) {
      test::grabToPng(*view, "canvas_note_undone");
      return 1;
    }
    return 0;
  };
  ASSERT_EQ(runTavrin({"tavrin"}, env), 0);
}

using CanvasDesktopFlowLook = CanvasDesktopFlowTest;

// The alias gives the screenshots a suite name of their own, so a test filter can pick them or
// leave them out while the fixture stays the same. The two theme passes share one flow and
// database, so the dark pass starts from what the light one stored.
TEST_F(CanvasDesktopFlowLook, ScreenshotsOfTheSidebarStates) {
  HostEnvironment env = environment();
  env.exec = [](RootWindow &window) -> int {
    auto flow = test::startCanvasFlow<Flow>(window);
    const QString p1 = makeProject(flow->projects(), flow->db, "Warehouse", true);
    ProjectEntity empty;
    empty.uid = "p2";
    empty.name = "Empty";
    empty.measurementSystem = "imperial";
    // Written straight to the database with no pages, which gives the empty sidebar its project.
    flow->db.writeTxn([&] { flow->db.projectEntitys().put(empty); });
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      const QString theme = dark ? "_dark" : "_light";
      {
        auto screen = flow->screen(Project{.uid = "p2", .name = "Empty"});
        shoot(*screen, "sidebar_shimmer" + theme); // the list is still loading
        // Waits for labels as well as for the shimmer to go, because a sidebar with nothing built
        // yet has no shimmer either.
        EXPECT_TRUE(pumpUntil([&] {
          return !screen->sidebar()->findChildren<QLabel *>().isEmpty() &&
                 screen->sidebar()->findChild<QWidget *>("sidebarPagesShimmer") == nullptr;
        }));
        shoot(*screen, "sidebar_empty" + theme);
      }
      // The holder belongs to the scope and outlives the screen, so the previous project has to be
      // cleared before the state without a project is shown.
      flow->scope().get<ProjectActiveHolder>().set(std::nullopt);
      {
        auto screen = flow->screen(Project{});
        shoot(*screen, "sidebar_no_project" + theme);
      }
      auto screen = flow->screen(Project{.uid = p1, .name = "Warehouse"});
      EXPECT_TRUE(pumpUntil([&] { return pageIds(flow->projects(), p1).size() == 4; }));
      const std::vector<QString> ids = pageIds(flow->projects(), p1);
      if (ids.size() != 4)
        return 1;
      const QString g1 = ids[0], g2 = ids[1];
      EXPECT_TRUE(flow->pageShown(g1));
      CanvasLocalNotifier &canvas = flow->session().canvas();
      // Skipped in the dark pass, where the line is already there. A second one would break the
      // wait below for exactly one measurement.
      if (canvas.state().allLinearLines.empty()) {
        CanvasMeasurement line;
        line.label = "Wall A";
        line.measurementType = CanvasMeasurmentType::linearMeasurement;
        line.points = {{300, 300}, {900, 300}};
        // Set by hand to match the two points above, since this line does not come from the
        // drawing tool.
        line.pointCount = 2;
        test::runTask(flow->session().pageMeasurements().addMeasurement(line));
      }
      auto *sidebar = screen->sidebar();
      EXPECT_TRUE(pumpUntil([&] {
        const auto &open = flow->session().providers().activePage.value();
        return sidebar->expandedPageIds().contains(g1) && open && open->measurements.size() == 1 &&
               outboxDrained(flow->db);
      }));
      // A wall raised on the line shows as a row under it.
      const QString lineId = flow->session().providers().activePage.value()->measurements[0].uid;
      CalculatorProviders *calculator = flow->scope().get<CalculatorScope>().providers();
      if (!calculator)
        return 1;
      EXPECT_TRUE(pumpUntil([&] {
        return calculator->pagePricingDoc(*flow->session().providers().activePage.value())
            .has_value();
      }));
      // The target is built from the page and the line, so the dark pass writes the same height to
      // the same row again.
      test::runTask(calculator->pricingActions().setWallHeight(WallTarget{g1, lineId}.rowId(), 9));
      EXPECT_TRUE(pumpUntil([&] {
        for (auto *row : sidebar->findChildren<MeasurementRowContent *>())
          if (row->isVisible() && row->title() == "Wall area")
            return true;
        return false;
      }));
      EXPECT_TRUE(sidebar->tileOf(ids[3]) && sidebar->tileOf(ids[3])->isMissingSource());
      // Sent by hand so that the hover look does not depend on where the real pointer is. The
      // matching leave event after the shot keeps it out of the later pictures.
      QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
      QApplication::sendEvent(sidebar->tileOf(g2), &enter);
      shoot(*screen, "page_with_measurements_hover" + theme);
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(sidebar->tileOf(g2), &leave);

      // Renaming in place, left unchanged.
      PageListTileDesktopView *renamed = sidebar->tileOf(g2);
      press(renamed->nameLabel(), {4, 4});
      EXPECT_TRUE(renamed->isEditingName());
      shoot(*screen, "sidebar_renaming" + theme);
      // Losing the focus with the text untouched ends the edit, so the page has the same name in
      // the next pass.
      screen->canvasWidget()->setFocus();
      EXPECT_FALSE(renamed->isEditingName());

      // Collapsing goes through the shared provider, which outlives this screen. The click on the
      // chip further down opens the sidebar again, so the next pass does not start collapsed.
      flow->session().providers().canvasSidebarCollapsed.set(true);
      CollapsedPagesChip *chip = screen->collapsedChip();
      EXPECT_TRUE(pumpUntil([&] { return chip->isVisible(); }));
      shoot(*screen, "collapsed_chip" + theme);
      // The chip refits a longer text.
      chip->setText("Pages of Warehouse");
      // The new width comes with a later layout, so it is polled until it equals the size hint.
      EXPECT_TRUE(pumpUntil([&] { return chip->width() == chip->sizeHint().width(); }));
      chip->setText("Pages");
      chip->click();
      EXPECT_TRUE(screen->sidebar()->isVisible());

      screen->loadingOverlay()->setLoading(true);
      shoot(*screen, "loading" + theme);
      screen->loadingOverlay()->setLoading(false);

      // Another page open: the first page stays expanded, its rows as previews.
      openRow(sidebar->tileOf(g2));
      EXPECT_TRUE(flow->pageShown(g2));
      // Measurement items belong to the open page's tree, and the second page has none, so none
      // may be left. The first page is recognised by its expanded section instead.
      EXPECT_TRUE(pumpUntil([&] {
        return sidebar->expandedPageIds().contains(g1) &&
               sidebar->findChildren<MeasurementListItem *>().isEmpty() &&
               sidebar->findChild<QWidget *>("expandedMeasurementsSection");
      }));
      shoot(*screen, "sidebar_expanded_inactive" + theme);
      // Goes back to the first page, so the pass ends with the page it opened at the start.
      openRow(sidebar->tileOf(g1));
      EXPECT_TRUE(flow->pageShown(g1));
    }
    // The theme is shared by the application and the loop leaves it dark.
    AppTheme::light().apply();
    return 0;
  };
  ASSERT_EQ(runTavrin({"tavrin"}, env), 0);
}

} // namespace
} // namespace tavrin
