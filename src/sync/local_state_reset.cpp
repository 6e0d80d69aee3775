#include "sync/local_state_reset.h"

#include "cloud/cloud_app.h"
#include "storage/local_queries.h"
#include "support/bytes_hash.h"
#include "sync/sync_engine.h"
#include "sync/sync_log.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSysInfo>

#include <stdexcept>

#include "support/coro.h"

namespace tavrin {
namespace {

const QString kTurnKey = "owner";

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
    // Not for writes that cannot go now: offline, or their user's session has ended.
    co_await app->documents().waitForPendingWrites(true);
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
      m_parkingDirectory(std::move(parkingDirectory)), m_timers(timers) {
  m_engine.setLocalDataOwner(
      [&settings] { return settings.value(kActiveUidKey).toString(); });
}

QString LocalStateReset::parkedFile(const QString &uid) const {
  return QDir(m_parkingDirectory).filePath("parked_" + sha256Hex(uid.toUtf8()) + ".sqlite");
}

// One change of owner at a time: a purge that overlapped another would park the same state twice.
QCoro::Task<void> LocalStateReset::ensureActiveUid(std::optional<QString> uid) {
  return m_turns.run<void>(kTurnKey, [this, uid] { return ensureActiveUidNow(uid); });
}

QCoro::Task<bool> LocalStateReset::purgeLocalState(bool waitForPendingWrites) {
  return m_turns.run<bool>(kTurnKey,
                           [this, waitForPendingWrites] { return purgeNow(waitForPendingWrites); });
}

QCoro::Task<void> LocalStateReset::ensureActiveUidNow(std::optional<QString> uid) {
  const QString stored = m_settings.value(kActiveUidKey).toString();
  if (stored == uid.value_or(""))
    co_return;
  // The key names the owner of the local state until a purge has parked and cleared it: nobody
  // signed in at start-up after a sign-out that never finished still finds the owner.
  if (!stored.isEmpty())
    co_await purgeNow(uid.has_value());
  if (!uid)
    co_return;
  m_settings.setValue(kActiveUidKey, *uid);
  qCDebug(lcSync).noquote() << "[LocalReset] active uid set → " + *uid +
                                   (stored.isEmpty() ? " (first login)" : "");
  const bool restored = restore(*uid);
  if (restored) {
    qCDebug(lcSync).noquote() << "[LocalReset] parked local state restored";
    // A task parked while it was on its way was cut short with the old state: it runs again.
    m_engine.returnInterruptedRunsToPending();
  }
  // The engine's wake at the sign-in may have come while the data was still the previous owner's.
  if (restored || !stored.isEmpty())
    m_engine.wake(true);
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

QCoro::Task<bool> LocalStateReset::purgeNow(bool waitForPendingWrites) {
  qCDebug(lcSync).noquote() << "[LocalReset] purging local database + Firestore cache";
  // Work begun for the old user writes nothing from here on.
  m_engine.raiseGeneration();
  const QString owner = m_settings.value(kActiveUidKey).toString();
  const bool park = !owner.isEmpty() && holdsUnsentOutboxWork(m_db);
  if (waitForPendingWrites || park)
    co_await this->waitForPendingWrites();
  // A failed park throws here, before anything is deleted.
  if (park)
    this->park(owner);
  m_db.purgeLocalState();
  m_settings.remove(kActiveUidKey);
  try {
    // One store: after terminate, documents() hands out a new one.
    CloudDocumentStore &documents = m_app.documents();
    documents.terminate();
    documents.clearPersistence();
  } catch (const std::exception &error) {
    qCDebug(lcSync).noquote() << QString("[LocalReset] Firestore clearPersistence failed: ") +
                                     error.what();
  }
  co_return park;
}

void LocalStateReset::park(const QString &uid) {
  QDir().mkpath(m_parkingDirectory);
  const QString file = parkedFile(uid);
  // A parked state that could not be brought back is kept beside the new one, never replaced.
  if (QFile::exists(file)) {
    for (int n = 1;; ++n) {
      const QString kept = file + "." + QString::number(n) + ".unrestored";
      if (QFile::exists(kept))
        continue;
      QFile earlier(file);
      if (!earlier.rename(kept)) {
        // Parking over it would delete work that never came back: keep everything instead.
        const QString why = "an earlier parked state could not be kept as " + kept + ": " +
                            earlier.errorString() + "; nothing parked or purged";
        qCWarning(lcSync).noquote() << "[LocalReset] " + why;
        throw std::runtime_error(why.toStdString());
      }
      qCWarning(lcSync).noquote() << "[LocalReset] an earlier parked state was kept as " + kept;
      break;
    }
  }
  m_db.parkLocalState(file);
  qCDebug(lcSync).noquote() << "[LocalReset] unsent work parked for its user";
}

bool LocalStateReset::restore(const QString &uid) {
  const QString file = parkedFile(uid);
  if (!QFile::exists(file))
    return false;
  // A failure keeps the file for the next sign-in and lets this one go on.
  try {
    m_db.restoreLocalState(file);
  } catch (const std::exception &error) {
    qCWarning(lcSync).noquote() << "[LocalReset] parked local state not restored; kept for the "
                                   "next sign-in: " +
                                       QString::fromUtf8(error.what());
    return false;
  }
  QFile::remove(file);
  return true;
}

} // namespace tavrin

#include "local_state_reset.moc"
