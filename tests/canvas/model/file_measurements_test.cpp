/*
 * Runs the open page's measurement list together with the canvas, the undo history and a fake page
 * store, and checks what reaches each of them. A change goes from the canvas or a direct call into
 * the page list, which publishes the open page and hands the store a write carrying a reason and,
 * where possible, a single edit. Tests steer the store through measurementsGate, which holds
 * writes back, and onMeasurementsWrite, which replaces what a write does to the stored page.
 */
#include "canvas/model/canvas_helper.h"
#include "canvas_fakes.h"
#include "test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace {

ProjectPage page(const char *uid, std::vector<CanvasMeasurement> measurements = {}) {
  ProjectPage result;
  result.uid = uid;
  result.projectUID = "p1";
  result.measurements = std::move(measurements);
  return result;
}

CanvasMeasurement line(const QString &uid, double length = 10) {
  // At the default length the points lie 10 apart and linearDistance is 10, as on a page with a
  // scale factor of 1.
  return CanvasMeasurement::create({.uid = uid,
                                    .measurementType = CanvasMeasurmentType::linearMeasurement,
                                    .pointCount = 2,
                                    .points = {{0, 0}, {length, 0}},
                                    .linearDistance = length});
}

CanvasMeasurement areaWithHole() {
  const std::vector<QPointF> outer{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<QPointF> hole{{2, 2}, {4, 2}, {4, 4}};
  // The metrics match the outlines: 10 × 10 gives 100 for the room, and the triangle gives 2 × 2 /
  // 2 = 2 for the hole.
  return CanvasMeasurement::create(
      {.uid = "a",
       .measurementType = CanvasMeasurmentType::areaMeasurement,
       .pointCount = 4,
       .points = outer,
       .parts = std::vector<MeasurementPart>{
           MeasurementPart::create({.points = outer, .metric = 100, .id = QStringLiteral("main"),
                                    .name = QStringLiteral("Room")}),
           MeasurementPart::create({.points = hole, .relation = MeasurementRelation::subtract,
                                    .metric = 2, .id = QStringLiteral("hole")})}});
}

TEST(PageList, ADrawnAreaIsStoredOnceWithItsUidInPageOrder) {
  PageListRig rig(page("A", {line("1")}));
  rig.canvas.applyProjectMeasurements({line("1")}, std::nullopt, MeasurementSystem::imperial);
  rig.canvas.setMode(CanvasMeasurmentType::areaMeasurement);
  for (const QPointF point : {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)})
    rig.canvas.addPointAt(point);
  runTask(rig.canvas.finalizeArea(CanvasHelper::defaultAreaMeasurement(rig.canvas.state())));

  const auto &stored = rig.providers.activePage.value()->measurements;
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_FALSE(stored[1].uid.isEmpty());
  EXPECT_EQ(stored[1].fileId, "A");
  EXPECT_EQ(stored[1].version, 0);
  // One entry, not two: the stored area with its uid takes the place of the drawn one.
  ASSERT_EQ(rig.canvas.state().allAreaLines.size(), 1u);
  EXPECT_EQ(rig.canvas.state().allAreaLines[0].uid, stored[1].uid);
  EXPECT_EQ(rig.pageList.state(), stored);
  ASSERT_EQ(rig.pageStore.measurementWrites.size(), 1u);
  EXPECT_EQ(rig.pageStore.measurementWrites[0].reason, "addMeasurement");
}

// What one change of the canvas costs: how often the open page is published, and how often the
// canvas is told what it shows already.
struct ChangeCounts {
  // m_shown starts as the state at construction, so the counts cover only what happens after that
  // point, and the first change already has something to be compared with.
  explicit ChangeCounts(PageListRig &rig) : m_rig(rig), m_shown(rig.canvas.state()) {
    QObject::connect(&rig.providers.activePage, &StateHolderSignals::changed, &m_context,
                     [this] { ++published; });
    QObject::connect(&rig.canvas, &CanvasNotifierMobile::stateChanged, &m_context, [this] {
      ++canvasChanges;
      // A signal that leaves the state equal to the last one seen is a repeat; it still counts as
      // a change.
      if (m_rig.canvas.state() == m_shown)
        ++canvasRepeats;
      m_shown = m_rig.canvas.state();
    });
  }
  int published = 0;
  int canvasChanges = 0;
  int canvasRepeats = 0;

private:
  PageListRig &m_rig;
  CanvasState m_shown;
  // Receiver for both connections, whose lambdas hold this. As the last member it is destroyed
  // first, which cuts the connections before the other members go.
  QObject m_context;
};

