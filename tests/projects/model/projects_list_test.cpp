/*
 * Checks the project list and the project search, each on its own fixture. List tests store
 * projects and pages, call start to build the controller and its first state, and call rebuilt
 * after later changes they want shown. Search tests open a notifier over one project that is also
 * in the cloud and one that is local, then vary connectivity, server faults and timing. Several
 * tests step the virtual clock to just before and exactly onto the end of a debounce, so their
 * numbers depend on those pauses.
 */
#include "projects_fixture.h"

#include "projects/model/project_search_local_notifier.h"
#include "projects/model/projects_list_controller.h"
#include "storage/local_queries.h"

namespace tavrin::test {
namespace {

using std::chrono::milliseconds;

class ListTest : public ProjectsFixture {
protected:
  // Runs before the teardown of ProjectsFixture. The list goes first, and the wait then lets work
  // it started in the engine come to an end.
  ~ListTest() override {
    list.reset();
    waitUntil([&] { return !engine->isWorking(); });
  }

  DateTime at(int seconds) const {
    return DateTime::fromMicrosecondsSinceEpoch(DateTime::utc(2025, 1, 1).microsecondsSinceEpoch +
                                                int64_t{seconds} * 1'000'000);
  }
  // totalPages and previews are the values stored on the project row. No page rows are created, so
  // a test can make the two disagree.
  ProjectEntity project(const QString &id, int createdAt, int64_t totalPages = 0,
                        std::vector<PagePreviewEmb> previews = {}) {
    ProjectEntity row = addProject(id, false);
    row.created = at(createdAt);
    row.totalPages = totalPages;
    row.pagesPreview = std::move(previews);
    db->writeTxn([&] { db->projectEntitys().put(row); });
    return row;
  }
  static PagePreviewEmb preview(const QString &uid, const QString &serverPath = {}) {
    PagePreviewEmb p;
    p.uid = uid;
    p.name = "Preview " + uid;
    p.serverPath = serverPath;
    return p;
  }
  // The signal is connected before the first rebuild fires, so that one is counted too, and tests
  // compare against a count taken after start.
  void start() {
    list = std::make_unique<ProjectsListController>(*db, *engine, timers);
    QObject::connect(list.get(), &ProjectsListController::stateChanged, [this] { ++rebuilds; });
    rebuilt();
  }
  // The reference points into the list's state, so it is read before the next rebuild. A project
  // that is not listed ends the test with an exception.
  const Project &listed(const QString &id) {
    for (const Project &p : list->state().projects)
      if (p.uid == id)
        return p;
    throw std::runtime_error("not listed");
  }

