// The sync engine: drains the outbox one task at a time in creation order with a jittered
// back-off, pulls other devices' changes as version-ordered deltas, and back-fills page files
// that never reached storage. It has no periodic timer: everything runs because something woke
// it, a single-shot timer wakes it when the earliest back-off of a waiting task ends, and while
// work or a pull waits for the network a probe of the cloud (2 s, doubling to 60 s) notices its
// return.
#pragma once

#include "storage/local_database.h"
#include "support/clock.h"
#include "support/one_shot.h"
#include "support/task_scope.h"
#include "sync/deleted_elsewhere.h"
#include "sync/outbox_writer.h"
#include "sync/versioned_sync_api.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "support/coro.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class CloudApp;
class ConnectivityCheck;
class PerimeterPricingRepository;

struct ProjectDeltaSummary {
  QSet<QString> updated;
  QSet<QString> deleted;
  bool hadChanges = false;
  int64_t cursor = 0;
};
using PageDeltaSummary = ProjectDeltaSummary;

// What the engine uses; all must outlive it.
struct SyncEngineServices {
  LocalDatabase &db;
  CloudApp &app;
  ConnectivityCheck &connectivity;
  Clock &clock = Clock::system();
  TimerFactory &timers = TimerFactory::system();
  RandomSource &random = RandomSource::system();
  // The versioned functions' client; one of its own over `app` when null.
  VersionedSyncApi *api = nullptr;
};

class SyncEngine : public QObject {
  Q_OBJECT
public:
  static constexpr std::chrono::milliseconds kWakeDebounce{250};
  static constexpr std::chrono::seconds kStuckProcessing{300};
  static constexpr std::chrono::seconds kPullInterval{300};
  static constexpr std::chrono::seconds kFirstProbeDelay{2};
  static constexpr std::chrono::seconds kLongestProbeDelay{60};
  // How long a drain waits for the cloud to accept a repeatable document write; past it the
  // row waits out a transient failure while the write stays queued in the document store.
  static constexpr std::chrono::seconds kWriteAcceptBound{10};

  explicit SyncEngine(SyncEngineServices services, QObject *parent = nullptr);
  ~SyncEngine() override;

  // Once per process, after the database is open: path repair, processing rows back to
  // pending (and transient failures too), a forced wake, then the sign-in, connectivity and
  // pending-row watchers.
  QCoro::Task<void> start();
  // One cycle 250 ms later; calls within the delay restart it and accumulate `forcePull`.
  void wake(bool forcePull = false);
  void setAppVisibility(bool visible);
  bool appVisible() const { return m_appVisible; }

  // One drain of the pending rows; returns at once (asking for another pass) when one runs.
  QCoro::Task<void> processOutbox();
  QCoro::Task<void> pullFromServer(bool force = false);
  QCoro::Task<ProjectDeltaSummary> fetchProjectDeltas(int limit, bool force = false);
  QCoro::Task<PageDeltaSummary> fetchPageDeltas(QString projectId, bool force = false);
  // Re-reads a project's and its pages' deltas from version 0 after a stale-version refusal.
  QCoro::Task<void> resolveStaleVersion(QString projectId, std::optional<QString> pageId = {});
  QCoro::Task<void> repairLocalFilePaths();
  // The project's syncState, hasPendingOutbox and previews from its pages and open tasks.
  QCoro::Task<void> recalcProjectSyncState(QString projectId);

  // Work begun before this call writes nothing afterwards: the local state is being purged.
  void raiseGeneration() { ++m_generation; }
  // Whose data the local database holds: nothing is sent or pulled while the signed-in user is
  // someone else (or while it names nobody). Without a source the engine works for whoever is
  // signed in.
  void setLocalDataOwner(std::function<QString()> owner) { m_localDataOwner = std::move(owner); }
  // True while a wake cycle, drain, pull, page pull, project fetch or back-fill runs.
  bool isWorking() const;
  // True while a wake waits out its debounce.
  bool wakeDue() const;
  // Whether the back-off timer is armed (a row waits for its next attempt).
  bool retryTimerArmed() const;
  // Whether a probe of the cloud is due (rows wait for the network), and after how long.
  bool cloudProbeArmed() const;
  std::chrono::seconds cloudProbeDelay() const { return m_probeDelay; }

  // Rows left processing by a run no longer under way (in a process before this one, or before
  // the local state was parked) return to pending.
  void returnInterruptedRunsToPending();
  // Failed rows whose last failure was transient return to pending with attempts reset;
  // perimeter-pricing rows stay, so their edits keep their order.
  void reviveTransientFailures();

  // Whether the last drain or pull ended for want of disk space; it is tried again as usual.
  bool diskFull() const { return m_diskFull; }

signals:
  // After every drain, pull and back-fill kick; for tests and diagnostics.
  void workFinished();
  void diskFullChanged(bool full);
  // Edits sent from the outbox were dropped because their measurements (named, as shown) had
  // been deleted on another device: a deleted measurement stays deleted.
  void measurementEditsDropped(const QStringList &names);
  // Edits sent from the outbox were dropped because the cloud refused them: their project or
  // page had been deleted on another device, or a pull found them deleted there while they waited.
  // `text` says which (DeletedElsewhere's message), once per drain or pull however many were
  // dropped.
  void editsDroppedWithDeletion(const QString &text);

private:
  class Handlers;
  class Backfill;
  class DeltaPull;
  struct Superseded {};