// A line finished on the canvas goes to the page's writer as one add: the open page is published
// once and the canvas learns the line's uid with it; the finished write changes nothing more.
TEST(PageList, AFinishedLineIsHandedOverAsOneAdd) {
  const CanvasMeasurement first = line("1");
  PageListRig rig(page("A", {first}));
  rig.canvas.applyProjectMeasurements({first}, std::nullopt, MeasurementSystem::imperial);
  rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
  rig.canvas.addPointAt({0, 0});
  rig.canvas.addPointAt({30, 0});
  // With the gate closed the write is recorded but does not finish, which separates what the
  // handover does from what the finished write does.
  rig.pageStore.measurementsGate.closed = true;
  int published = 0;
  QObject::connect(&rig.providers.activePage, &StateHolderSignals::changed, [&] { ++published; });
  rig.canvas.setMode(CanvasMeasurmentType::idle);
  ASSERT_EQ(rig.pageStore.measurementWrites.size(), 1u);
  // The uid is on the canvas while the write still waits.
  EXPECT_NE(rig.canvas.state().allLinearLines.back().uid, "");
  // Created only now, so it counts what the end of the write adds to the single publication before
  // it.
  ChangeCounts whileStored(rig);
  rig.pageStore.measurementsGate.open();
  QCoreApplication::processEvents();

  EXPECT_EQ(published, 1);
  EXPECT_EQ(whileStored.published, 0);
  EXPECT_EQ(whileStored.canvasChanges, 0);
  const auto &write = rig.pageStore.measurementWrites[0];
  ASSERT_TRUE(write.edit);
  EXPECT_EQ(write.edit->kind, MeasurementEdit::Kind::add);
  const auto &open = rig.providers.activePage.value();
  ASSERT_EQ(open->measurements.size(), 2u);
  // The edit carries the measurement as published, uid included, so the page and the store hold
  // the same one.
  EXPECT_EQ(write.edit->measurement, open->measurements[1]);
  EXPECT_EQ(open->measurementsCount, 2);
  ASSERT_EQ(rig.canvas.state().allLinearLines.size(), 2u);
  EXPECT_EQ(rig.canvas.state().allLinearLines[1].uid, open->measurements[1].uid);
}

// Updating and removing go to the writer as edits of one measurement; an update of what the
// canvas shows already leaves the canvas untold.
TEST(PageList, UpdatesAndRemovalsAreHandedOverAsEdits) {
  const CanvasMeasurement first = line("1"), second = line("2"), longer = line("2", 40);
  PageListRig rig(page("A", {first, second}));
  rig.canvas.applyProjectMeasurements({first, longer}, std::nullopt, MeasurementSystem::imperial);
  ChangeCounts counts(rig);
  runTask(rig.pageList.updateMeasurement(longer));
  EXPECT_EQ(counts.canvasChanges, 0);
  runTask(rig.pageList.removeMeasurement("1"));

  EXPECT_EQ(counts.published, 2);
  EXPECT_EQ(counts.canvasChanges, 1);
  EXPECT_EQ(counts.canvasRepeats, 0);
  ASSERT_EQ(rig.pageStore.measurementWrites.size(), 2u);
  const auto &update = rig.pageStore.measurementWrites[0].edit;
  const auto &removal = rig.pageStore.measurementWrites[1].edit;
  ASSERT_TRUE(update && removal);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(*update, (MeasurementEdit{MeasurementEdit::Kind::update, longer}));
  EXPECT_EQ(removal->kind, MeasurementEdit::Kind::remove);
  EXPECT_EQ(removal->measurement.uid, "1");
  EXPECT_EQ(rig.providers.activePage.value()->measurements, std::vector<CanvasMeasurement>{longer});
  EXPECT_EQ(rig.canvas.state().allLinearLines, std::vector<CanvasMeasurement>{longer});
}

TEST(PageList, TwoAddsInOneMillisecondGetDistinctUids) {
  PageListRig rig(page("A"));
  const auto first = runTask(rig.pageList.addMeasurement(line("")));
  const auto second = runTask(rig.pageList.addMeasurement(line("")));
  // The uid is the clock's time in milliseconds. The clock stands still between the two adds, so
  // the second takes the next number instead of the same one.
  EXPECT_EQ(first.uid, QString::number(rig.clock.now().millisecondsSinceEpoch()));
  EXPECT_EQ(second.uid.toLongLong(), first.uid.toLongLong() + 1);
}

