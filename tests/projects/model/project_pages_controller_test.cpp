/*
 * Checks what a project's page list shows as rows, queued tasks, pulls and the open project
 * change, and how ProjectNeedsRecovery judges a project. The list tests store rows, take the list
 * from pageLists->of and call loaded to get past the pull and the debounced rebuild. Later writes
 * to the store are read back after rebuilt, which moves the virtual clock. The open project in
 * projectActive decides the measurement system, and a change of that system replaces the list, so
 * its reference has to be taken again from of.
 */
#include "projects_fixture.h"

#include "storage/local_queries.h"
#include "storage_fixtures.h"

namespace tavrin::test {
namespace {

using std::chrono::milliseconds;

// Project "p" is stored before a test body starts, so pages can be seeded under it at once.
class PagesTest : public ProjectsFixture {
protected:
  PagesTest() { addProject("p", false); }

  // The factor is widened to 64 bits before the multiplication: in 32 bits, 2148 seconds would
  // already overflow as microseconds.
  DateTime at(int seconds) const {
    return DateTime::fromMicrosecondsSinceEpoch(DateTime::utc(2025, 1, 1).microsecondsSinceEpoch +
                                                int64_t{seconds} * 1'000'000);
  }
  // Needs a task queued under the same key. It reads the stored row and replaces its status alone,
  // so the task keeps its type, project and page.
  void setStatus(const QString &key, OutboxTaskStatus status) {
    OutboxTaskEntity row = task(key);
    row.status = status;
    db->writeTxn([&] { db->outboxTaskEntitys().put(row); });
  }
  // Changes a copy and stores nothing: the system takes effect once the result is given to
  // projectActive.
  Project project(MeasurementSystem system) {
    Project p = projectOf("p");
    p.measurementSystem = system;
    return p;
  }
};

TEST_F(PagesTest, PagesComeInSourceOrderThenCreationThenId) {
  // Seeding order differs from the expected order, and d and e tie on index 2 and creation time,
  // so their ids alone decide between them. Page a shares index 2 but was created a second later,
  // so it follows both.
  seedPage("p", "a", 2, at(1));
  seedPage("p", "noIndex", std::nullopt, at(0));
  seedPage("p", "c", 1, at(5));
  seedPage("p", "e", 2, at(0));
  seedPage("p", "d", 2, at(0));
  // An index above the constant still sorts behind a page with no index at all, so noIndex comes
  // before past.
  seedPage("p", "past", ProjectPagesController::kMissingPdfPageIndex + 1, at(0));
  ProjectPagesController &list = pageLists->of("p");
  loaded(list);
  EXPECT_EQ(uids(list.state().pages),
            (std::vector<QString>{"c", "d", "e", "a", "noIndex", "past"}));
  EXPECT_FALSE(list.state().hasMore);
  EXPECT_FALSE(list.state().error);
}

TEST_F(PagesTest, APageLeavesTheListWhileItsDeletionIsQueued) {
  // A task that still has work ahead hides its page. After done or failed the page row decides
  // again, and since that row is live here, the page returns.
  const struct {
    OutboxTaskStatus status;
    bool shown;
  } cases[] = {{OutboxTaskStatus::pending, false},
               {OutboxTaskStatus::processing, false},
               {OutboxTaskStatus::done, true},
               {OutboxTaskStatus::failed, true}};
  seedPage("p", "keep", 1, at(0));
  seedPage("p", "gone", 2, at(0));
  ProjectPagesController &list = pageLists->of("p");
  loaded(list);
  // One task serves all the cases: each pass rewrites its status, so the page also has to come
  // back after having been hidden.
  queue("deletePage:gone", OutboxTaskType::deletePage, "p", QString("gone"), std::nullopt);
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    setStatus("deletePage:gone", c.status);
    // A rebuild from a page change: the row itself is still live.
    touchPage("keep");
    rebuilt();
    // The touch changed the name of "keep", which uids leaves out, so the expected lists stay the
    // same across passes.
    EXPECT_EQ(uids(list.state().pages),
              c.shown ? (std::vector<QString>{"keep", "gone"}) : (std::vector<QString>{"keep"}));
  }
}

// A rebuild converts again only measurements whose stored text changed; every page must still
// show what is stored, whichever page changed and however often.
TEST_F(PagesTest, PagesShowTheirStoredMeasurementsAfterEveryRebuild) {
  // Index 1 for a and 2 for b fix their places, so labels(0) reads a and labels(1) reads b
  // throughout.
  for (const QString &uid : {QString("a"), QString("b")}) {
    PageEntity row = seedPage("p", uid, uid == "a" ? 1 : 2, at(0));
    // seedPage takes no measurements, so the row it returns is completed and put a second time.
    row.measurements = {sampleMeasurementEmb(uid + "1")};
    db->writeTxn([&] { db->pageEntitys().put(row); });
  }
  ProjectPagesController &list = pageLists->of("p");
  loaded(list);
  // Joins uid and label, so a measurement shown under the wrong page or with an old label both
  // fail the comparison. at throws if a page has dropped out of the list.
  const auto labels = [&](int page) {
    std::vector<QString> out;
    for (const CanvasMeasurement &m : list.state().pages.at(page).measurements)
      out.push_back(m.uid + ":" + m.label);
    return out;
  };
  // Starts from the stored row, so additions pile up: after "x" page a holds a1 and ax, after "y"
  // it holds a1, ax and ay.
  const auto relabel = [&](const QString &uid, const QString &label) {
    PageEntity row = db->pageEntitys().getByKey(uid).value();
    row.measurements[0].label = label;
    row.measurements.push_back(sampleMeasurementEmb(uid + label));
    db->writeTxn([&] { db->pageEntitys().put(row); });
    rebuilt();
  };
  // The label b1 was stored with. Page b is never relabelled, so this stays the expectation while
  // a changes around it.
  const std::vector<QString> firstB{"b1:" + sampleMeasurementEmb("b1").label};
  relabel("a", "x");
  EXPECT_EQ(labels(0), (std::vector<QString>{"a1:x", "ax:" + sampleMeasurementEmb("ax").label}));
  EXPECT_EQ(labels(1), firstB);
  touchPage("b"); // changed, but not its measurements
  rebuilt();
  EXPECT_EQ(labels(0).front(), "a1:x");
  EXPECT_EQ(labels(1), firstB);
  relabel("a", "y");
  EXPECT_EQ(labels(0).front(), "a1:y");
  // Three measurements show that the second relabel was read in full, not just its changed first
  // label.
  EXPECT_EQ(labels(0).size(), 3u);
}

// A rebuild reads again only the measurements whose digest changed: a page whose measurements
// were written without one (by an earlier version) still shows them after every rebuild, and one
// whose measurements cannot be read is left out until they can.
TEST_F(PagesTest, PagesWithoutADigestOrWithUnreadableMeasurementsAcrossRebuilds) {
  // Equal index and creation time leave the order to the id: a, bad, old.
  for (const QString &uid : {QString("a"), QString("bad"), QString("old")}) {
    PageEntity row = seedPage("p", uid, 1, at(0));
    row.measurements = {sampleMeasurementEmb(uid + "1")};
    db->writeTxn([&] { db->pageEntitys().put(row); });
  }
  // Raw SQL reaches states that a put of the entity is not relied on to produce: a missing digest
  // here, and below a number where the uid should be text.
  db->exec(R"(UPDATE "PageEntity" SET "_measurementsDigest" = NULL WHERE uid = 'old')");
  db->exec(R"(UPDATE "PageEntity" SET measurements = '[{"uid":7}]' WHERE uid = 'bad')");
  ProjectPagesController &list = pageLists->of("p");
  loaded(list);
  const auto shown = [&] {
    std::vector<QString> out;
    for (const ProjectPage &page : list.state().pages)
      out.push_back(page.uid + ":" + (page.measurements.empty() ? "" : page.measurements[0].uid));
    return out;
  };
  // The first pass checks the initial load and the second a rebuild. Touching a brings the rebuild
  // about without changing the measurements of any page.
  for (int rebuild = 0; rebuild < 2; ++rebuild) {
    EXPECT_EQ(shown(), (std::vector<QString>{"a:a1", "old:old1"})) << rebuild;
    touchPage("a");
    rebuilt();
  }
  // The text can be read again from here on, and the rebuild that picks it up is once more caused
  // by a change to page a.
  db->exec(R"(UPDATE "PageEntity" SET measurements = '[{"uid":"fixed"}]' WHERE uid = 'bad')");
  touchPage("a");
  rebuilt();
  EXPECT_EQ(shown(), (std::vector<QString>{"a:a1", "bad:fixed", "old:old1"}));
}

// A page put into the list (an edit shown before it is stored) shows its stored measurements
// again after the next rebuild, though their text did not change.
TEST_F(PagesTest, APagePutInTheListShowsItsStoredMeasurementsAfterTheNextRebuild) {
  for (const QString &uid : {QString("a"), QString("b")}) {
    PageEntity row = seedPage("p", uid, 1, at(0));
    row.measurements = {sampleMeasurementEmb(uid + "1")};
    db->writeTxn([&] { db->pageEntitys().put(row); });
  }
  ProjectPagesController &list = pageLists->of("p");
  loaded(list);
  // This is a copy, so clearing it leaves both the list and the store as they were until the
  // upsert.
  ProjectPage shown = list.state().pages.at(0);
  shown.measurements.clear();
  list.upsertPageInState(shown);
  EXPECT_TRUE(list.state().pages.at(0).measurements.empty());
  // Touching b and not a matters: a's row stays as it was, so the rebuild has to notice by itself
  // that the page shown for a is not the stored one.
  touchPage("b");
  rebuilt();
  ASSERT_EQ(list.state().pages.at(0).measurements.size(), 1u);
  EXPECT_EQ(list.state().pages.at(0).measurements[0].uid, "a1");
}

TEST_F(PagesTest, PagesCarryTheOpenProjectsSystem) {
  seedPage("p", "a", 1, at(0));
  // Set before the list is taken, because a change of the system for "p" replaces a list that
  // already exists.
  projectActive.set(project(MeasurementSystem::metric));
  ProjectPagesController &list = pageLists->of("p");
  loaded(list);
  ASSERT_EQ(list.state().pages.size(), 1u);
  EXPECT_EQ(list.state().pages[0].measurementSystem, MeasurementSystem::metric);
  EXPECT_EQ(list.fetchPageById("a")->measurementSystem, MeasurementSystem::metric);
  EXPECT_FALSE(list.fetchPageById("missing"));

  // An upsert takes over the new name but not the imperial system, since the open project's metric
  // setting wins.
  ProjectPage imperial = list.state().pages[0];
  imperial.measurementSystem = MeasurementSystem::imperial;
  imperial.name = "Renamed";
  list.upsertPageInState(imperial);
  EXPECT_EQ(list.state().pages[0].name, "Renamed");
  EXPECT_EQ(list.state().pages[0].measurementSystem, MeasurementSystem::metric);

  // Another project open: pages keep their own system.
  Project other = project(MeasurementSystem::metric);
  other.uid = "other";
  projectActive.set(other);
  // Opening another project ended the metric setting for "p" and replaced its list, so the earlier
  // reference is not used again.
  ProjectPagesController &plain = pageLists->of("p");
  loaded(plain);
  EXPECT_EQ(plain.state().pages[0].measurementSystem, MeasurementSystem::imperial);
  // Acts on the state directly: the new system is visible without a rebuild.
  plain.replaceMeasurementSystemInState(MeasurementSystem::metric);
  EXPECT_EQ(plain.state().pages[0].measurementSystem, MeasurementSystem::metric);
}

TEST_F(PagesTest, AListIsRecreatedOnlyWhenTheOpenSystemForItChanges) {
  // The list has to exist first, so that there is something to replace.
  pageLists->of("p");
  int replaced = 0;
  QObject::connect(pageLists.get(), &ProjectPagesControllers::replaced,
                   [&](const QString &projectId) {
                     EXPECT_EQ(projectId, "p");
                     ++replaced;
                   });
  // What counts is the system open for "p", which runs none, none, imperial, imperial, metric,
  // none. A replacement is due where neighbours differ, including the step back to none.
  const struct {
    std::optional<MeasurementSystem> openSystem; // of project "p"; none: "other" is open
    bool recreated;
  } steps[] = {{std::nullopt, false},
               {MeasurementSystem::imperial, true},
               {MeasurementSystem::imperial, false},
               {MeasurementSystem::metric, true},
               {std::nullopt, true}};
  for (const auto &step : steps) {
    // With no system for "p", metric goes to the project "other", where it must not affect the
    // list of "p".
    Project open = project(step.openSystem.value_or(MeasurementSystem::metric));
    if (!step.openSystem)
      open.uid = "other";
    replaced = 0;
    projectActive.set(open);
    // Read straight after set with no events processed between, so the signal has to be sent
    // during set itself.
    EXPECT_EQ(replaced, step.recreated ? 1 : 0);
  }
}

TEST_F(PagesTest, AFailedPullStillEndsLoadingWithTheLocalPages) {
  seedPage("p", "a", 1, at(0));
  // The pull is answered with an error, so the page shown below can come only from the local
  // store.
  server().injectFault({"/v1/functions/getProjectPageDeltas", milliseconds(0), "unavailable"});
  ProjectPagesController &list = pageLists->of("p");
  loaded(list);
  EXPECT_FALSE(list.state().isLoading);
  EXPECT_EQ(uids(list.state().pages), std::vector<QString>{"a"});

  // A refresh loads until its rebuild, then shows what arrived meanwhile.
  seedPage("p", "b", 2, at(0));
  int done = 0;
  // The task runs up to its first wait inside this call, which is why loading can be checked on
  // the next line.
  track(list.refresh(), &done);
  EXPECT_TRUE(list.state().isLoading);
  // The end of the task is not yet the end of loading: the rebuild below still has to run.
  ASSERT_TRUE(waitUntil([&] { return done == 1; }));
  rebuilt();
  EXPECT_FALSE(list.state().isLoading);
  EXPECT_EQ(uids(list.state().pages), (std::vector<QString>{"a", "b"}));

  // Both pages are already shown, so loadMore has nothing to add and must leave the whole state
  // equal, the loading flag included.
  const ProjectPagesState before = list.state();
  list.loadMore();
  EXPECT_EQ(list.state(), before);
}

TEST_F(PagesTest, AListReplacedDuringItsPullFinishesQuietly) {
  seedPage("p", "a", 1, at(0));
  // A delay with no error code: the pull stays under way long enough for the list to be replaced
  // during it.
  server().injectFault({"/v1/functions/getProjectPageDeltas", milliseconds(200), ""});
  // The returned reference is dropped on purpose, as this list is replaced on the next line.
  pageLists->of("p");
  projectActive.set(project(MeasurementSystem::metric)); // replaces the list mid-pull
  ProjectPagesController &list = pageLists->of("p");
  loaded(list);
  EXPECT_EQ(list.state().pages[0].measurementSystem, MeasurementSystem::metric);
}

TEST_F(PagesTest, RecoveryStateFollowsMissingSourcesAndRunningUploads) {
  // The expected pair is needsRecovery, then whether an upload is running. A missing source on
  // either the page or the project sets the first. A task in processing clears it and sets the
  // second, even with both sources missing, while a pending one changes nothing.
  const struct {
    const char *name;
    bool pageMissing;
    bool projectMissing;
    std::optional<OutboxTaskType> upload;
    OutboxTaskStatus uploadStatus;
    RecoverUiState expected;
  } cases[] = {
      {"all fine", false, false, std::nullopt, OutboxTaskStatus::pending, {false, false}},
      {"page missing", true, false, std::nullopt, OutboxTaskStatus::pending, {true, false}},
      {"project missing", false, true, std::nullopt, OutboxTaskStatus::pending, {true, false}},
      {"original uploading",
       true,
       false,
       OutboxTaskType::uploadOriginal,
       OutboxTaskStatus::processing,
       {false, true}},
      {"page uploading",
       true,
       true,
       OutboxTaskType::addPage,
       OutboxTaskStatus::processing,
       {false, true}},
      {"upload only queued",
       true,
       false,
       OutboxTaskType::uploadOriginal,
       OutboxTaskStatus::pending,
       {true, false}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A project of its own for each case keeps the rows and tasks of earlier cases out of the
    // result.
    const QString projectId = QString("r-") + c.name;
    ProjectEntity row = addProject(projectId, false);
    row.syncState = c.projectMissing ? SyncState::missingSource : SyncState::synced;
    PageEntity page = seedPage(projectId, projectId + "-page", 1, at(0));
    page.syncState = c.pageMissing ? SyncState::missingSource : SyncState::synced;
    db->writeTxn([&] {
      db->projectEntitys().put(row);
      db->pageEntitys().put(page);
    });
    if (c.upload) {
      const QString key = "upload:" + projectId;
      queue(key, *c.upload, projectId, page.uid, std::nullopt);
      // The status is set before the recovery object exists, so its first value already reflects
      // the finished setup.
      setStatus(key, c.uploadStatus);
    }
    ProjectNeedsRecovery recovery(*db, projectId);
    // No value exists until the first one arrives, so the wait also guards the dereference below.
    ASSERT_TRUE(waitUntil([&] { return recovery.latest().has_value(); }));
    EXPECT_EQ(*recovery.latest(), c.expected);
  }
}

TEST_F(PagesTest, RecoveryStateFollowsChanges) {
  PageEntity page = seedPage("p", "a", 1, at(0));
  ProjectNeedsRecovery recovery(*db, "p");
  ASSERT_TRUE(waitUntil([&] { return recovery.latest().has_value(); }));
  EXPECT_FALSE(recovery.latest()->needsRecovery);
  page.syncState = SyncState::missingSource;
  db->writeTxn([&] { db->pageEntitys().put(page); });
  // latest keeps its earlier value until the change comes through, so the new one is waited for,
  // not read at once.
  ASSERT_TRUE(waitUntil([&] { return recovery.latest()->needsRecovery; }));
}

} // namespace
} // namespace tavrin::test
