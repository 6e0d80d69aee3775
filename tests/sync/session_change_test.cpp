// Two users take turns on one device: edits online and offline, sign-outs here and sessions
// ended elsewhere (the cloud refusing the session), sign-ins and switches of user, restarts (also
// between a sign-out and its purge), parked files turned into an older layout, and the cloud
// coming back on another port. Afterwards every edit a user saved is in the store while that
// user is signed in and in the cloud, no page lost a measurement its user did not delete, and
// every page file can be fetched from the cloud as it is now.
// TAVRIN_SESSION_SEEDS=<n> runs n seeds instead of the default 10; TAVRIN_SYNC_LOG=1 prints the
// log of a failing seed.
#include "cloud_fixture.h"
#include "fake_connectivity.h"
#include "log_capture.h"
#include "storage_fixtures.h"

#include "cloud/cloud_storage.h"
#include "storage/local_database_provider.h"
#include "storage/local_file_service.h"
#include "storage/local_queries.h"
#include "storage/pdf_raster_service.h"
#include "storage/record_mappers.h"
#include "support/map_read.h"
#include "support/sql_connection.h"
#include "support/virtual_time.h"
#include "sync/firebase_paths.h"
#include "sync/local_state_reset.h"
#include "sync/project_repo.h"
#include "sync/sync_engine.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>

namespace tavrin {
namespace {

using test::runTask;

int envInt(const char *name, int fallback) {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue(name, &ok);
  return ok && n > 0 ? n : fallback;
}

const QString kEmails[] = {"ann@example.com", "ben@example.com"};

// What a user was told was kept: measurements added (and not deleted since) and deleted.
struct UserLedger {
  std::set<std::pair<QString, QString>> kept; // (page, measurement)
  std::set<QString> deleted;
};

// Gives a parked file an older version's layout, once.
void ageParkedFile(const QString &file) {
  SqlConnection parked(file.toStdString(), SQLITE_OPEN_READWRITE);
  {
    SqlStatement has(parked,
                     "SELECT count(*) FROM pragma_table_info('OutboxTaskEntity') WHERE name = "
                     "'lastError'");
    has.step();
    if (has.integer(0) == 0)
      return; // aged already
  }
  test::giveAnOlderLayout(parked);
}

class SessionChangeTest : public test::CloudClientTest, public ::testing::WithParamInterface<int> {
protected:
  SessionChangeTest()
      : folder(QDir(folderOf("device")).filePath("local")), provider([this] { return folder; }),
        db(*runTask(provider.database())),
        settings(QDir(folder).filePath("settings.ini"), QSettings::IniFormat),
        files([this] { return QDir(folder).filePath("files"); }) {}

  ~SessionChangeTest() override {
    if (HasFailure() && qEnvironmentVariableIsSet("TAVRIN_SYNC_LOG"))
      for (const QString &line : syncLog.lines)
        std::fputs(qPrintable(line + '\n'), stderr);
    close();
  }