TEST(PageList, AddWithoutAnOpenPageIsAStateError) {
  PageListRig rig(page("A"));
  rig.providers.openPage.open(std::nullopt);
  EXPECT_THROW(runTask(rig.pageList.addMeasurement(line(""))), std::logic_error);
}

// A stale refresh during the add loaded a page without the new measurement; meanwhile the user
// opened page B. The add is replayed on page A, not on B.
TEST(PageList, AReplayAfterAStaleRefreshGoesToThePageOfTheMeasurement) {
  PageListRig rig(page("A"));
  rig.pageStore.pages.push_back(page("B"));
  // The hook takes over storing: the first write is dropped and B opened, while the replay, which
  // has another reason, goes through.
  rig.pageStore.onMeasurementsWrite = [&](const ProjectPage &written, const QString &reason) {
    if (reason == "addMeasurement") {
      rig.providers.openPage.open(page("B"));
      return; // page A stays as the server had it
    }
    rig.pageStore.upsertPageInState(written);
  };
  const auto stored = runTask(rig.pageList.addMeasurement(line("")));
  ASSERT_EQ(rig.pageStore.measurementWrites.size(), 2u);
  EXPECT_EQ(rig.pageStore.measurementWrites[1].reason, "addMeasurement(replayAfterStale)");
  EXPECT_EQ(rig.pageStore.measurementWrites[1].page.uid, "A");
  EXPECT_EQ(rig.pageStore.pages[0].measurements.size(), 1u);
  // The replay keeps the uid given to the first attempt, so the caller's answer still names the
  // stored measurement.
  EXPECT_EQ(rig.pageStore.pages[0].measurements[0].uid, stored.uid);
  EXPECT_TRUE(rig.providers.activePage.value()->measurements.empty());
}

TEST(PageList, AReplayThatStillMissesTheMeasurementTellsTheUser) {
  PageListRig rig(page("A"));
  // Each write puts the bare page A back, so the measurement is missing after the replay as well.
  rig.pageStore.onMeasurementsWrite = [&](const ProjectPage &, const QString &) {
    rig.providers.openPage.open(page("A"));
  };
  EXPECT_THROW(runTask(rig.pageList.addMeasurement(line(""))), std::logic_error);
  EXPECT_EQ(rig.snackbar.messages(),
            std::vector<QString>{
                "Could not save your last measurement after syncing. Please try again."});
}

TEST(PageList, UndoStopsAfterFiftySteps) {
  PageListRig rig(page("A", {line("1", 0)}));
  // Each update records the list before it, lengths 0 to 50, making 51 entries for a limit of 50.
  for (int i = 1; i <= 51; ++i)
    runTask(rig.pageList.updateMeasurement(line("1", i)));
  EXPECT_EQ(rig.history.state().undoStack.size(), 50u);
  // Two undos more than there are entries; these find an empty stack and change nothing.
  for (int i = 0; i < 52; ++i)
    runTask(rig.pageList.undo());
  // The oldest step (0 → 1) was dropped, so undo ends at length 1.
  EXPECT_EQ(rig.providers.activePage.value()->measurements[0].linearDistance, 1);
  EXPECT_EQ(rig.history.state().redoStack.size(), 50u);
  runTask(rig.pageList.redo());
  EXPECT_EQ(rig.providers.activePage.value()->measurements[0].linearDistance, 2);
  // After the redo to length 2 a fresh change starts a new line of history, so the 49 steps still
  // to redo are dropped.
  runTask(rig.pageList.updateMeasurement(line("1", 7)));
  EXPECT_TRUE(rig.history.state().redoStack.empty());
}

TEST(PageList, UndoAfterAScaleChangeRecomputesTheOlderListForTheNewScale) {
  ProjectPage start = page("A", {line("1", 10)});
  start.scale = Scale{.uniformFactor = 1};
  PageListRig rig(start);
  runTask(rig.pageList.updateMeasurement(line("1", 99)));
  ProjectPage rescaled = *rig.providers.activePage.value();
  rescaled.scale = Scale{.uniformFactor = 2};
  // Reopening the page with another scale does not clear its history.
  rig.providers.openPage.open(rescaled);
  runTask(rig.pageList.undo());
  const auto &restored = rig.providers.activePage.value()->measurements[0];
  EXPECT_EQ(restored.points[1], QPointF(10, 0));
  // The restored points lie 10 apart, and the factor 2 makes that 20; the 10 stored with the old
  // list would be wrong at this scale.
  EXPECT_DOUBLE_EQ(*restored.linearDistance, 20);
}

