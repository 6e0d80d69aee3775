// The page-file back-fill and the start-up repair of stored file paths.
#include "sync/sync_engine_backfill.h"

#include "cloud/cloud_storage.h"
#include "storage/local_queries.h"
#include "sync/connectivity_check.h"
#include "sync/firebase_paths.h"
#include "sync/sync_engine_handlers.h"
#include "sync/sync_log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tavrin {
// Only binds references. The engine declares m_tasks last, so it may not be constructed yet when
// this runs, and nothing may be called on it from here.
SyncEngine::Backfill::Backfill(SyncEngine &engine)
    : m_engine(engine), m_tasks(engine.m_tasks), m_db(engine.m_db) {}

// Goes through the flagged projects one after another and waits for each, so a single kick never
// uploads for two projects at a time. Being offline or having no user ends it before any project
// is read.
QCoro::Task<void> SyncEngine::Backfill::kick() {
  const bool online = co_await m_tasks.guard(m_engine.m_connectivity.isOnline());
  if (!online) {
    qCDebug(lcSync).noquote() << "[Sync][Backfill] offline → skip";
    co_return;
  }
  const auto uid = m_engine.currentUid();
  if (!uid) {
    qCDebug(lcSync).noquote() << "[Sync][Backfill] no user → skip";
    co_return;
  }
  // Nothing suspends between reading the user, the generation and the project list, so all three
  // describe the same local state. If that state is purged while a later upload is awaited, the
  // next m_engine.write with this number throws Superseded instead of storing into the new state.
  const int generation = m_engine.m_generation;
  const std::vector<ProjectEntity> projects = projectsWithPendingOutbox(m_db).findAll();
  qCDebug(lcSync).noquote() << "[Sync][Backfill] projects needing backfill = " +
                                   QString::number(projects.size());
  for (const ProjectEntity &project : projects) {
    // Another kick can enter while this one is suspended in an upload. The marker keeps the two
    // from pushing the same pages twice; the other projects are still visited.
    if (m_engine.m_backfillRunning.contains(project.uid)) {
      qCDebug(lcSync).noquote() << "[Sync][Backfill] already running for " + project.uid +
                                       " → skip";
      continue;
    }
    m_engine.m_backfillRunning.insert(project.uid);
    std::exception_ptr failure;
    try {
      qCDebug(lcSync).noquote() << "[Sync][Backfill] ensure files for project=" + project.uid;
      co_await m_tasks.guard(ensureFilesExistRemote(*uid, project.uid, generation));
    } catch (const OwnerGone &) {
      // The engine is going away, so this leaves at once, without touching m_backfillRunning,
      // which is the engine's member.
      throw;
    } catch (...) {
      // Kept for later so that the marker is removed after success and failure alike. If it stayed
      // set, later kicks would skip this project.
      failure = std::current_exception();
    }
    m_engine.m_backfillRunning.remove(project.uid);
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const Superseded &) {
      } catch (const std::exception &error) {
        qCDebug(lcSync).noquote() << QString("[Sync][Backfill] error: ") + error.what();
      }
      // The first failure ends the pass. With projects A, B and C and an error in B, A is
      // finished, B can be tried again and C waits for another kick. A purge (Superseded) ends it
      // the same way, but without a log line.
      break;
    }
  }
  emit m_engine.workFinished();
}

