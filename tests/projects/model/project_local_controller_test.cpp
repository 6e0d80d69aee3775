/*
 * Drives the project controller through saves, edits, scale changes, renames, deletes, file
 * recovery and the checks made when a page opens, then compares the places a result must reach:
 * the stored row, the open page, the canvas, the page list, the state and the snackbar. Calls that
 * must overlap are started with track() and awaited with waitUntil(); calls that stand alone go
 * through runTask(). Faults injected into the test server delay or refuse chosen functions, which
 * opens the window for a second save, a page switch or a close. Several tests loop over cases on
 * the same database, so a round starts from what the one before it left unless the loop resets it.
 */
#include "controller_fixture.h"

#include "measurement_fixtures.h"
#include "projects/model/error_text.h"
#include "support/map_read.h"
#include "sync/firebase_paths.h"
#include "sync/versioned_sync_api.h"

#include <sqlite3.h>

namespace tavrin::test {
namespace {

using std::chrono::milliseconds;

// The function that measurement saves call. Page changes such as scale and name go through
// applyPageMutation, so a fault on one leaves the other working.
const QString kMeasurementFunction = "/v1/functions/applyMeasurementMutation";

class ControllerTest : public ControllerFixture {
protected:
  // Each test starts with project p1 and its pages g1 and g2 already synced and no page opened.
  // The scale tests rely on neither page having a scale yet.
  ControllerTest() {
    syncedProject("p1");
    syncedPage("p1", "g1");
    syncedPage("p1", "g2");
  }

  // The user adds a measurement on the canvas, which saves the canvas's list without waiting.
  void add(const QString &id) {
    // The canvas list grows before the save is made, so each save carries the whole list so far:
    // the save for m2 sends m1 and m2. A page must be open, because the saved page is a copy of
    // the active one.
    canvas.measurements.push_back(line(id, "Wall " + id));
    track(controller->updateProjectPageMeasurements(
              activePage.value()->copyWith({.measurements = canvas.measurements}), "add"),
          &finished, &failure);
  }
  // Keeps the order of the list, so comparing the result checks the sequence of measurements as
  // well as which ones are there.
  static std::vector<QString> ids(const std::vector<CanvasMeasurement> &measurements) {
    std::vector<QString> result;
    for (const CanvasMeasurement &m : measurements)
      result.push_back(m.uid);
    return result;
  }
  // Null when the project's list has no such page. Look the page up again after each write instead
  // of keeping the pointer, since it points into the list's current state.
  const ProjectPage *listed(const QString &pageId) {
    for (const ProjectPage &page : pageLists->of("p1").state().pages)
      if (page.uid == pageId)
        return &page;
    return nullptr;
  }
  // m1 "Wall" saved, then relabelled by another device.
  void staleSetup() {
    // The order matters: this device saves m1 first and only then does the other device change it.
    // No pull follows, so the local copy is behind and the next save that carries m1 is stale.
    open("g1");
    runTask(controller->updateProjectPageMeasurements(pageWith("g1", {line("m1", "Wall")}), "a"));
    otherDeviceRelabels("p1", "g1", "m1", "Elsewhere");
  }

