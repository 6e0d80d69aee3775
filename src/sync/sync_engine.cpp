/*
 * Sends the outbox of local changes to the cloud and starts the pull and the backfill beside it.
 * wake() gathers requests into one runCycle; cycle returns stuck tasks to pending and starts
 * processOutbox, which repeats drain, and drain hands rows one at a time to runTask. Work left
 * over comes back through the retry timer, the cloud probe or the pending watcher. Long steps note
 * m_generation before they await and compare it afterwards, so work begun under an earlier
 * generation stops. m_outboxRunning keeps two drains from overlapping.
 */
#include "sync/sync_engine.h"

#include "cloud/cloud_app.h"
#include "storage/local_data_problem.h"
#include "storage/local_queries.h"
#include "sync/connectivity_check.h"
#include "sync/outbox_retry_policy.h"
#include "sync/perimeter_outbox_runner.h"
#include "sync/project_rows.h"
#include "sync/sync_engine_backfill.h"
#include "sync/sync_engine_handlers.h"
#include "sync/sync_engine_pull.h"
#include "sync/sync_log.h"

namespace tavrin {
namespace {

// Types the drain runs while the connectivity check says offline.
bool runsOffline(OutboxTaskType type) {
  return type == OutboxTaskType::createProject || type == OutboxTaskType::deleteProject ||
         type == OutboxTaskType::deletePage;
}

// Whole seconds, with the fraction cut off: 1,900,000 microseconds give 1.
int64_t secondsBetween(const DateTime &from, const DateTime &to) {
  return (to.microsecondsSinceEpoch - from.microsecondsSinceEpoch) / 1'000'000;
}

// Whether the cloud answers; a failed probe is no answer.
QCoro::Task<bool> cloudAnswers(ConnectivityCheck &connectivity) {
  try {
    co_return co_await connectivity.cloudAnswers();
  } catch (const std::exception &) {
    co_return false;
  }
}

} // namespace

// m_api is a reference to the given service or else to m_ownApi, so m_ownApi has to be initialised
// before it.
SyncEngine::SyncEngine(SyncEngineServices services, QObject *parent)
    : QObject(parent), m_db(services.db), m_app(services.app),
      m_connectivity(services.connectivity), m_clock(services.clock), m_random(services.random),
      m_writer(services.db, services.clock),
      m_ownApi(services.api ? nullptr : std::make_unique<VersionedSyncApi>(services.app)),
      m_api(services.api ? *services.api : *m_ownApi),
      m_handlers(std::make_unique<Handlers>(*this)), m_backfill(std::make_unique<Backfill>(*this)),
      m_pull(std::make_unique<DeltaPull>(*this)) {
  m_wakeTimer = services.timers.createTimer([this] { runCycle(); });
  m_retryTimer = services.timers.createTimer([this] { wake(); });
  m_probeTimer = services.timers.createTimer([this] { probeCloud(); });
}

// Defined here because deleting Handlers, Backfill and DeltaPull needs their complete types.
SyncEngine::~SyncEngine() = default;

// The user the engine works for: the signed-in one, when the local data is that user's.
std::optional<QString> SyncEngine::currentUid() const {
  const auto &user = m_app.auth().currentUser();
  // With no owner callback set, whoever is signed in is accepted. With one, a mismatch counts as
  // nobody signed in, so a drain does not send one account's rows under another.
  if (!user || (m_localDataOwner && m_localDataOwner() != user->uid))
    return std::nullopt;
  return user->uid;
}

// Counts work in progress only. Armed timers are reported by the three queries below.
bool SyncEngine::isWorking() const {
  return m_cyclesRunning > 0 || m_outboxRunning || m_pullRunning || !m_backfillRunning.isEmpty() ||
         !m_pageDeltaRunning.isEmpty() || m_projectFetchesRunning > 0 || m_probeRunning;
}

bool SyncEngine::wakeDue() const { return m_wakeTimer->isActive(); }

bool SyncEngine::retryTimerArmed() const { return m_retryTimer->isActive(); }

bool SyncEngine::cloudProbeArmed() const { return m_probeTimer->isActive(); }

QCoro::Task<void> SyncEngine::repairLocalFilePaths() { return m_backfill->repairLocalFilePaths(); }

QCoro::Task<void> SyncEngine::start() {
  if (m_started)
    co_return;
  m_started = true;
  qCDebug(lcSync).noquote() << "[Sync] start() → initial wake";
  co_await m_tasks.guard(repairLocalFilePaths());
  // No drain has begun yet, so a row still marked processing was left by an earlier run and can go
  // back to pending whatever its age. Later on, healProcessingTasks has to go by age.
  returnInterruptedRunsToPending();
  reviveTransientFailures();
  wake(true);
  m_app.auth().subscribeAuthState(this, [this](const CloudAuth::User &user) {
    qCDebug(lcSync).noquote() << "[Sync] authStateChanges → " +
                                     (user ? user->uid : QStringLiteral("null"));
    if (user)
      wake(true);
  });
  connect(&m_connectivity, &ConnectivityCheck::changed, this, [this](bool online) {
    qCDebug(lcSync).noquote() << QString("[Sync] connectivity changed → ") +
                                     (online ? "online" : "offline") + " → wake()";
    // Rows are released only when the network returns. Going offline still wakes the engine, so
    // that a drain notes the new state and runs the types that need no network.
    if (online)
      releaseTransientFailures({OutboxTaskStatus::failed, OutboxTaskStatus::pending});
    wake(true);
  });
  watchPendingRows();
}

void SyncEngine::returnInterruptedRunsToPending() {
  m_db.writeTxn(
      [&] {
        for (OutboxTaskEntity &row :
             outboxTasksWithStatus(m_db, OutboxTaskStatus::processing).findAll()) {
          row.status = OutboxTaskStatus::pending;
          m_db.outboxTaskEntitys().put(row);
        }
      },
      this);
}

void SyncEngine::watchPendingRows() {
  auto *watcher = outboxTasksWithStatus(m_db, OutboxTaskStatus::pending).watch(this);
  // The writeTxn calls in this class pass `this` as the writer. Ignoring those writes keeps a task
  // that the engine itself puts back to pending from waking it again.
  watcher->ignoreWritesFrom(this);
  connect(watcher, &DatabaseWatcher::changed, this, [this] {
    qCDebug(lcSync).noquote() << "[Sync][Outbox] pending watcher → wake()";
    wake();
  });
  m_pendingWatcher = watcher;
}

namespace {

// A row whose last failure was transient, which a return of the network lets run again.
bool waitsOutTransientFailure(const OutboxTaskEntity &row) {
  if (!isTransientFailureText(row.lastError.value_or(QString())))
    return false;
  // A failed updatePerimeterPricing task is not revived by the network's return. A pending one
  // with attempts behind it is, like the other types, because it is only sitting out its back-off.
  if (row.status == OutboxTaskStatus::failed)
    return row.type != OutboxTaskType::updatePerimeterPricing;
  return row.status == OutboxTaskStatus::pending && row.attemptCount > 0;
}

} // namespace

// At start only failed rows are released; pending ones keep their attempt count and the back-off
// that follows from it.
void SyncEngine::reviveTransientFailures() { releaseTransientFailures({OutboxTaskStatus::failed}); }

void SyncEngine::releaseTransientFailures(std::initializer_list<OutboxTaskStatus> statuses) {
  m_db.writeTxn(
      [&] {
        for (const OutboxTaskStatus status : statuses)
          for (OutboxTaskEntity &row : outboxTasksWithStatus(m_db, status).findAll()) {
            if (!waitsOutTransientFailure(row))
              continue;
            row.status = OutboxTaskStatus::pending;
            // With the count at zero, drain skips the back-off check and the row can run in the
            // next round, even if its last attempt was seconds ago.
            row.attemptCount = 0;
            m_db.outboxTaskEntitys().put(row);
          }
      },
      this);
}

bool SyncEngine::rowsWaitForNetwork() {
  for (const OutboxTaskStatus status : {OutboxTaskStatus::pending, OutboxTaskStatus::failed})
    for (const OutboxTaskEntity &row : outboxTasksWithStatus(m_db, status).findAll()) {
      // Such a row was deferred without an attempt, so it has no failure text to be recognised by,
      // and the outcome of the last drain has to tell.
      const bool deferred =
          status == OutboxTaskStatus::pending && m_lastDrainOffline && !runsOffline(*row.type);
      if (deferred || waitsOutTransientFailure(row))
        return true;
    }
  return false;
}

// One probe at a time; the delay doubles after each probe while rows or a pull wait, and starts
// again at the first delay once nothing waits.
void SyncEngine::armCloudProbe() {
  // The running probe arms the next one itself through settleCloudProbe.
  if (m_probeRunning)
    return;
  if (!currentUid() || (!rowsWaitForNetwork() && !m_pullSkippedOffline)) {
    m_probeTimer->stop();
    m_probeDelay = kFirstProbeDelay;
    m_cloudAway = false;
    m_pullSkippedOffline = false;
    return;
  }
  // A timer already running is left alone. Restarting it after each drain would keep pushing the
  // probe back.
  if (!m_probeTimer->isActive())
    m_probeTimer->start(m_probeDelay);
}

QCoro::Task<void> SyncEngine::probeCloud() {
  if (m_probeRunning)
    co_return;
  m_probeRunning = true;
  const int generation = m_generation;
  const bool answers = co_await m_tasks.guard(cloudAnswers(m_connectivity));
  m_probeRunning = false;
  // Doubled before the answer is settled, so a probe armed there already waits longer: once,
  // twice, then four times the first delay, up to kLongestProbeDelay.
  m_probeDelay = std::min(m_probeDelay * 2, std::chrono::seconds(kLongestProbeDelay));
  if (generation != m_generation)
    co_return;
  // The timer starts this coroutine and nobody awaits it, so a failed database write while
  // settling is logged here.
  try {
    settleCloudProbe(answers);
  } catch (const std::exception &error) {
    qCDebug(lcSync).noquote() << QString("[Sync] cloud probe failed: ") + error.what();
  }
}

void SyncEngine::settleCloudProbe(bool answers) {
  // Only a return counts: an answer after a probe that got none, or after a drain that found
  // the device offline. A server answering while a task keeps failing does not cut back-offs.
  const bool returned = answers && (m_cloudAway || m_lastDrainOffline || m_pullSkippedOffline);
  // Set only after `returned` has read the old value. The other way round, an answer would wipe
  // out the very absence it ends.
  m_cloudAway = !answers;
  if (returned) {
    qCDebug(lcSync).noquote() << "[Sync] the cloud answers again → wake()";
    releaseTransientFailures({OutboxTaskStatus::failed, OutboxTaskStatus::pending});
    wake(true);
  } else {
    armCloudProbe();
  }
}

void SyncEngine::wake(bool forcePull) {
  // The flag stays set until runCycle takes it, so an unforced wake that follows within the
  // debounce does not cancel a forced one.
  if (forcePull)
    m_pendingForcePull = true;
  m_wakeTimer->start(kWakeDebounce);
}

void SyncEngine::setAppVisibility(bool visible) {
  // Only the step from hidden to visible wakes the engine; repeated reports of the same state do
  // nothing.
  const bool becameVisible = visible && !m_appVisible;
  m_appVisible = visible;
  if (becameVisible)
    wake(true);
}

void SyncEngine::runCycle() {
  const bool force = m_pendingForcePull;
  // Cleared before the cycle starts, so a forced wake that arrives during it is kept for the next
  // one.
  m_pendingForcePull = false;
  cycle(force);
}

QCoro::Task<void> SyncEngine::cycle(bool force) {
  ++m_cyclesRunning;
  try {
    qCDebug(lcSync).noquote()
        << QString("[Sync] wake() → processOutbox + pullFromServer + backfill (force=") +
               (force ? "true" : "false") + ")";
    healProcessingTasks();
    // A running drain is asked to go round once more instead of starting a second one beside it.
    if (m_outboxRunning)
      m_wokenDuringDrain = true;
    else
      processOutbox();
    // processOutbox is not awaited, so the pull is decided while the drain may still be sending.
    const bool runPull = co_await m_tasks.guard(shouldRunPull(force));
    // Another pull may have started during the await, so the flag is checked again here. A forced
    // pull goes ahead regardless.
    if (runPull && (force || !m_pullRunning))
      pullFromServer(force);
    m_backfill->kick();
  } catch (const OwnerGone &) {
    // OwnerGone leaves at once, without touching the engine's members again, not even the counter
    // below.
    throw;
  } catch (const std::exception &error) {
    qCDebug(lcSync).noquote() << QString("[Sync] wake cycle failed: ") + error.what();
  }
  --m_cyclesRunning;
}

void SyncEngine::healProcessingTasks() {
  // Rows attempted before this moment count as abandoned; more recent ones may still be in flight.
  const DateTime before = DateTime::fromMicrosecondsSinceEpoch(
      m_clock.now().microsecondsSinceEpoch - kStuckProcessing.count() * 1'000'000, true);
  m_db.writeTxn(
      [&] {
        for (OutboxTaskEntity &row :
             outboxTasksAttemptedBefore(m_db, OutboxTaskStatus::processing, before).findAll()) {
          // The attempt count is kept, so the lost run still lengthens the back-off.
          row.status = OutboxTaskStatus::pending;
          m_db.outboxTaskEntitys().put(row);
        }
      },
      this);
}

QCoro::Task<bool> SyncEngine::shouldRunPull(bool force) {
  if (force)
    co_return true;
  if (m_pullRunning)
    co_return false;
  // An engine that has not pulled yet passes this check, since m_lastPullAt is empty.
  if (m_lastPullAt && secondsBetween(*m_lastPullAt, m_clock.now()) < kPullInterval.count())
    co_return false;
  if (m_appVisible)
    co_return true;
  // In the background a pull is worth its cost only while local changes are still on their way
  // out.
  co_return outboxTasksWithStatus(m_db, OutboxTaskStatus::pending).count() > 0 ||
      outboxTasksWithStatus(m_db, OutboxTaskStatus::processing).count() > 0;
}

// A null `error` stands for a drain that went through, which clears an earlier full-disk state.
// The signal is sent only when that state flips, not for each failure.
void SyncEngine::noteOutcome(const std::exception *error) {
  const auto *databaseError = dynamic_cast<const DatabaseError *>(error);
  const bool full =
      databaseError && localDataProblemOf(databaseError->code()) == LocalDataProblem::diskFull;
  if (full == m_diskFull)
    return;
  m_diskFull = full;
  emit diskFullChanged(full);
}

QCoro::Task<void> SyncEngine::processOutbox() {
  if (m_outboxRunning) {
    m_wokenDuringDrain = true;
    co_return;
  }
  m_outboxRunning = true;
  const int generation = m_generation;
  try {
    do {
      // Cleared before the drain, so a wake that comes while it runs is still seen by the loop
      // condition. drain reads the pending rows once, at its start, and would miss a row added
      // later.
      m_wokenDuringDrain = false;
      co_await m_tasks.guard(drain(generation));
    } while (m_wokenDuringDrain && generation == m_generation);
    // Not reached when the drain was superseded, so m_diskFull then stays as it was.
    noteOutcome(nullptr);
  } catch (const Superseded &) {
  } catch (const OwnerGone &) {
    throw;
  } catch (const std::exception &error) {
    qCDebug(lcSync).noquote() << QString("[Sync][Outbox] fatal error: ") + error.what();
    noteOutcome(&error);
  }
  m_outboxRunning = false;
  // After a change of generation the timers are not this run's to arm.
  if (generation == m_generation) {
    armRetryTimer();
    armCloudProbe();
  }
  emit workFinished();
}

QCoro::Task<void> SyncEngine::drain(int generation) {
  const auto uid = currentUid();
  if (!uid)
    co_return;
  // A snapshot of the round. Rows can change while earlier ones are being sent, which is why
  // runTask reads its row again before it starts.
  const std::vector<OutboxTaskEntity> rows =
      outboxTasksWithStatus(m_db, OutboxTaskStatus::pending).findAll();
  m_droppedWithDeletion.reset();
  const bool online = co_await m_tasks.guard(m_connectivity.isOnline());
  m_lastDrainOffline = !online;
  qCDebug(lcSync).noquote() << "[Sync][Outbox] pending=" + QString::number(rows.size()) +
                                   " online=" + (online ? "true" : "false");
  std::vector<OutboxTaskEntity> waiting;
  bool networkAway = false;
  for (const OutboxTaskEntity &row : rows) {
    // Checked again before each row, since a sign-out or a new generation can come in during an
    // await.
    if (generation != m_generation || currentUid() != uid)
      co_return;
    const QString type = outboxTaskTypeName(*row.type);
    if (row.lastAttemptAt && row.attemptCount > 0) {
      const DateTime due = DateTime::fromMicrosecondsSinceEpoch(
          row.lastAttemptAt->microsecondsSinceEpoch +
              std::chrono::microseconds(backoffFor(row.attemptCount, m_random)).count(),
          true);
      if (m_clock.now() < due) {
        // One second is added because the fraction was cut off: 2.4 seconds left are logged as 3.
        qCDebug(lcSync).noquote() << "[Sync][Outbox] defer " + type +
                                         " (attempt=" + QString::number(row.attemptCount) +
                                         ") for " +
                                         QString::number(secondsBetween(m_clock.now(), due) + 1) +
                                         "s";
        continue;
      }
    }
    // Deferred without counting an attempt, so being offline does not lengthen the back-off.
    if (!runsOffline(*row.type) && !online) {
      qCDebug(lcSync).noquote() << "[Sync][Outbox] defer " + type + " (needs network)";
      continue;
    }
    if (waitsForPageUpload(row)) {
      qCDebug(lcSync).noquote() << "[Sync][Outbox] " + type + " key=" + row.key +
                                       " waits for its page's upload";
      // Kept for a second pass, because the page's upload may stand later in the same list.
      waiting.push_back(row);
      continue;
    }
    networkAway = co_await m_tasks.guard(runTask(row, *uid, generation));
    // The rest would fail the same way; the retry timer or the cloud probe starts the next round.
    if (networkAway) {
      qCDebug(lcSync).noquote() << "[Sync][Outbox] network failure → round ends";
      break;
    }
  }
  // Changes whose page went up later in the round.
  for (const OutboxTaskEntity &row : waiting) {
    if (networkAway || generation != m_generation || currentUid() != uid)
      break;
    // If the upload did not succeed this round, the change stays pending for a later one.
    if (waitsForPageUpload(row))
      continue;
    networkAway = co_await m_tasks.guard(runTask(row, *uid, generation));
  }
  // Once per project a round touched, not once per task.
  while (!m_recalcAfterRound.isEmpty() && generation == m_generation) {
    const QString projectId = *m_recalcAfterRound.begin();
    // The id is copied and removed before the await, so no iterator is held across it, and a
    // project inserted again meanwhile gets another turn.
    m_recalcAfterRound.remove(projectId);
    co_await m_tasks.guard(recalcProjectSyncState(projectId));
  }
  tellEditsDropped(generation);
}

// The noted kind is taken out even when the generation has moved on, so an outdated message is
// discarded instead of being told later.
void SyncEngine::tellEditsDropped(int generation) {
  // Told once, not once per dropped edit.
  if (const auto dropped = std::exchange(m_droppedWithDeletion, std::nullopt);
      dropped && generation == m_generation)
    emit editsDroppedWithDeletion(DeletedElsewhere(*dropped).message());
}

// The cloud's refusal alone drops nothing. The local rows are first brought up to date, and only
// if they then show the page or project as deleted are its edits closed. False sends runTask on to
// its ordinary failure handling.
QCoro::Task<bool> SyncEngine::dropEditsOfDeleted(OutboxTaskEntity task, int generation) {
  const QString projectId = task.projectUID.value_or(QString());
  const std::optional<QString> pageId = task.pageUID;
  try {
    co_await m_tasks.guard(resolveStaleVersion(projectId, pageId));
  } catch (const Superseded &) {
    throw;
  } catch (const OwnerGone &) {
    throw;
  } catch (const std::exception &error) {
    qCDebug(lcSync).noquote() << "[Sync][Outbox] " + task.key +
                                     " refused as deleted; the pull failed: " + error.what();
    co_return false;
  }
  const std::optional<DeletedElsewhere::Kind> gone = deletedKindHere(m_db, projectId, pageId);
  if (!gone)
    co_return false;
  const bool projectGone = *gone == DeletedElsewhere::Kind::project;
  // `running` is true because the refused task is itself still marked processing. When the project
  // is gone no page is passed, so the edits of all its pages are closed.
  write(generation, [&] { dropOpenEditsOf(projectId, projectGone ? std::nullopt : pageId, true); });
  m_recalcAfterRound.insert(projectId);
  qCDebug(lcSync).noquote() << "[Sync][Outbox] " + task.key + " dropped with the edits of its " +
                                   (projectGone ? "project" : "page");
  co_return true;
}

bool SyncEngine::dropOpenEditsOf(const QString &projectId, const std::optional<QString> &pageId,
                                 bool running) {
  // Only edits are closed; tasks that create or delete something keep their state.
  static constexpr OutboxTaskType kEdits[] = {
      OutboxTaskType::updatePage, OutboxTaskType::setScale, OutboxTaskType::updateMeasurements,
      OutboxTaskType::updateCalculatorOverlay, OutboxTaskType::updatePerimeterPricing};
  bool dropped = false;
  for (OutboxTaskEntity &row : pageId ? outboxTasksOfPage(m_db, *pageId).findAll()
                                      : outboxTasksOfProject(m_db, projectId).findAll())
    if ((row.status == OutboxTaskStatus::pending || row.status == OutboxTaskStatus::failed ||
         (running && row.status == OutboxTaskStatus::processing)) &&
        row.type &&
        std::find(std::begin(kEdits), std::end(kEdits), *row.type) != std::end(kEdits)) {
      // Done rather than failed, so that neither a retry nor a returning network picks the edit up
      // again.
      row.status = OutboxTaskStatus::done;
      m_db.outboxTaskEntitys().put(row);
      dropped = true;
    }
  // A deletion made here went first; its edits were the user's own to give up.
  const bool deletedHere =
      m_db.outboxTaskEntitys().getByKey("deleteProject:" + projectId).has_value() ||
      (pageId && m_db.outboxTaskEntitys().getByKey("deletePage:" + *pageId).has_value());
  if (dropped && !deletedHere) {
    const auto kind = pageId ? DeletedElsewhere::Kind::page : DeletedElsewhere::Kind::project;
    // A deleted project outranks a deleted page: project replaces a noted page, while a page
    // arriving after a noted project leaves it as project.
    m_droppedWithDeletion = pageId ? m_droppedWithDeletion.value_or(kind) : kind;
  }
  if (dropped)
    qCDebug(lcSync).noquote() << "[Sync] open edits of " +
                                     (pageId ? "page " + *pageId : "project " + projectId) +
                                     " dropped: deleted " +
                                     (deletedHere ? "here" : "on another device");
  return dropped;
}

// A change to a page this device added waits for the page's upload: sent before it, the server
// answers "not found" and the change would be dropped.
bool SyncEngine::waitsForPageUpload(const OutboxTaskEntity &row) const {
  const bool changesPage = row.type == OutboxTaskType::updatePage ||
                           row.type == OutboxTaskType::setScale ||
                           row.type == OutboxTaskType::updateMeasurements;
  // Overlay and pricing edits are not held back here, nor is a row without a page id.
  return changesPage && row.pageUID && pageUploadOpen(m_db, *row.pageUID);
}

void SyncEngine::armRetryTimer() {
  std::optional<int64_t> earliestUs;
  for (const OutboxTaskEntity &row :
       outboxTasksWithStatus(m_db, OutboxTaskStatus::pending).findAll()) {
    // A row without attempts is not waiting for a moment in time but for the network, an upload or
    // the next drain.
    if (!row.lastAttemptAt || row.attemptCount <= 0)
      continue;
    // The back-off is worked out anew with m_random and may differ from the one drain computes. A
    // row that comes up too early is simply deferred, and the timer is armed again after that
    // drain.
    const int64_t due = row.lastAttemptAt->microsecondsSinceEpoch +
                        std::chrono::microseconds(backoffFor(row.attemptCount, m_random)).count();
    earliestUs = std::min(earliestUs.value_or(due), due);
  }
  if (!earliestUs) {
    m_retryTimer->stop();
    return;
  }
  // The division rounds down, so 1 ms is added to keep the timer from firing just before the row
  // is due: 2,500 microseconds left give 3 ms. An overdue row gives 0.
  const int64_t waitMs =
      std::max<int64_t>(0, (*earliestUs - m_clock.now().microsecondsSinceEpoch) / 1000 + 1);
  m_retryTimer->start(std::chrono::milliseconds(waitMs));
}

// False means that an edit was merged into the task while it ran; runTask then leaves it to run
// again.
bool SyncEngine::storeDone(OutboxTaskEntity &task, const std::optional<QString> &payloadAtStart) {
  task.status = OutboxTaskStatus::done;
  return m_writer.putOutboxTaskUnlessMerged(task, payloadAtStart);
}

// True only after a network failure, which makes drain end its round. Success, waiting, a dropped
// edit and other failures all give false, so the next row gets its turn.
QCoro::Task<bool> SyncEngine::runTask(OutboxTaskEntity row, QString uid, int generation) {
  const OutboxTaskType type = *row.type;
  const QString typeName = outboxTaskTypeName(type);
  // Checked before the task is marked processing, so waiting does not use up an attempt.
  if (type == OutboxTaskType::updatePerimeterPricing &&
      PerimeterOutboxRunner::readiness(m_db, row, uid) == PerimeterTaskReadiness::waiting) {
    qCDebug(lcSync).noquote() << "[Sync][Outbox] " + typeName + " key=" + row.key +
                                     " waits for an earlier edit";
    co_return false;
  }
  // Re-read, mark processing and take the payload in one transaction, so a change merged in
  // before this point is the one that runs.
  std::optional<OutboxTaskEntity> started = write(generation, [&] {
    auto current = m_db.outboxTaskEntitys().get(row.id);
    // The row comes from drain's snapshot and may since have been finished, dropped or removed.
    if (!current || current->status != OutboxTaskStatus::pending)
      return std::optional<OutboxTaskEntity>();
    current->status = OutboxTaskStatus::processing;
    current->lastAttemptAt = m_clock.now();
    // Counted before sending, so a run that is cut off still counts as an attempt.
    current->attemptCount += 1;
    m_db.outboxTaskEntitys().put(*current);
    return current;
  });
  if (!started)
    co_return false;
  OutboxTaskEntity task = *started;
  // Kept to tell, when the result is stored, whether a newer edit was merged in meanwhile.
  const std::optional<QString> payloadAtStart = task.payloadJson;
  qCDebug(lcSync).noquote() << "[Sync][Outbox] run " + typeName + " key=" + task.key +
                                   " attempt=" + QString::number(task.attemptCount);

  std::exception_ptr failure;
  HandlerOutcome outcome = HandlerOutcome::completed;
  try {
    outcome = co_await m_tasks.guard(m_handlers->run(task, uid, generation));
  } catch (const Superseded &) {
    throw;
  } catch (const OwnerGone &) {
    throw;
  } catch (...) {
    // Kept for later because co_await is not allowed inside a catch block, and the handling below
    // has to await.
    failure = std::current_exception();
  }

  // The task goes back to pending with its raised attempt count, so drain applies a back-off
  // before trying it again.
  if (!failure && outcome == HandlerOutcome::notCompleted) {
    write(generation, [&] {
      task.status = OutboxTaskStatus::pending;
      m_writer.putOutboxTaskUnlessMerged(task, payloadAtStart);
    });
    co_return false;
  }
  if (!failure) {
    // For storedDone nothing more is written here. Any outcome other than these two counts as not
    // stored.
    const bool stored = outcome == HandlerOutcome::completed
                            ? write(generation, [&] { return storeDone(task, payloadAtStart); })
                            : outcome == HandlerOutcome::storedDone;
    if (!stored) {
      qCDebug(lcSync).noquote() << "[Sync][Outbox] " + typeName + " key=" + task.key +
                                       " changed while running → runs again with the newer edit";
      co_return false;
    }
    if (type == OutboxTaskType::updatePerimeterPricing && task.projectUID)
      co_await m_tasks.guard(recalcProjectSyncState(*task.projectUID));
    qCDebug(lcSync).noquote() << "[Sync][Outbox] " + typeName + " → done";
    co_return false;
  }
  // An edit dropped this way is already stored as done, so the failure below must not be written
  // over it.
  if (isMissingInCloud(failure, type) && task.projectUID &&
      co_await m_tasks.guard(dropEditsOfDeleted(task, generation)))
    co_return false;
  const bool retryable = isRetryable(failure);
  // The attempt count already includes this run: the first failure passes 1.
  const OutboxTaskStatus status =
      statusAfterFailedAttempt(task.attemptCount, failure, retryable, type);
  const QString text = failureText(failure);
  write(generation, [&] {
    task.status = status;
    // waitsOutTransientFailure later judges the row by this text alone, so failureText and
    // isTransientFailureText have to keep agreeing on the wording.
    task.lastError = text;
    m_writer.putOutboxTaskUnlessMerged(task, payloadAtStart);
  });
  qCDebug(lcSync).noquote() << "[Sync][Outbox] " + typeName + " failed → " +
                                   outboxTaskStatusName(status) + ": " + text;
  co_return isNetworkFailure(failure);
}

} // namespace tavrin