TEST(PageList, UndoOfAGonePageKeepsTheEntry) {
  PageListRig rig(page("A", {line("1")}));
  runTask(rig.pageList.updateMeasurement(line("1", 5)));
  rig.providers.openPage.open(std::nullopt);
  // Page A is now neither open nor in the store, so the undo has nowhere to put the older list.
  rig.pageStore.pages.clear();
  runTask(rig.pageList.undo());
  EXPECT_EQ(rig.history.state().undoStack.size(), 1u);
}

TEST(PageList, AFailedUpdateLeavesNoHistoryStep) {
  PageListRig rig(page("A", {line("1")}));
  rig.pageStore.onMeasurementsWrite = [](const ProjectPage &, const QString &) {
    throw std::runtime_error("disk full");
  };
  EXPECT_THROW(runTask(rig.pageList.updateMeasurement(line("1", 5))), std::runtime_error);
  // With a step recorded, undo would offer to take back a change that was never stored.
  EXPECT_TRUE(rig.history.state().undoStack.empty());
}

// One rename or removal with its outcome. newName has no use in a removal, and writes stands for
// both one store write and one undo step, which go together.
struct PartCase {
  const char *name;
  bool rename;
  QString measurementUid;
  QString partId;
  QString newName;
  bool online;
  PartChangeOutcome expected;
  bool writes;
};

TEST(PageList, PartChanges) {
  using enum PartChangeStatus;
  // Offline is not a refusal: the change is written and can be undone. An unchanged name counts as
  // applied without a write, and a note is refused as unsupported, not for a missing part.
  const PartCase cases[] = {
      {"rename", true, "a", "hole", "Stair", true, {applied}, true},
      {"rename offline", true, "a", "hole", "Stair", false, {queuedOffline}, true},
      {"rename to the same name", true, "a", "main", "Room", true, {applied}, false},
      {"rename a missing part", true, "a", "gone", "X", true, {refused, PartChangeRefusal::partMissing}, false},
      {"rename on a missing measurement", true, "zz", "main", "X", true, {refused, PartChangeRefusal::parentMissing}, false},
      {"remove the hole", false, "a", "hole", "", true, {applied}, true},
      {"remove the original", false, "a", "main", "", true, {refused, PartChangeRefusal::partIsOriginal}, false},
      {"remove from a note", false, "n", "main", "", true, {refused, PartChangeRefusal::unsupported}, false},
  };
  const auto note = CanvasMeasurement::create(
      {.uid = "n", .measurementType = CanvasMeasurmentType::note});
  for (const auto &c : cases) {
    PageListRig rig(page("A", {areaWithHole(), note}));
    rig.connectivity.online = c.online;
    // The rename takes the new name before the page uid and the removal takes no name; the
    // arguments are all strings, so a swapped pair would still compile.
    const auto outcome =
        c.rename ? runTask(rig.pageList.renameMeasurementPart(c.measurementUid, c.newName, "A",
                                                              c.partId, "p1"))
                 : runTask(rig.pageList.removeMeasurementPart(c.measurementUid, "A", c.partId,
                                                              "p1"));
    EXPECT_EQ(outcome, c.expected) << c.name;
    EXPECT_EQ(rig.pageStore.measurementWrites.size(), c.writes ? 1u : 0u) << c.name;
    EXPECT_EQ(rig.history.state().undoStack.size(), c.writes ? 1u : 0u) << c.name;
  }
}

