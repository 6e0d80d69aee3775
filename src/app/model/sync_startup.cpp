/*
 * Brings local data and sync up in one coroutine chain and takes sync down again in stop().
 * start() wraps openAndStart(), which opens the database, builds the engine and the reset object
 * on it, announces them, settles the user's parked work and then starts syncing. The engine is
 * handed the nested Connectivity instead of the service, so shutdown can silence it in one place.
 * m_problem and m_db together decide whether repair() may run, and m_starting lets stop() see a
 * chain still under way.
 */
#include "app/model/sync_startup.h"

#include "app/model/app_log.h"
#include "app/model/cloud_answer_probe.h"
#include "app/model/connectivity_service.h"
#include "cloud/cloud_app.h"
#include "storage/local_database_provider.h"
#include "sync/connectivity_check.h"
#include "sync/local_state_reset.h"
#include "sync/stored_file_addresses.h"
#include "sync/sync_engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>

namespace tavrin {

// The engine's view of the connectivity service: it hears of a change when the platform's
// reachability changes or an answer differs from the one before, and its probe of the cloud
// asks the server itself.
class AppSyncStartup::Connectivity final : public ConnectivityCheck {
public:
  Connectivity(ConnectivityService &service, const QUrl &cloudUrl)
      : m_service(service), m_probe(cloudUrl) {
    // The platform's news also updates m_last, so an isOnline() answer that agrees with it does
    // not emit the same change twice.
    connect(&service, &ConnectivityService::reachabilityChanged, this, [this](bool reachable) {
      m_last = reachable;
      emit changed(reachable);
    });
  }

  QCoro::Task<bool> cloudAnswers() override {
    if (m_stopped)
      co_return false;
    const bool answers = co_await m_probe.answers();
    if (answers)
      m_service.noteCloudAnswered();
    co_return answers;
  }

  // Ends both probes, and answers offline from then on: whoever waits on either hears at once,
  // and a save that asks later writes locally at once rather than waiting on a new probe.
  void abortProbes() {
    m_stopped = true;
    m_probe.abort();
    m_service.endProbe();
  }

  // The first answer just fills m_last; after that a differing answer emits changed(). With m_last
  // true, an answer of false emits changed(false), and a second false is silent. An exception from
  // the service counts as offline.
  QCoro::Task<bool> isOnline() override {
    if (m_stopped)
      co_return false;
    bool online = false;
    try {
      online = co_await m_service.isOnline();
    } catch (const std::exception &) {
      online = false;
    }
    const bool changedNow = m_last && *m_last != online;
    m_last = online;
    if (changedNow)
      emit changed(online);
    co_return online;
  }

private:
  ConnectivityService &m_service;
  CloudAnswerProbe m_probe;
  std::optional<bool> m_last;
  bool m_stopped = false;
};

AppSyncStartup::AppSyncStartup(AppSyncServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services)),
      m_connectivity(
          std::make_unique<Connectivity>(m_services.connectivity, m_services.app.baseUrl())) {}

AppSyncStartup::~AppSyncStartup() { stop(); }

