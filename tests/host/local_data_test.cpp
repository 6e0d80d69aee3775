/*
 * Runs the whole application through runTavrin on a temporary folder and checks that it survives
 * stray errors, a cloud cache that cannot be opened and a damaged local database. The checks of
 * each test run inside env.exec, which gets the window and returns the exit code, so a return of 1
 * fails the test at the runTavrin line. The damage tests use the same folder twice: a first run
 * signs up and syncs one project, the closed file is then edited, and a second run has to cope
 * with it.
 */
#include "accounts/model/auth_controller.h"
#include "app/model/app_container.h"
#include "app/model/local_data_problem_text.h"
#include "app/model/sync_startup.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/local_data_problem_view.h"
#include "app/ui/primary_button.h"
#include "app/ui/snackbar_host.h"
#include "cloud/cloud_app.h"
#include "database_damage.h"
#include "host/root_window.h"
#include "host/tavrin_app.h"
#include "host_fixture.h"
#include "storage/local_database.h"
#include "storage/local_database_provider.h"
#include "storage/local_queries.h"
#include "sync/firebase_paths.h"
#include "sync/outbox_writer.h"
#include "sync/sync_engine.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test::damage;
using test::pumpUntil;

// Gives an empty string when there is no host or no snackbar, so a wait can call it before the
// first message shows.
QString snackbarText(const RootWindow &window) {
  const SnackbarHost *host = SnackbarHost::of(&window);
  return host && host->current() ? host->current()->text : QString();
}

// A task without a row counts as not done, so a wait on a key that was never queued cannot pass.
bool taskDone(LocalDatabase &db, const QString &key) {
  const auto task = db.outboxTaskEntitys().getByKey(key);
  return task && task->status == OutboxTaskStatus::done;
}

// Writes the project row and its task in one transaction, so that neither can be stored without
// the other. The key is "createProject:" plus the uid, which is what the tests later hand to
// taskDone.
void queueProject(LocalDatabase &db, const QString &uid) {
  ProjectEntity project;
  project.uid = uid;
  project.name = "Project " + uid;
  project.measurementSystem = "imperial";
  db.writeTxn([&] {
    db.projectEntitys().put(project);
    OutboxWriter(db).enqueueOrMergeTask("createProject:" + uid, OutboxTaskType::createProject, uid,
                                        std::nullopt, std::nullopt);
  });
}

class LocalDataTest : public test::HostTest {
protected:
  QString databasePath() const { return QDir(m_dir.path()).filePath(LocalDatabase::kFileName); }

  // A signed-in user whose project "synced" is in the cloud and whose project "unsent" waits in
  // the outbox of the closed database.
  void prepareUserWithUnsentWork() {
    HostEnvironment env = environment();
    env.exec = [this](RootWindow &window) {
      AppContainer &container = window.container();
      // The uid outlives this run because the checks of the second run build their cloud paths
      // from it.
      uid = test::runTask(container.get<CloudApp>().auth().signUp("ann@example.com", "secret-pass"))
                .uid;
      auto &sync = container.get<AppSyncStartup>();
      EXPECT_TRUE(pumpUntil([&] { return sync.engine() != nullptr; }));
      queueProject(*sync.database(), "synced");
      // The run may end only once this task is done: the tests expect "synced" to come back from
      // the cloud after the local copy is damaged.
      EXPECT_TRUE(pumpUntil([&] { return taskDone(*sync.database(), "createProject:synced"); }));
      return 0;
    };
    ASSERT_EQ(runTavrin({"tavrin"}, env), 0);
    // The application has exited, so no sync engine is there to take this task out of the outbox
    // before the next run.
    auto db = LocalDatabase::open(m_dir.path());
    queueProject(*db, "unsent");
  }

  // Asks the server, not the cache, so a project that was only written locally does not count.
  bool inCloud(AppContainer &container, const QString &projectUid) {
    return test::runTask(container.get<CloudApp>().documents().get(
                             FirebasePaths::projectDoc(uid, projectUid), Source::server))
        .exists;
  }

  QString uid;
};

TEST_F(LocalDataTest, AnErrorThatReachesTheEventLoopIsShownAndTheAppRunsOn) {
  HostEnvironment env = environment();
  env.exec = [](RootWindow &window) {
    // Queued, so that the lambda throws from the event loop while pumpUntil runs it, not from this
    // call.
    QMetaObject::invokeMethod(
        &window, [] { throw std::runtime_error("queued lambda failed"); }, Qt::QueuedConnection);
    EXPECT_TRUE(pumpUntil([&] { return snackbarText(window).contains("queued lambda failed"); }))
        << snackbarText(window).toStdString();
    // A DatabaseError with the corruption code must be shown as the text for damaged data, hence
    // the comparison with the whole text and not with the exception's own words.
    QTimer::singleShot(0, &window, [] {
      throw DatabaseError("step: database disk image is malformed", 11 /* SQLITE_CORRUPT */);
    });
    EXPECT_TRUE(pumpUntil([&] {
      return snackbarText(window) == localDataProblemText(LocalDataProblem::damaged);
    })) << snackbarText(window).toStdString();
    // The third way in: a detached coroutine that fails after it has resumed, when no caller is
    // left to catch the error.
    runDetached(test::failAfterResuming("resumed and failed"), "test coroutine");
    EXPECT_TRUE(pumpUntil([&] { return snackbarText(window).contains("resumed and failed"); }))
        << snackbarText(window).toStdString();
    EXPECT_TRUE(window.isVisible());
    return 0;
  };
  EXPECT_EQ(runTavrin({"tavrin"}, env), 0);
  EXPECT_TRUE(fatal.isEmpty()) << fatal.toStdString();
}

