// The pull of other devices' changes, the project sync-state recount, the page-file back-fill
// and the start-up path repair.
#include "sync/sync_engine.h"

#include "cloud/cloud_app.h"
#include "storage/local_queries.h"
#include "storage/record_mappers.h"
#include "support/map_read.h"
#include "sync/connectivity_check.h"
#include "sync/firebase_paths.h"
#include "sync/preferences_recovery.h"
#include "sync/sync_engine_handlers.h"
#include "sync/sync_log.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

namespace tavrin {
namespace {

void trace(const QString &line) { syncLog("SYNC", line); }
void traceProjects(const QString &line) { syncLog("SYNC_DELTA_PROJECTS", line); }
void tracePages(const QString &line) { syncLog("SYNC_DELTA_PAGES", line); }

int64_t cursorOf(LocalDatabase &db, const QString &scope) {
  const auto row = db.syncCursorEntitys().getByKey(scope);
  return row ? row->lastVersion : 0;
}

void putCursor(LocalDatabase &db, const QString &scope, int64_t version, const DateTime &now) {
  SyncCursorEntity row = db.syncCursorEntitys().getByKey(scope).value_or(SyncCursorEntity{});
  row.scope = scope;
  row.lastVersion = version;
  row.updatedAt = now;
  db.syncCursorEntitys().put(row);
}

bool calculatorEntriesChanged(const std::vector<CalculatorEntryEmb> &a,
                              const std::vector<CalculatorEntryEmb> &b) {
  if (a.size() != b.size())
    return true;
  for (const CalculatorEntryEmb &x : a) {
    const auto y = std::find_if(b.begin(), b.end(), [&](const CalculatorEntryEmb &e) {
      return e.measurementUid == x.measurementUid;
    });
    if (y == b.end() || std::abs(x.cost - y->cost) > 0.0001 ||
        std::abs(x.markup - y->markup) > 0.0001)
      return true;
  }
  return false;
}

DateTime timeOr(const Map &data, const char *key, const DateTime &fallback) {
  return readTimestamp(data, key).value_or(fallback);
}

enum class ItemOutcome { none, updated, deleted, kept };

// The id of a delta item: its data's "uid", else the item's id; trimmed.
QString itemIdOf(const DeltaItem &item) {
  const QString fromData = readText(item.data, "uid").trimmed();
  return fromData.isEmpty() ? item.id.trimmed() : fromData;
}

// The server's times and version on an incoming row, live.
template <typename Row>
void stampIncoming(Row &row, DateTime &created, const Map &data, const char *createdKey,
                   int64_t version) {
  created = timeOr(data, createdKey, created);
  row.lastEdited = timeOr(data, "lastEdited", created);
  row.lastServerEditedAt = timeOr(data, "lastServerEditedAt", row.lastEdited);
  row.updatedAt = row.lastEdited;
  row.serverVersion = version;
  row.isDeleted = false;
  row.deletedAt.reset();
}

} // namespace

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
  if (state == project->syncState && open == project->hasPendingOutbox &&
      ids(previews) == ids(project->pagesPreview))
    co_return;
  m_db.writeTxn(
      [&] {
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
  trace("[Sync][Recalc] project=" + projectId + " → syncState=" + syncStateName(state) +
        " pending=" + (open ? "true" : "false") + " preview=[" + ids(previews).join(", ") + "]");
}

QCoro::Task<void> SyncEngine::pullFromServer(bool force) {
  if (m_pullRunning) {
    if (force) {
      m_queuedForcePull = true;
      trace("[Sync][Pull] already running → queued force refresh");
    }
    co_return;
  }
  m_pullRunning = true;
  const int generation = m_generation;
  try {
    co_await pull(force, generation);
    noteOutcome(nullptr);
  } catch (const Superseded &) {
  } catch (const std::exception &error) {
    trace(QString("[Sync][Pull] fatal error: ") + error.what());
    noteOutcome(&error);
  }
  m_pullRunning = false;
  m_lastPullAt = m_clock.now();
  if (m_queuedForcePull && generation == m_generation) {
    m_queuedForcePull = false;
    pullFromServer(true);
  }
  emit workFinished();
}

// The cloud preferences become the local row, unless a local change is still on its way.
QCoro::Task<void> SyncEngine::pullPreferences(QString uid, int generation) {
  try {
    const CloudDocumentSnapshot doc =
        co_await m_app.documents().get(FirebasePaths::userPrefsDoc(uid), Source::server);
    const auto task = m_db.outboxTaskEntitys().getByKey("prefs:" + uid);
    const bool open = task && (task->status == OutboxTaskStatus::pending ||
                               task->status == OutboxTaskStatus::processing);
    trace(QString("[Sync][Pull] prefs exists=") + (doc.exists ? "true" : "false") +
          (open ? " (local change open, kept)" : ""));
    if (!doc.exists || open)
      co_return;
    PreferencesEntity row =
        PreferencesLocalMapper::toEntity(UserPreferences::fromMap(doc.data), uid);
    row.syncState = SyncState::synced;
    row.updatedAt = m_clock.now();
    readPreferencesRowSafely(m_db, uid, "pull");
    write(generation, [&] { m_db.preferencesEntitys().putByKey(row); });
  } catch (const std::exception &error) {
    trace(QString("[Sync][Pull] prefs error: ") + error.what());
  }
}

QCoro::Task<void> SyncEngine::pull(bool force, int generation) {
  const auto uid = currentUid();
  if (!uid) {
    trace("[Sync][Pull] user = null → skip");
    co_return;
  }
  if (!co_await m_connectivity.isOnline()) {
    trace("[Sync][Pull] offline → skip");
    co_return;
  }
  trace("[Sync][Pull] start for uid=" + *uid + " force=" + (force ? "true" : "false"));
  co_await pullPreferences(*uid, generation);
  try {
    const CloudDocumentSnapshot stats =
        co_await m_app.documents().get(FirebasePaths::userStatsDoc(*uid), Source::server);
    trace(QString("[Sync][Pull] stats exists=") + (stats.exists ? "true" : "false"));
    if (stats.exists) {
      const int64_t total = readTruncatedInt(stats.data, "totalProjects");
      write(generation, [&] {
        UserStatsEntity row;
        row.uid = *uid;
        for (const UserStatsEntity &existing : m_db.userStatsEntitys().query().findAll())
          if (existing.uid == *uid)
            row = existing;
        row.totalProjectsBase = total;
        row.updatedAt = m_clock.now();
        m_db.userStatsEntitys().put(row);
      });
    }
  } catch (const CloudException &error) {
    trace(QString("[Sync][Pull] stats error: ") + error.what());
  }
  const ProjectDeltaSummary summary = co_await projectDeltas(50, force, generation);
  // The server answered: failures the network caused may go again.
  reviveTransientFailures();
  QStringList ids;
  for (const ProjectEntity &p : liveProjectsNewestFirst(m_db).findAll())
    ids << p.uid;
  trace("[Sync][Pull] delta projects updated=" + QString::number(summary.updated.size()) +
        " deleted=" + QString::number(summary.deleted.size()) + " will fetch pages for " +
        QString::number(ids.size()) + " projects: [" + ids.join(", ") + "]");
  for (const QString &projectId : ids) {
    if (generation != m_generation)
      throw Superseded{};
    co_await pageDeltas(projectId, force, generation);
  }
}

QCoro::Task<ProjectDeltaSummary> SyncEngine::fetchProjectDeltas(int limit, bool force) {
  // Counted as the engine's work, so a shutdown waits for it like for its own pulls.
  ++m_projectFetchesRunning;
  const auto done = qScopeGuard([this] { --m_projectFetchesRunning; });
  co_return co_await projectDeltas(limit, force, m_generation);
}

QCoro::Task<PageDeltaSummary> SyncEngine::fetchPageDeltas(QString projectId, bool force) {
  co_return co_await pageDeltas(std::move(projectId), force, m_generation);
}

QCoro::Task<ProjectDeltaSummary> SyncEngine::projectDeltas(int limit, bool force, int generation) {
  ProjectDeltaSummary summary;
  const auto uid = currentUid();
  if (!uid) {
    traceProjects("[Sync][Delta][Projects] user=null → skip");
    co_return summary;
  }
  if (!co_await m_connectivity.isOnline()) {
    traceProjects("[Sync][Delta][Projects] offline → skip");
    co_return summary;
  }
  const QString scope = "projects:" + *uid;
  int64_t since = force ? 0 : cursorOf(m_db, scope);
  traceProjects("[Sync][Delta][Projects] scope=" + scope + " since=" + QString::number(since));
  // A kept local change holds the cursor just below that item for the whole pull, so a later
  // pull reads it again; later pages never move the cursor past it.
  std::optional<int64_t> heldAt;
  for (;;) {
    const DeltaResult result = co_await m_api.fetchProjectDeltas(since, limit);
    if (currentUid() != uid)
      throw Superseded{};
    traceProjects("[Sync][Delta][Projects] since=" + QString::number(since) +
                  " items=" + QString::number(result.items.size()) +
                  " last=" + QString::number(result.lastVersion));
    write(generation, [&] {
      for (const DeltaItem &item : result.items) {
        const ItemOutcome outcome = [&] {
          Map data = item.data;
          const QString id = itemIdOf(item);
          if (id.isEmpty())
            return ItemOutcome::none;
          data["uid"] = toStd(id);
          if (readBool(data, "isDeleted")) {
            m_db.projectEntitys().deleteByKey(id);
            pagesOfProject(m_db, id).deleteAll();
            m_db.syncCursorEntitys().deleteByKey("pages:" + *uid + ":" + id);
            traceProjects("[Sync][Delta][Projects] deleted project=" + id);
            summary.deleted.insert(id);
            summary.updated.remove(id);
            return ItemOutcome::deleted;
          }
          ProjectEntity incoming;
          try {
            incoming = ProjectMapper::toEntity(Project::fromMap(data));
          } catch (const std::exception &error) {
            // One unreadable document must not stall the feed.
            trace("[Sync][Delta][Projects] skip unreadable project=" + id + ": " + error.what());
            return ItemOutcome::none;
          }
          stampIncoming(incoming, incoming.created, data, "created", item.version);
          incoming.syncState = SyncState::synced;
          const auto local = m_db.projectEntitys().getByKey(id);
          bool previewsArrived = false;
          if (local) {
            incoming.id = local->id;
            incoming.totalPages = local->totalPages;
            incoming.totalStorageSizeInBytes = local->totalStorageSizeInBytes;
            incoming.hasPendingOutbox = local->hasPendingOutbox;
            incoming.pendingBaseVersion = local->pendingBaseVersion;
            incoming.syncState = local->syncState;
            incoming.originalLocalPath = local->originalLocalPath;
            incoming.originalLocalExt = local->originalLocalExt;
            incoming.originalSourceHash = local->originalSourceHash;
            previewsArrived = local->pagesPreview.empty() && !incoming.pagesPreview.empty();
            if (incoming.pagesPreview.empty() && !local->pagesPreview.empty())
              incoming.pagesPreview = local->pagesPreview;
          }
          incoming.pagesPreview = sanitizePreviews(m_db, id, incoming.pagesPreview);
          summary.updated.insert(id);
          if (!local) {
            m_db.projectEntitys().put(incoming);
            return ItemOutcome::updated;
          }
          if (local->hasPendingOutbox) {
            trace("[Sync][Delta][Projects] keep local project=" + id +
                  " remoteVer=" + QString::number(item.version) + " localVer=" +
                  QString::number(local->serverVersion) + " (unpushed local changes)");
            return ItemOutcome::kept;
          }
          const bool apply = item.version > local->serverVersion ||
                             local->updatedAt < incoming.updatedAt || previewsArrived ||
                             local->isDemo != incoming.isDemo || force;
          if (apply) {
            traceProjects("[Sync][Delta][Projects] apply update project=" + id);
            m_db.projectEntitys().put(incoming);
          }
          return ItemOutcome::updated;
        }();
        if (outcome == ItemOutcome::kept && !heldAt)
          heldAt = item.version - 1;
      }
      summary.cursor = heldAt ? std::min(result.lastVersion, *heldAt) : result.lastVersion;
      putCursor(m_db, scope, summary.cursor, m_clock.now());
    });
    if (!result.items.empty())
      summary.hadChanges = true;
    if (int(result.items.size()) < limit)
      break;
    if (result.lastVersion <= since) {
      traceProjects("[Sync][Delta][Projects] cursor stalled at " + QString::number(since) +
                    " with a full page; stopping pagination.");
      break;
    }
    since = result.lastVersion;
  }
  co_return summary;
}

QCoro::Task<PageDeltaSummary> SyncEngine::pageDeltas(QString projectId, bool force,
                                                     int generation) {
  PageDeltaSummary summary;
  const auto uid = currentUid();
  if (!uid)
    co_return summary;
  if (m_pageDeltaRunning.contains(projectId)) {
    tracePages("[Sync][Delta][Pages] already running for " + projectId);
    co_return summary;
  }
  m_pageDeltaRunning.insert(projectId);
  struct Running {
    QSet<QString> &set;
    QString id;
    ~Running() { set.remove(id); }
  } running{m_pageDeltaRunning, projectId};
  if (!co_await m_connectivity.isOnline())
    co_return summary;
  const QString scope = "pages:" + *uid + ":" + projectId;
  int64_t since = force ? 0 : cursorOf(m_db, scope);
  constexpr int kLimit = VersionedSyncApi::kPageDeltaPageSize;
  for (;;) {
    const DeltaResult result = co_await m_api.fetchProjectPageDeltas(projectId, since);
    if (currentUid() != uid)
      throw Superseded{};
    write(generation, [&] {
      const auto project = m_db.projectEntitys().getByKey(projectId);
      const QString system = project ? project->measurementSystem : QStringLiteral("imperial");
      const QSet<QString> banned = bannedPageIds(m_db, projectId);
      for (const DeltaItem &item : result.items) {
        Map data = item.data;
        const QString id = itemIdOf(item);
        if (id.isEmpty())
          continue;
        data["uid"] = toStd(id);
        if (!data.contains("projectUID") || data["projectUID"].is_null())
          data["projectUID"] = toStd(projectId);
        const bool remoteDeleted = readBool(data, "isDeleted");
        if (!remoteDeleted && banned.contains(id))
          continue;
        if (remoteDeleted) {
          m_db.pageEntitys().deleteByKey(id);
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
          continue;
        }
        data["measurementSystem"] = toStd(system);
        PageEntity incoming;
        try {
          incoming = PageMapper::toEntity(ProjectPage::fromMap(data));
        } catch (const std::exception &error) {
          trace("[Sync][Delta][Pages] project=" + projectId + " skip unreadable page=" + id + ": " +
                error.what());
          continue;
        }
        stampIncoming(incoming, incoming.createdAt, data, "createdAt", item.version);
        incoming.syncState =
            incoming.serverPath.isEmpty() ? SyncState::missingSource : SyncState::synced;
        const auto local = m_db.pageEntitys().getByKey(id);
        if (local) {
          if (local->isDeleted)
            continue;
          // A snapshot older than the server state the row already holds (fetched before an
          // online save, answered after it) would undo that save.
          if (item.version > 0 && item.version < local->serverVersion)
            continue;
          const bool replace =
              ((local->serverPath.isEmpty() || local->syncState == SyncState::missingSource) &&
               !incoming.serverPath.isEmpty()) ||
              item.version > local->serverVersion || local->updatedAt < incoming.updatedAt ||
              calculatorEntriesChanged(local->calculatorEntries, incoming.calculatorEntries);
          if (!replace)
            continue;
          incoming.id = local->id;
          incoming.localPath = local->localPath;
          incoming.localSourcePath = local->localSourcePath;
          incoming.sourceHash = local->sourceHash;
          incoming.pendingBaseVersion = local->pendingBaseVersion;
          incoming.clearCanvasScale = local->clearCanvasScale;
          if (local->syncState == SyncState::pending)
            incoming.syncState = SyncState::pending;
          if (incoming.calculatorEntries.empty() && !local->calculatorEntries.empty())
            incoming.calculatorEntries = local->calculatorEntries;
        }
        m_db.pageEntitys().put(incoming);
        summary.updated.insert(id);
        if (auto row = m_db.projectEntitys().getByKey(projectId)) {
          bool changed = false;
          for (PagePreviewEmb &p : row->pagesPreview)
            if (p.uid == id) {
              p = previewOf(incoming);
              changed = true;
            }
          if (!changed && row->pagesPreview.size() < 3) {
            row->pagesPreview.push_back(previewOf(incoming));
            changed = true;
          }
          if (changed) {
            row->updatedAt = m_clock.now();
            m_db.projectEntitys().put(*row);
          }
        }
      }
      summary.cursor = result.lastVersion;
      putCursor(m_db, scope, result.lastVersion, m_clock.now());
    });
    if (!result.items.empty())
      summary.hadChanges = true;
    if (int(result.items.size()) < kLimit)
      break;
    if (result.lastVersion <= since) {
      tracePages("[Sync][Delta][Pages] project=" + projectId + " cursor stalled at " +
                 QString::number(since) + " with a full page; stopping pagination.");
      break;
    }
    since = result.lastVersion;
  }
  if (summary.hadChanges || force) {
    write(generation, [&] {
      if (auto row = m_db.projectEntitys().getByKey(projectId)) {
        row->totalPages = livePagesOfProject(m_db, projectId).count();
        row->updatedAt = m_clock.now();
        m_db.projectEntitys().put(*row);
      }
    });
    co_await recalcProjectSyncState(projectId);
  }
  co_return summary;
}

QCoro::Task<void> SyncEngine::resolveStaleVersion(QString projectId,
                                                  std::optional<QString> pageId) {
  trace("[Sync][Delta] resolve stale project=" + projectId + " page=" + pageId.value_or("-"));
  co_await fetchProjectDeltas(50, true);
  co_await fetchPageDeltas(projectId, true);
}

QCoro::Task<void> SyncEngine::kickBackfill() {
  if (!co_await m_connectivity.isOnline()) {
    trace("[Sync][Backfill] offline → skip");
    co_return;
  }
  const auto uid = currentUid();
  if (!uid) {
    trace("[Sync][Backfill] no user → skip");
    co_return;
  }
  const int generation = m_generation;
  const std::vector<ProjectEntity> projects = projectsWithPendingOutbox(m_db).findAll();
  trace("[Sync][Backfill] projects needing backfill = " + QString::number(projects.size()));
  for (const ProjectEntity &project : projects) {
    if (m_backfillRunning.contains(project.uid)) {
      trace("[Sync][Backfill] already running for " + project.uid + " → skip");
      continue;
    }
    m_backfillRunning.insert(project.uid);
    std::exception_ptr failure;
    try {
      trace("[Sync][Backfill] ensure files for project=" + project.uid);
      co_await m_handlers->ensureFilesExistRemote(*uid, project.uid, generation);
    } catch (...) {
      failure = std::current_exception();
    }
    m_backfillRunning.remove(project.uid);
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const Superseded &) {
      } catch (const std::exception &error) {
        trace(QString("[Sync][Backfill] error: ") + error.what());
      }
      break;
    }
  }
  emit workFinished();
}

