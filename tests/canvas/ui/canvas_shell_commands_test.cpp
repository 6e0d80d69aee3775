/*
 * Checks undo and page fitting through the shell's commands, with a canvas scope running over the
 * test rig's services. The fixture starts the scope, opens a page and then records a viewport
 * size, so a test begins with a page and a view to fit it in. State is changed through the canvas
 * notifier or the commands and then read back, so the tests show that both work on one session.
 */
#include "canvas/model/canvas_helper.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/ui/canvas_shell_commands.h"
#include "canvas_fakes.h"
#include "measurement_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The commands over a started canvas scope showing plan-page.png in an 800 × 600 view.
struct ShellCommandsTest : public ::testing::Test, protected SessionRig {
  ShellCommandsTest() {
    // `commands` is built before this runs, over a scope not yet started. session() dereferences
    // the scope's pointer unchecked, so start() has to come before session() or canvas() is used.
    scope.start(CanvasSessionServices{*rows.db, renderer, providers, pageStore, snackbar,
                                      connectivity, MeasurementSystem::imperial,
                                      FileProcessingNotifier::Options{.cacheDirectory =
                                                                          cache.path()},
                                      clock, random});
    runTask(session().openPage(Project{}, planPage("g1", {}), {}, {}));
    canvas().recordViewportSize(QSizeF(800, 600));
  }
  CanvasSession &session() { return *scope.session(); }
  CanvasLocalNotifier &canvas() { return session().canvas(); }

  CanvasScope scope;
  CanvasShellCommands commands{scope, nullptr};
};

} // namespace

TEST_F(ShellCommandsTest, UndoStepsBackTheShapeBeingDrawnFirst) {
  EXPECT_FALSE(commands.canUndo());
  canvas().setMode(CanvasMeasurmentType::linearMeasurement);
  canvas().addPointAt({10, 10});
  canvas().addPointAt({50, 10});
  ASSERT_TRUE(commands.canUndo());
  commands.undo();
  EXPECT_EQ(canvas().state().currentLinePoints.size(), 1u);
  // One point is still in progress here, so the refusal below comes from the sheet's editing mode
  // and not from an empty shape.
  providers.draggableSheetMode.set(MeasurementSheetMode::editing);
  EXPECT_FALSE(commands.canUndo());
}

TEST_F(ShellCommandsTest, FitPutsTheWholePageInTheView) {
  // Starts from a 7× view, so a fitPage() that left the matrix alone would fail the comparison.
  commands.setViewMatrix(QTransform::fromScale(7, 7));
  commands.fitPage();
  EXPECT_EQ(commands.viewMatrix(),
            CanvasHelper::initialTransform(QSizeF(2200, 1600), QSizeF(800, 600)));
  EXPECT_TRUE(commands.hasPageImage());
  EXPECT_EQ(commands.canvasViewSize(), QSizeF(800, 600));
}
