/*
 * Checks how CanvasPageOpener brings a page onto the canvas: whether the shapes or the file come
 * first, and when an opening gives up. The fixture's file load notes what the canvas holds as it
 * starts and can wait at a gate of its own for each page, so a test can switch tools, open another
 * page or close this one in the middle of it. The hooks record which projects and pages were
 * reported. An opening answers true when it ran to its end and false when it was superseded or
 * stopped.
 */
#include "canvas/model/canvas_page_opener.h"
#include "canvas_fakes.h"
#include "measurement_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <map>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Opens pages over the canvas rig; a page's file load waits while its gate is closed.
class CanvasPageOpenerTest : public ::testing::Test, protected CanvasRig {
protected:
  // Both arguments live in the coroutine's frame, so they outlast the wait at the gate.
  static QCoro::Task<void> load(CanvasPageOpenerTest *self, ProjectPage page) {
    // Noted before the wait, so the count tells whether the shapes were drawn ahead of the file.
    self->loads.push_back({page.uid, self->canvas.state().allLinearLines.size()});
    // A page that no test mentioned gets a new, open gate here and loads at once. The reference is
    // held across the wait, which works because std::map does not move its entries when others are
    // added.
    Gate &gate = self->gates[page.uid];
    if (gate.closed)
      co_await qCoro(&gate, &Gate::opened);
  }

  // Makes `lines` horizontal lines, 10 apart, with uids such as "B0" and "B1", so the number of
  // lines on the canvas can tell which page they came from.
  static ProjectPage page(const QString &uid, int lines, MeasurementSystem system) {
    ProjectPage made;
    made.uid = uid;
    made.projectUID = "p1";
    made.measurementSystem = system;
    for (int i = 0; i < lines; ++i) {
      CanvasMeasurement line = linearRun({{0, 10.0 * i}, {50, 10.0 * i}});
      line.uid = uid + QString::number(i);
      made.measurements.push_back(line);
    }
    return made;
  }

  // callerAlive is read when the opener asks and not when the hooks are made, so a test can flip
  // it during a load.
  PageOpenHooks hooks() {
    return {.setActiveProject = [this](const Project &project) { projects.push_back(project.uid); },
            .checkPageOnOpen = [this](ProjectPage opened) -> QCoro::Task<void> {
              checked.push_back(opened.uid);
              co_return;
            },
            .pageIndex = [](const ProjectPage &opened) { return opened.uid == "A" ? 0 : 1; },
            .callerAlive = [this] { return callerAlive; }};
  }

  struct Load {
    QString pageId;
    std::size_t linesOnCanvas;
  };
  std::map<QString, Gate> gates;
  std::vector<Load> loads;
  std::vector<QString> projects;
  std::vector<QString> checked;
  bool callerAlive = true;
  // Metric, while the tests make their pages imperial, so the canvas's system shows which of the
  // two the opener took.
  Project project{.uid = "p1", .measurementSystem = MeasurementSystem::metric};
  CanvasPageOpener opener{providers, canvas,
                          [this](ProjectPage opened) { return load(this, std::move(opened)); }};
};

TEST_F(CanvasPageOpenerTest, EachCallerKeepsItsOrderOfSteps) {
  struct Case {
    PageOpenOrder order;
    std::size_t linesWhileLoading; // the screen draws the saved shapes before the picture
    MeasurementSystem system;      // the screen takes the project's, the sidebar the page's
  };
  const Case cases[] = {
      {PageOpenOrder::screen, 2, MeasurementSystem::metric},
      {PageOpenOrder::sidebar, 0, MeasurementSystem::imperial},
      {PageOpenOrder::row, 0, MeasurementSystem::imperial},
      {PageOpenOrder::pageChooser, 0, MeasurementSystem::imperial},
  };
  // The canvas is not cleared between rows: two lines remain from the row before, so a count of 0
  // while loading shows that the opener emptied it first.
  for (const Case &row : cases) {
    loads.clear();
    checked.clear();
    projects.clear();
    // The index hook never answers -1, so the 1 found later was set by this opening.
    providers.currentPageIndex.set(-1);
    EXPECT_TRUE(runTask(opener.open(row.order, project, page("B", 2, MeasurementSystem::imperial),
                                    hooks())));
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].linesOnCanvas, row.linesWhileLoading) << int(row.order);
    // Whatever the order of steps, the page's shapes end up on the canvas once.
    EXPECT_EQ(canvas.state().allLinearLines.size(), 2u);
    EXPECT_EQ(canvas.state().measurementSystem, row.system) << int(row.order);
    EXPECT_EQ(projects, std::vector<QString>{"p1"});
    EXPECT_EQ(checked, std::vector<QString>{"B"});
    EXPECT_EQ(providers.currentPageIndex.value(), 1);
    EXPECT_EQ(providers.activePage.value()->uid, "B");
  }
}