QCoro::Task<void> SyncEngine::Handlers::ensureFilesExistRemote(QString uid, QString projectId,
                                                               int generation) {
  if (!co_await m_engine.m_connectivity.isOnline()) {
    trace("[Sync][Backfill] offline → skip " + projectId);
    co_return;
  }
  int addPageTasks = 0;
  QSet<QString> pendingDelete;
  for (const OutboxTaskEntity &task : outboxTasksOfProject(m_db, projectId).findAll()) {
    // One under way is left to finish: writing its page as well would race its own write.
    if (task.type == OutboxTaskType::addPage && (task.status == OutboxTaskStatus::pending ||
                                                 task.status == OutboxTaskStatus::processing))
      ++addPageTasks;
    if (task.type == OutboxTaskType::deletePage && task.pageUID &&
        (task.status == OutboxTaskStatus::pending || task.status == OutboxTaskStatus::processing))
      pendingDelete.insert(*task.pageUID);
  }
  if (addPageTasks > 0) {
    trace("[Sync][Backfill] addPage tasks present (" + QString::number(addPageTasks) + ")");
    co_return;
  }
  const std::vector<PageEntity> pages = livePagesOfProject(m_db, projectId).findAll();
  trace("[Sync][Backfill] pages to push=" + QString::number(pages.size()) +
        " for project=" + projectId);
  for (PageEntity page : pages) {
    if (pendingDelete.contains(page.uid)) {
      trace("[Sync][Backfill] skip page=" + page.uid + " (pending delete task)");
      continue;
    }
    if (page.serverPath.startsWith("http://") || page.serverPath.startsWith("https://")) {
      // An existing document keeps what other devices wrote; only a missing URL is filled in.
      co_await writePageDocAndBumpProject(uid, page, false);
      continue;
    }
    if (page.localPath.isEmpty() || !QFileInfo(page.localPath).isFile()) {
      trace("[Sync][Backfill] missing source for page=" + page.uid + " → mark missingSource");
      m_engine.write(generation, [&] {
        if (auto row = m_db.pageEntitys().getByKey(page.uid)) {
          row->syncState = SyncState::missingSource;
          m_db.pageEntitys().put(*row);
        }
      });
      continue;
    }
    QFile file(page.localPath);
    if (!file.open(QIODevice::ReadOnly))
      throw std::runtime_error("cannot read " + page.localPath.toStdString());
    const QString ext = QFileInfo(page.localPath).suffix().toLower();
    const QString name =
        FirebasePaths::pageFileName(page.uid, m_engine.m_clock.now().millisecondsSinceEpoch(), ext);
    const QString contentType = ext == "png"                    ? "image/png"
                                : ext == "webp"                 ? "image/webp"
                                : ext == "jpg" || ext == "jpeg" ? "image/jpeg"
                                : ext == "pdf"                  ? "application/pdf"
                                                                : "application/octet-stream";
    page.serverPath = co_await uploadToStorage(uid, projectId, name, file.readAll(), contentType);
    co_await writePageDocAndBumpProject(uid, page, false);
    m_engine.write(generation, [&] {
      if (auto row = m_db.pageEntitys().getByKey(page.uid)) {
        row->serverPath = page.serverPath;
        row->syncState = SyncState::synced;
        m_db.pageEntitys().put(*row);
      }
    });
    trace("[Sync][Backfill] uploaded page=" + page.uid);
  }
  // The flag follows the open tasks: clearing it while tasks stay open would let a pull
  // overwrite unsent edits.
  const bool open = hasOpenTasksForProject(m_db, projectId);
  m_engine.write(generation, [&] {
    if (auto row = m_db.projectEntitys().getByKey(projectId)) {
      row->hasPendingOutbox = open;
      m_db.projectEntitys().put(*row);
    }
  });
  trace("[Sync][Backfill] project=" + projectId + " pendingOutbox=" + (open ? "true" : "false"));
}