// Its coroutines hold this object, the engine and the cloud: they must end before any goes.
void AppSyncStartup::stop() {
  // The generation goes up before the requests are aborted, so that work resumed by an abort
  // already finds itself outdated.
  if (m_engine)
    m_engine->raiseGeneration();
  m_services.app.abortRequests();
  m_connectivity->abortProbes();
  // m_starting covers the stretch before the engine exists; afterwards the engine's own work
  // counts too.
  const auto busy = [this] {
    return m_starting || (m_engine && m_engine->isWorking());
  };
  QDeadlineTimer deadline(kStopWait);
  // The remaining coroutines need this thread's event loop to finish, so it is pumped rather than
  // blocked, up to kStopWait.
  while (busy() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  if (busy())
    qCWarning(lcApp) << "[Sync] work still running at shutdown";
}

ConnectivityCheck &AppSyncStartup::connectivity() const { return *m_connectivity; }

std::optional<QString> AppSyncStartup::currentUid() const {
  const auto &user = m_services.app.auth().currentUser();
  return user ? std::optional<QString>(user->uid) : std::nullopt;
}

QCoro::Task<void> AppSyncStartup::start() {
  m_starting = true;
  try {
    co_await openAndStart();
  } catch (const std::exception &error) {
    qCWarning(lcApp).noquote() << "[Sync] start-up failed: " + QString::fromUtf8(error.what());
  }
  m_starting = false;
}

QCoro::Task<void> AppSyncStartup::openAndStart() {
  LocalDatabase *db = nullptr;
  try {
    db = co_await m_services.database.database();
  } catch (const std::exception &error) {
    qCWarning(lcApp).noquote() << "[Sync] the local database could not be opened: " +
                                      QString::fromUtf8(error.what());
    // A DatabaseError whose code maps to a problem reports that one; any other exception or code
    // is shown as notWritable.
    const auto *databaseError = dynamic_cast<const DatabaseError *>(&error);
    const auto problem = databaseError ? localDataProblemOf(databaseError->code()) : std::nullopt;
    setProblem(problem.value_or(LocalDataProblem::notWritable));
    co_return;
  }
  setProblem(std::nullopt);
  // Called inside a failing read: the news goes out after it.
  db->setDamageHandler([this](const DatabaseError &) {
    QMetaObject::invokeMethod(
        this, [this] { setProblem(LocalDataProblem::damaged); }, Qt::QueuedConnection);
  });
  // Members are destroyed in reverse order, so the reset object and the engine go before the
  // Connectivity passed in here.
  m_engine = std::make_unique<SyncEngine>(SyncEngineServices{*db, m_services.app, *m_connectivity});
  m_engine->setAppVisibility(m_visible);
  connect(m_engine.get(), &SyncEngine::diskFullChanged, this, &AppSyncStartup::diskFullChanged);
  connect(m_engine.get(), &SyncEngine::measurementEditsDropped, this,
          [this](const QStringList &names) {
            emit editsDropped(measurementsDeletedElsewhereText(names));
          });
  connect(m_engine.get(), &SyncEngine::editsDroppedWithDeletion, this,
          &AppSyncStartup::editsDropped);
  m_reset = std::make_unique<LocalStateReset>(*db, m_services.app, *m_engine, m_services.settings,
                                              m_services.parkingDirectory);
  // From here on repair() refuses to run, as the database is open.
  m_db = db;
  try {
    repairStoredFileAddresses(*db);
  } catch (const std::exception &error) {
    qCWarning(lcApp).noquote() << "[Sync] stored file addresses not repaired: " +
                                      QString::fromUtf8(error.what());
  }
  // The watch is connected before sync starts, so the first workFinished cannot slip past it.
  if (db->createdFresh() && currentUid())
    watchForRebuild();
  emit engineCreated();
  // The signed-in user's parked work is back before the engine's first wake; later changes of
  // user are the auth controller's to follow.
  co_await settleStartUser();
  co_await startAppSync(*m_engine);
}

void AppSyncStartup::setProblem(std::optional<LocalDataProblem> problem) {
  if (m_problem == problem)
    return;
  m_problem = problem;
  emit localDataProblemChanged();
}

void AppSyncStartup::watchForRebuild() {
  // The lambda must know its own connection to end it after one signal, but the handle exists only
  // once connect() returns; the shared pointer gives both sides the same one.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(m_engine.get(), &SyncEngine::workFinished, this, [this, connection] {
    disconnect(*connection);
    emit rebuiltFromCloud();
  });
}

QCoro::Task<RepairReport> AppSyncStartup::repair() {
  // Damage found by a later read also sets LocalDataProblem::damaged, but m_db is set by then, so
  // that case throws here.
  if (m_problem != LocalDataProblem::damaged || m_db)
    throw std::logic_error("only a database that failed to open for damage is repaired");
  const RepairReport report = m_services.database.repair(QDateTime::currentDateTimeUtc());
  qCInfo(lcApp).noquote() << "[Sync] repaired the local database; the damaged file is kept as " +
                                 report.keptAs;
  // start() logs its own failures, so the report comes back even if the reopened database fails
  // again.
  co_await start();
  co_return report;
}

void AppSyncStartup::setAppVisibility(bool visible) {
  m_visible = visible;
  if (m_engine)
    m_engine->setAppVisibility(visible);
}

QCoro::Task<void> AppSyncStartup::settleStartUser() {
  try {
    co_await m_reset->ensureActiveUid(currentUid());
  } catch (const std::exception &error) {
    qCWarning(lcApp).noquote() << "[LocalReset] keeping the local state to the user failed: " +
                                      QString::fromUtf8(error.what());
  }
}

} // namespace tavrin