  std::unique_ptr<ProjectsListController> list;
  int rebuilds = 0;
};

// Live page rows outrank the stored count. twoLive stores 5 but has two rows, one of them queued
// for deletion, so it shows 1. noneLive has no rows and falls back to its stored 5.
TEST_F(ListTest, ThePageCountLeavesOutPagesOnTheirWayOut) {
  project("twoLive", 1, 5);
  seedPage("twoLive", "a", 1, at(0));
  seedPage("twoLive", "b", 2, at(0));
  queue("deletePage:b", OutboxTaskType::deletePage, "twoLive", QString("b"), std::nullopt);
  project("noneLive", 2, 5);
  project("nothing", 3, 0);
  start();
  EXPECT_EQ(listed("twoLive").totalPages, 1);
  EXPECT_EQ(listed("noneLive").totalPages, 5);
  EXPECT_EQ(listed("nothing").totalPages, 0);
}

TEST_F(ListTest, PreviewsSkipGonePagesAndFillUpFromTheNewest) {
  // The entry for b is kept, and the places left go to the newest other pages, d and c. Page a is
  // the oldest and gets none, so three previews remain.
  project("p", 1, 0, {preview("gone"), preview("b")});
  seedPage("p", "a", 1, at(0));
  seedPage("p", "b", 2, at(1));
  seedPage("p", "c", 3, at(2));
  seedPage("p", "d", 4, at(3));
  // This page has the latest creation time, so it would be the first one filled in if deleted rows
  // were not skipped.
  PageEntity gone = seedPage("p", "gone", 0, at(4));
  gone.isDeleted = true;
  db->writeTxn([&] { db->pageEntitys().put(gone); });
  // There are no page rows here, so the previews come from the entries alone, and the type follows
  // the file ending whatever its case: SHEET.PDF counts as a pdf.
  project("remote", 2, 0,
          {preview("shot", "https://files.example/shot.png"),
           preview("sheet", "https://files.example/SHEET.PDF")});
  start();
  EXPECT_EQ(uids(listed("p").pagesPreview), (std::vector<QString>{"b", "c", "d"}));
  const std::vector<ProjectPage> &fromEntries = listed("remote").pagesPreview;
  ASSERT_EQ(fromEntries.size(), 2u);
  for (const ProjectPage &page : fromEntries) {
    EXPECT_EQ(page.type, page.uid == "sheet" ? ProjectFileType::pdf : ProjectFileType::image);
    EXPECT_EQ(page.sizeInBytes, 0);
    EXPECT_EQ(page.projectUID, "remote");
  }
}

TEST_F(ListTest, TheWindowGrowsByTwentyOnLoadMore) {
  // Ids are padded to two digits, as in p07, and a higher number means a later creation.
  for (int i = 0; i < 20; ++i)
    project(QString("p%1").arg(i, 2, 10, QChar('0')), i);
  start();
  EXPECT_EQ(list->state().projects.size(), 20u);
  // Exactly 20 projects fill the window with none left over, so a full window alone must not count
  // as more.
  EXPECT_FALSE(list->state().hasMore);
  const ProjectsListState full = list->state();
  runTask(list->loadMoreProjects()); // nothing more: nothing happens
  EXPECT_EQ(list->state(), full);
  EXPECT_EQ(list->windowSize(), 20);

  // The newest project enters at the front and pushes p00 out of the window, which is what turns
  // hasMore on.
  project("p20", 20);
  rebuilt();
  EXPECT_EQ(list->state().projects.size(), 20u);
  EXPECT_TRUE(list->state().hasMore);
  EXPECT_EQ(list->state().projects.front().uid, "p20");
  int done = 0;
  // Both calls finish, but the window grows from 20 to 40 and not to 60, so the second one added
  // nothing.
  track(list->loadMoreProjects(), &done);
  track(list->loadMoreProjects(), &done); // while one runs: nothing
  EXPECT_TRUE(list->state().isLoading);
  ASSERT_TRUE(waitUntil([&] { return done == 2; }));
  rebuilt();
  EXPECT_EQ(list->windowSize(), 40);
  EXPECT_EQ(list->state().projects.size(), 21u);
  EXPECT_FALSE(list->state().hasMore);
  EXPECT_FALSE(list->state().isLoading);

  // A refresh takes the window back to its first size, so one of the 21 projects drops out again.
  runTask(list->refreshProjects());
  rebuilt();
  EXPECT_EQ(list->windowSize(), 20);
  EXPECT_EQ(list->state().projects.size(), 20u);
}

TEST_F(ListTest, ABurstOfChangesRebuildsOnce) {
  project("p", 1);
  start();
  // Taken after start, so the first rebuild is not part of the comparison.
  const int before = rebuilds;
  ProjectEntity row = db->projectEntitys().getByKey("p").value();
  row.name = "Renamed";
  db->writeTxn([&] { db->projectEntitys().put(row); });
  QCoreApplication::processEvents();
  // The changes lie 100 ms apart, less than the 120 ms pause, so each one starts the pause anew.
  // 119 ms after the last there is still no rebuild, and 1 ms later exactly one covers all three.
  clock.advance(milliseconds(100));
  seedPage("p", "a", 1, at(0));
  clock.advance(milliseconds(100));
  project("q", 2);
  QCoreApplication::processEvents();
  clock.advance(milliseconds(119));
  EXPECT_EQ(rebuilds, before);
  clock.advance(milliseconds(1));
  EXPECT_EQ(rebuilds, before + 1);
  EXPECT_EQ(listed("p").name, "Renamed");
  EXPECT_EQ(listed("p").totalPages, 1);
  EXPECT_EQ(list->state().projects.size(), 2u);
}

TEST_F(ListTest, AProjectOutsideTheWindowIsStillFound) {
  // Of 21 projects the oldest, p00, misses the window of 20. Its row stores 3 pages, but one live
  // page makes the count 1, as it would in the list.
  for (int i = 0; i < 21; ++i)
    project(QString("p%1").arg(i, 2, 10, QChar('0')), i, 3);
  seedPage("p00", "a", 1, at(0));
  start();
  ASSERT_EQ(list->state().projects.back().uid, "p01");
  const std::optional<Project> oldest = list->fetchProjectById("p00");
  ASSERT_TRUE(oldest);
  EXPECT_EQ(oldest->totalPages, 1);
  EXPECT_EQ(uids(oldest->pagesPreview), std::vector<QString>{"a"});
  EXPECT_FALSE(list->fetchProjectById("absent"));
  ProjectEntity row = db->projectEntitys().getByKey("p00").value();
  row.isDeleted = true;
  // No rebuild follows, so the lookup has to see the deletion in the store and not in the list's
  // state.
  db->writeTxn([&] { db->projectEntitys().put(row); });
  EXPECT_FALSE(list->fetchProjectById("p00"));
}

// --- search

class SearchTest : public ProjectsFixture {
protected:
  // The two names decide the searches below: "Project" matches p1 and "Tower" matches local, which
  // the cloud does not hold.
  SearchTest() {
    syncedProject("p1"); // "Project p1", in the cloud too
    ProjectEntity local = addProject("local", false);
    local.name = "Local Tower";
    db->writeTxn([&] { db->projectEntitys().put(local); });
  }
  // A new call replaces the notifier, so a reference from an earlier call must not be used after
  // it. The check has to be set up as the test wants before the search runs.
  ProjectSearchLocalNotifier &search(ConnectivityCheck &check) {
    notifier = std::make_unique<ProjectSearchLocalNotifier>(
        ProjectSearchServices{*repo, cloud, check, timers});
    notifier->onScreenOpened();
    return *notifier;
  }
  // Sorted, so these tests compare which projects are found and not their order. Expected lists
  // must be in sorted order too.
  static std::vector<QString> ids(const std::vector<Project> &projects) {
    std::vector<QString> result;
    for (const Project &p : projects)
      result.push_back(p.uid);
    std::sort(result.begin(), result.end());
    return result;
  }

