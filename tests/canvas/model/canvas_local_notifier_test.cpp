#include "canvas/model/canvas_local_notifier.h"
#include "sync/canvas_measurement_store.h"
#include "canvas/model/canvas_helper.h"
#include "canvas_fakes.h"
#include "test_support.h"

#include <QCoreApplication>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class FakeMeasurementStore : public CanvasMeasurementStore {
public:
  QCoro::Task<void> upsert(MeasurementEntity row) override {
    rows.push_back(std::move(row));
    co_return;
  }
  QCoro::Task<std::vector<MeasurementEntity>> allForPage(QString pageId) override {
    std::vector<MeasurementEntity> result;
    for (const auto &row : rows)
      if (row.pageId == pageId)
        result.push_back(row);
    co_return result;
  }
  QCoro::Task<void> clearScaleForPage(QString pageId) override {
    clearedScales.push_back(pageId);
    co_return;
  }

  std::vector<MeasurementEntity> rows;
  std::vector<QString> clearedScales;
};

struct LocalRig {
  CanvasProviders providers;
  LocalUndoRedoNotifier localUndoRedo;
  FakePageStore pageStore;
  FakePageMeasurements pageMeasurements;
  FakeMeasurementStore store;
  SeededRandomSource random{3};
  // Owned so that a test can destroy it early.
  std::unique_ptr<CanvasLocalNotifier> owned = std::make_unique<CanvasLocalNotifier>(
      providers, localUndoRedo, pageStore, random, store, MeasurementSystem::imperial);
  CanvasLocalNotifier &canvas = *owned;

  LocalRig() { canvas.setPageMeasurements(&pageMeasurements); }

  void openPage(const char *uid, std::optional<Scale> scale) {
    ProjectPage page;
    page.uid = uid;
    page.scale = scale;
    providers.activePage.set(page);
    canvas.applyProjectMeasurements({}, scale, MeasurementSystem::imperial);
  }
};

TEST(CanvasLocal, AFinishedLineIsStoredWithTheUidThePageListGaveIt) {
  LocalRig rig;
  rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
  rig.canvas.addPointAt({0, 0});
  rig.canvas.addPointAt({10, 0});
  rig.canvas.setMode(CanvasMeasurmentType::idle);
  ASSERT_EQ(rig.store.rows.size(), 1u);
  EXPECT_EQ(rig.store.rows[0].uid, "m1");
}