// The cloud's cache cannot be opened at start (here a folder stands in its way; a full disk does
// the same): the application starts all the same.
TEST_F(LocalDataTest, TheAppStartsWhenTheCloudCacheCannotBeOpened) {
  ASSERT_TRUE(QDir().mkpath(QDir(m_dir.path()).filePath("session/cloud_cache.sqlite")));
  HostEnvironment env = environment();
  env.exec = [](RootWindow &window) {
    // Proves that the folder really blocked the cache; without this the test could pass on a
    // normal start.
    EXPECT_TRUE(window.container().get<CloudApp>().documents().cacheFailure());
    EXPECT_TRUE(window.isVisible());
    return 0;
  };
  EXPECT_EQ(runTavrin({"tavrin"}, env), 0);
  EXPECT_TRUE(fatal.isEmpty()) << fatal.toStdString();
}

// The projects lost with their table come back from the cloud, and an unsent rename of one is in
// its row again before it reaches the cloud, not only in the cloud after.
TEST_F(LocalDataTest, AfterRepairAnUnsentRenameIsInTheLocalRowAsWellAsInTheCloud) {
  prepareUserWithUnsentWork();
  {
    auto db = LocalDatabase::open(m_dir.path());
    // Row and task change together, as in a real rename. The task carries the new name itself, so
    // the name can still be recovered when the row is lost.
    db->writeTxn([&] {
      ProjectEntity project = *db->projectEntitys().getByKey("synced");
      project.name = "Renamed";
      project.hasPendingOutbox = true;
      db->projectEntitys().putByKey(project);
      OutboxWriter(*db).enqueueOrMergeTask("updateProject:synced", OutboxTaskType::updateProject,
                                          "synced", std::nullopt, Map{{"name", "Renamed"}},
                                          project.serverVersion);
    });
  }
  // Done only after the block above has let go of its database handle, so the damage goes into a
  // file this test no longer has open.
  zeroProjectTable(databasePath());

  HostEnvironment env = environment();
  env.exec = [&](RootWindow &window) {
    AppContainer &container = window.container();
    auto &sync = container.get<AppSyncStartup>();
    EXPECT_TRUE(pumpUntil([&] { return window.localDataProblemView() != nullptr; }));
    // EXPECT_TRUE records a failure but does not stop the lambda, so the pointers are checked
    // again before use.
    if (!window.localDataProblemView() || !window.localDataProblemView()->repairButton())
      return 1;
    window.localDataProblemView()->repairButton()->click();
    EXPECT_TRUE(pumpUntil([&] { return sync.database() != nullptr; }));
    LocalDatabase *db = sync.database();
    if (!db)
      return 1;
    // Empty while the row is missing, so the wait below ends as soon as the row is back. The name
    // is then checked at once: a row restored as "Project synced" and renamed only later would
    // fail.
    const auto localName = [&] {
      const auto row = db->projectEntitys().getByKey("synced");
      return row ? row->name : QString();
    };
    EXPECT_TRUE(pumpUntil([&] { return !localName().isEmpty(); }));
    EXPECT_EQ(localName(), "Renamed");
    EXPECT_TRUE(pumpUntil([&] { return taskDone(*db, "updateProject:synced"); }));
    const CloudDocumentSnapshot stored = test::runTask(container.get<CloudApp>().documents().get(
        FirebasePaths::projectDoc(uid, "synced"), Source::server));
    EXPECT_EQ(stored.data.value("name", ""), "Renamed");
    // Checked again after the upload, so that a sync which puts the old name back in the row is
    // noticed.
    EXPECT_EQ(localName(), "Renamed");
    return 0;
  };
  EXPECT_EQ(runTavrin({"tavrin"}, env), 0);
  EXPECT_TRUE(fatal.isEmpty()) << fatal.toStdString();
}

// One kind of damage and what the user should see after it. The last two fields are read only when
// the problem is "damaged", so the other cases leave them at their defaults.
struct DamageCase {
  const char *name;
  std::function<void(const QString &path)> damage;
  std::optional<LocalDataProblem> problem; // none: the application starts over from the cloud
  int unsentSaved = 0;                     // the unsent task, when the outbox's pages are whole
  bool unsentReachesCloud = false;         // its project's row could be read too
};

// Found by GoogleTest through the argument's type; failures then print the case's name and not the
// raw bytes of the struct.
void PrintTo(const DamageCase &c, std::ostream *out) { *out << c.name; }

// LocalDataTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class DamagedLocalData : public LocalDataTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedLocalData, TheUserIsToldTheFileIsKeptAndRepairKeepsUnsentWork) {
  prepareUserWithUnsentWork();
  GetParam().damage(databasePath());
  // Taken after the damage and before the start, as the reference for every later check that the
  // file was kept.
  const QByteArray damaged = readAll(databasePath());

  HostEnvironment env = environment();
  env.exec = [&](RootWindow &window) {
    AppContainer &container = window.container();
    auto &sync = container.get<AppSyncStartup>();
    const std::optional<LocalDataProblem> problem = GetParam().problem;
    // Nothing to decide for the user here: a snackbar tells of the rebuild, no problem view
    // appears and the synced project returns.
    if (!problem) {
      EXPECT_TRUE(pumpUntil([&] { return snackbarText(window) == kRebuiltFromCloudText; }))
          << snackbarText(window).toStdString();
      EXPECT_EQ(window.localDataProblemView(), nullptr);
      EXPECT_TRUE(pumpUntil(
          [&] { return sync.database()->projectEntitys().getByKey("synced").has_value(); }));
      return 0;
    }
    EXPECT_TRUE(pumpUntil([&] { return window.localDataProblemView() != nullptr; }));
    LocalDataProblemView *view = window.localDataProblemView();
    if (!view)
      return 1;
    EXPECT_EQ(view->message(), localDataProblemText(*problem));
    EXPECT_TRUE(view->isVisible());
    // Compared while the view is showing and before any click: finding the problem must not change
    // the file.
    EXPECT_EQ(readAll(databasePath()), damaged);
    test::grabToPng(window, QString("local_data_problem_%1").arg(int(*problem)));
    // Only damaged data offers a repair. For a newer version or an unwritable place the run ends
    // here, with the file left as it was.
    if (*problem != LocalDataProblem::damaged) {
      EXPECT_EQ(view->repairButton(), nullptr);
      return 0;
    }
    if (!view->repairButton())
      return 1;
    view->repairButton()->click();
    EXPECT_TRUE(pumpUntil([&] { return window.localDataProblemView() == nullptr; }));
    // Only the start of the message is compared, with the singular for one change and the plural
    // for none.
    EXPECT_TRUE(snackbarText(window).startsWith(
        GetParam().unsentSaved == 1 ? "Your local data was repaired: 1 unsent change was saved"
                                    : "Your local data was repaired: 0 unsent changes were saved"))
        << snackbarText(window).toStdString();
    // Fetched only now, after the repair, since the pointer must belong to the repaired database.
    LocalDatabase *db = sync.database();
    if (!db)
      return 1;
    // What the cloud holds comes back; saved unsent work reaches it.
    EXPECT_TRUE(pumpUntil([&] { return db->projectEntitys().getByKey("synced").has_value(); }));
    if (GetParam().unsentReachesCloud) {
      EXPECT_TRUE(pumpUntil([&] { return taskDone(*db, "createProject:unsent"); }));
      EXPECT_TRUE(inCloud(container, "unsent"));
    }
    return 0;
  };
  EXPECT_EQ(runTavrin({"tavrin"}, env), 0);
  EXPECT_TRUE(fatal.isEmpty()) << fatal.toStdString();
  // An empty optional also differs from "damaged", so the first condition is needed to leave out
  // the empty file, which is rebuilt.
  if (GetParam().problem && GetParam().problem != LocalDataProblem::damaged)
    EXPECT_EQ(readAll(databasePath()), damaged);
  if (GetParam().problem == LocalDataProblem::damaged) {
    const QStringList kept =
        QDir(m_dir.path()).entryList({"default.sqlite.damaged-*"}, QDir::Files);
    // Exactly one copy is kept aside, and it must equal the damaged file byte for byte.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readAll(QDir(m_dir.path()).filePath(kept.front())), damaged);
  }
}

// For example, "page table zeroed" has 1 and true: the message must say "1 unsent change was
// saved", and "unsent" must then reach the cloud. "garbage header" has 0 and false: the message
// says 0, and only the return of "synced" is awaited.
const DamageCase kCases[] = {
    {"page table zeroed", zeroPageTable, LocalDataProblem::damaged, 1, true},
    {"project index scrambled",
     [](const QString &path) { scrambleIndex(path, "ProjectEntity_uid"); },
     LocalDataProblem::damaged, 1, true},
    // The unsent task is saved, but not the project it would send.
    {"project rows bits flipped", flipProjectBits, LocalDataProblem::damaged, 1, false},
    {"garbage header", garbleHeader, LocalDataProblem::damaged, 0, false},
    {"page column name garbled", garblePageColumnName, LocalDataProblem::damaged, 1, true},
    {"newer schema", markNewerSchema, LocalDataProblem::newerVersion},
    {"directory in its place",
     [](const QString &path) {
       // The file has to go first, because mkpath cannot create a folder where a file of that name
       // stands.
       QFile::remove(path);
       QDir().mkpath(path);
     },
     LocalDataProblem::notWritable},
    {"empty file", [](const QString &path) { writeAll(path, {}); }, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedLocalData, ::testing::ValuesIn(kCases), caseName);

} // namespace
} // namespace tavrin