  std::optional<QString> currentUid() const;
  void runCycle();
  QCoro::Task<void> cycle(bool force);
  QCoro::Task<void> drain(int generation);
  // True when the task failed for want of the network.
  QCoro::Task<bool> runTask(OutboxTaskEntity row, QString uid, int generation);
  bool waitsForPageUpload(const OutboxTaskEntity &row) const;
  // After the cloud refused `task` for want of its project or page: pulls them and, when either
  // is gone here then, drops the open edits of what went (the task among them) and notes it
  // for the drain's message unless this device deleted it. False, dropping nothing, while this
  // device still holds both (or the pull failed).
  QCoro::Task<bool> dropEditsOfDeleted(OutboxTaskEntity task, int generation);
  // Inside a write: marks done the open edits of the project (every page's when `pageId` is
  // none) or page that went, those running too when `running`, and notes the deletion for
  // tellEditsDropped unless this device made it. Answers whether any edit was open.
  bool dropOpenEditsOf(const QString &projectId, const std::optional<QString> &pageId,
                       bool running);
  // Tells once what the edits noted since were dropped with.
  void tellEditsDropped(int generation);
  // Marks a task that ran done, inside the caller's write transaction; false, storing nothing,
  // when an edit merged into it since its payload was `payloadAtStart`.
  bool storeDone(OutboxTaskEntity &task, const std::optional<QString> &payloadAtStart);
  QCoro::Task<bool> shouldRunPull(bool force);
  void healProcessingTasks();
  void armRetryTimer();
  // Rows of `statuses` whose last failure was transient run at the next drain, attempts reset
  // (failed perimeter-pricing rows excepted): the network is back.
  void releaseTransientFailures(std::initializer_list<OutboxTaskStatus> statuses);
  bool rowsWaitForNetwork();
  void armCloudProbe();
  QCoro::Task<void> probeCloud();
  void settleCloudProbe(bool answers);
  void watchPendingRows();
  // Notes how a drain or pull ended: `error` null when it succeeded.
  void noteOutcome(const std::exception *error);

  // A write transaction of work begun under `generation`; throws Superseded when a purge came
  // in between. Tagged so the pending-row watcher does not wake on the engine's own writes.
  template <typename F> auto write(int generation, F &&body) {
    if (generation != m_generation)
      throw Superseded{};
    return m_db.writeTxn(std::forward<F>(body), this);
  }

  bool m_diskFull = false;
  std::function<QString()> m_localDataOwner;
  LocalDatabase &m_db;
  CloudApp &m_app;
  ConnectivityCheck &m_connectivity;
  Clock &m_clock;
  RandomSource &m_random;
  OutboxWriter m_writer;
  std::unique_ptr<VersionedSyncApi> m_ownApi;
  VersionedSyncApi &m_api;
  std::unique_ptr<Handlers> m_handlers;
  std::unique_ptr<Backfill> m_backfill;
  std::unique_ptr<DeltaPull> m_pull;
  std::unique_ptr<SingleShotTimer> m_wakeTimer;
  std::unique_ptr<SingleShotTimer> m_retryTimer;
  std::unique_ptr<SingleShotTimer> m_probeTimer;
  std::chrono::seconds m_probeDelay = kFirstProbeDelay;
  bool m_probeRunning = false;
  bool m_cloudAway = false; // the last probe got no answer
  bool m_lastDrainOffline = false;
  // A pull found the device offline: other devices' changes wait for the network too.
  bool m_pullSkippedOffline = false;
  QPointer<QObject> m_pendingWatcher;

  int m_generation = 0;
  bool m_started = false;
  bool m_pendingForcePull = false;
  bool m_appVisible = true;
  std::optional<DateTime> m_lastPullAt;
  bool m_outboxRunning = false;
  int m_projectFetchesRunning = 0; // fetchProjectDeltas calls under way
  bool m_wokenDuringDrain = false;
  bool m_pullRunning = false;
  bool m_queuedForcePull = false;
  // Pulls begun and ended, so that a forced pull asked for while another runs can wait for the
  // one queued after it.
  int64_t m_pullsStarted = 0;
  int64_t m_pullsEnded = 0;
  // Resumes once the pull under way has ended, or once the engine's work ends.
  QCoro::Task<void> waitForPullEnd();
  // One gate per waiter, opened when a pull ends.
  std::vector<OneShot> m_pullEndGates;
  int m_cyclesRunning = 0;
  // Projects whose sync state the running drain round recounts when it ends.
  QSet<QString> m_recalcAfterRound;
  // What the running drain round or pull dropped edits of, deleted on another device; the
  // project when any project went.
  std::optional<DeletedElsewhere::Kind> m_droppedWithDeletion;
  QSet<QString> m_backfillRunning;
  QSet<QString> m_pageDeltaRunning;
  // Last, so it ends first: work that resumes while the members go touches none of them.
  TaskScope m_tasks;
};

} // namespace tavrin
