/*
 * Checks two repairs of stored pages with plain callbacks in place of the app: the runner that
 * repairs a turned page, and the healing of linear run totals. The callbacks record what they are
 * asked to do, so the tests compare the exact calls and their order. A failing repair and a
 * rejected write are coroutines that throw, which brings the failure to the code awaiting them.
 */
#include "projects/model/rotated_page_repair_runner.h"
#include "projects/model/scale_totals.h"

#include "measurement_fixtures.h"
#include "sync/versioned_sync_api.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

using Outcome = RotatedPageRepairOutcome;

// Being a coroutine, it keeps the exception in the returned task, so applyRepair itself returns
// normally and the failure appears when the task is awaited.
QCoro::Task<Outcome> answer(Outcome outcome, bool fail) {
  if (fail)
    throw std::runtime_error("repair failed");
  co_return outcome;
}

TEST(RotatedPageRepairRunner, RunsOnlyForTheOpenTurnedPageAndReportsItsOutcome) {
  // The defaults describe a turned page that is open and idle, so a row names just what differs.
  // result stays empty for runs that are refused or fail, which sets them apart from notNeeded.
  const struct {
    const char *name;
    bool swapped = true;
    bool otherPageOpen = false;
    bool busy = false;
    bool inFlight = false;
    bool fails = false;
    Outcome outcome = Outcome::notNeeded;
    std::optional<Outcome> result;
    bool stored = false;
    bool refreshed = false; // undo entries dropped, open page reloaded, message shown
  } cases[] = {
      {.name = "not turned", .swapped = false},
      {.name = "another page open", .otherPageOpen = true},
      {.name = "drawing", .busy = true},
      {.name = "already running", .inFlight = true},
      {.name = "fails", .fails = true},
      {.name = "not needed", .result = Outcome::notNeeded},
      {.name = "deferred", .outcome = Outcome::deferred, .result = Outcome::deferred},
      {.name = "sheet size",
       .outcome = Outcome::sheetSizeCorrected,
       .result = Outcome::sheetSizeCorrected,
       .stored = true},
      {.name = "scale",
       .outcome = Outcome::scaleCorrected,
       .result = Outcome::scaleCorrected,
       .stored = true,
       .refreshed = true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ProjectPage page;
    page.uid = "g1";
    page.projectUID = "p1";
    // One shared log for all the callbacks, so their order is checked along with their arguments.
    std::vector<QString> calls;
    RotatedPageRepairRunner runner;
    runner.loadedGeometry = [&] {
      return LoadedPageGeometry{
          .pageId = "g1", .rasterWidth = 30, .rasterHeight = 20, .swapped = c.swapped};
    };
    runner.openPageId = [&] { return std::optional<QString>(c.otherPageOpen ? "g2" : "g1"); };
    runner.canvasBusy = [&] { return c.busy; };
    // Runs the action at once and hands back its task, so the queue adds no delay of its own here.
    runner.enqueue = [&](QString pageId, RotatedPageRepairRunner::Action action) {
      calls.push_back("enqueue " + pageId);
      return action();
    };
    runner.applyRepair = [&](QString projectId, QString pageId, int width, int height) {
      calls.push_back("repair " + projectId + " " + pageId + " " + QString::number(width) + "x" +
                      QString::number(height));
      return answer(c.outcome, c.fails);
    };
    runner.markGeometryStored = [&](const QString &id) { calls.push_back("stored " + id); };
    runner.refreshOpenPage = [&] { calls.push_back("refresh"); };
    runner.dropUndoEntries = [&](const QString &id) { calls.push_back("drop " + id); };
    runner.showMessage = [&](const QString &message) { calls.push_back(message); };
    if (c.inFlight)
      runner.inFlight.insert("g1");

    // A failing repair gives an empty result here: the runner does not pass the exception on.
    EXPECT_EQ(runTask(runner.run(page)), c.result);
    // One failed condition is enough to prevent both the queueing and the repair. The size 30x20
    // comes from the loaded geometry, not from the page.
    const bool ran = c.swapped && !c.otherPageOpen && !c.busy && !c.inFlight;
    std::vector<QString> expected;
    if (ran)
      expected = {"enqueue g1", "repair p1 g1 30x20"};
    // The geometry is marked first. For a corrected scale the undo entries then go before the page
    // is refreshed, and the message comes last.
    if (c.stored)
      expected.push_back("stored g1");
    if (c.refreshed)
      expected.insert(expected.end(),
                      {"drop g1", "refresh", RotatedPageRepairRunner::kScaleCorrectedMessage});
    EXPECT_EQ(calls, expected);
    // The runner removes its own mark even after a failure, but leaves one that was there before
    // the call, since that belongs to another run.
    EXPECT_EQ(runner.inFlight.contains("g1"), c.inFlight);
  }
}

// Uses up one rejection per call through the pointer, so the count carries over from the first
// attempt to the retry.
QCoro::Task<void> write(int *rejections) {
  if (*rejections > 0) {
    --*rejections;
    throw VersionedSyncException(VersionedSyncErrorReason::staleVersion, "stale");
  }
  co_return;
}

TEST(LinearRunsHeal, AStaleWriteIsRetriedOnceFromAFreshRead) {
  ProjectPage page;
  page.uid = "g1";
  page.scale = uniformScale(1);
  CanvasMeasurement run =
      linearRun({{0, 0}, {10, 0}}, {part(MeasurementRelation::main, {}, "m"),
                                    part(MeasurementRelation::add, {{0, 0}, {5, 0}}, "a")});
  // Without a wrong stored total there would be nothing to heal and no write to reject.
  run.linearDistance = 3; // stored before its added run counted
  page.measurements = {run};
  // With 0 rejections there is one read and one write, with 1 there are two of each. With 2 the
  // retry is rejected as well and its exception reaches the caller, again after two of each.
  for (const int rejections : {0, 1, 2}) {
    SCOPED_TRACE(rejections);
    int reads = 0;
    int left = rejections;
    std::vector<ProjectPage> written;
    const auto fetch = [&](const QString &) -> std::optional<ProjectPage> {
      ++reads;
      return page;
    };
    const auto store = [&](ProjectPage p) {
      // Recorded before the outcome is known, so rejected attempts count as well.
      written.push_back(p);
      return write(&left);
    };
    if (rejections < 2) {
      EXPECT_EQ(runTask(healLinearRunsOnPage("g1", fetch, store)), 1);
    } else {
      EXPECT_THROW(runTask(healLinearRunsOnPage("g1", fetch, store)), VersionedSyncException);
    }
    EXPECT_EQ(reads, std::min(rejections, 1) + 1);
    // Healed totals and a page that is gone write nothing.
    const auto healed = [&](const QString &) -> std::optional<ProjectPage> {
      // Feeds the first written page back in: its totals are already right, so healing it again
      // finds nothing to do.
      return written.front();
    };
    EXPECT_EQ(runTask(healLinearRunsOnPage("g1", healed, store)), 0);
    EXPECT_EQ(runTask(healLinearRunsOnPage(
                  "g1", [](const QString &) { return std::optional<ProjectPage>(); }, store)),
              0);
    // The same number as the attempts above, so the two extra calls have written nothing.
    EXPECT_EQ(written.size(), size_t(std::min(rejections, 1) + 1));
  }
}

} // namespace
} // namespace tavrin::test
