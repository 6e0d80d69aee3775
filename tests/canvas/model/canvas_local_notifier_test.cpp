/*
 * Checks what CanvasLocalNotifier leaves behind when a write it started fails, or ends after the
 * canvas is gone. The fake store works on the same open page as the canvas, so a change or its
 * undoing can be read from the active page as well as from the canvas state. For a late write the
 * order is fixed: close the gate, start the write, destroy the canvas, open the gate, then check.
 */
#include "canvas/model/canvas_helper.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas_fakes.h"
#include "test_support.h"

#include <QCoreApplication>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Members are destroyed in reverse order, so the canvas goes before the providers and fakes it
// holds on to. Keep it declared after them.
struct LocalRig {
  OpenProjectPage openProjectPage;
  CanvasProviders providers{openProjectPage};
  LocalUndoRedoNotifier localUndoRedo;
  FakePageStore pageStore{&providers.openPage};
  FakePageMeasurements pageMeasurements;
  SeededRandomSource random{3};
  // Owned so that a test can destroy it early.
  std::unique_ptr<CanvasLocalNotifier> owned = std::make_unique<CanvasLocalNotifier>(
      providers, localUndoRedo, pageStore, random, MeasurementSystem::imperial);
  // Refers into `owned`, so it dangles once a test resets that; from then on only the other
  // members may be used.
  CanvasLocalNotifier &canvas = *owned;

  LocalRig() { canvas.setPageMeasurements(&pageMeasurements); }

  // Gives the page and the canvas the same scale, so that a later difference comes from the write
  // under test.
  void openPage(const char *uid, std::optional<Scale> scale) {
    ProjectPage page;
    page.uid = uid;
    page.scale = scale;
    providers.openPage.open(page);
    canvas.applyProjectMeasurements({}, scale, MeasurementSystem::imperial);
  }
};

TEST(CanvasLocal, ClearingTheScaleWithNoPageClearsTheCanvasAlone) {
  LocalRig rig;
  // No page is opened, so this scale exists on the canvas alone and there is nothing to write it
  // to.
  rig.canvas.applyProjectMeasurements({}, Scale{.uniformFactor = 1}, MeasurementSystem::imperial);
  runTask(rig.canvas.clearScale());
  EXPECT_FALSE(rig.canvas.state().scale);
  EXPECT_TRUE(rig.pageStore.scaleWrites.empty());
}

// Refused or failed, a clear that did not reach the page leaves the canvas with the page's scale.
TEST(CanvasLocal, AFailedScaleClearLeavesTheStoredScale) {
  // A refusal by the store and any other error must end the same way, so both kinds are tried.
  for (const std::exception_ptr &failure :
       {std::make_exception_ptr(PageWriteRejected("refused", false)),
        std::make_exception_ptr(std::runtime_error("disk I/O error"))}) {
    LocalRig rig;
    rig.openPage("A", Scale{.uniformFactor = 1});
    rig.pageStore.scaleFailure = failure;
    // runTask passes on what a task throws, so this line also shows that clearScale handles the
    // failure itself.
    runTask(rig.canvas.clearScale());
    EXPECT_EQ(rig.canvas.state().scale, Scale{.uniformFactor = 1});
    // The fake store clears the open page's scale at once and puts it back when the write fails,
    // so both sides end at 1.
    EXPECT_EQ(rig.providers.activePage.value()->scale, Scale{.uniformFactor = 1});
  }
}

// The canvas is destroyed while a write it started waits; when the write ends, nothing of the
// canvas runs and nothing else changes.
TEST(CanvasLocal, ACanvasDestroyedWhileAWriteWaitsDoesNothingAfterIt) {
  using Rig = LocalRig;
  // The mode has to be set first, because it decides which shape the points are added to.
  const auto drawn = [](Rig &rig, CanvasMeasurmentType mode, std::vector<QPointF> points) {
    rig.canvas.setMode(mode);
    for (const QPointF point : points)
      rig.canvas.addPointAt(point);
  };
  const struct {
    const char *name;
    // Starts the write with its gate closed; returns the task when the test holds it.
    std::function<std::optional<QCoro::Task<void>>(Rig &)> start;
    std::function<Gate &(Rig &)> gate;
    std::function<void(Rig &)> check;
  } cases[] = {
      {"a refused scale write",
       [](Rig &rig) -> std::optional<QCoro::Task<void>> {
         // The gate must be closed before the write starts, or the write would be over before the
         // canvas is destroyed.
         rig.pageStore.scaleGate.closed = true;
         rig.pageStore.scaleFailure = std::make_exception_ptr(PageWriteRejected("refused", false));
         // This call hands back no task, so nobody waits for the refusal. The page shows 0.2 in
         // the meantime and returns to 1.
         rig.canvas.applyDirectUniformScale(Scale{.uniformFactor = 0.2}, std::nullopt, "1:96");
         return std::nullopt;
       },
       [](Rig &rig) -> Gate & { return rig.pageStore.scaleGate; },
       [](Rig &rig) { // the store puts the open page's scale back, the canvas nothing
         EXPECT_EQ(rig.providers.activePage.value()->scale, Scale{.uniformFactor = 1});
       }},
      {"a scale clear",
       [](Rig &rig) -> std::optional<QCoro::Task<void>> {
         rig.pageStore.scaleGate.closed = true;
         return rig.canvas.clearScale();
       },
       [](Rig &rig) -> Gate & { return rig.pageStore.scaleGate; },
       [](Rig &rig) { EXPECT_FALSE(rig.providers.activePage.value()->scale); }},
      {"a finished area",
       [&](Rig &rig) -> std::optional<QCoro::Task<void>> {
         rig.pageMeasurements.addGate.closed = true;
         drawn(rig, CanvasMeasurmentType::areaMeasurement, {{0, 0}, {50, 0}, {50, 50}});
         return rig.canvas.finalizeArea(CanvasHelper::defaultAreaMeasurement(rig.canvas.state()));
       },
       [](Rig &rig) -> Gate & { return rig.pageMeasurements.addGate; },
       [](Rig &rig) {
         // The code after the add belongs to the canvas, so no measurement may be opened for
         // editing and no sheet mode set.
         EXPECT_FALSE(rig.providers.editingMeasurement.value());
         EXPECT_TRUE(rig.pageMeasurements.sheetModes.empty());
       }},
      {"a finished line",
       [&](Rig &rig) -> std::optional<QCoro::Task<void>> {
         rig.pageMeasurements.addGate.closed = true;
         drawn(rig, CanvasMeasurmentType::linearMeasurement, {{0, 0}, {10, 0}});
         // Leaving the linear mode finishes the line and starts its add, again without a task to
         // hold.
         rig.canvas.setMode(CanvasMeasurmentType::idle);
         return std::nullopt;
       },
       [](Rig &rig) -> Gate & { return rig.pageMeasurements.addGate; },
       [](Rig &rig) { EXPECT_EQ(rig.pageMeasurements.added.size(), 1u); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.openPage("A", Scale{.uniformFactor = 1});
    auto held = c.start(rig);
    // The write is waiting at its gate now, so the canvas dies in the middle of it.
    rig.owned.reset();
    c.gate(rig).open();
    if (held) // it stops where it waited, telling its waiter why
      EXPECT_THROW(runTask(std::move(*held)), OwnerGone);
    // Runs events that are still queued, so that a late effect would show up in the check.
    QCoreApplication::processEvents();
    c.check(rig);
  }
}

} // namespace
