#include "database_damage.h"
#include "storage/local_data_problem.h"
#include "storage/local_database.h"
#include "storage/local_database_repair.h"
#include "storage/local_queries.h"
#include "storage_fixtures.h"
#include "support/sql_connection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

using namespace tavrin;
using namespace tavrin::test::damage;

namespace {

constexpr int kProjects = 40;
constexpr int kPages = 40;
constexpr int kTasks = 5;

QString databasePath(const QTemporaryDir &dir) {
  return QDir(dir.path()).filePath(LocalDatabase::kFileName);
}

// A real database with projects, pages (each large enough for pages of its own) and unsent
// outbox tasks, closed so its file holds everything.
void buildDatabase(const QTemporaryDir &dir) {
  auto db = LocalDatabase::open(dir.path());
  db->writeTxn([&] {
    for (int i = 0; i < kProjects; ++i) {
      ProjectEntity project = test::sampleProject("p" + QString::number(i));
      db->projectEntitys().put(project);
    }
    for (int i = 0; i < kPages; ++i) {
      PageEntity page = test::samplePage("g" + QString::number(i), "p0", i);
      db->pageEntitys().put(page);
    }
    for (int i = 0; i < kTasks; ++i) {
      OutboxTaskEntity task;
      task.key = "task" + QString::number(i);
      task.type = OutboxTaskType::updatePage;
      task.createdAt = test::at(1'000 + i);
      db->outboxTaskEntitys().put(task);
    }
  });
}

// Index damage that SQLite's quick check at opening does not see (entries that point at rows
// that do not exist): the read that meets it marks the file, nothing more is written to it, and
// the next opening checks it whole and refuses it, so the repair is offered.
TEST(IndexDamageTest, AReadThatMeetsItStopsEveryWriteAndTheNextOpeningFindsIt) {
  QTemporaryDir dir;
  buildDatabase(dir);
  const QString path = databasePath(dir);
  pointIndexAtMissingRows(path, "PageEntity_uid");
  {
    auto db = LocalDatabase::open(dir.path());
    int damageSeen = 0;
    db->setDamageHandler([&](const DatabaseError &) { ++damageSeen; });
    const QByteArray file = readAll(path);
    const QByteArray log = readAll(path + "-wal");
    ProjectEntity late = test::sampleProject("late");
    // Met inside a transaction by a list that leaves the unreadable rows out and goes on.
    EXPECT_THROW(db->writeTxn([&] {
      db->projectEntitys().put(late);
      EXPECT_TRUE(pagesByUids(*db, {"g5"}).findAll().empty());
    }),
                 DatabaseError);
    EXPECT_EQ(damageSeen, 1);
    try {
      db->pageEntitys().getByKey("g5");
      ADD_FAILURE() << "the damaged index was read without an error";
    } catch (const DatabaseError &error) {
      EXPECT_EQ(localDataProblemOf(error.code()), LocalDataProblem::damaged);
    }
    EXPECT_THROW(db->writeTxn([&] { db->projectEntitys().put(late); }), DatabaseError);
    db.reset();
    EXPECT_EQ(readAll(path), file);
    EXPECT_EQ(readAll(path + "-wal"), log);
  }
  EXPECT_TRUE(QFile::exists(path + LocalDatabase::kDamageMarkSuffix));
  std::optional<LocalDataProblem> problem;
  try {
    LocalDatabase::open(dir.path());
  } catch (const DatabaseError &error) {
    problem = localDataProblemOf(error.code());
  }
  EXPECT_EQ(problem, LocalDataProblem::damaged);

  // The repair keeps every page, and the fresh file opens without the mark.
  repairLocalDatabase(dir.path(), QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
  auto db = LocalDatabase::open(dir.path());
  for (int i = 0; i < kPages; ++i)
    EXPECT_TRUE(db->pageEntitys().getByKey("g" + QString::number(i))) << i;
  EXPECT_FALSE(db->projectEntitys().getByKey("late"));
  EXPECT_FALSE(QFile::exists(path + LocalDatabase::kDamageMarkSuffix));
}

struct DamageCase {
  const char *name;
  std::function<void(const QString &path)> damage;
  std::optional<LocalDataProblem> atOpen; // none: the file opens
  bool nothingReadable = false;           // its list of tables is lost: no row can be found
};

void PrintTo(const DamageCase &c, std::ostream *out) { *out << c.name; }

const DamageCase kCases[] = {
    {"garbage header", garbleHeader, LocalDataProblem::damaged, true},
    {"truncated to half", truncateToHalf, LocalDataProblem::damaged, true},
    {"page table's first page zeroed", zeroPageTable, LocalDataProblem::damaged},
    {"page index damaged", [](const QString &path) { scrambleIndex(path, "PageEntity_uid"); },
     LocalDataProblem::damaged},
    {"project rows' bits flipped", flipProjectBits, LocalDataProblem::damaged},
    {"schema record damaged (by SQLite)", breakSchemaRecord, LocalDataProblem::damaged, true},
    {"page column name garbled", garblePageColumnName, LocalDataProblem::damaged},
    {"page column name recased", recasePageColumnName, std::nullopt},
    {"newer schema (by SQLite)", markNewerSchema, LocalDataProblem::newerVersion},
};

// The case's damage done to a real database.
class DamagedDatabase : public ::testing::TestWithParam<DamageCase> {
protected:
  void SetUp() override {
    buildDatabase(dir);
    GetParam().damage(path);
    damaged = readAll(path);
  }

  QTemporaryDir dir;
  const QString path = databasePath(dir);
  QByteArray damaged;
};

TEST_P(DamagedDatabase, OpeningSaysWhatIsWrongAndChangesNothing) {
  std::optional<LocalDataProblem> problem;
  bool opened = false;
  try {
    auto db = LocalDatabase::open(dir.path());
    opened = true;
    EXPECT_EQ(readAll(path + "-wal"), QByteArray());
    // What opens reads whole.
    EXPECT_EQ(db->pageEntitys().getByKey("g3")->pdfPageWidthPts,
              test::samplePage("g3").pdfPageWidthPts);
  } catch (const DatabaseError &error) {
    problem = localDataProblemOf(error.code());
  }
  EXPECT_EQ(opened, !GetParam().atOpen);
  EXPECT_EQ(problem, GetParam().atOpen);
  EXPECT_EQ(readAll(path), damaged);
  EXPECT_EQ(readAll(path + "-wal"), QByteArray());
}

TEST_P(DamagedDatabase, RepairKeepsTheFileAsideAndSavesWhatCanBeRead) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

  if (GetParam().atOpen == LocalDataProblem::newerVersion) {
    EXPECT_THROW(repairLocalDatabase(dir.path(), now), DatabaseError);
    EXPECT_EQ(readAll(path), damaged);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{LocalDatabase::kFileName});
    return;
  }
  const RepairReport report = repairLocalDatabase(dir.path(), now);
  EXPECT_EQ(report.keptAs, QDir(dir.path()).filePath("default.sqlite.damaged-20270115-080000"));
  EXPECT_EQ(readAll(report.keptAs), damaged);

  auto db = LocalDatabase::open(dir.path());
  EXPECT_FALSE(db->createdFresh());
  EXPECT_EQ(db->syncCursorEntitys().count(), 0);
  const int64_t projects = db->projectEntitys().count();
  const int64_t pages = db->pageEntitys().count();
  const int64_t tasks = db->outboxTaskEntitys().count();
  EXPECT_EQ(report.savedOutboxTasks, tasks);
  EXPECT_EQ(report.copiedRows, projects + pages + tasks);
  // Every row copied reads back; what was lost is counted.
  EXPECT_EQ(int64_t(db->projectEntitys().query().findAll().size()) +
                int64_t(db->pageEntitys().query().findAll().size()),
            projects + pages);
  EXPECT_EQ(report.nothingReadable, GetParam().nothingReadable);
  if (GetParam().nothingReadable) {
    EXPECT_EQ(report.copiedRows, 0);
    return;
  }
  EXPECT_EQ(tasks, kTasks); // the outbox's own pages are whole
  if (projects + pages < kProjects + kPages)
    EXPECT_GT(report.unreadableRows, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedDatabase, ::testing::ValuesIn(kCases), caseName);

TEST(DamagedDatabase, AFailedRepairPutsTheDamagedFileBack) {
  QTemporaryDir dir;
  buildDatabase(dir);
  const QString path = databasePath(dir);
  zeroPageTable(path);
  const QByteArray damaged = readAll(path);
  // Where the repair would copy the damaged file to read it: it cannot.
  QDir(dir.path()).mkdir("repair-source.sqlite");

  EXPECT_THROW(repairLocalDatabase(dir.path(), QDateTime::currentDateTimeUtc()), DatabaseError);
  EXPECT_EQ(readAll(path), damaged);
  EXPECT_TRUE(QDir(dir.path()).entryList({"default.sqlite.damaged-*"}, QDir::Files).isEmpty());
}

// Opening a file already in this version's layout writes nothing, not even into its log.
TEST(DamagedDatabase, ASoundFileOfThisVersionIsNotWrittenAtOpening) {
  QTemporaryDir dir;
  buildDatabase(dir);
  const QString path = databasePath(dir);
  const QByteArray before = readAll(path);
  auto db = LocalDatabase::open(dir.path());
  EXPECT_EQ(readAll(path + "-wal"), QByteArray());
  db.reset();
  EXPECT_EQ(readAll(path), before);
}

TEST(DamagedDatabase, AnEmptyOrMissingFileStartsAFreshDatabase) {
  QTemporaryDir dir;
  EXPECT_TRUE(LocalDatabase::open(dir.path())->createdFresh());
  EXPECT_FALSE(LocalDatabase::open(dir.path())->createdFresh());
  writeAll(databasePath(dir), {});
  EXPECT_TRUE(LocalDatabase::open(dir.path())->createdFresh());
}

TEST(DamagedDatabase, AListOverADamagedPartAnswersWhatItReadAndTellsTheHandler) {
  QTemporaryDir dir;
  buildDatabase(dir);
  auto db = LocalDatabase::open(dir.path());
  int told = 0;
  db->setDamageHandler([&](const DatabaseError &) { ++told; });
  // Damage the page table behind the open connection, past its cache.
  db->exec("PRAGMA cache_size=0; PRAGMA mmap_size=0");
  db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  const Layout layout = layoutOf(databasePath(dir));
  zeroPage(databasePath(dir), layout.pageRoot, layout.pageSize);

  std::vector<PageEntity> pages;
  EXPECT_NO_THROW(pages = db->pageEntitys().query().findAll());
  EXPECT_LT(pages.size(), size_t(kPages));
  EXPECT_GT(told, 0);
  EXPECT_THROW(db->pageEntitys().getByKey("g1"), DatabaseError);
}

} // namespace