// Undo, redo and part changes that are one edit of the page travel as that edit; only a change
// that is more than one (a measurement put back in the middle of the list) is the whole list.
TEST(PageList, HistoryStepsAndPartChangesThatAreOneEditTravelAsIt) {
  using Kind = MeasurementEdit::Kind;
  struct Case {
    const char *name;
    std::vector<CanvasMeasurement> start;
    std::function<void(PageListRig &)> act; // its last write is checked
    std::optional<Kind> kind;               // none: the whole list
    QString uid;
  };
  // Cases that add a line leave uid empty, because the page list makes it up during the test.
  const std::vector<Case> cases{
      {"undo of an update",
       {line("1"), line("2")},
       [](PageListRig &rig) {
         runTask(rig.pageList.updateMeasurement(line("2", 40)));
         runTask(rig.pageList.undo());
       },
       Kind::update,
       "2"},
      {"undo of an add",
       {line("1")},
       [](PageListRig &rig) {
         runTask(rig.pageList.addMeasurement(line("")));
         runTask(rig.pageList.undo());
       },
       Kind::remove,
       ""},
      {"redo of an add",
       {line("1")},
       [](PageListRig &rig) {
         runTask(rig.pageList.addMeasurement(line("")));
         runTask(rig.pageList.undo());
         runTask(rig.pageList.redo());
       },
       Kind::add,
       ""},
      {"undo of removing the last",
       {line("1"), line("2")},
       [](PageListRig &rig) {
         runTask(rig.pageList.removeMeasurement("2"));
         runTask(rig.pageList.undo());
       },
       Kind::add,
       "2"},
      {"undo of removing the first",
       {line("1"), line("2")},
       [](PageListRig &rig) {
         runTask(rig.pageList.removeMeasurement("1"));
         runTask(rig.pageList.undo());
       },
       std::nullopt,
       ""},
      {"part rename",
       {areaWithHole()},
       [](PageListRig &rig) {
         runTask(rig.pageList.renameMeasurementPart("a", "Stair", "A", "hole", "p1"));
       },
       Kind::update,
       "a"},
      {"part removal",
       {areaWithHole()},
       [](PageListRig &rig) {
         runTask(rig.pageList.removeMeasurementPart("a", "A", "hole", "p1"));
       },
       Kind::update,
       "a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageListRig rig(page("A", c.start));
    c.act(rig);
    ASSERT_FALSE(rig.pageStore.measurementWrites.empty());
    const auto &write = rig.pageStore.measurementWrites.back();
    EXPECT_EQ(write.edit ? std::optional(write.edit->kind) : std::nullopt, c.kind);
    if (write.edit && !c.uid.isEmpty())
      EXPECT_EQ(write.edit->measurement.uid, c.uid);
    // With or without an edit, the write also carries the page's full list, which has to equal the
    // published one.
    EXPECT_EQ(rig.providers.activePage.value()->measurements, write.page.measurements);
  }
}

TEST(PageList, APartChangeLostToAnotherDeviceIsAConflict) {
  PageListRig rig(page("A", {areaWithHole()}));
  // The empty hook stores nothing, so the hole is still there after the write, as if another
  // device's list had won.
  rig.pageStore.onMeasurementsWrite = [](const ProjectPage &, const QString &) {};
  const auto outcome = runTask(rig.pageList.removeMeasurementPart("a", "A", "hole", "p1"));
  EXPECT_EQ(outcome.status, PartChangeStatus::conflictRefreshed);
  EXPECT_TRUE(rig.history.state().undoStack.empty());
}

TEST(PageList, PartChangeMessages) {
  using enum PartChangeStatus;
  EXPECT_FALSE(PartChangeOutcome{applied}.message());
  EXPECT_EQ(PartChangeOutcome{failed}.message(), "Could not save that change. Please retry.");
  EXPECT_EQ((PartChangeOutcome{refused, PartChangeRefusal::ambiguousIds}.message()),
            "This measurement has parts that cannot be told apart, so none can be removed.");
  EXPECT_EQ(PartChangeOutcome{queuedOffline}.message(),
            "Saved on this device. It will sync when you are back online.");
}

} // namespace

// The page list is destroyed while its write waits: the add ends with an error and nothing of
// the page list runs after the write.
TEST(PageList, APageListDestroyedWhileItsWriteWaitsEndsTheAddWithAnError) {
  PageListRig rig(page("A"));
  // A page list of its own, built on the rig's services, so that it can be destroyed while those
  // live on.
  auto pageList = std::make_unique<FileMeasurementsLocalNotifier>(FileMeasurementsLocalNotifier::Services{
      rig.providers, rig.canvas, rig.history, rig.pageStore, rig.clock, rig.snackbar,
      rig.connectivity});
  rig.pageStore.measurementsGate.closed = true;
  // The task starts at once and runs up to the closed gate.
  auto adding = pageList->addMeasurement(line(""));
  pageList.reset();
  rig.pageStore.measurementsGate.open();
  // The waiting task outlives its page list and must end by error instead of touching it.
  EXPECT_THROW(runTask(std::move(adding)), std::runtime_error);
  // The snackbar belongs to the rig and is still there, so a message from the ended add would show
  // up here.
  EXPECT_TRUE(rig.snackbar.shown.empty());
}