  // Counts tracked tasks that have ended, failed ones included, so a wait on it also ends when a
  // write throws.
  int finished = 0;
  // Stays null while no tracked task has failed. A test that loops over cases has to clear it
  // together with the counter.
  std::exception_ptr failure;
};

TEST_F(ControllerTest, TwoQuickSavesOfAPageRunOneAfterTheOther) {
  open("g1");
  // The delay hits one call only: the first save is held for 200 ms while the second is requested,
  // and the second then runs at normal speed.
  server().injectFault({kMeasurementFunction.toStdString(), milliseconds(200), "", 1});
  add("m1");
  add("m2");
  ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
  ASSERT_FALSE(failure);
  const int firstDone = printedAt("[MeasurementsSync][1] success");
  // printedAt() gives -1 for text that was not printed. Without this check a missing first success
  // would still count as earlier than the second start.
  ASSERT_GE(firstDone, 0);
  EXPECT_LT(firstDone, printedAt("[MeasurementsSync][2] start"));
  EXPECT_EQ(ids(stored("g1").measurements), (std::vector<QString>{"m1", "m2"}));
  EXPECT_EQ(activePage.value()->measurementsCount, 2);
  EXPECT_EQ(ids(canvas.measurements), (std::vector<QString>{"m1", "m2"}));
  EXPECT_EQ(controller->state(), ProjectState{});
}

TEST_F(ControllerTest, EditsMadeWhileSlowWritesRunAreAllKept) {
  open("g1");
  // Two calls are slowed, so after the first success there are about 300 ms in which the second is
  // still running and m4 can be added.
  server().injectFault({kMeasurementFunction.toStdString(), milliseconds(300), "", 2});
  add("m1");
  add("m2");
  add("m3");
  // By now three saves were asked for, with the lists m1, then m1 m2, then m1 m2 m3. If the first
  // answer put its own short list back on the canvas, the save of m4 would be built without m2 and
  // m3.
  ASSERT_TRUE(waitUntil([&] { return printedAt("[MeasurementsSync][1] success") >= 0; }));
  add("m4"); // during the second write
  ASSERT_TRUE(waitUntil([&] { return finished == 4; }));
  ASSERT_FALSE(failure);
  const std::vector<QString> all{"m1", "m2", "m3", "m4"};
  EXPECT_EQ(ids(stored("g1").measurements), all);
  EXPECT_EQ(ids(activePage.value()->measurements), all);
  EXPECT_EQ(ids(canvas.measurements), all);
  // The count in the page list has to follow the last save, not an earlier one that finished later
  // than the edit.
  EXPECT_EQ(listed("g1")->measurementsCount, 4);
}

// The project closes while its writes wait on the cloud: they end without touching the closed
// controller, and a save queued behind them does not run.
TEST_F(ControllerTest, WritesWaitingWhenTheProjectClosesEndWithoutIt) {
  Scale half;
  half.uniformFactor = 0.5;
  // An empty error means that the writes end without an exception. Empty storedIds skips the check
  // of the stored list.
  struct Case {
    const char *name;
    QString function;
    std::function<int()> start; // how many writes it started
    std::optional<QString> error;
    std::optional<std::vector<QString>> storedIds;
  };
  // With two saves, m1 is already at the server and is still stored, while m2 is waiting behind it
  // and ends with the closed message. The scale change is a single write already under way, so it
  // ends without an error.
  const std::vector<Case> cases{
      {"two saves", kMeasurementFunction,
       [&] {
         add("m1");
         add("m2");
         return 2;
       },
       ProjectLocalController::kClosedMessage, std::vector<QString>{"m1"}},
      {"scale with sheet size", "/v1/functions/applyPageMutation",
       [&] {
         track(controller->setProjectPageScale(half, PdfPageSize{612, 792}), &finished, &failure);
         return 1;
       },
       std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The round before destroyed its controller, so each case needs a new one before it opens the
    // page.
    makeController();
    open("g1");
    finished = 0;
    failure = nullptr;
    server().injectFault({c.function.toStdString(), milliseconds(200), "", 1});
    const int started = c.start();
    // Destroys the controller while the server still holds the first call. The wait below then
    // shows that the tasks left behind do end.
    controller.reset();
    ASSERT_TRUE(waitUntil([&] { return finished == started; }));
    EXPECT_EQ(failure ? std::optional(errorTextOf(failure)) : std::nullopt, c.error);
    if (c.storedIds)
      EXPECT_EQ(ids(stored("g1").measurements), *c.storedIds);
    // Marking the geometry is a step that follows a scale saved with a sheet size. Once the
    // controller is gone, that step must not happen.
    EXPECT_TRUE(geometry.stored.empty());
  }
}

TEST_F(ControllerTest, ASaveOfAnotherPageLeavesTheOpenPage) {
  open("g1");
  runTask(controller->updateProjectPageMeasurements(pageWith("g2", {line("m1", "Wall", "g2")}),
                                                    "other"));
  EXPECT_EQ(activePage.value()->uid, "g1");
  // The canvas shows g1, so a saved list of g2 must not be handed to it.
  EXPECT_EQ(canvas.applied, 0);
  ASSERT_TRUE(listed("g2"));
  EXPECT_EQ(listed("g2")->measurementsCount, 1);
  EXPECT_EQ(stored("g2").measurements.size(), 1u);
}

// An edit of the open page comes as an edit, and the controller publishes it to the open page.
// The page row is written in one transaction (with its queued tasks offline), plus one that
// settles each answer of the server online; a reorder is this device's own and is sent nowhere. A
// scale change writes the totals it gives in its own transaction and sends them after it. The
// open page is published once and the canvas is given only the totals it does not hold.
TEST_F(ControllerTest, AnEditOfTheOpenPageIsWrittenOnceAndPublishedOnce) {
  // SQLite calls this at each commit on the connection, with the pointer given at registration. It
  // must return 0, because any other value turns the commit into a rollback.
  const auto countCommits = [](void *commits) {
    ++*static_cast<int *>(commits);
    return 0;
  };
  runTask(controller->updateProjectPageMeasurements(
      pageWith("g1", {line("m1", "Wall"), line("m2", "Door")}), "seed"));
  // Waiting here keeps the commits of that pull out of the counts taken below.
  loaded(pageLists->of("p1")); // its first pull is done
  // The canvas's side of an edit: hand it over; the controller puts it on the open page.
  const auto fromCanvas = [&](MeasurementEdit edit) {
    // The open page is read when the edit starts, so each edit builds on the result of the one
    // before it.
    return controller->applyMeasurementEdit(*activePage.value(), std::move(edit), "edit");
  };
  // Each round changes the page anew: the second round's scale and name differ from the first's.
  const auto factor = [](bool online) { return online ? 0.5 : 0.25; };
  const auto name = [](bool online) { return online ? QString("Renamed") : QString("Again"); };
  // onlineCommits is the number expected with a connection; offline it is 1 for every case.
  // canvasApplies is how often the controller hands measurements back to the canvas.
  struct Case {
    const char *name;
    QString pageId;
    std::function<QCoro::Task<void>(bool online)> edit;
    int onlineCommits;
    std::function<void(const ProjectPage &stored, bool online)> check;
    int canvasApplies = 0;
  };
  // The order of the cases is part of the test. From m1 m2, the add gives m1 m2 m3, the reorder
  // gives m3 m1 m2, the update therefore finds m3 at index 0, and the remove leaves m1 m2 for the
  // scale case.
  const std::vector<Case> cases{
      {"add", "g1",
       [&](bool) {
         return fromCanvas({MeasurementEdit::Kind::add, line("m3", "Beam")});
       },
       2,
       [](const ProjectPage &page, bool) {
         EXPECT_EQ(ids(page.measurements), (std::vector<QString>{"m1", "m2", "m3"}));
       }},
      {"reorder", "g1",
       [&](bool) {
         return fromCanvas({.kind = MeasurementEdit::Kind::reorder, .order = {"m3", "m1", "m2"}});
       },
       1,
       [](const ProjectPage &page, bool) {
         EXPECT_EQ(ids(page.measurements), (std::vector<QString>{"m3", "m1", "m2"}));
       }},
      {"update", "g1",
       [&](bool) {
         return fromCanvas({MeasurementEdit::Kind::update, line("m3", "Beam 2")});
       },
       2,
       [](const ProjectPage &page, bool) {
         ASSERT_EQ(page.measurements.size(), 3u);
         EXPECT_EQ(page.measurements[0].label, "Beam 2");
       }},
      // As an undo of the add sends it.
      {"remove", "g1",
       [&](bool) {
         return fromCanvas({MeasurementEdit::Kind::remove, {.uid = "m3"}});
       },
       2,
       [](const ProjectPage &page, bool) {
         EXPECT_EQ(ids(page.measurements), (std::vector<QString>{"m1", "m2"}));
       }},
      {"scale of a measured page", "g1",
       [&](bool online) {
         // Three commits online: one writes the scale with the new totals, one settles the answer
         // to the scale and one settles the answer to the totals.
         return controller->setProjectPageScale(Scale{.uniformFactor = factor(online)});
       },
       3,
       [&](const ProjectPage &page, bool online) {
         // Online the row holds the versions the server stamped on the new totals too.
         ASSERT_EQ(page.measurements.size(), 2u);
         for (size_t i = 0; i < 2; ++i) {
           // The expected totals are 10 * 0.5 = 5 online and 10 * 0.25 = 2.5 offline. The offline
           // round thus cannot pass on totals left by the online one.
           EXPECT_EQ(page.measurements[i].linearDistance, 10 * factor(online));
           EXPECT_EQ(activePage.value()->measurements[i].linearDistance, 10 * factor(online));
         }
       },
       1},
      {"scale", "g2",
       [&](bool online) {
         // g2 has no measurements here, so no totals are sent: one commit for the row and one for
         // the server's answer.
         return controller->setProjectPageScale(Scale{.uniformFactor = factor(online)});
       },
       2,
       [&](const ProjectPage &page, bool online) {
         ASSERT_TRUE(page.scale);
         EXPECT_EQ(page.scale->uniformFactor, factor(online));
       }},
      {"rename", "g2",
       [&](bool online) {
         return controller->updateProjectPageName(name(online), *activePage.value());
       },
       2, [&](const ProjectPage &page, bool online) { EXPECT_EQ(page.name, name(online)); }},
  };
  for (const bool online : {true, false}) {
    connectivity.online = online;
    // The measurement the first round added goes, so that it can be added again.
    runTask(controller->applyMeasurementEdit(
        stored("g1"), {MeasurementEdit::Kind::remove, {.uid = "m3"}}, "undo"));
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (online ? " online" : " offline"));
      open(c.pageId);
      int published = 0;
      // Connected after the page is opened, so that the publish made by opening it is not counted.
      const QMetaObject::Connection counting =
          QObject::connect(&activePage, &StateHolderSignals::changed, [&] { ++published; });
      // The canvas counter runs on through all rounds, so each case compares against its value
      // just before the edit.
      const int applied = canvas.applied;
      int commits = 0;
      // The hook is set only around the edit, which keeps the commits of the setup out of the
      // count.
      sqlite3_commit_hook(db->connection().handle(), countCommits, &commits);
      runTask(c.edit(online));
      // The hook holds the address of a variable local to this round, so it has to be removed
      // before the round ends.
      sqlite3_commit_hook(db->connection().handle(), nullptr, nullptr);
      QObject::disconnect(counting);

      EXPECT_EQ(commits, online ? c.onlineCommits : 1);
      EXPECT_EQ(published, 1);
      // For add, reorder, update and remove the canvas already holds the result and gets nothing
      // back. Only the scale of the measured page gives it totals it did not have.
      EXPECT_EQ(canvas.applied, applied + c.canvasApplies);
      const ProjectPage row = stored(c.pageId);
      c.check(row, online);
      EXPECT_EQ(ids(activePage.value()->measurements), ids(row.measurements));
      EXPECT_EQ(listed(c.pageId)->measurementsCount, int64_t(row.measurements.size()));
    }
  }
}

// Another device relabelled the measurement edited here, or deleted it: then the message names
// the measurement whose edit was not kept.
TEST_F(ControllerTest, AStaleSaveReloadsTheLatestPage) {
  const QString reloaded = ProjectLocalController::kStaleReloadedMessage;
  const QString notKept =
      "\"Wall 2\" was deleted on another device, so your change to it was not kept.";
  // suppress hides only the notice that the page was reloaded; the reload itself takes place
  // either way.
  const struct {
    bool deleted;
    bool suppress;
    std::vector<QString> labels; // after the reload
    std::vector<QString> shown;
  } cases[] = {
      {false, false, {"Elsewhere"}, {reloaded}},
      {false, true, {"Elsewhere"}, {}},
      {true, false, {}, {notKept}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.deleted) + std::to_string(c.suppress));
    staleSetup();
    // The deletion comes on top of the relabelling made in the setup, so m1 is gone from the
    // server when the save arrives.
    if (c.deleted)
      otherDeviceDeletes("p1", "g1", "m1");
    snackbar.shown.clear();
    const auto pulls = [&] {
      return tracedCount("[Sync][Delta] resolve stale project=p1 page=g1");
    };
    // The trace keeps the lines of earlier rounds, so only the difference counts.
    const auto pullsBefore = pulls();
    // The save carries the edited m1 and a new m2 as one list. When it is found stale the whole
    // list gives way to the server's page, which is why the expected labels never include "Door".
    runTask(controller->updateProjectPageMeasurements(
        pageWith("g1", {line("m1", "Wall 2"), line("m2", "Door")}), "edit", c.suppress));
    EXPECT_EQ(pulls() - pullsBefore, 1); // one forced re-pull per conflict
    std::vector<QString> labels;
    for (const CanvasMeasurement &m : activePage.value()->measurements)
      labels.push_back(m.label);
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(canvas.measurements.size(), c.labels.size());
    // A conflict settled by a reload is not a failure: runTask() does not throw and the state
    // carries no error.
    EXPECT_EQ(controller->state(), ProjectState{});
    std::vector<QString> shown;
    for (const auto &s : snackbar.shown)
      shown.push_back(s.message);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(ControllerTest, AFailedSaveRollsBackTheOpenPageAndItsCount) {
  // In the stale cases the save conflicts and the pull that would resolve it is refused. In the
  // refused cases the save itself is turned down, and then suppress does not silence the snackbar.
  const struct {
    const char *name;
    bool stale; // another device changed the page and the reload cannot happen
    bool suppress;
    const char *error; // the state's error; empty: the error's own text
    const char *shown; // the snackbar; empty: none, "*": "Unable to update measurements: " + text
  } cases[] = {
      {"stale, not resolved", true, false, ProjectLocalController::kStaleMessage,
       ProjectLocalController::kStaleMessage},
      {"stale, not resolved, suppressed", true, true, ProjectLocalController::kStaleMessage, ""},
      {"refused", false, false, "", "*"},
      {"refused, suppressed", false, true, "", "*"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    staleSetup();
    // A full copy, so the comparison below covers every compared field of the page and not only
    // its measurements.
    const ProjectPage before = *activePage.value();
    // The save itself pulls nothing: only the pull of the newer versions meets the fault.
    if (c.stale)
      server().injectFault({"/v1/functions/getProject", milliseconds(0), "permission-denied"});
    else
      server().injectFault(
          {kMeasurementFunction.toStdString(), milliseconds(0), "permission-denied", 1});
    snackbar.shown.clear();
    std::exception_ptr error;
    // A save that cannot be kept throws out of runTask(). The exception is held here so that the
    // rollback can be checked after it.
    try {
      runTask(controller->updateProjectPageMeasurements(
          pageWith("g1", {line("m1", "Wall 2"), line("m2", "Door")}), "edit", c.suppress));
    } catch (...) {
      error = std::current_exception();
    }
    server().clearFaults();
    ASSERT_TRUE(error);
    EXPECT_EQ(*activePage.value(), before);
    // The failed save held two measurements, so a count of 1 shows that the list was rolled back
    // as well.
    EXPECT_EQ(listed("g1")->measurementsCount, 1);
    ASSERT_TRUE(controller->state().error);
    const QString text = controller->state().error.value();
    // An empty expected text means there is no fixed message to compare; the state's own text is
    // then used to build the expected snackbar.
    if (*c.error)
      EXPECT_EQ(text, c.error);
    EXPECT_FALSE(controller->state().isLoading);
    if (!*c.shown) {
      EXPECT_TRUE(snackbar.shown.empty());
      continue;
    }
    ASSERT_EQ(snackbar.shown.size(), 1u);
    EXPECT_EQ(snackbar.shown[0].message,
              QString(c.shown) == "*" ? "Unable to update measurements: " + text : c.shown);
  }
}

TEST_F(ControllerTest, AScaleWithSheetSizeMarksGeometryAndRewritesTotals) {
  open("g1");
  runTask(controller->updateProjectPageMeasurements(pageWith("g1", {line("m1", "Wall")}), "a"));
  waitUntil([&] { return !engine->isWorking(); });
  const std::optional<double> lengthBefore = stored("g1").measurements[0].linearDistance;
  Scale half;
  half.uniformFactor = 0.5;
  // The sheet size is what makes the geometry get recorded. The later call without one leaves that
  // record at a single entry.
  runTask(controller->setProjectPageScale(half, PdfPageSize{612, 792}));
  EXPECT_EQ(geometry.stored, std::vector<QString>{"g1"});
  const ProjectPage page = stored("g1");
  EXPECT_EQ(page.pdfPageWidthPts, 612.0);
  EXPECT_EQ(page.pdfPageHeightPts, 792.0);
  ASSERT_TRUE(page.scale);
  EXPECT_NE(page.measurements[0].linearDistance, lengthBefore);
  // The open page must show the same recalculated total as the row, not one that it worked out
  // differently.
  EXPECT_EQ(activePage.value()->measurements[0].linearDistance,
            page.measurements[0].linearDistance);
  EXPECT_EQ(tracedCount("[ScaleTotals] page=g1 changed=1"), 1);

  // The same scale again changes no total and writes nothing.
  runTask(controller->setProjectPageScale(half));
  EXPECT_EQ(tracedCount("[ScaleTotals] page=g1 changed=0"), 1);
  // Compares the whole measurements, so a rewrite that changed anything besides the total would
  // show up too.
  EXPECT_EQ(stored("g1").measurements, page.measurements);
  EXPECT_EQ(geometry.stored.size(), 1u);
  EXPECT_EQ(controller->state(), ProjectState{});
}

TEST_F(ControllerTest, AFailedScaleChangeRestoresOnlyThePageStillOpen) {
  Scale half;
  half.uniformFactor = 0.5;
  for (const bool switchPage : {false, true}) {
    SCOPED_TRACE(switchPage);
    open("g1");
    // The delay leaves time to look at the page, and to switch to another, before the refusal
    // arrives.
    server().injectFault(
        {"/v1/functions/applyPageMutation", milliseconds(200), "permission-denied", 1});
    snackbar.shown.clear();
    int done = 0;
    std::exception_ptr error;
    track(controller->setProjectPageScale(half), &done, &error);
    // The new scale is on the open page as soon as the call is made, before the server has
    // answered. That early change is what a refusal has to undo.
    EXPECT_TRUE(activePage.value()->scale);
    if (switchPage)
      open("g2");
    ASSERT_TRUE(waitUntil([&] { return done == 1; }));
    server().clearFaults();
    ASSERT_TRUE(error);
    // Undoing the change must not bring g1 back once the user has moved to g2, and must not leave
    // a scale on the page that is open.
    EXPECT_EQ(activePage.value()->uid, switchPage ? "g2" : "g1");
    EXPECT_FALSE(activePage.value()->scale);
    // The failure is reported in both rounds, even when the page it concerns is no longer open.
    ASSERT_EQ(snackbar.shown.size(), 1u);
    EXPECT_TRUE(snackbar.shown[0].message.startsWith("Unable to update scale: "));
  }
}

// The cloud takes the scale but refuses the totals sent after it: the page keeps the scale with
// its old totals, and the open page and the canvas show the page as stored.
TEST_F(ControllerTest, AScaleWhoseTotalsAreRefusedKeepsTheScaleWithTheOldTotals) {
  open("g1");
  runTask(controller->updateProjectPageMeasurements(pageWith("g1", {line("m1", "Wall")}), "a"));
  const std::optional<double> lengthBefore = stored("g1").measurements[0].linearDistance;
  // Injected after the first save, which uses the same function and would otherwise take the
  // refusal meant for the totals.
  server().injectFault(
      {kMeasurementFunction.toStdString(), milliseconds(0), "permission-denied", 1});
  snackbar.shown.clear();
  // Returns normally although the totals are refused: the scale was accepted, so the call does not
  // throw and the user learns of it from the snackbar alone.
  runTask(controller->setProjectPageScale(Scale{.uniformFactor = 0.5}));
  server().clearFaults();
  const ProjectPage row = stored("g1");
  ASSERT_TRUE(row.scale);
  EXPECT_EQ(row.scale->uniformFactor, 0.5);
  EXPECT_EQ(row.measurements[0].linearDistance, lengthBefore);
  EXPECT_EQ(activePage.value()->measurements[0].linearDistance, lengthBefore);
  EXPECT_EQ(canvas.measurements[0].linearDistance, lengthBefore);
  ASSERT_EQ(snackbar.shown.size(), 1u);
  EXPECT_EQ(snackbar.shown[0].message, ProjectLocalController::kTotalsFailedMessage);
  EXPECT_EQ(controller->state(), ProjectState{});
}

TEST_F(ControllerTest, RenamingTheProjectReachesItsPagesTheOpenPageAndTheCanvas) {
  const Project project = projectOf("p1");
  // The rename updates the active project, so one has to be set first.
  projectActive.set(project);
  open("g1");
  loaded(pageLists->of("p1"));
  runTask(controller->updateProjectName("Tower", "Ten floors", MeasurementSystem::metric, project));
  EXPECT_EQ(projectActive.value()->name, "Tower");
  EXPECT_EQ(projectActive.value()->description, "Ten floors");
  EXPECT_EQ(projectActive.value()->measurementSystem, MeasurementSystem::metric);
  // Exact equality works because the time comes from the test's clock.
  EXPECT_EQ(projectActive.value()->lastEdited, clock.now());
  EXPECT_EQ(activePage.value()->measurementSystem, MeasurementSystem::metric);
  EXPECT_EQ(canvas.system, MeasurementSystem::metric);
  EXPECT_EQ(canvas.applied, 1);
  // The system change recreated the list; its pages carry the new system.
  ProjectPagesController &list = pageLists->of("p1");
  loaded(list);
  ASSERT_EQ(list.state().pages.size(), 2u);
  for (const ProjectPage &page : list.state().pages)
    EXPECT_EQ(page.measurementSystem, MeasurementSystem::metric);
  EXPECT_EQ(controller->state(), ProjectState{});
}

TEST_F(ControllerTest, RenamingAPageRenamesTheOpenPage) {
  open("g1");
  runTask(controller->updateProjectPageName("Ground floor", stored("g1")));
  EXPECT_EQ(activePage.value()->name, "Ground floor");
  EXPECT_EQ(stored("g1").name, "Ground floor");
}

// The second rename waits for the first, so it is sent on the version the first left.
TEST_F(ControllerTest, TwoQuickRenamesOfAPageRunOneAfterTheOther) {
  open("g1");
  // Only the first rename is held for 200 ms, which lets the second be requested while it is under
  // way.
  server().injectFault({"/v1/functions/applyPageMutation", milliseconds(200), "", 1});
  track(controller->updateProjectPageName("Ground floor", stored("g1")), &finished, &failure);
  track(controller->updateProjectPageName("Roof", stored("g1")), &finished, &failure);
  ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
  // The streamed message is evaluated only when the assertion fails, so errorTextOf() is not
  // called with a null exception here.
  ASSERT_FALSE(failure) << errorTextOf(failure).toStdString();
  EXPECT_EQ(stored("g1").name, "Roof");
  EXPECT_EQ(activePage.value()->name, "Roof");
  // Read from the server's document as well, since the local row alone would not show that the
  // second rename was accepted there.
  EXPECT_EQ(readText(serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1")), "name"), "Roof");
  EXPECT_TRUE(snackbar.shown.empty());
  EXPECT_EQ(controller->state(), ProjectState{});
}

TEST_F(ControllerTest, DeletesForgetTheUndoStepsOfTheirPages) {
  open("g1");
  controller->deleteProjectPage(stored("g1"));
  // Checked right after the call, with no task to wait for: the open page is closed by the time
  // the delete returns.
  EXPECT_FALSE(activePage.value());
  EXPECT_EQ(canvas.dropped, std::vector<QString>{"g1"});
  canvas.dropped.clear();
  controller->deleteProject(projectOf("p1"));
  // The order in which the pages are dropped does not matter, so the list is sorted before it is
  // compared.
  std::sort(canvas.dropped.begin(), canvas.dropped.end());
  EXPECT_EQ(canvas.dropped, (std::vector<QString>{"g1", "g2"}));
  // A deleted project keeps its row, marked as deleted, and can still be found by its key.
  EXPECT_TRUE(db->projectEntitys().getByKey("p1")->isDeleted);
}

TEST_F(ControllerTest, RecoveryExplainsAWrongFile) {
  create("plan-page.png", "From an image");
  // The project's id is not known in advance, so the new row is found by its name.
  const std::optional<ProjectEntity> made =
      db->projectEntitys().where(textEqualTo("name", "From an image")).findFirst();
  ASSERT_TRUE(made);
  const Project project = projectOf(made->uid);
  auto picked = [](const QString &plan) {
    return PlatformPickedFile{planBytes(plan), plan, "/picked/" + plan};
  };
  // One answer is used up per picker that opens. A cancelled file picker leads on to the image
  // picker, while a picked PDF is judged at once, so that case lists a single answer.
  const struct {
    const char *name;
    std::vector<std::optional<PlatformPickedFile>> answers; // file picker, then image picker
    bool accepted;
    std::optional<QString> error;
  } cases[] = {
      {"both pickers cancelled", {std::nullopt, std::nullopt}, false, std::nullopt},
      {"a pdf",
       {picked("letter-1.pdf")},
       false,
       "Wrong file. This project expects a IMAGE, but you picked a PDF. Please pick the original "
       "file."},
      {"another image",
       {std::nullopt, picked("plan-page.jpg")},
       false,
       "That is not the original file for this project. Please select the exact same file used "
       "originally."},
      {"the original", {std::nullopt, picked("plan-page.png")}, true, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    pickerPlatform.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(runTask(controller->recoverProjectSource(project)), c.accepted);
    // The explanation goes into the state and not the snackbar. The last case follows two
    // failures, so it also shows that an old error is cleared.
    EXPECT_EQ(controller->state(), (ProjectState{false, c.error}));
    // An answer left over would mean that a picker expected to open did not.
    EXPECT_TRUE(pickerPlatform.answers.empty());
  }
  EXPECT_TRUE(snackbar.shown.empty());
}

TEST_F(ControllerTest, APageOpenedUnturnedOrWhileDrawingIsNotRepaired) {
  // The measurement is only in this copy, handed straight to the check; it is not stored.
  ProjectPage page = stored("g1");
  page.measurements = {line("m1", "Wall")};
  open("g1");
  const struct {
    const char *name;
    bool swapped;
    bool busy;
  } cases[] = {{"not turned", false, false}, {"drawing", true, true}};
  // The first case has nothing to turn. The second has a turned page, but the busy canvas alone
  // must hold the repair back.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    geometry.geometry = LoadedPageGeometry{
        .pageId = "g1", .rasterWidth = 10, .rasterHeight = 20, .swapped = c.swapped};
    canvas.busy = c.busy;
    runTask(controller->checkPageOnOpen(page));
    EXPECT_EQ(printedAt("[RotatedRepair]"), -1);
    EXPECT_EQ(printedAt("[LinearRunsHeal]"), -1);
  }
}

TEST_F(ControllerTest, OpeningAPageHealsItsLinearRunsAndAsksForTheTurnRepair) {
  // A run with an added part whose stored total is wrong.
  CanvasMeasurement run =
      linearRun({{0, 0}, {10, 0}}, {part(MeasurementRelation::main, {{0, 0}, {10, 0}}, "a"),
                                    part(MeasurementRelation::add, {{0, 5}, {10, 5}}, "b")});
  run.fileId = "g1";
  // The run is saved through the controller first, so that the row and the server agree before the
  // total is spoiled.
  runTask(controller->updateProjectPageMeasurements(pageWith("g1", {run}), "seed"));
  // The cloud keeps totals right: a wrong one is left by an older version on this device.
  run = MeasEmbMapper::toRemote(db->pageEntitys().getByKey("g1")->measurements.at(0));
  // A total that the two parts of length 10 do not give, so it is easy to tell whether it was
  // recalculated.
  run.linearDistance = 999;
  // Written straight into the row, past the controller, so the wrong total stays on this device.
  // It has to happen before the page is opened for the open page to start with it.
  db->writeTxn([&] {
    PageEntity row = db->pageEntitys().getByKey("g1").value();
    row.measurements = std::vector<MeasurementEmb>{MeasMapper::toEmb(run)};
    db->pageEntitys().putByKey(row);
  });
  open("g1");
  // Reset after opening, so that only what the check hands to the canvas is counted.
  canvas.applied = 0;
  geometry.geometry =
      LoadedPageGeometry{.pageId = "g1", .rasterWidth = 20, .rasterHeight = 10, .swapped = true};
  runTask(controller->checkPageOnOpen(stored("g1")));

  // Only the presence of an outcome is checked: the test shows that the repair was asked for, not
  // what it decided.
  EXPECT_GE(printedAt("[RotatedRepair] page=g1 outcome="), 0);
  EXPECT_GE(printedAt("[LinearRunsHeal] page=g1 changed=1"), 0);
  EXPECT_EQ(canvas.dropped, std::vector<QString>{"g1"});
  EXPECT_EQ(canvas.applied, 1);
  // The total is optional, so it must be known to hold a value before it is dereferenced below.
  ASSERT_TRUE(stored("g1").measurements[0].linearDistance);
  EXPECT_NE(*stored("g1").measurements[0].linearDistance, 999);
  EXPECT_EQ(activePage.value()->measurements, stored("g1").measurements);
}

} // namespace
} // namespace tavrin::test