  void build() {
    if (!app)
      app = device("device");
    engine = std::make_unique<SyncEngine>(
        SyncEngineServices{db, *app, connectivity, clock, timers, random});
    repo = std::make_unique<ProjectRepo>(
        ProjectRepoServices{db, *app, connectivity, *engine, files, raster, clock});
    reset = std::make_unique<LocalStateReset>(db, *app, *engine, settings,
                                              QDir(folder).filePath("parked"), timers);
  }
  void close() {
    if (!engine)
      return;
    engine->raiseGeneration();
    app->abortRequests();
    ASSERT_TRUE(test::waitUntil([&] { return !engine->isWorking(); }, std::chrono::seconds(30)));
    reset.reset();
    repo.reset();
    engine.reset();
  }
  std::optional<QString> currentUid() const {
    const auto &user = app->auth().currentUser();
    return user ? std::optional(user->uid) : std::nullopt;
  }
  // The application closing and starting again over the same files: the start-up keeps the
  // local state to whoever is signed in, and with nobody signed in runs the signed-out purge.
  void restart(bool newApp = false) {
    close();
    if (newApp)
      app.reset();
    build();
    runTask(reset->ensureActiveUid(currentUid()));
    if (!currentUid()) {
      runTask(reset->purgeLocalState());
      runTask(reset->ensureActiveUid(std::nullopt));
    }
    runTask(engine->start());
  }
  // The signed-out sequence of the auth controller.
  void signOut() {
    if (!currentUid())
      return;
    runTask(reset->purgeLocalState());
    runTask(app->auth().signOut());
    runTask(reset->ensureActiveUid(std::nullopt));
  }
  QString signInAs(int user) {
    signOut();
    const QString uid = signIn(*app, kEmails[user]);
    runTask(reset->ensureActiveUid(uid));
    engine->wake(true);
    return uid;
  }
  void settle() {
    for (int i = 0; i < 6; ++i) {
      clock.advance(SyncEngine::kWakeDebounce);
      ASSERT_TRUE(test::waitUntil([&] { return !engine->isWorking(); }, std::chrono::seconds(30)));
    }
  }
  std::vector<QString> livePages(const QString &projectId) const {
    std::vector<QString> out;
    for (const PageEntity &page :
         livePagesOfProject(db, projectId).without("measurements").findAll())
      out.push_back(page.uid);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Saves the page with `measurements` through the repository: true when it was accepted.
  bool save(const QString &pageId, std::vector<CanvasMeasurement> measurements) {
    ProjectPage page = PageEntityMapper::toRemote(db.pageEntitys().getByKey(pageId).value());
    page.measurements = std::move(measurements);
    try {
      runTask(repo->updateProjectPageMeasurements(page));
      return true;
    } catch (const VersionedSyncException &) {
    } catch (const CloudException &) {
    }
    return false;
  }
  // Whether a plain GET of the stored address, against the cloud as it is now, gives a file.
  bool fetchable(const QString &stored) {
    const auto url =
        resolveStoredFileAddress(stored, QUrl(QString::fromStdString(server().baseUrl())));
    if (!url)
      return false;
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(*url)));
    if (!test::waitUntil([&] { return reply->isFinished(); }))
      return false;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 &&
           !reply->readAll().isEmpty();
  }

