// The tablet canvas through the application's own wiring on a project imported from
// plan-set-3.pdf: the page chooser switches pages and reloads the open one from storage, the page
// index follows, an editor left open on a page stays out of the next one. Screenshots of the
// rail, the cards and the chooser in both themes.
#include "app/model/app_container.h"
#include "app/model/desktop_shell_ports.h"
#include "app/ui/app_theme.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/modals.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/model/file_processing_notifier.h"
#include "canvas/ui/canvas_header_top_bar.h"
#include "canvas/ui/canvas_screen_tablet.h"
#include "cloud/cloud_app.h"
#include "fake_snackbar.h"
#include "host/root_window.h"
#include "plan_projects.h"
#include "shared/ui/toolbar_button.h"
#include "storage/record_mappers.h"
#include "widget_grab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::pumpUntil;

constexpr QSize kTablet{1024, 1366};

// The inherited CanvasFlow supplies the session, the projects and the snackbar; this adds the
// window the screen stands in. open() has to come first, since choose() and shoot() both use that
// window without checking that it exists.
struct TabletFlow : test::CanvasFlow {
  using CanvasFlow::CanvasFlow;

  // The tablet screen over `page` in a tablet-sized window.
  CanvasScreenTablet &open(const Project &project, const ProjectPage &page) {
    auto *screen = new CanvasScreenTablet(
        CanvasTouchServices{.canvas = scope().get<CanvasScope>(),
                            .snackbar = snackbar,
                            .projects = &projects(),
                            .projectActive = &scope().get<ProjectActiveHolder>(),
                            .commands = scope().find<CanvasCommands>()},
        project, page);
    // A second open() would replace the window of the first, so a screen reference from an earlier
    // call must not be used after it.
    window = std::make_unique<LayoutSpecScope>(screen);
    window->resize(kTablet);
    window->show();
    return *screen;
  }
  // The reference points into the list's current state, which can be replaced while events run.
  // Copy it before pumping, as the test does.
  const std::vector<ProjectPage> &pages(const QString &projectId) {
    return projects().pageLists().of(projectId).state().pages;
  }
  // Chooses `pageId` in the header's dialog.
  void choose(CanvasScreenTablet &screen, const QString &pageId) {
    screen.header()->pageChip()->click();
    TabletPageSelectorDialog *dialog = nullptr;
    // A fatal assertion here returns from choose() alone: the test goes on with its next line, on
    // the page it already had.
    ASSERT_TRUE(pumpUntil([&] {
      // Only a visible dialog counts, so one left from an earlier choice and merely hidden is
      // passed over.
      for (auto *shown : window->findChildren<TabletPageSelectorDialog *>())
        if (shown->isVisible())
          dialog = shown;
      return dialog != nullptr;
    }));
    // Rows share the header's order, not that of the stored list. With three pages the last comes
    // first, so choosing pages[2] clicks row 0. An unknown uid clicks nothing and leaves the
    // dialog open.
    const std::vector<ProjectPage> &listed = screen.header()->pages();
    for (size_t i = 0; i < listed.size(); ++i)
      if (listed[i].uid == pageId)
        dialog->row(int(i))->click();
  }
  void shoot(const QString &name) {
    // Handling one round of events can post more, such as layout requests, so several rounds run
    // before the first grab.
    for (int pass = 0; pass < 3; ++pass) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
    // Each call grabs twice, light then dark: "rail" gives canvas_tablet_rail_light and
    // canvas_tablet_rail_dark.
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      QCoreApplication::processEvents();
      const test::Grab grab =
          test::grabToPng(*window, "canvas_tablet_" + name + (dark ? "_dark" : "_light"));
      // A window that painted little or nothing would show only a few colours. The expectation is
      // not fatal, so the other theme is still grabbed.
      EXPECT_GT(grab.colours, 30) << name.toStdString();
    }
    // The loop ends in dark; the steps after a shot continue in light.
    AppTheme::light().apply();
  }

  // As a member of the derived struct it is destroyed before the CanvasFlow base, whose services
  // the screen was given.
  std::unique_ptr<LayoutSpecScope> window;
};

CanvasMeasurement newNote(const QString &text) {
  return {.measurementType = CanvasMeasurmentType::note,
          .points = {QPointF(300, 300)},
          .pointCount = 1,
          .noteConfig = {.content = text}};
}

class CanvasTabletFlowTest : public test::HostTest {};