TEST(CanvasLocal, FinishingASubAreaStoresTheUpdatedParent) {
  LocalRig rig;
  const std::vector<QPointF> outer{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const auto parent = CanvasMeasurement::create(
      {.uid = "a", .measurementType = CanvasMeasurmentType::areaMeasurement, .pointCount = 4,
       .points = outer});
  rig.canvas.applyProjectMeasurements({parent}, std::nullopt, MeasurementSystem::imperial);
  rig.canvas.startExtraArea(parent, MeasurementRelation::subtract);
  for (const QPointF point : {QPointF(10, 10), QPointF(20, 10), QPointF(20, 20)})
    rig.canvas.addPointAt(point);
  runTask(rig.canvas.finalizeArea(CanvasHelper::defaultAreaMeasurement(rig.canvas.state())));
  ASSERT_EQ(rig.store.rows.size(), 1u);
  EXPECT_EQ(rig.store.rows[0].uid, "a");
  EXPECT_TRUE(rig.pageMeasurements.added.empty());
}

TEST(CanvasLocal, ClearingTheScaleWithNoPageLeavesTheStoreAlone) {
  LocalRig rig;
  rig.canvas.applyProjectMeasurements({}, Scale{.uniformFactor = 1}, MeasurementSystem::imperial);
  runTask(rig.canvas.clearScale());
  EXPECT_FALSE(rig.canvas.state().scale);
  EXPECT_TRUE(rig.store.clearedScales.empty());
}

// Refused or failed, a clear that did not reach the page leaves the canvas with the page's scale.
TEST(CanvasLocal, AFailedScaleClearLeavesTheStoredScale) {
  for (const std::exception_ptr &failure :
       {std::make_exception_ptr(PageWriteRejected("refused", false)),
        std::make_exception_ptr(std::runtime_error("disk I/O error"))}) {
    LocalRig rig;
    rig.openPage("A", Scale{.uniformFactor = 1});
    rig.pageStore.scaleFailure = failure;
    runTask(rig.canvas.clearScale());
    EXPECT_EQ(rig.canvas.state().scale, Scale{.uniformFactor = 1});
    EXPECT_EQ(rig.providers.activePage.value()->scale, Scale{.uniformFactor = 1});
    EXPECT_TRUE(rig.store.clearedScales.empty());
  }
}

// Page B was opened while page A's scale was being cleared: A's stored scale is cleared.
TEST(CanvasLocal, AScaleClearGoesToThePageItStartedOn) {
  LocalRig rig;
  rig.openPage("A", Scale{.uniformFactor = 1});
  rig.pageStore.scaleGate.closed = true;
  auto clearing = rig.canvas.clearScale();
  rig.openPage("B", Scale{.uniformFactor = 2});
  rig.pageStore.scaleGate.open();
  runTask(std::move(clearing));
  EXPECT_EQ(rig.store.clearedScales, std::vector<QString>{"A"});
}

TEST(CanvasLocal, APageWithoutRowsLoadsNothing) {
  LocalRig rig;
  EXPECT_TRUE(runTask(rig.canvas.loadPersistedMeasurementsForPage("none")).empty());
}

// The canvas is destroyed while a write it started waits; when the write ends, nothing of the
// canvas runs and nothing else changes.
TEST(CanvasLocal, ACanvasDestroyedWhileAWriteWaitsDoesNothingAfterIt) {
  using Rig = LocalRig;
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
         rig.pageStore.scaleGate.closed = true;
         rig.pageStore.scaleFailure = std::make_exception_ptr(PageWriteRejected("refused", false));
         rig.canvas.applyDirectUniformScale(Scale{.uniformFactor = 0.2}, std::nullopt, "1:96");
         return std::nullopt;
       },
       [](Rig &rig) -> Gate & { return rig.pageStore.scaleGate; },
       [](Rig &rig) { // the scale is not put back
         EXPECT_EQ(rig.providers.activePage.value()->scale, Scale{.uniformFactor = 0.2});
       }},
      {"a scale clear",
       [](Rig &rig) -> std::optional<QCoro::Task<void>> {
         rig.pageStore.scaleGate.closed = true;
         return rig.canvas.clearScale();
       },
       [](Rig &rig) -> Gate & { return rig.pageStore.scaleGate; },
       [](Rig &rig) { EXPECT_TRUE(rig.store.clearedScales.empty()); }},
      {"a finished area",
       [&](Rig &rig) -> std::optional<QCoro::Task<void>> {
         rig.pageMeasurements.addGate.closed = true;
         drawn(rig, CanvasMeasurmentType::areaMeasurement, {{0, 0}, {50, 0}, {50, 50}});
         return rig.canvas.finalizeArea(CanvasHelper::defaultAreaMeasurement(rig.canvas.state()));
       },
       [](Rig &rig) -> Gate & { return rig.pageMeasurements.addGate; },
       [](Rig &rig) {
         EXPECT_TRUE(rig.store.rows.empty());
         EXPECT_FALSE(rig.providers.editingMeasurement.value());
         EXPECT_TRUE(rig.pageMeasurements.sheetModes.empty());
       }},
      {"a finished line",
       [&](Rig &rig) -> std::optional<QCoro::Task<void>> {
         rig.pageMeasurements.addGate.closed = true;
         drawn(rig, CanvasMeasurmentType::linearMeasurement, {{0, 0}, {10, 0}});
         rig.canvas.setMode(CanvasMeasurmentType::idle);
         return std::nullopt;
       },
       [](Rig &rig) -> Gate & { return rig.pageMeasurements.addGate; },
       [](Rig &rig) {
         EXPECT_EQ(rig.pageMeasurements.added.size(), 1u);
         EXPECT_TRUE(rig.store.rows.empty());
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.openPage("A", Scale{.uniformFactor = 1});
    auto held = c.start(rig);
    rig.owned.reset();
    c.gate(rig).open();
    if (held) // it stops where it waited, telling its waiter why
      EXPECT_THROW(runTask(std::move(*held)), OwnerGone);
    QCoreApplication::processEvents();
    c.check(rig);
  }
}

} // namespace
