// The pull of other devices' changes and the project sync-state recount.
#include "sync/sync_engine_pull.h"

#include "cloud/cloud_app.h"
#include "storage/local_queries.h"
#include "storage/record_mappers.h"
#include "support/map_read.h"
#include "sync/connectivity_check.h"
#include "sync/firebase_paths.h"
#include "sync/preferences_recovery.h"
#include "sync/project_rows.h"
#include "sync/sync_engine_handlers.h"
#include "sync/sync_log.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

namespace tavrin {
namespace {

// Whether a feed item's copy is to replace the local row. The cloud's copy at the version the row
// holds replaces it too: a device records the version its own write got with only its own
// changes, which may not be all that version holds (a scale the server brought the measurements
// to, an edit a rebase let go). Versions decide, never the two clocks: the device's may be ahead
// of the cloud's. Only an item without a version falls back to the later edit.
bool feedCopyIsCurrent(const DeltaItem &item, int64_t localVersion, const DateTime &localUpdated,
                       const DateTime &incomingUpdated) {
  // A feed copy at version 7 replaces a row at serverVersion 7 or 6 and leaves one at 8 alone.
  if (item.version > 0)
    return item.version >= localVersion;
  // Strictly earlier: with equal times the local row stays.
  return localUpdated < incomingUpdated;
}

// A scope never read before has no row and gives 0, so its feed is read from the start. Deleting a
// cursor row therefore asks for a full re-read of that scope.
int64_t cursorOf(LocalDatabase &db, const QString &scope) {
  const auto row = db.syncCursorEntitys().getByKey(scope);
  return row ? row->lastVersion : 0;
}

// Starts from the stored row, when there is one, so that fields not set here survive the put. The
// version is stored as given, even when it is lower than the one held: a forced pull or a
// held-back cursor may move it down.
void putCursor(LocalDatabase &db, const QString &scope, int64_t version, const DateTime &now) {
  SyncCursorEntity row = db.syncCursorEntitys().getByKey(scope).value_or(SyncCursorEntity{});
  row.scope = scope;
  row.lastVersion = version;
  row.updatedAt = now;
  db.syncCursorEntitys().put(row);
}

// The id of a delta item: its data's "uid", else the item's id; trimmed.
QString itemIdOf(const DeltaItem &item) {
  // Both ids are trimmed, so a "uid" of blanks alone counts as absent and the item's own id is
  // used. The result may still be empty, which callers must check before using it as a key.
  const QString fromData = readText(item.data, "uid").trimmed();
  return fromData.isEmpty() ? item.id.trimmed() : fromData;
}

// A project the pull brings in while no local row holds it, though unsent edits of it wait (a
// repair lost the row they were made on): the row takes those edits, as the lost one had them,
// and keeps them until they are sent.
void takeUnsentProjectEdits(LocalDatabase &db, ProjectEntity &incoming) {
  // Open updateProject tasks alone are looked at; a finished one is already part of the cloud's
  // copy.
  const std::vector<OutboxTaskEntity> edits =
      outboxTasksOfProject(db, incoming.uid)
          .filter(enumEqualTo("type", OutboxTaskType::updateProject) && isOpenTask())
          .findAll();
  using Field = std::pair<const char *, QString ProjectEntity::*>;
  const Field fields[] = {{"name", &ProjectEntity::name},
                          {"description", &ProjectEntity::description},
                          {"measurementSystem", &ProjectEntity::measurementSystem},
                          {"status", &ProjectEntity::status}};
  for (const OutboxTaskEntity &task : edits) {
    const Map payload = task.payloadMap();
    // A field that is absent from the payload, or is not a string, leaves the cloud's value in
    // place. When several tasks name the same field, the one later in the list wins.
    for (const auto &[field, member] : fields)
      if (const Map *value = valueAt(payload, field); value && value->is_string())
        incoming.*member = QString::fromStdString(value->get<std::string>());
  }
  if (edits.empty())
    return;
  // The flag makes applyProjectItem keep this row against later feed copies until it is cleared.
  // The base version is the one just pulled, since the edits now sit on top of that copy and no
  // longer on the lost row.
  incoming.hasPendingOutbox = true;
  incoming.syncState = SyncState::pending;
  incoming.pendingBaseVersion = incoming.serverVersion;
}

} // namespace

SyncEngine::DeltaPull::DeltaPull(SyncEngine &engine)
    : m_engine(engine), m_tasks(engine.m_tasks), m_db(engine.m_db), m_app(engine.m_app),
      m_connectivity(engine.m_connectivity), m_clock(engine.m_clock), m_api(engine.m_api) {}

// Works out a project's state from its pages and its open tasks, and stores it when something
// differs. A missing source outranks pending, and pending outranks synced: a project with one page
// missing its source and three open tasks becomes missingSource, with hasPendingOutbox still true.
QCoro::Task<void> SyncEngine::recalcProjectSyncState(QString projectId) {
  const auto project = m_db.projectEntitys().getByKey(projectId);
  if (!project)
    co_return;
  // Counts, not rows: a project may have thousands of pages.
  const bool open = hasOpenTasksForProject(m_db, projectId);
  SyncState state = SyncState::synced;
  if (livePagesOfProject(m_db, projectId)
          .filter(enumEqualTo("syncState", SyncState::missingSource))
          .count() > 0)
    state = SyncState::missingSource;
  else if (open ||
           livePagesOfProject(m_db, projectId).filter(textEqualTo("serverPath", "")).count() > 0)
    state = SyncState::pending;
  const std::vector<PagePreviewEmb> previews =
      sanitizePreviews(m_db, projectId, project->pagesPreview);
  auto ids = [](const std::vector<PagePreviewEmb> &list) {
    QStringList out;
    for (const PagePreviewEmb &p : list)
      out << p.uid;
    return out;
  };
  // Without this exit every recount would move updatedAt, which feedCopyIsCurrent compares for
  // items that carry no version. Previews are compared by id and order, so a preview whose other
  // fields alone differ does not cause a write.
  if (state == project->syncState && open == project->hasPendingOutbox &&
      ids(previews) == ids(project->pagesPreview))
    co_return;
  m_db.writeTxn(
      [&] {
        // Read again inside the transaction: the put writes the whole row, so it must start from
        // the stored one, and a project that is gone must not be put back.
        auto row = m_db.projectEntitys().getByKey(projectId);
        if (!row)
          return;
        row->syncState = state;
        row->hasPendingOutbox = open;
        row->pagesPreview = previews;
        row->updatedAt = m_clock.now();
        m_db.projectEntitys().put(*row);
      },
      this);
  qCDebug(lcSync).noquote() << "[Sync][Recalc] project=" + projectId +
                                   " → syncState=" + syncStateName(state) +
                                   " pending=" + (open ? "true" : "false") + " preview=[" +
                                   ids(previews).join(", ") + "]";
}

// Runs one pull at a time. An unforced call during a running pull returns at once; forced calls
// during it share a single follow-up pull, started when the running one ends, and wait for that
// one.
QCoro::Task<void> SyncEngine::pullFromServer(bool force) {
  if (m_pullRunning) {
    if (!force)
      co_return;
    m_queuedForcePull = true;
    qCDebug(lcSync).noquote() << "[Sync][Pull] already running → queued force refresh";
    // The pull under way may have read the cloud before what the caller wants from it: a forced
    // pull answers once the one queued after it has ended, or was dropped with the session.
    const int64_t queued = m_pullsStarted + 1;
    // Say pull 4 is running: started is 4, ended 3, queued 5. When pull 4 ends, the follow-up
    // raises started to 5 and the caller waits again until ended reaches 5. If the follow-up was
    // dropped, started stays 4 with the flag cleared, and the loop ends.
    while (m_pullsEnded < queued && (m_pullsStarted >= queued || m_queuedForcePull))
      co_await waitForPullEnd();
    co_return;
  }
  m_pullRunning = true;
  ++m_pullsStarted;
  // Taken once, before the first suspension, and handed down to the steps of the pull. Comparing
  // it with m_generation later shows whether the session this pull was started for is still the
  // current one.
  const int generation = m_generation;
  try {
    co_await m_tasks.guard(m_pull->pull(force, generation));
    noteOutcome(nullptr);
  } catch (const Superseded &) {
  } catch (const OwnerGone &) {
    // Leaves before the lines below, which use the engine's members. A superseded pull, by
    // contrast, goes on to them, so that the counters and gates stay right, but reports neither
    // success nor failure.
    throw;
  } catch (const std::exception &error) {
    qCDebug(lcSync).noquote() << QString("[Sync][Pull] fatal error: ") + error.what();
    noteOutcome(&error);
  }
  // Must be cleared before the follow-up starts below; otherwise that call would take the "already
  // running" branch and wait for a pull nobody starts.
  m_pullRunning = false;
  ++m_pullsEnded;
  m_lastPullAt = m_clock.now();
  if (m_queuedForcePull) {
    m_queuedForcePull = false;
    // Not awaited: a QCoro task runs at once up to its first suspension, so m_pullsStarted is
    // already raised when the gates open and the waiting callers look at it. After a session
    // change the queued pull is dropped.
    if (generation == m_generation)
      pullFromServer(true);
  }
  // The list is emptied before any gate opens. A caller that wakes and has to wait again adds its
  // new gate to the fresh list, where the next pull's end finds it, and does not alter the list
  // being walked.
  for (const OneShot &gate : std::exchange(m_pullEndGates, {}))
    gate.open();
  emit workFinished();
}

// Waits for the end of whichever pull finishes next, which need not be the one the caller wants;
// hence the loop around it in pullFromServer.
QCoro::Task<void> SyncEngine::waitForPullEnd() {
  const OneShot end;
  m_pullEndGates.push_back(end);
  // The engine's work ending opens it too: the wait then ends with OwnerGone.
  co_await m_tasks.guard(OneShot::opening(end), [end] { end.open(); });
}

// The cloud preferences become the local row, unless a local change is still on its way.
QCoro::Task<void> SyncEngine::DeltaPull::pullPreferences(QString uid, int generation) {
  try {
    const CloudDocumentSnapshot doc = co_await m_tasks.guard(
        m_app.documents().get(FirebasePaths::userPrefsDoc(uid), Source::server));
    // Looked up after the cloud has answered, so a preference changed while the read was under way
    // is seen too. Nothing suspends between this check and the put, so no new change can slip in
    // between.
    const auto task = m_db.outboxTaskEntitys().getByKey("prefs:" + uid);
    const bool open = task && (task->status == OutboxTaskStatus::pending ||
                               task->status == OutboxTaskStatus::processing);
    qCDebug(lcSync).noquote() << QString("[Sync][Pull] prefs exists=") +
                                     (doc.exists ? "true" : "false") +
                                     (open ? " (local change open, kept)" : "");
    if (!doc.exists || open)
      co_return;
    PreferencesEntity row =
        PreferencesLocalMapper::toEntity(UserPreferences::fromMap(doc.data), uid);
    row.syncState = SyncState::synced;
    row.updatedAt = m_clock.now();
    readPreferencesRowSafely(m_db, uid, "pull");
    m_engine.write(generation, [&] { m_db.preferencesEntitys().putByKey(row); });
  } catch (const OwnerGone &) {
    throw;
  } catch (const std::exception &error) {
    qCDebug(lcSync).noquote() << QString("[Sync][Pull] prefs error: ") + error.what();
  }
}

// Preferences and stats come first and their read errors are logged and passed over; then the
// project feed, then the page feed of each live project. Projects go before pages because the list
// of projects to visit, and the measurement system their pages are read with, come from the
// project rows.
QCoro::Task<void> SyncEngine::DeltaPull::pull(bool force, int generation) {
  const auto uid = m_engine.currentUid();
  if (!uid) {
    qCDebug(lcSync).noquote() << "[Sync][Pull] user = null → skip";
    co_return;
  }
  const bool online = co_await m_tasks.guard(m_connectivity.isOnline());
  // Set on either outcome, so a pull that gets online clears the mark an earlier offline one left.
  m_engine.m_pullSkippedOffline = !online;
  if (!online) {
    qCDebug(lcSync).noquote() << "[Sync][Pull] offline → skip";
    m_engine.armCloudProbe();
    co_return;
  }
  qCDebug(lcSync).noquote() << "[Sync][Pull] start for uid=" + *uid +
                                   " force=" + (force ? "true" : "false");
  co_await m_tasks.guard(pullPreferences(*uid, generation));
  try {
    const CloudDocumentSnapshot stats = co_await m_tasks.guard(
        m_app.documents().get(FirebasePaths::userStatsDoc(*uid), Source::server));
    qCDebug(lcSync).noquote() << QString("[Sync][Pull] stats exists=") +
                                     (stats.exists ? "true" : "false");
    if (stats.exists) {
      const int64_t total = readTruncatedInt(stats.data, "totalProjects");
      m_engine.write(generation, [&] {
        UserStatsEntity row;
        row.uid = *uid;
        // The existing row is taken as the base, so that the base count and the time change and
        // its other fields stay.
        for (const UserStatsEntity &existing : m_db.userStatsEntitys().query().findAll())
          if (existing.uid == *uid)
            row = existing;
        row.totalProjectsBase = total;
        row.updatedAt = m_clock.now();
        m_db.userStatsEntitys().put(row);
      });
    }
  } catch (const OwnerGone &) {
    throw;
  } catch (const std::exception &error) {
    // A count that could not be read or stored is no reason to leave the projects behind.
    qCDebug(lcSync).noquote() << QString("[Sync][Pull] stats error: ") + error.what();
  }
  const ProjectDeltaSummary summary = co_await m_tasks.guard(projectDeltas(50, force, generation));
  // The server answered: failures the network caused may go again.
  m_engine.reviveTransientFailures();
  QStringList ids;
  // Collected after the project feed was applied: projects it brought are included, those it
  // deleted are not. Live projects are visited even when absent from summary.updated. Ids are
  // copied out first because the rows may change during the awaits below.
  for (const ProjectEntity &p : liveProjectsNewestFirst(m_db).findAll())
    ids << p.uid;
  qCDebug(lcSync).noquote() << "[Sync][Pull] delta projects updated=" +
                                   QString::number(summary.updated.size()) +
                                   " deleted=" + QString::number(summary.deleted.size()) +
                                   " will fetch pages for " + QString::number(ids.size()) +
                                   " projects: [" + ids.join(", ") + "]";
  for (const QString &projectId : ids) {
    // pageDeltas looks up the signed-in user afresh, so going on after a session change would ask
    // for the old session's projects under the new user's id.
    if (generation != m_engine.m_generation)
      throw Superseded{};
    co_await m_tasks.guard(pageDeltas(projectId, force, generation));
  }
  m_engine.tellEditsDropped(generation);
}

QCoro::Task<ProjectDeltaSummary> SyncEngine::fetchProjectDeltas(int limit, bool force) {
  // Counted as the engine's work, so a shutdown waits for it like for its own pulls.
  ++m_projectFetchesRunning;
  // Runs on every way out, an exception included. The coroutine may be torn down after the engine
  // has ended, so the lifetime token is asked before `this` is touched.
  const auto done = qScopeGuard([this, alive = m_tasks.lifetime()] {
    if (!alive.ended())
      --m_projectFetchesRunning;
  });
  co_return co_await m_pull->projectDeltas(limit, force, m_generation);
}

QCoro::Task<PageDeltaSummary> SyncEngine::fetchPageDeltas(QString projectId, bool force) {
  co_return co_await m_pull->pageDeltas(std::move(projectId), force, m_generation);
}

// Reads a feed page by page and stores each answer before asking for the next. With a limit of 50
// and answers of 50, 50 and 12 items it makes three requests, each from the previous answer's
// lastVersion, and stops at the short one. Returns whether any answer held items, whether or not
// they changed a row.
QCoro::Task<bool> SyncEngine::DeltaPull::paginate(DeltaFeed feed, int64_t since, QString uid,
                                                  int generation) {
  bool hadChanges = false;
  for (;;) {
    const DeltaResult result = co_await m_tasks.guard(feed.fetch(since));
    // The user may have changed while the request was out; the answer belongs to the one it was
    // asked for and must not be stored for another.
    if (m_engine.currentUid() != uid)
      throw Superseded{};
    qCDebug(feed.category).noquote() << feed.prefix + feed.readWord +
                                            "since=" + QString::number(since) +
                                            " items=" + QString::number(result.items.size()) +
                                            " last=" + QString::number(result.lastVersion);
    // Done for an empty answer as well, since the feed's apply also records the cursor. What
    // earlier pages stored remains when a later request fails.
    m_engine.write(generation, [&] { feed.apply(result); });
    if (!result.items.empty())
      hadChanges = true;
    if (int(result.items.size()) < feed.limit)
      break;
    // A full page that did not move past `since` would be fetched again without end: with since=80
    // and a full page ending at version 80, the next request would be the same one.
    if (result.lastVersion <= since) {
      qCDebug(feed.category).noquote()
          << feed.prefix + "cursor stalled at " + QString::number(since) + " with a full page (" +
                 QString::number(result.items.size()) + " items share version " +
                 QString::number(result.lastVersion) + "); stopping pagination." + feed.stallNote;
      break;
    }
    since = result.lastVersion;
  }
  co_return hadChanges;
}

QCoro::Task<ProjectDeltaSummary> SyncEngine::DeltaPull::projectDeltas(int limit, bool force,
                                                                      int generation) {
  ProjectDeltaSummary summary;
  const auto uid = m_engine.currentUid();
  if (!uid) {
    qCDebug(lcSyncProjects).noquote() << "[Sync][Delta][Projects] user=null → skip";
    co_return summary;
  }
  const bool online = co_await m_tasks.guard(m_connectivity.isOnline());
  if (!online) {
    qCDebug(lcSyncProjects).noquote() << "[Sync][Delta][Projects] offline → skip";
    co_return summary;
  }
  const QString scope = "projects:" + *uid;
  // A forced pull ignores the stored cursor and reads the feed from version 0.
  const int64_t since = force ? 0 : cursorOf(m_db, scope);
  qCDebug(lcSyncProjects).noquote() << "[Sync][Delta][Projects] scope=" + scope +
                                           " force=" + (force ? "true" : "false") +
                                           " since=" + QString::number(since);
  // A kept local change holds the cursor just below that item for the whole pull, so a later
  // pull reads it again; later pages never move the cursor past it.
  std::optional<int64_t> heldAt;
  DeltaFeed feed;
  feed.category = lcSyncProjects;
  feed.prefix = "[Sync][Delta][Projects] ";
  feed.stallNote =
      " Documents beyond this page cannot be reached until their versions are repaired.";
  feed.limit = limit;
  feed.fetch = [this, limit](int64_t from) { return m_api.fetchProjectDeltas(from, limit); };
  // Captures this coroutine's locals by reference, which holds because the frame lives on while
  // paginate is awaited below. The cursor is put after the items, so an item that throws leaves it
  // unmoved.
  feed.apply = [&](const DeltaResult &result) {
    for (const DeltaItem &item : result.items)
      if (applyProjectItem(item, *uid, force, summary) == ItemOutcome::kept && !heldAt)
        heldAt = item.version - 1;
    // With items 11, 12 and 13 where 12 is kept, heldAt is 11 and the cursor becomes min(13, 11) =
    // 11. A following page ending at 90 still stores 11, while paginate itself reads on from 13.
    // The first kept item decides, as later ones do not change heldAt.
    summary.cursor = heldAt ? std::min(result.lastVersion, *heldAt) : result.lastVersion;
    putCursor(m_db, scope, summary.cursor, m_clock.now());
  };
  summary.hadChanges = co_await m_tasks.guard(paginate(std::move(feed), since, *uid, generation));
  qCDebug(lcSyncProjects).noquote()
      << "[Sync][Delta][Projects] summary updated=" + QString::number(summary.updated.size()) +
             " deleted=" + QString::number(summary.deleted.size()) +
             " hadChanges=" + (summary.hadChanges ? "true" : "false") +
             " cursor=" + QString::number(summary.cursor);
  co_return summary;
}

// Applies one project item to the local rows. The order of the checks matters: a deletion comes
// before the parse and before the unsent-edits check, and that check comes before `force`. `kept`
// is the outcome that holds the cursor back; after the others it may move past the item.
SyncEngine::DeltaPull::ItemOutcome
SyncEngine::DeltaPull::applyProjectItem(const DeltaItem &item, const QString &uid, bool force,
                                        ProjectDeltaSummary &summary) {
  Map data = item.data;
  const QString id = itemIdOf(item);
  if (id.isEmpty()) {
    qCDebug(lcSyncProjects).noquote() << "[Sync][Delta][Projects] skip item with empty id";
    return ItemOutcome::none;
  }
  data["uid"] = toStd(id);
  // A cloud deletion wins over unsent local edits: they are dropped along with the project and its
  // pages. As the document has not been parsed yet, a deleted one that could not be read is still
  // removed here.
  if (readBool(data, "isDeleted")) {
    m_db.projectEntitys().deleteByKey(id);
    pagesOfProject(m_db, id).deleteAll();
    m_engine.dropOpenEditsOf(id, std::nullopt, false);
    // The pages are gone, so their cursor must go too. Were the project to come back, a cursor
    // left at 40 would skip all its pages up to version 40.
    m_db.syncCursorEntitys().deleteByKey("pages:" + uid + ":" + id);
    qCDebug(lcSyncProjects).noquote() << "[Sync][Delta][Projects] deleted project=" + id;
    summary.deleted.insert(id);
    // An id brought by an earlier page of the same pull and deleted by a later one must end up
    // among the deleted alone.
    summary.updated.remove(id);
    return ItemOutcome::deleted;
  }
  ProjectEntity incoming;
  try {
    incoming = ProjectMapper::toEntity(Project::fromMap(data));
  } catch (const std::exception &error) {
    // One unreadable document must not stall the feed.
    qCDebug(lcSync).noquote() << "[Sync][Delta][Projects] skip unreadable project=" + id + ": " +
                                     error.what();
    return ItemOutcome::none;
  }
  stampIncoming(incoming, incoming.created, data, "created", item.version);
  incoming.syncState = SyncState::synced;
  const auto local = m_db.projectEntitys().getByKey(id);
  bool previewsArrived = false;
  if (local) {
    // The put below stores `incoming` whole, so what this device keeps for itself is carried over
    // first: the row's id, the totals, the sync marks and the original's local file. Left out, a
    // cloud copy would reset them.
    incoming.id = local->id;
    incoming.totalPages = local->totalPages;
    incoming.totalStorageSizeInBytes = local->totalStorageSizeInBytes;
    incoming.hasPendingOutbox = local->hasPendingOutbox;
    incoming.pendingBaseVersion = local->pendingBaseVersion;
    incoming.syncState = local->syncState;
    incoming.originalLocalPath = local->originalLocalPath;
    incoming.originalLocalExt = local->originalLocalExt;
    incoming.originalSourceHash = local->originalSourceHash;
    // Must be worked out before the next step fills in the local previews. It lets a copy through
    // that brings the first previews for a row without any, while an empty list from the cloud
    // does not wipe those the row has.
    previewsArrived = local->pagesPreview.empty() && !incoming.pagesPreview.empty();
    if (incoming.pagesPreview.empty() && !local->pagesPreview.empty())
      incoming.pagesPreview = local->pagesPreview;
  }
  incoming.pagesPreview = sanitizePreviews(m_db, id, incoming.pagesPreview);
  // Entered before it is decided whether the row is written, so summary.updated also names
  // projects whose local row was kept or already up to date.
  summary.updated.insert(id);
  if (!local) {
    takeUnsentProjectEdits(m_db, incoming);
    m_db.projectEntitys().put(incoming);
    return ItemOutcome::updated;
  }
  // Tested ahead of `force`, so even a forced pull does not overwrite edits that were not sent
  // yet.
  if (local->hasPendingOutbox) {
    qCDebug(lcSync).noquote() << "[Sync][Delta][Projects] keep local project=" + id +
                                     " remoteVer=" + QString::number(item.version) +
                                     " localVer=" + QString::number(local->serverVersion) +
                                     " (unpushed local changes)";
    return ItemOutcome::kept;
  }
  const bool apply =
      feedCopyIsCurrent(item, local->serverVersion, local->updatedAt, incoming.updatedAt) ||
      previewsArrived || local->isDemo != incoming.isDemo || force;
  if (apply) {
    qCDebug(lcSyncProjects).noquote() << "[Sync][Delta][Projects] apply update project=" + id;
    m_db.projectEntitys().put(incoming);
  }
  return ItemOutcome::updated;
}

// Pulls one project's pages. Unlike the project feed, it does not hold its cursor back for unsent
// edits: applyPageItem lays them over the incoming data instead.
QCoro::Task<PageDeltaSummary> SyncEngine::DeltaPull::pageDeltas(QString projectId, bool force,
                                                                int generation) {
  PageDeltaSummary summary;
  const auto uid = m_engine.currentUid();
  if (!uid) {
    qCDebug(lcSyncPages).noquote()
        << "[Sync][Delta][Pages] user=null → skip for project=" + projectId;
    co_return summary;
  }
  // A second call for the same project does not wait for the first; it returns an empty summary,
  // which does not mean that there were no changes. Nothing suspends between this test and the
  // insert, so two calls cannot both pass.
  if (m_engine.m_pageDeltaRunning.contains(projectId)) {
    qCDebug(lcSyncPages).noquote() << "[Sync][Delta][Pages] already running for " + projectId;
    co_return summary;
  }
  m_engine.m_pageDeltaRunning.insert(projectId);
  const auto running = qScopeGuard([engine = &m_engine, alive = m_tasks.lifetime(), projectId] {
    if (!alive.ended())
      engine->m_pageDeltaRunning.remove(projectId);
  });
  const bool online = co_await m_tasks.guard(m_connectivity.isOnline());
  if (!online) {
    qCDebug(lcSyncPages).noquote() << "[Sync][Delta][Pages] offline → skip project=" + projectId;
    co_return summary;
  }
  const QString scope = "pages:" + *uid + ":" + projectId;
  const int64_t since = force ? 0 : cursorOf(m_db, scope);
  const QString prefix = "[Sync][Delta][Pages] project=" + projectId + " ";
  qCDebug(lcSyncPages).noquote() << prefix + "scope=" + scope +
                                        " force=" + (force ? "true" : "false") +
                                        " since=" + QString::number(since);
  DeltaFeed feed;
  feed.category = lcSyncPages;
  feed.prefix = prefix;
  feed.readWord = "fetch ";
  feed.limit = VersionedSyncApi::kPageDeltaPageSize;
  feed.fetch = [this, projectId](int64_t from) {
    return m_api.fetchProjectPageDeltas(projectId, from);
  };
  feed.apply = [&](const DeltaResult &result) {
    // Read anew for each answer, not once per pull: a page deleted locally between two requests
    // must be held back from the second answer as well.
    const auto project = m_db.projectEntitys().getByKey(projectId);
    const QString system = project ? project->measurementSystem : QStringLiteral("imperial");
    const QSet<QString> banned = bannedPageIds(m_db, projectId);
    for (const DeltaItem &item : result.items)
      applyPageItem(projectId, item, system, banned, summary);
    summary.cursor = result.lastVersion;
    putCursor(m_db, scope, result.lastVersion, m_clock.now());
  };
  summary.hadChanges = co_await m_tasks.guard(paginate(std::move(feed), since, *uid, generation));
  if (summary.hadChanges || force) {
    updateProjectPageCount(projectId, generation);
    co_await m_tasks.guard(m_engine.recalcProjectSyncState(projectId));
  }
  const int64_t localCount = livePagesOfProject(m_db, projectId).count();
  qCDebug(lcSyncPages).noquote() << prefix + "localCount=" + QString::number(localCount) +
                                        " hadChanges=" + (summary.hadChanges ? "true" : "false") +
                                        " force=" + (force ? "true" : "false");
  // After a forced read from version 0 that leaves no live page, the documents themselves are
  // asked. An ordinary pull may rightly bring nothing, so it does not get here.
  if (force && localCount == 0) {
    qCDebug(lcSyncPages).noquote() << prefix + "local empty after delta → fallback";
    co_await m_tasks.guard(pageFallback(*uid, projectId, generation));
  }
  qCDebug(lcSyncPages).noquote() << prefix + "summary updated=" +
                                        QString::number(summary.updated.size()) +
                                        " deleted=" + QString::number(summary.deleted.size()) +
                                        " hadChanges=" + (summary.hadChanges ? "true" : "false") +
                                        " cursor=" + QString::number(cursorOf(m_db, scope));
  co_return summary;
}

// Sets totalPages to the number of live local pages, counted inside the write so that count and
// row agree. The time moves even when the number stays the same.
void SyncEngine::DeltaPull::updateProjectPageCount(const QString &projectId, int generation) {
  m_engine.write(generation, [&] {
    if (auto row = m_db.projectEntitys().getByKey(projectId)) {
      row->totalPages = livePagesOfProject(m_db, projectId).count();
      row->updatedAt = m_clock.now();
      m_db.projectEntitys().put(*row);
    }
  });
}

void SyncEngine::DeltaPull::applyPageItem(const QString &projectId, const DeltaItem &item,
                                          const QString &system, const QSet<QString> &banned,
                                          PageDeltaSummary &summary) {
  Map data = item.data;
  const QString id = itemIdOf(item);
  const QString prefix = "[Sync][Delta][Pages] project=" + projectId + " ";
  if (id.isEmpty()) {
    qCDebug(lcSyncPages).noquote() << prefix + "skip item with empty id";
    return;
  }
  data["uid"] = toStd(id);
  if (!data.contains("projectUID") || data["projectUID"].is_null())
    data["projectUID"] = toStd(projectId);
  const bool remoteDeleted = readBool(data, "isDeleted");
  // The ban applies to live copies, so that a page deleted here does not reappear while its
  // deletion is on the way. A cloud deletion passes, as it asks for the same result.
  if (!remoteDeleted && banned.contains(id)) {
    qCDebug(lcSyncPages).noquote() << prefix + "skip " + id + " (pending/local delete)";
    return;
  }
  // As with projects, a deletion in the cloud drops the page's unsent edits. The project's
  // previews are cleaned here too, or they would go on showing a page that no longer exists.
  if (remoteDeleted) {
    m_db.pageEntitys().deleteByKey(id);
    m_engine.dropOpenEditsOf(projectId, id, false);
    qCDebug(lcSyncPages).noquote() << prefix + "removed " + id + " (remote deleted)";
    summary.deleted.insert(id);
    summary.updated.remove(id);
    if (auto row = m_db.projectEntitys().getByKey(projectId)) {
      const size_t before = row->pagesPreview.size();
      std::erase_if(row->pagesPreview, [&](const PagePreviewEmb &p) { return p.uid == id; });
      if (row->pagesPreview.size() != before) {
        row->updatedAt = m_clock.now();
        m_db.projectEntitys().put(*row);
      }
    }
    return;
  }
  // Works on the raw map, so it has to come before incomingPage turns that map, which is moved
  // from, into the row to store.
  keepQueuedPageEdits(m_db, id, data);
  std::optional<PageEntity> incoming = incomingPage(std::move(data), system, item.version);
  if (!incoming) {
    qCDebug(lcSync).noquote() << prefix + "skip unreadable page=" + id;
    return;
  }
  const auto local = m_db.pageEntitys().getByKey(id);
  if (local) {
    // A row marked deleted here stays as it is, whatever version the feed brings.
    if (local->isDeleted)
      return;
    // A snapshot older than the server state the row already holds (fetched before an
    // online save, answered after it) would undo that save.
    if (item.version > 0 && item.version < local->serverVersion)
      return;
    // Versioned items that passed the check above are current by definition, so the first test
    // matters for items without a version: one with an earlier time still replaces a row that
    // lacks its server path or its source, provided it brings a path.
    const bool replace =
        ((local->serverPath.isEmpty() || local->syncState == SyncState::missingSource) &&
         !incoming->serverPath.isEmpty()) ||
        feedCopyIsCurrent(item, local->serverVersion, local->updatedAt, incoming->updatedAt);
    if (!replace) {
      qCDebug(lcSyncPages).noquote() << prefix + "skip " + id + " (up-to-date)";
      return;
    }
    keepLocalPageFields(*incoming, *local);
  }
  m_db.pageEntitys().put(*incoming);
  summary.updated.insert(id);
  if (auto row = m_db.projectEntitys().getByKey(projectId)) {
    bool changed = false;
    // A page already among the previews is refreshed in place. Otherwise it is appended while
    // there are fewer than three; with three present it pushes none of them out.
    for (PagePreviewEmb &p : row->pagesPreview)
      if (p.uid == id) {
        p = previewOf(*incoming);
        changed = true;
      }
    if (!changed && row->pagesPreview.size() < 3) {
      row->pagesPreview.push_back(previewOf(*incoming));
      changed = true;
    }
    if (changed) {
      row->updatedAt = m_clock.now();
      m_db.projectEntitys().put(*row);
    }
  }
}

// The pages of a project read from their documents, for a project whose pages the delta feed
// did not bring. Throws only OwnerGone.
QCoro::Task<void> SyncEngine::DeltaPull::pageFallback(QString uid, QString projectId,
                                                      int generation) {
  const QString prefix = "[Sync][FallbackPages] project=" + projectId + " ";
  try {
    qCDebug(lcSync).noquote() << prefix + "start";
    CloudQuery query;
    query.collection = FirebasePaths::filesCollection(uid, projectId);
    query.where.push_back({"isDeleted", false});
    query.orderBy = {{"createdAt"}};
    std::vector<CloudDocumentSnapshot> docs;
    // C++ does not allow co_await inside a catch handler, so the failure is noted there and the
    // second query, without the ordering, is made after it. If that one fails too, the outer
    // handler logs it.
    std::exception_ptr orderedFailure;
    try {
      docs = co_await m_tasks.guard(m_app.documents().query(query, Source::server));
    } catch (const CloudException &) {
      orderedFailure = std::current_exception();
    }
    if (orderedFailure) {
      query.orderBy.clear();
      docs = co_await m_tasks.guard(m_app.documents().query(query, Source::server));
    }
    if (m_engine.currentUid() != uid)
      co_return;
    if (docs.empty()) {
      qCDebug(lcSync).noquote() << prefix + "remote=0 → skip";
      co_return;
    }
    qCDebug(lcSync).noquote() << prefix + "remote=" + QString::number(docs.size());
    int inserted = 0;
    m_engine.write(generation, [&] {
      const auto project = m_db.projectEntitys().getByKey(projectId);
      const QString system = project ? project->measurementSystem : QStringLiteral("imperial");
      const QSet<QString> banned = bannedPageIds(m_db, projectId);
      for (const CloudDocumentSnapshot &doc : docs) {
        if (banned.contains(doc.id)) {
          qCDebug(lcSync).noquote() << prefix + "skip " + doc.id + " (pending/local delete)";
          continue;
        }
        Map data = doc.data;
        // Documents read directly may lack fields the page is parsed from, so the gaps are filled
        // from where the document was found: its own id, this project, and not deleted, as the
        // query asked for.
        if (!data.contains("uid") || data["uid"].is_null())
          data["uid"] = toStd(doc.id);
        if (!data.contains("projectUID") || data["projectUID"].is_null())
          data["projectUID"] = toStd(projectId);
        if (!data.contains("isDeleted") || data["isDeleted"].is_null())
          data["isDeleted"] = false;
        const int64_t version = readTruncatedInt(data, "version");
        keepQueuedPageEdits(m_db, doc.id, data);
        std::optional<PageEntity> row = incomingPage(std::move(data), system, version);
        if (!row) {
          qCDebug(lcSync).noquote() << prefix + "skip unreadable page=" + doc.id;
          continue;
        }
        // Rows may have arrived while the query was out; their local fields are carried over, as
        // the put replaces the row.
        if (const auto local = m_db.pageEntitys().getByKey(row->uid))
          keepLocalPageFields(*row, *local);
        m_db.pageEntitys().put(*row);
        ++inserted;
        qCDebug(lcSync).noquote() << (prefix + "put " + row->uid +
                                      " version=" + QString::number(version));
      }
    });
    co_await m_tasks.guard(m_engine.recalcProjectSyncState(projectId));
    updateProjectPageCount(projectId, generation);
    qCDebug(lcSync).noquote() << prefix + "inserted=" + QString::number(inserted) + " cached=" +
                                     QString::number(livePagesOfProject(m_db, projectId).count());
  } catch (const Superseded &) {
  } catch (const OwnerGone &) {
    throw;
  } catch (const std::exception &error) {
    qCDebug(lcSync).noquote() << prefix + "error: " + error.what();
  }
}

// Brings a project and its pages up to date from version 0 after a version was found stale. The
// page id goes to the log alone: all the project's pages are read again. Offline, both fetches
// return without changing anything.
QCoro::Task<void> SyncEngine::resolveStaleVersion(QString projectId,
                                                  std::optional<QString> pageId) {
  qCDebug(lcSync).noquote() << "[Sync][Delta] resolve stale project=" + projectId +
                                   " page=" + pageId.value_or("-");
  co_await m_tasks.guard(fetchProjectDeltas(50, true));
  // A project deleted in the cloud went with its pages: none of them comes back.
  if (m_db.projectEntitys().getByKey(projectId))
    co_await fetchPageDeltas(projectId, true);
}

} // namespace tavrin