// One pass through the screen, each step starting from the state the last one left. The checks are
// EXPECT throughout because ASSERT cannot be used in a lambda that returns int; after a failure
// the later steps still run.
TEST_F(CanvasTabletFlowTest, PagesSwitchReloadAndKeepTheirIndexAndEditorsStayBehind) {
  HostEnvironment env = environment();
  env.exec = [](RootWindow &window) -> int {
    // Declared first, so it outlives the flow and the screen built below.
    test::MobileTarget mobile;
    AppTheme::light().apply();
    auto flow = test::startCanvasFlow<TabletFlow>(window);
    const QString p1 = test::makeProject(flow->projects(), flow->db, "Warehouse", false);
    const Project project{.uid = p1, .name = "Warehouse"};
    // A copy, in stored order; its uids are compared to the very end, long after page switches.
    const std::vector<ProjectPage> pages = flow->pages(p1);
    CanvasScreenTablet &screen = flow->open(project, pages[0]);
    EXPECT_TRUE(flow->pageShown(pages[0].uid));
    EXPECT_TRUE(pumpUntil([&] { return screen.header()->pages().size() == 3; }));
    EXPECT_EQ(screen.header()->pages().front().uid, pages[2].uid); // last first
    EXPECT_EQ(screen.header()->title(), pages[0].name);
    // The index counts in stored order, so pages[0] is 0 although the header lists it last.
    EXPECT_TRUE(pumpUntil([&] { return flow->session().providers().currentPageIndex.value() == 0; }));
    EXPECT_EQ(screen.bottomCardKind(), TabletBottomCard::none); // no measurements yet
    flow->shoot("rail");

    // A stored count brings the list card; editing it, the save editor.
    const CanvasMeasurement count = test::runTask(flow->session().pageMeasurements().addMeasurement(
        CanvasMeasurement{.label = "Outlets",
                          .measurementType = CanvasMeasurmentType::countMarker,
                          .points = {QPointF(400, 300), QPointF(700, 500)},
                          .pointCount = 2}));
    EXPECT_TRUE(
        pumpUntil([&] { return screen.bottomCardKind() == TabletBottomCard::measurementList; }));
    flow->shoot("list_card");
    screen.core().handlers().editMeasurement(count);
    EXPECT_TRUE(
        pumpUntil([&] { return screen.bottomCardKind() == TabletBottomCard::saveMeasurement; }));
    flow->shoot("save_editor");
    // Discarding ends the edit but leaves the stored count, so the list card returns rather than
    // none.
    screen.core().discard();
    EXPECT_TRUE(
        pumpUntil([&] { return screen.bottomCardKind() == TabletBottomCard::measurementList; }));
    // A tool shows its add-point panel in the card.
    screen.rail()->button(CanvasMeasurmentType::countMarker)->click();
    EXPECT_TRUE(
        pumpUntil([&] { return screen.bottomCardKind() == TabletBottomCard::toolPanel; }));
    flow->shoot("tool_panel");
    // The tool is put down so that the page switch starts without one.
    flow->session().canvas().setMode(CanvasMeasurmentType::idle);

    // Another page: the index follows.
    flow->choose(screen, pages[1].uid);
    EXPECT_TRUE(flow->pageShown(pages[1].uid));
    EXPECT_TRUE(
        pumpUntil([&] { return flow->session().providers().currentPageIndex.value() == 1; }));
    EXPECT_EQ(screen.header()->title(), pages[1].name);

    // The open page chosen again is rebuilt from what is stored.
    flow->session().canvas().applyProjectMeasurements(
        {CanvasMeasurement{.uid = "stray",
                           .measurementType = CanvasMeasurmentType::countMarker,
                           .points = {QPointF(100, 100)},
                           .pointCount = 1}},
        std::nullopt, MeasurementSystem::imperial);
    // The stray marker was put into the canvas state only, never stored. Seeing it here proves
    // that the empty list awaited below comes from the reload.
    EXPECT_EQ(flow->session().canvas().state().allCounterMarkers.size(), 1u);
    flow->choose(screen, pages[1].uid);
    // Both conditions are needed: the markers can already be gone while the page is still loading.
    EXPECT_TRUE(pumpUntil([&] {
      return flow->session().canvas().state().allCounterMarkers.empty() &&
             !flow->session().fileProcessing().state().isLoading;
    }));
    EXPECT_TRUE(flow->pageShown(pages[1].uid));

    // A new note still open on this page is dropped, not written into the next one.
    CanvasProviders &providers = flow->session().providers();
    // The note exists only in this editor session; nothing has passed it to addMeasurement.
    providers.measurementNoteEditor.set(
        MeasurementNoteEditorSession{std::nullopt, newNote("Check the door"), true});
    flow->shoot("editor_card");
    flow->choose(screen, pages[2].uid);
    EXPECT_TRUE(flow->pageShown(pages[2].uid));
    EXPECT_EQ(screen.bottomCardKind(), TabletBottomCard::none);
    EXPECT_FALSE(providers.measurementNoteEditor.value());
    EXPECT_EQ(screen.editorCard(), nullptr);
    // A write that must not happen offers no condition to poll for, hence a fixed wait.
    QTest::qWait(300); // a write would have been queued by now
    // The count was stored on pages[0], so both the page left and the page entered must be empty.
    EXPECT_TRUE(flow->stored(pages[1].uid).empty());
    EXPECT_TRUE(flow->stored(pages[2].uid).empty());
    EXPECT_TRUE(pumpUntil([&] { return providers.currentPageIndex.value() == 2; }));

    // Opened directly instead of through choose(), which would click a row before the shot.
    screen.header()->pageChip()->click();
    EXPECT_TRUE(pumpUntil(
        [&] { return flow->window->findChild<TabletPageSelectorDialog *>() != nullptr; }));
    flow->shoot("page_chooser");
    // The window goes, chooser still open, while the flow and the application behind it are alive.
    flow->window.reset();
    return 0;
  };
  ASSERT_EQ(runTavrin({"tavrin"}, env), 0) << fatal.toStdString();
}

} // namespace
} // namespace tavrin