  ProjectRepository cloud{*app};
  std::unique_ptr<ProjectSearchLocalNotifier> notifier;
  const std::vector<QString> everything{"local", "p1"};
};

TEST_F(SearchTest, TypingSearchesLocallyOnlyOffline) {
  FakeConnectivity failing;
  failing.failure = "no network stack";
  // The pause is 200 ms: nothing changes at 199, and at 200 the filters count as applied in both
  // modes. Offline the list narrows to "local"; online it stays whole, as typing alone does not
  // search there.
  for (const bool online : {false, true}) {
    SCOPED_TRACE(online);
    connectivity.online = online;
    ProjectSearchLocalNotifier &s = search(connectivity);
    EXPECT_EQ(ids(s.state().filteredProjects), everything);
    s.onChangeText("tower");
    clock.advance(milliseconds(199));
    EXPECT_FALSE(s.state().filtersApplied);
    EXPECT_EQ(ids(s.state().filteredProjects), everything);
    clock.advance(milliseconds(1));
    EXPECT_TRUE(s.state().filtersApplied);
    EXPECT_EQ(ids(s.state().filteredProjects), online ? everything : std::vector<QString>{"local"});
  }
  // A failing connectivity check counts as offline.
  ProjectSearchLocalNotifier &s = search(failing);
  s.onChangeText("tower");
  clock.advance(ProjectSearchLocalNotifier::kTypingDebounce);
  EXPECT_EQ(ids(s.state().filteredProjects), std::vector<QString>{"local"});
}

TEST_F(SearchTest, AnEmptySubmitShowsTheBaseWithoutAsking) {
  ProjectSearchLocalNotifier &s = search(connectivity);
  // Had the blank text been sent to the cloud, this fault would have shown up as an error.
  server().injectFault({"/v1/query", milliseconds(0), "unavailable"});
  addProject("later", false); // stored after the screen opened: a store query would show it
  runTask(s.onSubmit("  "));
  EXPECT_EQ(ids(s.state().filteredProjects), everything);
  EXPECT_FALSE(s.state().error);
  // Sorting works on the same base, so "later" must stay out here as well.
  s.setSortOption(SortOption::name);
  EXPECT_EQ(ids(s.state().filteredProjects), everything);
  EXPECT_EQ(ids(s.state().allProjects), everything);
}

TEST_F(SearchTest, TheCloudAnswersOnlineAndTheStoreStandsIn) {
  // The store answers both when the cloud finds nothing and when it fails. Only the failure also
  // sets the error, so results and an error can appear together.
  const struct {
    const char *name;
    const char *query;
    const char *fault; // on the cloud query; "" for none
    std::vector<QString> shown;
    bool error;
  } cases[] = {
      {"cloud answers", "Project", "", {"p1"}, false},
      {"cloud finds nothing", "Tower", "", {"local"}, false},
      {"cloud fails", "Tower", "permission-denied", {"local"}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ProjectSearchLocalNotifier &s = search(connectivity);
    // The count of 1 uses the fault up on this case's query. An empty string means no fault is
    // injected.
    if (*c.fault)
      server().injectFault({"/v1/query", milliseconds(0), c.fault, 1});
    runTask(s.onSubmit(c.query));
    EXPECT_EQ(ids(s.state().filteredProjects), c.shown);
    EXPECT_EQ(s.state().error.has_value(), c.error);
    EXPECT_FALSE(s.state().isLoading);
  }
}

TEST_F(SearchTest, OnlyTheLatestSearchPublishes) {
  ProjectSearchLocalNotifier &s = search(connectivity);
  // Holds the answer back so that the reset comes while the search is still running. That late
  // answer would be p1 alone.
  server().injectFault({"/v1/query", milliseconds(300), "", 1});
  int done = 0;
  track(s.onSubmit("Project"), &done);
  s.resetFilters();
  // The old search has to end before the state is read, or the check would pass without its answer
  // ever having arrived.
  ASSERT_TRUE(waitUntil([&] { return done == 1; }));
  EXPECT_EQ(ids(s.state().filteredProjects), everything);
  EXPECT_FALSE(s.state().filtersApplied);
}

// A search submitted, or filters applied, before the typing pause ends is the one that answers:
// the pause ending meanwhile neither drops its answer nor leaves the screen loading.
TEST_F(SearchTest, ASubmitWithinTheTypingPauseStillAnswers) {
  for (const bool submit : {true, false}) {
    SCOPED_TRACE(submit ? "submit" : "apply filters");
    ProjectSearchLocalNotifier &s = search(connectivity);
    server().injectFault({"/v1/query", milliseconds(300), "", 1});
    s.onChangeText("Project");
    // Half of the 200 ms typing pause is used up when the search starts.
    clock.advance(milliseconds(100));
    int done = 0;
    track(submit ? s.onSubmit("Project") : s.applyFilters(), &done);
    ASSERT_TRUE(waitUntil([&] { return s.state().isLoading; })); // the cloud is asked
    // Advancing by a full pause ends the one begun by the typing, while the cloud's answer is
    // still held back.
    clock.advance(ProjectSearchLocalNotifier::kTypingDebounce);
    ASSERT_TRUE(waitUntil([&] { return done == 1; }));
    EXPECT_FALSE(s.state().isLoading);
    EXPECT_TRUE(s.state().filtersApplied);
    EXPECT_EQ(ids(s.state().filteredProjects), std::vector<QString>{"p1"});
  }
}

// A field left out of the copy keeps the status but drops the error. An empty optional given for
// the status is different from leaving it out: it clears the filter.
TEST(ProjectSearchState, CopyKeepsOrClearsTheStatusAndAlwaysReplacesTheError) {
  ProjectSearchState state;
  state.statusFilter = ProjectStatus::completed;
  state.error = "failed";
  const ProjectSearchState kept = state.copyWith({.searchQuery = "a"});
  EXPECT_EQ(kept.statusFilter, ProjectStatus::completed);
  EXPECT_FALSE(kept.error);
  EXPECT_FALSE(state.copyWith({.statusFilter = std::optional<ProjectStatus>()}).statusFilter);
  EXPECT_EQ(sortOptionText(SortOption::oldest), "SortOption.oldest");
}

} // namespace
} // namespace tavrin::test
