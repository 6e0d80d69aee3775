/*
 * Runs the stored queries and the database watchers against a real database in a temporary
 * directory. The fixture fills it with projects and pages in one write transaction, and its tests
 * then build a query, run it, and compare the uids or keys with a literal list, so the order of
 * the rows is checked along with their choice. The watcher tests count emissions of the changed
 * signal around committed, rolled-back and repeated writes. The last test opens a database of its
 * own, without the seeded rows.
 */
#include "storage/local_queries.h"
#include "storage_fixtures.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::at;
using tavrin::test::TempDatabase;

namespace {

// Takes a range of rows that have a uid, so project rows, page rows and watcher results can share
// it. Keeps their order, which makes the comparisons cover sorting too.
std::vector<QString> uids(const auto &rows) {
  std::vector<QString> out;
  for (const auto &r : rows)
    out.push_back(r.uid);
  return out;
}

// Starts from the full sample page without measurements and sets what the queries filter and sort
// on. The sample is marked missingSource and carries a hash, so without the defaults here g2 and
// g4 would match the queries for those.
PageEntity page(const QString &uid, const QString &project, int64_t created, bool deleted = false,
                SyncState state = SyncState::synced, std::optional<QString> hash = {}) {
  PageEntity g = test::samplePage(uid, project, 0);
  g.createdAt = at(created);
  g.isDeleted = deleted;
  g.syncState = state;
  g.sourceHash = hash;
  return g;
}

// gtest builds a new fixture object per test, so the deletions in one test don't reach the next.
class Queries : public ::testing::Test {
protected:
  void SetUp() override {
    db->writeTxn([&] {
      std::vector<ProjectEntity> projects;
      const struct {
        const char *uid, *name, *description, *status;
        int64_t created;
        bool deleted;
      } rows[] = {{"a", "Kitchen remodel", "", "ongoing", 3, false},
                  {"b", "Garage", "new KITCHEN annex", "Ongoing", 1, false},
                  {"c", "Office", "", "Completed", 2, false},
                  {"d", "Kitchen (old)", "", "Ongoing", 4, true}};
      for (const auto &r : rows) {
        ProjectEntity p = test::sampleProject(r.uid);
        p.name = r.name;
        p.description = r.description;
        p.status = r.status;
        p.created = at(r.created);
        p.isDeleted = r.deleted;
        // Odd times set the flag: a (3) and b (1) have pending work, c (2) and d (4) have none.
        p.hasPendingOutbox = r.created % 2 == 1;
        projects.push_back(p);
      }
      db->projectEntitys().putAll(projects);
      // Stored out of creation order, so a query that forgot to sort by time would return g2
      // before g1.
      std::vector<PageEntity> pages{
          page("g2", "a", 20), page("g1", "a", 10, false, SyncState::missingSource, "h1"),
          page("g3", "a", 30, true, SyncState::missingSource, "h3"), page("g4", "b", 5)};
      db->pageEntitys().putAll(pages);
    });
  }
  TempDatabase db;
};

} // namespace