  VirtualClock clock;
  VirtualTimerFactory timers{clock};
  test::LogCapture syncLog{"tavrin.sync"};
  QString folder;
  LocalDatabaseProvider provider;
  LocalDatabase &db;
  QSettings settings;
  test::FakeConnectivity connectivity;
  SeededRandomSource random{1};
  LocalFileService files;
  PdfRasterService raster{{.workers = 1}};
  std::unique_ptr<CloudApp> app;
  std::unique_ptr<SyncEngine> engine;
  std::unique_ptr<ProjectRepo> repo;
  std::unique_ptr<LocalStateReset> reset;
};

TEST_P(SessionChangeTest, NoSavedEditIsLost) {
  const int seed = GetParam();
  std::mt19937 rng(seed);
  build();
  runTask(engine->start());
  QFile planFile(QStringLiteral(TAVRIN_PLANS_DIR "/plan-page.png"));
  ASSERT_TRUE(planFile.open(QIODevice::ReadOnly));
  const QByteArray plan = planFile.readAll();

  // Each user's project with one page of their own, made on this device.
  QString uids[2];
  const QString projects[2] = {"pa", "pb"};
  for (int user = 0; user < 2; ++user) {
    uids[user] = signInAs(user);
    runTask(app->documents().set(FirebasePaths::projectDoc(uids[user], projects[user]),
                                 {{"uid", toStd(projects[user])},
                                  {"name", "Project"},
                                  {"status", "Ongoing"},
                                  {"measurementSystem", "imperial"},
                                  {"totalPages", 0},
                                  {"pagesPreview", Map::array()}}));
    runTask(engine->pullFromServer(true));
    const Project project =
        ProjectEntityMapper::toRemote(db.projectEntitys().getByKey(projects[user]).value(), {});
    runTask(repo->addPage(plan, "png", ProjectFileType::image, "/picked/plan.png", project));
    settle();
  }
  int signedIn = 1;
  UserLedger ledgers[2];
  std::vector<std::string> steps;
  int nextId = 1;
  for (int step = 0; step < 60; ++step) {
    const int action = int(rng() % 14);
    std::string line = std::to_string(step) + " ";
    const auto edit = [&](bool add) {
      if (signedIn < 0) {
        signedIn = int(rng() % 2);
        signInAs(signedIn);
        settle();
        line += "sign in " + kEmails[signedIn].toStdString() + ", ";
      }
      const std::vector<QString> pages = livePages(projects[signedIn]);
      if (pages.empty()) {
        line += "no page";
        return;
      }
      const QString pageId = pages[rng() % pages.size()];
      std::vector<CanvasMeasurement> list;
      const PageEntity row = db.pageEntitys().getByKey(pageId).value();
      for (const MeasurementEmb &m : row.measurements)
        list.push_back(MeasEmbMapper::toRemote(m));
      UserLedger &ledger = ledgers[signedIn];
      if (add || list.empty()) {
        const QString id = QString("m%1").arg(nextId++);
        list.push_back(CanvasMeasurement::create({.uid = id,
                                                  .fileId = pageId,
                                                  .label = id,
                                                  .pointCount = 2,
                                                  .points = {{0, 0}, {double(step), 5}}}));
        if (save(pageId, list))
          ledger.kept.insert({pageId, id});
        line += "add " + id.toStdString();
        return;
      }
      const size_t at = rng() % list.size();
      const QString id = list[at].uid;
      list.erase(list.begin() + long(at));
      if (save(pageId, list)) {
        ledger.deleted.insert(id);
        ledger.kept.erase({pageId, id});
      }
      line += "delete " + id.toStdString();
    };
    switch (action) {
    case 0:
    case 1:
    case 2:
      edit(true);
      break;
    case 3:
      edit(false);
      break;
    case 4:
      connectivity.online = !connectivity.online;
      line += connectivity.online ? "online" : "offline";
      break;
    case 5:
      signOut();
      signedIn = -1;
      line += "sign out";
      break;
    case 6: {
      // The session ends elsewhere: the cloud refuses it, an edit made meanwhile is kept, and
      // the user is signed out.
      server().injectFault({"/v1/functions/", std::chrono::milliseconds(0), "unauthenticated"});
      edit(true);
      signOut();
      server().clearFaults();
      signedIn = -1;
      line += " and the session ended elsewhere";
      break;
    }
    case 7:
    case 8:
      signedIn = int(rng() % 2);
      signInAs(signedIn);
      line += "sign in " + kEmails[signedIn].toStdString();
      break;
    case 9:
      restart();
      line += "restart";
      break;
    case 10:
      // Closed between the sign-out and its purge: the next start, with nobody signed in,
      // finds the local state of the user who left.
      if (currentUid())
        runTask(app->auth().signOut());
      restart();
      signedIn = -1;
      line += "quit while signing out";
      break;
    case 11:
      for (const QString &uid : uids)
        if (QFile::exists(reset->parkedFile(uid))) {
          ageParkedFile(reset->parkedFile(uid));
          line += "aged parked file of " + uid.toStdString() + " ";
        }
      break;
    case 12:
      restartServer();
      restart(true);
      line += "cloud on a new port";
      break;
    default:
      engine->wake(true);
      line += "pull";
    }
    steps.push_back(line);
    if (currentUid())
      settle();
  }

  std::string trace;
  for (const std::string &s : steps)
    trace += "\n  " + s;
  server().clearFaults();
  connectivity.online = true;
  for (int user = 0; user < 2; ++user) {
    signInAs(user);
    for (int round = 0; round < 3; ++round) {
      engine->wake(true);
      clock.advance(std::chrono::seconds(61)); // past any back-off
      settle();
    }
    runTask(engine->pullFromServer(true));
    const std::string where =
        "seed " + std::to_string(seed) + " user " + kEmails[user].toStdString() + trace;
    EXPECT_FALSE(QFile::exists(reset->parkedFile(uids[user]))) << where;
    for (OutboxTaskStatus open : {OutboxTaskStatus::pending, OutboxTaskStatus::processing})
      EXPECT_EQ(outboxTasksWithStatus(db, open).count(), 0) << where;
    std::map<QString, std::set<QString>> local, cloud;
    for (const QString &pageId : livePages(projects[user])) {
      const PageEntity row = db.pageEntitys().getByKey(pageId).value();
      EXPECT_TRUE(fetchable(row.serverPath)) << pageId.toStdString() << "; " << where;
      for (const MeasurementEmb &m : row.measurements)
        local[pageId].insert(m.uid);
      const Map doc = serverDocument(FirebasePaths::fileDoc(uids[user], projects[user], pageId));
      for (const Map &m : doc["measurements"])
        cloud[pageId].insert(readText(m, "uid"));
    }
    for (const auto &[pageId, id] : ledgers[user].kept) {
      EXPECT_TRUE(local[pageId].contains(id)) << id.toStdString() << " lost locally; " << where;
      EXPECT_TRUE(cloud[pageId].contains(id))
          << id.toStdString() << " lost in the cloud; " << where;
    }
    for (const QString &id : ledgers[user].deleted)
      for (const auto &[pageId, ids] : cloud)
        EXPECT_FALSE(ids.contains(id)) << id.toStdString() << " back; " << where;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SessionChangeTest,
                         ::testing::Range(1, envInt("TAVRIN_SESSION_SEEDS", 10) + 1));

} // namespace
} // namespace tavrin
