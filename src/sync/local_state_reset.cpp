#include "sync/local_state_reset.h"

#include "cloud/cloud_app.h"
#include "storage/local_queries.h"
#include "support/bytes_hash.h"
#include "support/log_categories.h"
#include "sync/sync_engine.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSysInfo>

#include "support/coro.h"

namespace tavrin {
namespace {

// SQL text literal of a path.
std::string quoted(const QString &path) {
  return "'" + QString(path).replace("'", "''").toStdString() + "'";
}

// The collections a purge clears, in its order.
std::vector<std::string> purgedTables() {
  return {OutboxTaskEntity::schema().name, PageEntity::schema().name,
          ProjectEntity::schema().name,    MeasurementEntity::schema().name,
          ScaleEntity::schema().name,      PreferencesEntity::schema().name,
          UserStatsEntity::schema().name};
}

// Settles when the store's pending writes are flushed or the time is up, whichever is first.
class WaitRace : public QObject {
  Q_OBJECT
public:
  bool finished = false;
  QString outcome;
  void finish(const QString &how) {
    if (finished)
      return;
    finished = true;
    outcome = how;
    emit done();
  }
signals:
  void done();
};

QCoro::Task<void> flush(CloudApp *app, QPointer<WaitRace> race) {
  QString outcome = "flushed";
  try {
    co_await app->documents().waitForPendingWrites();
  } catch (const std::exception &error) {
    outcome = QString("failed: ") + error.what();
  }
  if (race)
    race->finish(outcome);
}

// The system this build runs on, as the log names it.
QString platformName() {
#if defined(Q_OS_MACOS)
  return QStringLiteral("macOS");
#elif defined(Q_OS_WIN)
  return QStringLiteral("Windows");
#elif defined(Q_OS_LINUX)
  return QStringLiteral("Linux");
#else
  return QSysInfo::kernelType();
#endif
}

} // namespace

QCoro::Task<void> startAppSync(SyncEngine &engine) {
  co_await engine.start();
  configureBackgroundFetch();
}

bool backgroundFetchSupported() { return false; }

void configureBackgroundFetch() {
  if (!backgroundFetchSupported())
    qCDebug(lcSync).noquote() << "BackgroundFetch not supported on " + platformName() +
                                     "; skipping configure.";
}

LocalStateReset::LocalStateReset(LocalDatabase &db, CloudApp &app, SyncEngine &engine,
                                 QSettings &settings, QString parkingDirectory,
                                 TimerFactory &timers)
    : m_db(db), m_app(app), m_engine(engine), m_settings(settings),
      m_parkingDirectory(std::move(parkingDirectory)), m_timers(timers) {}

QString LocalStateReset::parkedFile(const QString &uid) const {
  return QDir(m_parkingDirectory).filePath("parked_" + sha256Hex(uid.toUtf8()) + ".sqlite");
}

QCoro::Task<void> LocalStateReset::ensureActiveUid(std::optional<QString> uid) {
  const QString stored = m_settings.value(kActiveUidKey).toString();
  if (!uid) {
    m_settings.remove(kActiveUidKey);
    co_return;
  }
  if (stored == *uid)
    co_return;
  if (stored.isEmpty()) {
    m_settings.setValue(kActiveUidKey, *uid);
    qCDebug(lcSync).noquote() << "[LocalReset] active uid set → " + *uid + " (first login)";
  } else {
    co_await purgeLocalState(true);
    m_settings.setValue(kActiveUidKey, *uid);
    qCDebug(lcSync).noquote() << "[LocalReset] active uid set → " + *uid;
  }
  if (restore(*uid)) {
    qCDebug(lcSync).noquote() << "[LocalReset] parked local state restored";
    m_engine.wake(true);
  }
}

bool LocalStateReset::holdsUnsentWork() const {
  for (OutboxTaskStatus status :
       {OutboxTaskStatus::pending, OutboxTaskStatus::processing, OutboxTaskStatus::failed})
    if (outboxTasksWithStatus(m_db, status).count() > 0)
      return true;
  return false;
}

QCoro::Task<void> LocalStateReset::waitForPendingWrites() {
  WaitRace race;
  auto timer = m_timers.createTimer([&race] { race.finish("timed out"); });
  timer->start(kPendingWritesWait);
  flush(&m_app, &race);
  if (!race.finished)
    co_await qCoro(&race, &WaitRace::done);
  if (race.outcome == "flushed")
    qCDebug(lcSync).noquote() << "[LocalReset] pending writes flushed before purge";
  else if (race.outcome == "timed out")
    qCDebug(lcSync).noquote() << "[LocalReset] waitForPendingWrites timed out; continuing purge";
  else
    qCDebug(lcSync).noquote() << "[LocalReset] waitForPendingWrites " + race.outcome;
}

QCoro::Task<void> LocalStateReset::purgeLocalState(bool waitForPendingWrites) {
  qCDebug(lcSync).noquote() << "[LocalReset] purging local database + Firestore cache";
  // Work begun for the old user writes nothing from here on.
  m_engine.raiseGeneration();
  const QString owner = m_settings.value(kActiveUidKey).toString();
  const bool park = !owner.isEmpty() && holdsUnsentWork();
  if (waitForPendingWrites || park)
    co_await this->waitForPendingWrites();
  if (park)
    this->park(owner);
  m_db.purgeLocalState();
  try {
    // One store: after terminate, documents() hands out a new one.
    CloudDocumentStore &documents = m_app.documents();
    documents.terminate();
    documents.clearPersistence();
  } catch (const std::exception &error) {
    qCDebug(lcSync).noquote() << QString("[LocalReset] Firestore clearPersistence failed: ") +
                                     error.what();
  }
}

void LocalStateReset::park(const QString &uid) {
  QDir().mkpath(m_parkingDirectory);
  const QString file = parkedFile(uid);
  QFile::remove(file);
  // Created empty and owner-only first; the copy then fills it.
  QFile target(file);
  if (!target.open(QIODevice::WriteOnly))
    throw std::runtime_error("cannot create " + file.toStdString());
  target.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  target.close();
  m_db.exec("VACUUM INTO " + quoted(file));
  qCDebug(lcSync).noquote() << "[LocalReset] unsent work parked for its user";
}

bool LocalStateReset::restore(const QString &uid) {
  const QString file = parkedFile(uid);
  if (!QFile::exists(file))
    return false;
  m_db.exec("ATTACH DATABASE " + quoted(file) + " AS parked");
  try {
    m_db.writeTxn([&] {
      for (const std::string &table : purgedTables()) {
        m_db.exec("DELETE FROM main.\"" + table + "\"");
        m_db.exec("INSERT INTO main.\"" + table + "\" SELECT * FROM parked.\"" + table + "\"");
        m_db.touched(table);
      }
    });
  } catch (...) {
    m_db.exec("DETACH DATABASE parked");
    throw;
  }
  m_db.exec("DETACH DATABASE parked");
  QFile::remove(file);
  return true;
}

} // namespace tavrin

#include "local_state_reset.moc"