// Pushes the live pages of one project, then sets its hasPendingOutbox flag from the open tasks.
// createProject calls it directly as well as kick(), hence its own connectivity check.
QCoro::Task<void> SyncEngine::Backfill::ensureFilesExistRemote(QString uid, QString projectId,
                                                               int generation) {
  const bool online = co_await m_tasks.guard(m_engine.m_connectivity.isOnline());
  if (!online) {
    qCDebug(lcSync).noquote() << "[Sync][Backfill] offline → skip " + projectId;
    co_return;
  }
  int addPageTasks = 0;
  QSet<QString> pendingDelete;
  for (const OutboxTaskEntity &task : outboxTasksOfProject(m_db, projectId).findAll()) {
    // One under way is left to finish: writing its page as well would race its own write.
    if (task.type == OutboxTaskType::addPage && (task.status == OutboxTaskStatus::pending ||
                                                 task.status == OutboxTaskStatus::processing))
      ++addPageTasks;
    // A page whose deletion is queued or running is still live locally. Writing its document now
    // would put back a page the user has removed.
    if (task.type == OutboxTaskType::deletePage && task.pageUID &&
        (task.status == OutboxTaskStatus::pending || task.status == OutboxTaskStatus::processing))
      pendingDelete.insert(*task.pageUID);
  }
  if (addPageTasks > 0) {
    qCDebug(lcSync).noquote() << "[Sync][Backfill] addPage tasks present (" +
                                     QString::number(addPageTasks) + ")";
    co_return;
  }
  const std::vector<PageEntity> pages = livePagesOfProject(m_db, projectId).findAll();
  qCDebug(lcSync).noquote() << "[Sync][Backfill] pages to push=" + QString::number(pages.size()) +
                                   " for project=" + projectId;
  // A copy, because serverPath is filled in below before the page is mapped for the cloud.
  for (PageEntity page : pages) {
    if (pendingDelete.contains(page.uid)) {
      qCDebug(lcSync).noquote() << "[Sync][Backfill] skip page=" + page.uid +
                                       " (pending delete task)";
      continue;
    }
    if (isStoredFileAddress(page.serverPath)) {
      // An existing document keeps what other devices wrote; only a missing URL is filled in.
      co_await m_tasks.guard(m_engine.m_handlers->writePageDocAndBumpProject(uid, page, false));
      continue;
    }
    // A lost file marks its page and the loop goes on, so the remaining pages are still pushed.
    if (page.localPath.isEmpty() || !QFileInfo(page.localPath).isFile()) {
      qCDebug(lcSync).noquote() << "[Sync][Backfill] missing source for page=" + page.uid +
                                       " → mark missingSource";
      m_engine.write(generation, [&] {
        if (auto row = m_db.pageEntitys().getByKey(page.uid)) {
          row->syncState = SyncState::missingSource;
          m_db.pageEntitys().put(*row);
        }
      });
      continue;
    }
    const QByteArray bytes = readFile(page.localPath);
    const QString ext = QFileInfo(page.localPath).suffix().toLower();
    const QString name =
        FirebasePaths::pageFileName(page.uid, m_engine.m_clock.now().millisecondsSinceEpoch(), ext);
    // The file goes up before the document that names it. If the document write then fails, the
    // local row has no address yet, so a later pass uploads the file again and writes the
    // document.
    page.serverPath = co_await m_tasks.guard(
        m_engine.m_handlers->uploadToStorage(uid, projectId, name, bytes, contentTypeForExt(ext)));
    co_await m_tasks.guard(m_engine.m_handlers->writePageDocAndBumpProject(uid, page, false));
    m_engine.write(generation, [&] {
      // The row is read again because it may have changed or gone during the upload; only the two
      // fields settled here are replaced.
      if (auto row = m_db.pageEntitys().getByKey(page.uid)) {
        row->serverPath = page.serverPath;
        row->syncState = SyncState::synced;
        m_db.pageEntitys().put(*row);
      }
    });
    qCDebug(lcSync).noquote() << "[Sync][Backfill] uploaded page=" + page.uid;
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
  qCDebug(lcSync).noquote() << "[Sync][Backfill] project=" + projectId +
                                   " pendingOutbox=" + (open ? "true" : "false");
}

QCoro::Task<void> SyncEngine::Backfill::repairLocalFilePaths() {
  qCDebug(lcSync).noquote() << "[RepairPaths] begin ALL";
  const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // Finds where a stored path's file is now: the path itself, then its bare file name in the app
  // data directory, then, for a path starting with "files/", the rest of it below that directory.
  // For "files/a/b.png" that means b.png and then a/b.png. Null means no file was found, and the
  // callers then keep the stored path as it is.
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
  // Pages and projects are repaired in one transaction, so a preview is never stored with a
  // different path from its page's. The engine is passed as the tag so that the pending-row
  // watcher does not wake on this write.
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
          qCDebug(lcSync).noquote() << "[RepairPaths] page=" + page.uid + " paths repaired";
        }
        for (ProjectEntity &project : m_db.projectEntitys().query().findAll()) {
          projectIds.push_back(project.uid);
          bool changed = false;
          if (const auto p = rehydrate(project.originalLocalPath);
              p && p != project.originalLocalPath) {
            project.originalLocalPath = p;
            changed = true;
            qCDebug(lcSync).noquote()
                << "[RepairPaths] project=" + project.uid + " original → " + *p;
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
      &m_engine);
  // The recount is a coroutine and cannot be awaited inside the transaction body, so it follows
  // the commit. It covers all projects, not just the repaired ones.
  for (const QString &id : projectIds)
    co_await m_tasks.guard(m_engine.recalcProjectSyncState(id));
  qCDebug(lcSync).noquote() << "[RepairPaths] done ALL";
}

} // namespace tavrin