// The page chooser clears again once the file is in: a tool started while it loaded is gone.
TEST_F(CanvasPageOpenerTest, ThePageChooserDropsWhatWasStartedWhileTheFileLoaded) {
  for (const PageOpenOrder order : {PageOpenOrder::pageChooser, PageOpenOrder::sidebar}) {
    canvas.setMode(CanvasMeasurmentType::idle);
    // Opening the gate leaves it open, so each round has to close it again.
    gates["B"].closed = true;
    auto opening = opener.open(order, project, page("B", 1, MeasurementSystem::imperial), hooks());
    // The opening has already done its first clearing and now waits for the file; only a second
    // clearing can remove this tool.
    canvas.setMode(CanvasMeasurmentType::countMarker);
    gates["B"].open();
    EXPECT_TRUE(runTask(std::move(opening)));
    EXPECT_EQ(canvas.state().mode, order == PageOpenOrder::pageChooser
                                       ? CanvasMeasurmentType::idle
                                       : CanvasMeasurmentType::countMarker);
    EXPECT_EQ(canvas.state().allLinearLines.size(), 1u);
  }
}

TEST_F(CanvasPageOpenerTest, ANewerOpeningSupersedesOneStillLoading) {
  for (const PageOpenOrder order :
       {PageOpenOrder::screen, PageOpenOrder::sidebar, PageOpenOrder::row}) {
    checked.clear();
    providers.currentPageIndex.set(-1);
    // A has three lines and B one, so the line count below tells whose shapes were drawn.
    gates["A"].closed = true;
    auto first = opener.open(order, project, page("A", 3, MeasurementSystem::imperial), hooks());
    // B's gate is open, so its opening runs to the end while A still waits for its file.
    EXPECT_TRUE(runTask(
        opener.open(PageOpenOrder::row, project, page("B", 1, MeasurementSystem::imperial),
                    hooks())));
    gates["A"].open();
    // The older opening ends with false and does none of its remaining steps: no shapes, no index
    // and no page check for A.
    EXPECT_FALSE(runTask(std::move(first))) << int(order);
    EXPECT_EQ(providers.activePage.value()->uid, "B");
    EXPECT_EQ(canvas.state().allLinearLines.size(), 1u) << "B's shapes, not A's";
    EXPECT_EQ(providers.currentPageIndex.value(), 1) << "B's index";
    EXPECT_EQ(checked, std::vector<QString>{"B"});
  }
}

TEST_F(CanvasPageOpenerTest, AnOpeningStopsWhenItsPageIsNoLongerOpenOrItsCallerWent) {
  const struct {
    const char *name;
    std::function<void()> meanwhile;
  } cases[] = {
      {"page closed", [&] { providers.openPage.open(std::nullopt); }},
      {"caller gone", [&] { callerAlive = false; }},
  };
  for (const auto &row : cases) {
    callerAlive = true;
    // Removes what an earlier row left, so the empty canvas below speaks for this row alone.
    canvas.clearCanvas();
    gates["A"].closed = true;
    auto opening =
        opener.open(PageOpenOrder::sidebar, project, page("A", 2, MeasurementSystem::imperial),
                    hooks());
    row.meanwhile();
    gates["A"].open();
    EXPECT_FALSE(runTask(std::move(opening))) << row.name;
    // The sidebar order draws after the load, so an opening stopped there leaves none of A's two
    // lines.
    EXPECT_TRUE(canvas.state().allLinearLines.empty()) << row.name;
  }
}

TEST_F(CanvasPageOpenerTest, OpeningAnotherPageClosesEditorsAndTheDraftWithoutWriting) {
  runTask(opener.open(PageOpenOrder::row, project, page("A", 1, MeasurementSystem::imperial),
                      hooks()));
  // A drawn line waits in the save panel and a new note in its editor.
  canvas.setMode(CanvasMeasurmentType::linearMeasurement);
  canvas.addPointAt({0, 0});
  canvas.addPointAt({40, 40});
  // The draft is returned without being added to the page's list, and lives only in this provider
  // until it is saved.
  providers.editingMeasurement.set(canvas.finalizeCurrentShapeAsDraft());
  providers.draggableSheetMode.set(MeasurementSheetMode::editing);
  canvas.createNoteDraftAt({30, 30});
  ASSERT_TRUE(providers.measurementNoteEditor.value());
  CanvasMeasurement label = page("A", 1, MeasurementSystem::imperial).measurements[0];
  providers.measurementLabelEditor.set(MeasurementLabelEditorSession{label, label});

  EXPECT_TRUE(runTask(opener.open(PageOpenOrder::row, project,
                                  page("B", 2, MeasurementSystem::imperial), hooks())));
  EXPECT_FALSE(providers.measurementNoteEditor.value());
  EXPECT_FALSE(providers.measurementLabelEditor.value());
  EXPECT_FALSE(providers.editingMeasurement.value());
  EXPECT_EQ(providers.draggableSheetMode.value(), MeasurementSheetMode::viewing);
  // The drafts are dropped, not saved on the way out: no add, no update and no page write.
  EXPECT_TRUE(pageMeasurements.added.empty());
  EXPECT_TRUE(pageMeasurements.updated.empty());
  EXPECT_TRUE(pageStore.measurementWrites.empty());
  // These are B's two lines; neither A's line nor the drawn one is left among them.
  EXPECT_EQ(canvas.state().allLinearLines.size(), 2u);
  EXPECT_TRUE(canvas.state().allNotes.empty());
}

} // namespace