QCoro::Task<void> SyncEngine::repairLocalFilePaths() {
  trace("[RepairPaths] begin ALL");
  const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  auto rehydrate = [&](const std::optional<QString> &path) -> std::optional<QString> {
    if (!path || path->isEmpty())
      return std::nullopt;
    if (QFileInfo(*path).isFile())
      return path;
    const QString name = QFileInfo(*path).fileName();
    const QString candidate = QDir(support).filePath(name);
    if (!name.isEmpty() && QFileInfo(candidate).isFile())
      return candidate;
    if (path->startsWith("files/")) {
      const QString relative = QDir(support).filePath(path->mid(6));
      if (QFileInfo(relative).isFile())
        return relative;
    }
    return std::nullopt;
  };
  std::vector<QString> projectIds;
  m_db.writeTxn(
      [&] {
        QHash<QString, QString> moved;
        for (PageEntity &page : m_db.pageEntitys().query().findAll()) {
          const auto local = rehydrate(page.localPath);
          const auto source = rehydrate(page.localSourcePath);
          const bool localChanged = local && *local != page.localPath;
          const bool sourceChanged = source && source != page.localSourcePath;
          if (!localChanged && !sourceChanged)
            continue;
          if (localChanged) {
            page.localPath = *local;
            moved.insert(page.uid, *local);
          }
          if (sourceChanged)
            page.localSourcePath = source;
          m_db.pageEntitys().put(page);
          trace("[RepairPaths] page=" + page.uid + " paths repaired");
        }
        for (ProjectEntity &project : m_db.projectEntitys().query().findAll()) {
          projectIds.push_back(project.uid);
          bool changed = false;
          if (const auto p = rehydrate(project.originalLocalPath);
              p && p != project.originalLocalPath) {
            project.originalLocalPath = p;
            changed = true;
            trace("[RepairPaths] project=" + project.uid + " original → " + *p);
          }
          for (PagePreviewEmb &preview : project.pagesPreview)
            if (moved.contains(preview.uid) && preview.localPath != moved.value(preview.uid)) {
              preview.localPath = moved.value(preview.uid);
              changed = true;
            }
          if (changed)
            m_db.projectEntitys().put(project);
        }
      },
      this);
  for (const QString &id : projectIds)
    co_await recalcProjectSyncState(id);
  trace("[RepairPaths] done ALL");
}

} // namespace tavrin