// By creation time the order is d (4), a (3), c (2), b (1); d is soft-deleted and drops out. The
// second argument caps the number of rows, leaving a and c for 2.
TEST_F(Queries, ProjectListAndSearch) {
  EXPECT_EQ(uids(liveProjectsNewestFirst(*db.db).findAll()), (std::vector<QString>{"a", "c", "b"}));
  EXPECT_EQ(uids(liveProjectsNewestFirst(*db.db, 2).findAll()), (std::vector<QString>{"a", "c"}));
  EXPECT_EQ(liveProjectsNewestFirst(*db.db).count(), 3);

  // No status and an empty text both mean no restriction. Matches come as a, b, c here, not newest
  // first as in the list above.
  const struct {
    std::optional<QString> status;
    QString text;
    std::vector<QString> expected;
  } cases[] = {
      {std::nullopt, "", {"a", "b", "c"}},
      {QString("Ongoing"), "", {"a", "b"}}, // "ongoing" and "Ongoing" are one status
      {QString("COMPLETED"), "", {"c"}},
      {std::nullopt, "KITCHEN", {"a", "b"}}, // name or description, any case; not deleted d
      {QString("Ongoing"), "garage", {"b"}},
      {std::nullopt, "x'); DROP TABLE \"ProjectEntity\"; --", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(uids(projectSearch(*db.db, c.status, c.text).findAll()), c.expected)
        << c.text.toStdString();
  // The count takes in the deleted d, and shows that the SQL in the last search text was matched
  // as text and not run.
  EXPECT_EQ(db->projectEntitys().count(), 4);
  EXPECT_EQ(uids(projectsWithPendingOutbox(*db.db).findAll()), (std::vector<QString>{"a", "b"}));
}

TEST_F(Queries, PagesOfAProject) {
  EXPECT_EQ(uids(livePagesOfProject(*db.db, "a").findAll()), (std::vector<QString>{"g1", "g2"}));
  // The third argument picks live or deleted pages: false leaves g3 out, true returns nothing
  // else. Without it both kinds are found.
  EXPECT_EQ(uids(pagesOfProject(*db.db, "a", false, Sort::descending).findAll()),
            (std::vector<QString>{"g2", "g1"}));
  EXPECT_EQ(uids(pagesOfProject(*db.db, "a", true, Sort::ascending).findAll()),
            (std::vector<QString>{"g3"}));
  EXPECT_EQ(pagesOfProject(*db.db, "a").count(), 3); // soft-deleted rows stay findable
  // Unlike the status and text search, a project uid is matched with regard to case.
  EXPECT_EQ(pagesOfProject(*db.db, "A").count(), 0);
  EXPECT_TRUE(db->pageEntitys().getByKey("g3"));
  // g1 and g3 both lack their source, but g3 is deleted and isn't counted.
  EXPECT_EQ(missingSourcePagesOfProject(*db.db, "a").count(), 1);
  EXPECT_EQ(pagesWithSourceHash(*db.db, "a").findFirst()->uid, "g1");
  // Rows don't follow the order of the uids asked for, and the unknown zz is skipped without an
  // error. An empty list below matches no page, not the whole collection.
  EXPECT_EQ(uids(pagesByUids(*db.db, {"g4", "g1", "zz"}).findAll()),
            (std::vector<QString>{"g1", "g4"}));
  EXPECT_TRUE(pagesByUids(*db.db, {}).findAll().empty());

  // deleteAll returns the number of rows removed, the soft-deleted g3 included. Once deleteFirst
  // has removed project a, deleteByKey finds nothing and returns false. Page g4 of project b is
  // what remains.
  db->writeTxn([&] {
    EXPECT_EQ(pagesOfProject(*db.db, "a").deleteAll(), 3);
    EXPECT_TRUE(db->projectEntitys().where(textEqualTo("uid", "a")).deleteFirst());
    EXPECT_FALSE(db->projectEntitys().deleteByKey("a"));
  });
  EXPECT_EQ(db->pageEntitys().count(), 1);
}

// Creation times run against the key order, so sorting by age shows: the pending tasks are k1 (30)
// and k3 (20), and k3 comes first.
TEST_F(Queries, OutboxByStatusAgeTypeAndOwner) {
  db->writeTxn([&] {
    const struct {
      const char *key;
      OutboxTaskType type;
      OutboxTaskStatus status;
      int64_t created;
      std::optional<int64_t> attempted;
      const char *project;
    } rows[] = {
        {"k1", OutboxTaskType::addPage, OutboxTaskStatus::pending, 30, {}, "a"},
        {"k2", OutboxTaskType::deletePage, OutboxTaskStatus::processing, 10, 100, "a"},
        {"k3", OutboxTaskType::addPage, OutboxTaskStatus::pending, 20, {}, "b"},
        {"k4", OutboxTaskType::setScale, OutboxTaskStatus::processing, 40, 200, "b"},
    };
    for (const auto &r : rows) {
      OutboxTaskEntity t;
      t.key = r.key;
      t.type = r.type;
      t.status = r.status;
      t.createdAt = at(r.created);
      if (r.attempted)
        t.lastAttemptAt = at(*r.attempted);
      t.projectUID = r.project;
      t.pageUID = QString(r.key) + "-page";
      db->outboxTaskEntitys().put(t);
    }
  });
  auto keys = [](const std::vector<OutboxTaskEntity> &rows) {
    std::vector<QString> out;
    for (const auto &r : rows)
      out.push_back(r.key);
    return out;
  };
  EXPECT_EQ(keys(outboxTasksWithStatus(*db.db, OutboxTaskStatus::pending).findAll()),
            (std::vector<QString>{"k3", "k1"}));
  // k2 was attempted at 100 and k4 at exactly 200, the limit itself, so k4 is left out.
  EXPECT_EQ(
      keys(outboxTasksAttemptedBefore(*db.db, OutboxTaskStatus::processing, at(200)).findAll()),
      (std::vector<QString>{"k2"})); // strictly before
  EXPECT_EQ(outboxTasksOfProject(*db.db, "b").count(), 2);
  EXPECT_EQ(keys(outboxTasksOfPage(*db.db, "k4-page").findAll()), (std::vector<QString>{"k4"}));
  EXPECT_EQ(keys(outboxTasksOfType(*db.db, OutboxTaskType::addPage)
                     .filter(enumEqualTo("status", OutboxTaskStatus::pending))
                     .findAll()),
            (std::vector<QString>{"k1", "k3"}));
}

// No query is run here: where and sortBy throw while the query is being built.
TEST_F(Queries, UnknownPropertyNamesAreRejectedBeforeAnySql) {
  EXPECT_THROW(db->pageEntitys().where(textEqualTo("uid\" OR 1=1 --", "x")), std::invalid_argument);
  EXPECT_THROW(db->pageEntitys().query().sortBy("nope"), std::invalid_argument);
}

TEST_F(Queries, QueryWatcherEmitsOnceAfterCommitAndOnlyWhenItsResultChanged) {
  auto *watcher = livePagesOfProject(*db.db, "a").watch(nullptr);
  // The watcher gets no parent, so this pointer deletes it. The spy is declared later and
  // therefore goes first.
  std::unique_ptr<QObject> owner(watcher);
  QSignalSpy spy(watcher, &DatabaseWatcher::changed);

  // A change outside the result, and a rolled-back change inside it: no emission.
  db->writeTxn([&] {
    PageEntity other = page("g9", "b", 1);
    db->pageEntitys().put(other);
  });
  // writeTxn rolls back and lets the exception through to the caller. g5 isn't kept, and the next
  // transaction stores it anew.
  EXPECT_THROW(db->writeTxn([&] {
    PageEntity g = page("g5", "a", 50);
    db->pageEntitys().put(g);
    throw std::runtime_error("abort");
  }),
               std::runtime_error);
  EXPECT_EQ(spy.count(), 0);

  // Two writes in one transaction: one emission, after the commit.
  db->writeTxn([&] {
    PageEntity g = page("g5", "a", 50);
    db->pageEntitys().put(g);
    PageEntity h = page("g6", "a", 60);
    db->pageEntitys().put(h);
    EXPECT_EQ(spy.count(), 0);
  });
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(uids(watcher->results()), (std::vector<QString>{"g1", "g2", "g5", "g6"}));

  // Rewriting a row with the same values changes nothing it sees, whether its measurements are
  // written from the texts they kept or encoded afresh; one edited measurement among kept ones
  // is seen.
  PageEntity g5 = *db->pageEntitys().getByKey("g5");
  // Until now g5 had no measurements, so this write is a real change and brings the count to 2.
  g5.measurements = test::samplePage("g5", "a", 3).measurements;
  db->writeTxn([&] { db->pageEntitys().put(g5); });
  EXPECT_EQ(spy.count(), 2);
  db->writeTxn([&] { db->pageEntitys().put(g5); });
  PageEntity reread = *db->pageEntitys().getByKey("g5");
  db->writeTxn([&] { db->pageEntitys().put(reread); });
  EXPECT_EQ(spy.count(), 2);
  g5.measurements[1].points[0].dx += 1;
  db->writeTxn([&] { db->pageEntitys().put(g5); });
  EXPECT_EQ(spy.count(), 3);
}

TEST_F(Queries, PendingOutboxWatcherIgnoresItsOwnersWritesAndLazyWatchersFireOnSubscription) {
  // The address serves as the identity of the writer; the value 0 is not used.
  const int engine = 0; // stands for the sync engine as a write origin
  auto *pending = outboxTasksWithStatus(*db.db, OutboxTaskStatus::pending).watch(nullptr);
  std::unique_ptr<QObject> owner(pending);
  pending->ignoreWritesFrom(&engine);
  QSignalSpy spy(pending, &DatabaseWatcher::changed);

  OutboxTaskEntity t;
  t.key = "k";
  t.type = OutboxTaskType::updatePage;
  db->writeTxn([&] { db->outboxTaskEntitys().put(t); });
  EXPECT_EQ(spy.count(), 1); // a repository queued work

  // Processing takes the task out of the watched result and pending brings it back. Both change
  // the result, and it is the origin passed to writeTxn that keeps the watcher silent.
  t.status = OutboxTaskStatus::processing;
  db->writeTxn([&] { db->outboxTaskEntitys().put(t); }, &engine);
  t.status = OutboxTaskStatus::pending;
  db->writeTxn([&] { db->outboxTaskEntitys().put(t); }, &engine);
  EXPECT_EQ(spy.count(), 1); // the engine's own processing writes

  // With true the watcher also emits once without a write, but through the event loop, so a slot
  // connected after this call still receives it.
  auto *lazy = db->pageEntitys().watchLazy(nullptr, true);
  std::unique_ptr<QObject> lazyOwner(lazy);
  QSignalSpy lazySpy(lazy, &DatabaseWatcher::changed);
  EXPECT_EQ(lazySpy.count(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(lazySpy.count(), 1); // the immediate emission, after the caller connected
  // g1 is written back unchanged and still counts, whereas a query watcher compares results and
  // would stay silent.
  db->writeTxn([&] {
    PageEntity g = *db->pageEntitys().getByKey("g1");
    db->pageEntitys().put(g);
  });
  EXPECT_EQ(lazySpy.count(), 2); // any committed write to the collection
}

TEST(QueriesWithout, PageListLeavesOutMeasurementsAndItsRowsCannotBeWrittenBack) {
  TempDatabase db;
  PageEntity g = test::samplePage("g1", "p1", 3);
  db->writeTxn([&] { db->pageEntitys().put(g); });

  auto rows = livePagesOfProject(*db.db, "p1").without("measurements").findAll();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].measurements.empty());
  PageEntity expected = g;
  expected.measurements.clear();
  EXPECT_EQ(rows[0], expected); // every other property read

  // The row came without its measurements, so storing it would wipe the three in the database. put
  // refuses it with a logic_error, and the check after it finds them intact.
  PageEntity copy = rows[0];
  copy.name = "Renamed";
  EXPECT_THROW(db->writeTxn([&] { db->pageEntitys().put(copy); }), std::logic_error);
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->measurements, g.measurements);
  EXPECT_THROW(db->pageEntitys().query().without("nothing"), std::invalid_argument);
}
