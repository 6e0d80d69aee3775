/*
 * Carries out one outbox task against the cloud and records the result in the local database.
 * run() picks the handler by task type; a handler reads the payload and the local row, awaits its
 * cloud calls, and reads the row again inside m_engine.write, since it can change while the
 * coroutine is suspended. That write carries the generation the task began under, so a purge in
 * between stops it with Superseded. Page files are uploaded before the document that names them.
 * Cloud counters are raised in the same transaction that writes a guard document, so a repeated
 * attempt does not count twice.
 */
#include "sync/sync_engine_handlers.h"

#include "cloud/cloud_app.h"
#include "cloud/cloud_storage.h"
#include "domain/document_reading.h"
#include "storage/local_queries.h"
#include "storage/record_mappers.h"
#include "support/map_read.h"
#include "sync/calculator_overlay_store.h"
#include "sync/connectivity_check.h"
#include "sync/firebase_paths.h"
#include "sync/measurement_mutation_plan.h"
#include "sync/perimeter_outbox_runner.h"
#include "sync/preferences_recovery.h"
#include "sync/project_rows.h"
#include "sync/sync_engine_backfill.h"
#include "sync/sync_log.h"

#include <QFile>
#include <QFileInfo>

#include <map>

namespace tavrin {
namespace {

bool isUrl(const std::optional<QString> &text) { return text && isStoredFileAddress(*text); }

QString extFromPath(const QString &path) { return QFileInfo(path).suffix().toLower(); }

bool fileExists(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// A task without a project cannot be carried out by the handlers that call this, so it throws
// instead of building a cloud path from an empty id.
QString requireProject(const OutboxTaskEntity &task) {
  if (!task.projectUID || task.projectUID->isEmpty())
    throw std::logic_error(outboxTaskTypeName(*task.type).toStdString() + ": task has no project");
  return *task.projectUID;
}

QString requirePage(const OutboxTaskEntity &task) {
  if (!task.pageUID || task.pageUID->isEmpty())
    throw std::logic_error(outboxTaskTypeName(*task.type).toStdString() + ": task has no page");
  return *task.pageUID;
}

// The page map the cloud gets: the server owns "version".
Map cloudPageMap(const PageEntity &row) {
  Map map = PageEntityMapper::toRemote(row).toMap();
  map.erase("version");
  return map;
}

// Accepts a missing or malformed list: null or a non-array gives an empty result, and elements
// that are not objects are left out. A list written back after passing through here therefore
// holds objects only.
std::vector<Map> mapsIn(const Map *list) {
  std::vector<Map> out;
  if (list != nullptr && list->is_array())
    for (const Map &m : *list)
      if (m.is_object())
        out.push_back(m);
  return out;
}

Map arrayOf(const std::vector<Map> &maps) {
  Map array = Map::array();
  for (const Map &m : maps)
    array.push_back(m);
  return array;
}

} // namespace

// Compares in lower case, so callers lower the extension first. An unknown or empty extension gets
// the generic binary type.
QString contentTypeForExt(const QString &ext) {
  if (ext == "png")
    return "image/png";
  if (ext == "webp")
    return "image/webp";
  if (ext == "jpg" || ext == "jpeg")
    return "image/jpeg";
  if (ext == "pdf")
    return "application/pdf";
  return "application/octet-stream";
}

// Throws when the file cannot be opened, so the upload that needs it fails instead of storing an
// empty object.
QByteArray readFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot read " + path.toStdString());
  return file.readAll();
}

// Decides what to write for a page from the cloud's copy. No document: the whole local map, marked
// live. Deleted there: nothing, so the deletion stands. Live with `overwrite`: the whole local
// map. Live without it: just the file address, and only when the cloud lacks a usable one. The
// local path is dropped first, as it means nothing on another device.
std::optional<Map> backfillPageWrite(Map local, const std::optional<Map> &remote, bool overwrite) {
  local.erase("localPath");
  if (!remote) {
    local["isDeleted"] = false;
    local["deletedAt"] = nullptr;
    return local;
  }
  // Checked before `overwrite`, so even a forced write does not touch a deleted page.
  if (readBool(*remote, "isDeleted"))
    return std::nullopt;
  if (overwrite)
    return local;
  const auto localUrl = readOptionalText(local, "serverPath");
  const auto remoteUrl = readOptionalText(*remote, "serverPath");
  // With a stored address here and an empty serverPath in the cloud, the result is a map of that
  // one field; written with merge, it leaves the other fields alone. If the cloud already has an
  // address, nothing is written.
  if (isUrl(localUrl) && !isUrl(remoteUrl))
    return Map{{"serverPath", toStd(*localUrl)}};
  return std::nullopt;
}

SyncEngine::Handlers::Handlers(SyncEngine &engine)
    : m_engine(engine), m_tasks(engine.m_tasks), m_db(engine.m_db), m_app(engine.m_app),
      m_pricing(engine.m_app, engine.m_clock), m_volume(engine.m_app, engine.m_clock),
      m_perimeter(engine.m_app),
      m_measurements(engine.m_app, engine.m_api, engine.m_db, engine.m_clock) {}

// The task must have a type, as it is dereferenced unchecked. Handlers in the table return
// nothing, so any normal return from them, an early one for a missing row included, is reported as
// completed; they signal failure by throwing. The types handled before the table lookup need other
// arguments or report an outcome of their own.
QCoro::Task<HandlerOutcome> SyncEngine::Handlers::run(OutboxTaskEntity &task, QString uid,
                                                      int generation) {
  using Handler = QCoro::Task<void> (Handlers::*)(OutboxTaskEntity &, QString, int);
  // Built once. setScale shares updatePage because both send their payload as page fields. A type
  // that is neither here nor handled below makes at() throw std::out_of_range.
  static const std::map<OutboxTaskType, Handler> handlers = {
      {OutboxTaskType::createProject, &Handlers::createProject},
      {OutboxTaskType::updateProject, &Handlers::updateProject},
      {OutboxTaskType::deleteProject, &Handlers::deleteProject},
      {OutboxTaskType::addPage, &Handlers::addPage},
      {OutboxTaskType::updatePage, &Handlers::updatePage},
      {OutboxTaskType::setScale, &Handlers::updatePage},
      {OutboxTaskType::deletePage, &Handlers::deletePage},
      {OutboxTaskType::uploadOriginal, &Handlers::uploadOriginal},
      {OutboxTaskType::updatePreferences, &Handlers::updatePreferences},
      {OutboxTaskType::updateCalculatorOverlay, &Handlers::updateCalculatorOverlay},
  };
  if (*task.type == OutboxTaskType::incrementStats)
    co_return co_await incrementStats(task, uid, generation);
  if (*task.type == OutboxTaskType::updateMeasurements)
    co_return co_await updateMeasurements(task, uid, generation);
  if (*task.type == OutboxTaskType::updatePerimeterPricing) {
    PerimeterOutboxRunner runner(m_db, m_perimeter);
    co_await runner.run(task, uid);
    co_return HandlerOutcome::completed;
  }
  co_await (this->*handlers.at(*task.type))(task, uid, generation);
  co_return HandlerOutcome::completed;
}

// Returns the reference to store in a document or row, derived from the download URL. Nothing is
// recorded here, so the caller must write it to both the cloud and the local row.
QCoro::Task<QString> SyncEngine::Handlers::uploadToStorage(QString uid, QString projectId,
                                                           QString fileName, QByteArray bytes,
                                                           QString contentType) {
  const StorageObject stored = co_await m_tasks.guard(m_app.storage().putData(
      FirebasePaths::storageObjectName(uid, projectId, fileName), std::move(bytes), contentType));
  co_return storageReference(stored.downloadUrl);
}

QCoro::Task<void> SyncEngine::Handlers::createProject(OutboxTaskEntity &task, QString uid,
                                                      int generation) {
  const QString projectId = requireProject(task);
  const auto row = m_db.projectEntitys().getByKey(projectId);
  if (!row) {
    qCDebug(lcSync).noquote() << "[Sync][CreateProject] local project missing " + projectId;
    co_return;
  }
  qCDebug(lcSync).noquote() << "[Sync][CreateProject] push project=" + projectId;
  Map map = ProjectEntityMapper::toRemote(*row, {}).toMap();
  // Until the original has been uploaded, this field does not hold a stored address. It is left
  // out so that the cloud never shows such a value; uploadOriginal writes it later.
  if (!isUrl(row->originalSourceUrl))
    map.erase("originalSourceUrl");
  map.erase("version");
  map["totalPages"] = 0;
  map["pagesPreview"] = Map::array();
  map["isDeleted"] = false;
  map["deletedAt"] = nullptr;
  const QString path = FirebasePaths::projectDoc(uid, projectId);
  co_await m_tasks.guard(m_app.documents().set(path, std::move(map), true));
  // The server stamped a version on this device's own write: the row is at that version, and
  // its next edit builds on it rather than on none.
  const CloudDocumentSnapshot written =
      co_await m_tasks.guard(m_app.documents().get(path, Source::server));
  const int64_t version = readTruncatedInt(written.data, "version");
  m_engine.write(generation, [&] {
    auto project = m_db.projectEntitys().getByKey(projectId);
    if (!project)
      return;
    // A pull may have stored a newer version while the calls above were awaited, so the version
    // only moves up: a row at 5 stays at 5 when this read returned 3.
    project->serverVersion = std::max(project->serverVersion, version);
    // Edits made before the create went with it.
    if (project->pendingBaseVersion && *project->pendingBaseVersion < version)
      project->pendingBaseVersion = version;
    project->syncState = SyncState::synced;
    // Stays set while the pages are pushed below. The back-fill and the recount then set it from
    // the tasks that are really open.
    project->hasPendingOutbox = true;
    project->isDeleted = false;
    project->deletedAt.reset();
    m_db.projectEntitys().put(*project);
  });
  // The project document has to exist before this, since counting a page updates that document.
  co_await m_tasks.guard(m_engine.m_backfill->ensureFilesExistRemote(uid, projectId, generation));
  co_await m_tasks.guard(m_engine.recalcProjectSyncState(projectId));
}

QCoro::Task<void> SyncEngine::Handlers::updateProject(OutboxTaskEntity &task, QString uid,
                                                      int generation) {
  const QString projectId = requireProject(task);
  const auto row = m_db.projectEntitys().getByKey(projectId);
  const Map payload = task.payloadMap();
  // The task sends what it queued: the local row may hold older values by now (a repair that
  // lost it and a pull that brought back the cloud's). The row fills in what the task left out.
  const Map local = row ? ProjectEntityMapper::toRemote(*row, {}).toMap() : Map::object();
  Map update = Map::object();
  // The queued value wins over the row's. With a payload of just {name: "B"} and a row named "A",
  // the update sends "B" together with the row's description, measurementSystem and status where
  // it has them. Without a row, just the queued fields go.
  for (const char *field : {"name", "description", "measurementSystem", "status"})
    if (const Map *value = valueAt(payload, field); value || local.contains(field))
      update[field] = value ? *value : local[field];
  // Tested before lastEdited is added, because after that the map could never be empty. With
  // nothing to send, the project is not touched in the cloud.
  if (update.empty())
    co_return;
  update["lastEdited"] = serverTimestampValue();
  co_await m_tasks.guard(m_app.documents().update(FirebasePaths::projectDoc(uid, projectId),
                                                  std::move(update), kWriteAcceptBound));
  m_engine.write(generation, [&] {
    if (auto project = m_db.projectEntitys().getByKey(projectId)) {
      project->syncState = SyncState::synced;
      m_db.projectEntitys().put(*project);
    }
  });
  co_await m_tasks.guard(m_engine.recalcProjectSyncState(projectId));
  qCDebug(lcSync).noquote() << "[Sync][UpdateProject] project=" + projectId + " updated on server";
}

QCoro::Task<void> SyncEngine::Handlers::deleteProject(OutboxTaskEntity &task, QString uid,
                                                      int generation) {
  const QString projectId = requireProject(task);
  // The cloud is told first and the local row goes afterwards. If the write fails, the row is
  // still here for the next attempt, and repeating the write just marks the same document deleted
  // again.
  co_await m_tasks.guard(m_app.documents().set(FirebasePaths::projectDoc(uid, projectId),
                                               {{"isDeleted", true},
                                                {"deletedAt", serverTimestampValue()},
                                                {"lastEdited", serverTimestampValue()}},
                                               true, kWriteAcceptBound));
  m_engine.write(generation, [&] { m_db.projectEntitys().deleteByKey(projectId); });
  co_await m_tasks.guard(m_engine.recalcProjectSyncState(projectId));
  qCDebug(lcSync).noquote() << "[Sync][DeleteProject] project=" + projectId +
                                   " deleted remotely & locally";
}

QCoro::Task<void> SyncEngine::Handlers::deletePage(OutboxTaskEntity &task, QString uid,
                                                   int generation) {
  const QString projectId = requireProject(task);
  const QString pageId = requirePage(task);
  if (!m_db.pageEntitys().getByKey(pageId))
    co_return;
  // The row is marked deleted before the cloud is asked but removed only after the transaction. A
  // failed attempt therefore leaves a row behind, which the next attempt needs to get past the
  // check above.
  m_engine.write(generation, [&] {
    if (auto page = m_db.pageEntitys().getByKey(pageId)) {
      page->isDeleted = true;
      page->deletedAt = m_engine.m_clock.now();
      page->updatedAt = m_engine.m_clock.now();
      m_db.pageEntitys().put(*page);
    }
  });
  // The tombstone and, when the page was live in the cloud, one page fewer and its preview
  // gone from the project, together.
  const QString pagePath = FirebasePaths::fileDoc(uid, projectId, pageId);
  const QString projectPath = FirebasePaths::projectDoc(uid, projectId);
  co_await m_tasks.guard(m_app.documents().runTransaction<void>([&](Transaction &txn)
                                                                    -> QCoro::Task<void> {
    // Both documents are read before the first write, as Firestore requires inside a transaction.
    const CloudDocumentSnapshot page = co_await txn.get(pagePath);
    const CloudDocumentSnapshot project = co_await txn.get(projectPath);
    txn.set(pagePath,
            {{"isDeleted", true},
             {"deletedAt", serverTimestampValue()},
             {"lastEdited", serverTimestampValue()}},
            true);
    // Taken from the state before this transaction's own tombstone. If an earlier attempt
    // committed but its answer was lost, the page is already deleted, so the project is not
    // changed again: a count of 5 becomes 4 once and stays 4.
    const bool wasLive = page.exists && !readBool(page.data, "isDeleted");
    if (!wasLive || !project.exists)
      co_return;
    std::vector<Map> previews = mapsIn(valueAt(project.data, "pagesPreview"));
    // The array is rewritten without this page's entry, which is matched by uid, so a preview that
    // differs in other fields is still found.
    std::erase_if(previews, [&](const Map &p) { return readText(p, "uid") == pageId; });
    txn.update(projectPath, {{"totalPages", incrementValue(-1)},
                             {"pagesPreview", arrayOf(previews)},
                             {"lastEdited", serverTimestampValue()}});
  }));
  m_engine.write(generation, [&] { m_db.pageEntitys().deleteByKey(pageId); });
  co_await m_tasks.guard(m_engine.recalcProjectSyncState(projectId));
  qCDebug(lcSync).noquote() << "[Sync][DeletePage] page=" + pageId + " deleted remotely & locally";
}

// Adds one page to the project's counters and previews, and answers whether this call did the
// counting. False means that the guard document was already there and nothing was written. The
// project document must exist, as it is updated and not created.
QCoro::Task<bool> SyncEngine::Handlers::bumpProjectForNewPage(QString uid, const PageEntity &page) {
  const QString projectPath = FirebasePaths::projectDoc(uid, page.projectUID);
  const Map preview = PageEntityMapper::toRemote(page).toMap();
  const double size = page.sizeInBytes;
  // Counted once per page, whatever attempt gets here: the guard goes in with the counters.
  const QString guard = FirebasePaths::counterGuardDoc(uid, "page", page.uid);
  bool counted = false;
  co_await m_tasks.guard(m_app.documents().runTransaction<void>([&](Transaction &txn)
                                                                    -> QCoro::Task<void> {
    // Firestore may run the body again when another client changes a document it read. The result
    // is reset on each run so that an abandoned run cannot leave it true.
    counted = false;
    if ((co_await txn.get(guard)).exists)
      co_return;
    counted = true;
    const CloudDocumentSnapshot project = co_await txn.get(projectPath);
    std::vector<Map> previews;
    if (project.exists)
      for (const ProjectPage &p : Project::fromMap(project.data).pagesPreview)
        previews.push_back(p.toMap());
    previews.push_back(preview);
    // Keeps the last three, the new page among them: A, B, C plus D becomes B, C, D.
    if (previews.size() > 3)
      previews.erase(previews.begin(), previews.end() - 3);
    txn.update(projectPath, {{"totalPages", incrementValue(1)},
                             {"totalStorageSizeInBytes", incrementValue(size)},
                             {"pagesPreview", arrayOf(previews)},
                             {"lastEdited", serverTimestampValue()}});
    // Committed together with the counters. Written separately, a failure between the two would
    // either count the page twice or not at all.
    txn.set(guard, {{"countedAt", serverTimestampValue()}});
  }));
  co_return counted;
}

// Used by the back-fill. Reads the page document from the server and not from the cache, lets
// backfillPageWrite decide what may be written, then touches the project so that its lastEdited
// follows. When there is nothing to write, the project is left alone too.
QCoro::Task<void> SyncEngine::Handlers::writePageDocAndBumpProject(QString uid, PageEntity page,
                                                                   bool overwrite) {
  const QString path = FirebasePaths::fileDoc(uid, page.projectUID, page.uid);
  const CloudDocumentSnapshot doc =
      co_await m_tasks.guard(m_app.documents().get(path, Source::server));
  const auto write = backfillPageWrite(
      cloudPageMap(page), doc.exists ? std::optional<Map>(doc.data) : std::nullopt, overwrite);
  if (!write) {
    qCDebug(lcSync).noquote() << "[Sync][WritePage] leave page=" + page.uid +
                                     " as the server has it";
    co_return;
  }
  co_await m_tasks.guard(m_app.documents().set(path, *write, true));
  qCDebug(lcSync).noquote() << "[Sync][WritePage] upsert page=" + page.uid +
                                   " existed=" + (doc.exists ? "true" : "false");
  // Judged by the snapshot taken before the write, since afterwards the document is there in both
  // cases.
  if (!doc.exists) {
    co_await m_tasks.guard(bumpProjectForNewPage(uid, page));
    qCDebug(lcSync).noquote() << "[Sync][WritePage] bumped counters for " + page.projectUID;
  } else {
    co_await m_tasks.guard(m_app.documents().update(FirebasePaths::projectDoc(uid, page.projectUID),
                                                    {{"lastEdited", serverTimestampValue()}}));
  }
}

// Uploads the page's file, writes its document, counts it in the project, and then stores the
// address and version locally. Nothing marks the page synced until all the cloud steps have
// succeeded, so after a failure the next attempt starts again from the upload.
QCoro::Task<void> SyncEngine::Handlers::addPage(OutboxTaskEntity &task, QString uid,
                                                int generation) {
  const QString projectId = requireProject(task);
  const QString pageId = requirePage(task);
  auto row = m_db.pageEntitys().getByKey(pageId);
  if (!row) {
    qCDebug(lcSync).noquote() << "[Sync][AddPage] local page missing" << pageId;
    co_return;
  }
  const Map payload = task.payloadMap();
  const auto payloadPath = readOptionalText(payload, "localPath");
  const QString fallback = payloadPath ? payloadPath->trimmed() : QString();
  qCDebug(lcSync).noquote() << ("[Sync][AddPage] page=" + pageId + " proj=" + projectId +
                                " localPath=\"" + row->localPath + "\" payloadPath=\"" + fallback +
                                "\" hash=\"" + readText(payload, "hash") + "\"");
  // The row's own path comes first; the path queued with the task is tried when no file is there.
  // When it works, it is stored at once, so the repaired path survives even if the upload below
  // fails.
  if (!fileExists(row->localPath) && fileExists(fallback)) {
    qCDebug(lcSync).noquote() << "[Sync][AddPage] using payload localPath fallback for " + pageId;
    row->localPath = fallback;
    m_engine.write(generation, [&] {
      if (auto page = m_db.pageEntitys().getByKey(pageId)) {
        page->localPath = fallback;
        m_db.pageEntitys().put(*page);
      }
    });
  }
  if (!fileExists(row->localPath)) {
    qCDebug(lcSync).noquote() << ("[Sync][AddPage][ERR] missing local source for page=" + pageId +
                                  ". page.localPath=\"" + row->localPath + "\" payloadPath=\"" +
                                  fallback + "\"");
    m_engine.write(generation, [&] {
      if (auto page = m_db.pageEntitys().getByKey(pageId)) {
        page->syncState = SyncState::missingSource;
        m_db.pageEntitys().put(*page);
      }
    });
    // Thrown after the page is marked, so that the task fails. A plain return would report it as
    // completed without a file having been uploaded.
    throw std::runtime_error(("addPage: Missing source for " + pageId).toStdString());
  }
  const QByteArray bytes = readFile(row->localPath);
  const QString name =
      FirebasePaths::pageFileName(pageId, m_engine.m_clock.now().millisecondsSinceEpoch(),
                                  FirebasePaths::pageFileExtension(row->type, row->localPath));
  // The address goes into the local copy of the row, which is what cloudPageMap turns into the
  // document below.
  row->serverPath = co_await m_tasks.guard(uploadToStorage(uid, projectId, name, bytes, QString()));

  const QString path = FirebasePaths::fileDoc(uid, projectId, pageId);
  const CloudDocumentSnapshot doc =
      co_await m_tasks.guard(m_app.documents().get(path, Source::server));
  // Stands when no write follows; otherwise it is replaced by the version read after the write.
  int64_t version = readTruncatedInt(doc.data, "version");
  if (auto write = backfillPageWrite(
          cloudPageMap(*row), doc.exists ? std::optional<Map>(doc.data) : std::nullopt, true)) {
    // A document already there (an earlier run's) keeps the measurements other devices wrote
    // since: they change only through measurement mutations, and this device's own are queued.
    if (doc.exists) {
      write->erase("measurements");
      write->erase("measurementsCount");
    }
    co_await m_tasks.guard(m_app.documents().set(path, *write, true));
    // The server stamped a new version on this device's own write: the row is at that version.
    const CloudDocumentSnapshot written =
        co_await m_tasks.guard(m_app.documents().get(path, Source::server));
    version = readTruncatedInt(written.data, "version");
  }
  // Raises the copy only. The stored row is compared again below, because a pull may have moved it
  // on by then.
  row->serverVersion = std::max(row->serverVersion, version);
  // A document already there is an earlier attempt's: the page counts unless that attempt
  // counted it.
  const bool counted = co_await m_tasks.guard(bumpProjectForNewPage(uid, *row));
  if (counted) {
    qCDebug(lcSync).noquote() << "[Sync][AddPage] bumped counters for " + projectId;
  } else {
    co_await m_tasks.guard(m_app.documents().update(FirebasePaths::projectDoc(uid, projectId),
                                                    {{"lastEdited", serverTimestampValue()}}));
  }
  // Page and project are updated in one transaction. If the page row has gone in the meantime,
  // neither is changed, so the project does not gain a page that is no longer there.
  m_engine.write(generation, [&] {
    auto page = m_db.pageEntitys().getByKey(pageId);
    if (!page)
      return;
    page->serverPath = row->serverPath;
    page->localPath = row->localPath;
    page->serverVersion = std::max(page->serverVersion, row->serverVersion);
    // Edits made before the upload went with it: later ones build on the uploaded version.
    if (page->pendingBaseVersion && *page->pendingBaseVersion < row->serverVersion)
      page->pendingBaseVersion = row->serverVersion;
    page->syncState = SyncState::synced;
    page->isDeleted = false;
    page->deletedAt.reset();
    m_db.pageEntitys().put(*page);
    auto project = m_db.projectEntitys().getByKey(projectId);
    if (!project)
      return;
    // Provisional: the recount after this write sets the flag again from the open tasks.
    project->hasPendingOutbox = false;
    if (counted) {
      // Counted from the rows and not raised by one, since the page already has its local row and
      // may be in the total. The size is added just when this attempt counted the page in the
      // cloud.
      project->totalPages = livePagesOfProject(m_db, projectId).count();
      project->totalStorageSizeInBytes += page->sizeInBytes;
      const bool shown = std::any_of(project->pagesPreview.begin(), project->pagesPreview.end(),
                                     [&](const PagePreviewEmb &p) { return p.uid == pageId; });
      // Guards against a duplicate preview. With three already there, the first one goes: A, B, C
      // becomes B, C, D, as in the cloud.
      if (!shown) {
        if (project->pagesPreview.size() >= 3)
          project->pagesPreview.erase(project->pagesPreview.begin());
        project->pagesPreview.push_back(previewOf(*page));
      }
    }
    m_db.projectEntitys().put(*project);
  });
  co_await m_tasks.guard(m_engine.recalcProjectSyncState(projectId));
  qCDebug(lcSync).noquote() << "[Sync][AddPage] page=" + pageId +
                                   " uploaded ok (size=" + QString::number(bytes.size()) + ")";
}

// Reads the page from the server and brings `base`, the local row and the task up to the version
// found there. The caller must have checked the task's project and page, as both are dereferenced.
// Null means that the document is missing or the read failed; the caller then goes on with its own
// base, and a stale one is refused by the versioned call.
QCoro::Task<std::optional<Map>> SyncEngine::Handlers::serverPage(OutboxTaskEntity &task,
                                                                 QString uid, int64_t &base,
                                                                 QString tag, int generation) {
  const QString pageId = *task.pageUID;
  const QString path = FirebasePaths::fileDoc(uid, *task.projectUID, pageId);
  std::optional<Map> server;
  try {
    const CloudDocumentSnapshot doc =
        co_await m_tasks.guard(m_app.documents().get(path, Source::server));
    if (doc.exists)
      server = doc.data;
  } catch (const CloudException &error) {
    qCDebug(lcSync).noquote() << tag + " server fetch failed (" + error.code +
                                     ") → using base=" + QString::number(base);
  }
  // Without a page the version equals `base`, so the block below runs only when `server` holds a
  // value and may dereference it. With base 4 and a page at 7, base, the pending base and the
  // task's base all become 7.
  const int64_t version = server ? readTruncatedInt(*server, "version") : base;
  if (version != base) {
    base = version;
    qCDebug(lcSync).noquote() << tag + " adjusted baseVersion → " + QString::number(base);
    // Lets the writer notice an edit merged into the stored task during the write below, so that
    // this older copy does not replace it.
    const std::optional<QString> payloadAtStart = task.payloadJson;
    m_engine.write(generation, [&] {
      // The page changed elsewhere: its version is recorded only with the page as it is then.
      if (auto page = m_db.pageEntitys().getByKey(pageId)) {
        if (!takeCloudPage(m_db, *page, *server, version))
          page->serverVersion = version;
        page->pendingBaseVersion = base;
        m_db.pageEntitys().put(*page);
      }
      task.baseVersion = base;
      m_engine.m_writer.putOutboxTaskUnlessMerged(task, payloadAtStart);
    });
  }
  co_return server;
}

// Sends the queued fields through the versioned call, copies them into the project's preview of
// the page, and then settles the local row. The cloud page as it stood at the base is kept
// throughout, so the page after the change can be worked out when the answer does not include it.
QCoro::Task<void> SyncEngine::Handlers::updatePage(OutboxTaskEntity &task, QString uid,
                                                   int generation) {
  const QString projectId = requireProject(task);
  const QString pageId = requirePage(task);
  const auto row = m_db.pageEntitys().getByKey(pageId);
  if (!row)
    co_return;
  Map data = task.payloadMap();
  // These keys are not edits: the ids are passed as arguments, the version is the server's and the
  // local path belongs to this device.
  for (const char *key : {"localPath", "version", "projectUID", "uid"})
    data.erase(key);
  // A payload that held just those keys has nothing to send, so the page is settled locally
  // without a cloud call.
  if (data.empty()) {
    qCDebug(lcSync).noquote() << "[Sync][UpdatePage] empty payload for " + pageId;
    m_engine.write(generation, [&] {
      if (auto page = m_db.pageEntitys().getByKey(pageId)) {
        page->pendingBaseVersion.reset();
        page->syncState = SyncState::synced;
        m_db.pageEntitys().put(*page);
      }
    });
    co_return;
  }
  // The version the edit was queued on, or the row's when the task has none. serverPage may raise
  // it.
  int64_t base = task.baseVersion.value_or(row->serverVersion);
  // The page as the server holds it at `base`: with this change laid over, the page after it.
  std::optional<Map> atBase =
      co_await m_tasks.guard(serverPage(task, uid, base, "[Sync][UpdatePage]", generation));
  const QString path = FirebasePaths::fileDoc(uid, projectId, pageId);
  // The call reads `base` by reference, so after a refusal it uses what the callback has just
  // fetched: refused at 4 with the page at 6, it is repeated at 6. `atBase` is replaced along with
  // it; otherwise the change would be laid over an older page.
  const PageMutationResult answer =
      co_await m_tasks.guard(runWithStaleVersionRetry<PageMutationResult>(
          [&](int, const VersionedSyncException &) -> QCoro::Task<void> {
            const CloudDocumentSnapshot doc =
                co_await m_tasks.guard(m_app.documents().get(path, Source::server));
            base = readTruncatedInt(doc.data, "version");
            atBase = doc.exists ? std::optional<Map>(doc.data) : std::nullopt;
            qCDebug(lcSync).noquote()
                << "[Sync][UpdatePage] stale → retry on page version " + QString::number(base);
          },
          [&] { return m_engine.m_api.applyPageMutation(projectId, pageId, base, data); }));
  const int64_t newVersion = answer.version;
  std::optional<Map> after = answer.page;
  // With {name: "A", scale: 1} at the base and a change of {scale: 2}, the page stored is {name:
  // "A", scale: 2}. When neither the answer nor the earlier read gave a page, `after` stays empty.
  if (!after && atBase) {
    after = std::move(atBase);
    for (const auto &[key, value] : data.items())
      (*after)[key] = value;
  }

  const QString projectPath = FirebasePaths::projectDoc(uid, projectId);
  // Firestore does not accept a server timestamp inside an array element, so the previews carry
  // this device's clock while the project's own lastEdited uses the server's.
  const Map now = timestampValue(m_engine.m_clock.now());
  co_await m_tasks.guard(m_app.documents().runTransaction<void>([&](Transaction &txn)
                                                                    -> QCoro::Task<void> {
    const CloudDocumentSnapshot project = co_await txn.get(projectPath);
    if (!project.exists)
      co_return;
    std::vector<Map> previews = mapsIn(valueAt(project.data, "pagesPreview"));
    for (Map &preview : previews) {
      if (readText(preview, "uid") != pageId)
        continue;
      for (const auto &[key, value] : data.items())
        preview[key] = value;
      preview["version"] = newVersion;
      preview["lastServerEditedAt"] = now;
      preview["lastEdited"] = now;
      // An entry written earlier may still hold a device path, which must not stay in the shared
      // document.
      preview.erase("localPath");
    }
    txn.update(projectPath,
               {{"pagesPreview", arrayOf(previews)}, {"lastEdited", serverTimestampValue()}});
  }));
  m_engine.write(generation, [&] {
    if (auto page = m_db.pageEntitys().getByKey(pageId)) {
      // The new version goes with the page as it is at that version; when the page could not
      // be read, the row keeps its version and the next pull brings the page.
      if (after && takeCloudPage(m_db, *page, std::move(*after), newVersion))
        page->serverVersion = newVersion;
      page->pendingBaseVersion.reset();
      page->syncState = SyncState::synced;
      page->lastEdited = page->updatedAt = m_engine.m_clock.now();
      m_db.pageEntitys().put(*page);
    }
    // This update has raised the page's version, so measurement edits still queued on the old one
    // would be refused as stale because of this device's own change. One that is already running
    // has its base in hand and is left alone.
    for (OutboxTaskEntity &queued : outboxTasksOfPage(m_db, pageId).findAll())
      if (queued.type == OutboxTaskType::updateMeasurements &&
          (queued.status == OutboxTaskStatus::pending ||
           queued.status == OutboxTaskStatus::failed)) {
        queued.baseVersion = newVersion;
        m_db.outboxTaskEntitys().put(queued);
      }
  });
  co_await m_tasks.guard(m_engine.recalcProjectSyncState(projectId));
  qCDebug(lcSync).noquote() << "[Sync][UpdatePage] page=" + pageId + " updated via callable";
}

QCoro::Task<HandlerOutcome> SyncEngine::Handlers::updateMeasurements(OutboxTaskEntity &task,
                                                                     QString uid, int generation) {
  // Taken before the first suspension. Comparing it with the stored payload later shows whether an
  // edit was merged in while this one was being sent.
  const std::optional<QString> payloadAtStart = task.payloadJson;
  const QString projectId = requireProject(task);
  const QString pageId = requirePage(task);
  // Sent without the local page too (a repair may have lost it): the operations are the edit.
  // Only whether it is there and its version are read here, not its lists.
  const auto row =
      pagesByUids(m_db, {pageId}).without("measurements").without("calculatorEntries").findFirst();
  std::vector<Map> ops = mapsIn(valueAt(task.payloadMap(), "operations"));
  // With no operations there is nothing to send, so the page is settled here. This branch recounts
  // at once, whereas a sent task leaves that to the end of the round.
  if (ops.empty()) {
    m_engine.write(generation, [&] {
      if (auto page = m_db.pageEntitys().getByKey(pageId)) {
        page->pendingBaseVersion.reset();
        page->syncState = SyncState::synced;
        m_db.pageEntitys().put(*page);
      }
    });
    co_await m_tasks.guard(m_engine.recalcProjectSyncState(projectId));
    qCDebug(lcSync).noquote() << "[Sync][Measurements] no ops for page=" + pageId;
    co_return HandlerOutcome::completed;
  }
  // Sent on the queued base at once: a page that moved on refuses it with its current versions,
  // and the sender rebases on those.
  const int64_t base = task.baseVersion.value_or(row ? row->serverVersion : 0);
  MeasurementChange change{uid,  projectId,      pageId,
                           base, std::move(ops), RunningTask{task.id, payloadAtStart}};
  // Set inside the callback below, which the sender calls with its own page changes as `body`. It
  // stays false when the task was changed while it ran.
  bool stored = false;
  // The answer settled in the page and the task marked done in one write.
  const auto settleAndStoreDone = [&](const auto &body) {
    m_engine.write(generation, [&] {
      body();
      stored = m_engine.storeDone(task, payloadAtStart);
    });
  };
  // A refusal for a page deleted in the cloud passes on too when the pull removed the page here
  // already: the edit is dropped, and told, as any other.
  const MeasurementMutationResult result = co_await m_tasks.guard(
      m_measurements.send(change, OnStaleVersion::rebaseOnce, settleAndStoreDone,
                          [alive = m_tasks.lifetime()] { return !alive.ended(); }));
  for (const Map &op : change.deletedElsewhere)
    qCDebug(lcSync).noquote() << "[Sync][Measurements] page=" + pageId + " edit of " +
                                     measurementIdOf(op) + " dropped: deleted on another device";
  // Only an edit the user made is told as lost.
  if (const QStringList names = editedMeasurementNames(change.deletedElsewhere); !names.isEmpty())
    emit m_engine.measurementEditsDropped(names);
  // Edits merged in while this ran are sent on their own, from what the cloud now holds of the
  // measurements it took.
  if (!stored)
    m_engine.write(generation, [&] {
      auto merged = m_db.outboxTaskEntitys().get(task.id);
      // Only a row waiting to run again is trimmed. If it has gone or has another status, its
      // operations are not rewritten from here.
      if (!merged || merged->status != OutboxTaskStatus::pending)
        return;
      Map payload = merged->payloadMap();
      const std::vector<Map> queued = mapsIn(valueAt(payload, "operations"));
      const std::vector<Map> left =
          operationsLeftAfter(queued, change.operations, result.updated, change.deletedElsewhere);
      // Nothing was dropped or adjusted, so the row is not written again.
      if (left == queued)
        return;
      payload["operations"] = Map(left);
      merged->setPayload(payload);
      m_db.outboxTaskEntitys().put(*merged);
    });
  // Left to the end of the drain round, so several measurement tasks of one project cost a single
  // recount.
  m_engine.m_recalcAfterRound.insert(projectId);
  qCDebug(lcSync).noquote() << "[Sync][Measurements] page=" + pageId +
                                   " version=" + QString::number(result.pageVersion) +
                                   " updated=" + QString::number(result.updated.size()) +
                                   " deleted=" + QString::number(result.deleted.size());
  // storedDone tells the caller that the task was marked done in the same write as the page;
  // changedWhileRunning tells it that the row holds edits that are still to be sent.
  co_return stored ? HandlerOutcome::storedDone : HandlerOutcome::changedWhileRunning;
}

// Uploads the project's source file and writes its address to the project document and then to the
// local row. Once the row has an address, a repeated task returns straight away without uploading
// again.
QCoro::Task<void> SyncEngine::Handlers::uploadOriginal(OutboxTaskEntity &task, QString uid,
                                                       int generation) {
  const QString projectId = requireProject(task);
  const auto row = m_db.projectEntitys().getByKey(projectId);
  if (!row || isUrl(row->originalSourceUrl))
    co_return;
  const Map payload = task.payloadMap();
  // The payload may name the file under either key; localPath is preferred.
  const QString path =
      readOptionalText(payload, "localPath").value_or(readText(payload, "localPdfPath"));
  // Unlike addPage, a missing file does not throw here: the project is marked and the task counts
  // as completed, so it is not attempted again for a file that is gone.
  if (!fileExists(path)) {
    qCDebug(lcSync).noquote() << "[Sync][UploadOriginal] missing for " + projectId;
    m_engine.write(generation, [&] {
      if (auto project = m_db.projectEntitys().getByKey(projectId)) {
        project->syncState = SyncState::missingSource;
        m_db.projectEntitys().put(*project);
      }
    });
    co_return;
  }
  QString ext = extFromPath(path);
  // A file without an extension is treated as a PDF, which also sets the content type sent with
  // it.
  if (ext.isEmpty())
    ext = "pdf";
  const QByteArray bytes = readFile(path);
  const QString url = co_await m_tasks.guard(
      uploadToStorage(uid, projectId,
                      FirebasePaths::sourceFileName(
                          projectId, m_engine.m_clock.now().millisecondsSinceEpoch(), ext),
                      bytes, contentTypeForExt(ext)));
  // The source's bytes count once, however often an attempt gets here.
  const QString projectPath = FirebasePaths::projectDoc(uid, projectId);
  const QString guard = FirebasePaths::counterGuardDoc(uid, "source", projectId);
  co_await m_tasks.guard(
      m_app.documents().runTransaction<void>([&](Transaction &txn) -> QCoro::Task<void> {
        Map fields = {{"originalSourceUrl", toStd(url)}, {"lastEdited", serverTimestampValue()}};
        // The address is written on each attempt, the size on the first one only. A file of 2000
        // bytes adds 2000 the first time; a repeat replaces the address and leaves the total
        // alone.
        if (!(co_await txn.get(guard)).exists) {
          fields["totalStorageSizeInBytes"] = incrementValue(double(bytes.size()));
          txn.set(guard, {{"countedAt", serverTimestampValue()}});
        }
        txn.update(projectPath, std::move(fields));
      }));
  m_engine.write(generation, [&] {
    if (auto project = m_db.projectEntitys().getByKey(projectId)) {
      project->originalSourceUrl = url;
      project->syncState = SyncState::synced;
      m_db.projectEntitys().put(*project);
    }
  });
  co_await m_tasks.guard(m_engine.recalcProjectSyncState(projectId));
  qCDebug(lcSync).noquote() << "[Sync][UploadOriginal] updated project=" + projectId;
}

// Raises the user's project count once per project, then takes one off the increments waiting in
// the local statistics row. The cloud step comes first, so a transient failure leaves the local
// numbers as they were.
QCoro::Task<HandlerOutcome> SyncEngine::Handlers::incrementStats(OutboxTaskEntity &task,
                                                                 QString uid, int generation) {
  const bool online = co_await m_tasks.guard(m_engine.m_connectivity.isOnline());
  if (!online) {
    qCDebug(lcSync).noquote() << "[Sync][Stats] offline → leave pending";
    // Reported as not completed rather than thrown, so being offline is not treated as a failure
    // of the task.
    co_return HandlerOutcome::notCompleted;
  }
  const QString projectId = requireProject(task);
  const QString guard = FirebasePaths::projectGuardDoc(uid, projectId);
  const QString stats = FirebasePaths::userStatsDoc(uid);
  // Stays true when the guard already exists, because the project is then in the cloud's count
  // from an earlier attempt.
  bool counted = true;
  std::optional<CloudException> refused;
  try {
    co_await m_tasks.guard(
        m_app.documents().runTransaction<void>([&](Transaction &txn) -> QCoro::Task<void> {
          if ((co_await txn.get(guard)).exists)
            co_return;
          // Read before the first write in the transaction. A user without a statistics document
          // gets one that starts at 1.
          if ((co_await txn.get(stats)).exists)
            txn.update(stats, {{"totalProjects", incrementValue(1)}});
          else
            txn.set(stats, {{"totalProjects", 1}});
          txn.set(guard, {{"countedAt", serverTimestampValue()}});
        }));
  } catch (const CloudException &error) {
    // A transient failure is worth another attempt; only a refusal counts as done.
    if (isTransientCloudCode(error.code))
      throw;
    refused = error;
    counted = false;
  }
  if (refused)
    qCDebug(lcSync).noquote() << ("[Sync][Stats] no-op (" + refused->code +
                                  ") – treating as success");
  m_engine.write(generation, [&] {
    UserStatsEntity row;
    row.uid = uid;
    // Starts from an empty row for this user and replaces it with the stored one if there is one,
    // so the put below works in both cases.
    for (const UserStatsEntity &existing : m_db.userStatsEntitys().query().findAll())
      if (existing.uid == uid)
        row = existing;
    if (row.pendingProjectIncrements > 0) {
      row.pendingProjectIncrements -= 1;
      // After a refusal the cloud will not supply this project, so it moves into the local base.
      // With base 4 and 2 waiting, the result is 5 and 1, and the sum stays 6.
      if (!counted)
        row.totalProjectsBase += 1;
    }
    row.updatedAt = m_engine.m_clock.now();
    m_db.userStatsEntitys().put(row);
  });
  if (counted)
    qCDebug(lcSync).noquote() << "[Sync][Stats] incremented totalProjects for uid=" + uid;
  co_return HandlerOutcome::completed;
}

// The local row is the truth when there is one; the queued map stands in for a row that is
// missing. The pushed copy is stored as synced, recreated when missing, and an unreadable row
// is recovered first.
QCoro::Task<void> SyncEngine::Handlers::updatePreferences(OutboxTaskEntity &task, QString uid,
                                                          int generation) {
  const std::optional<PreferencesEntity> local = readPreferencesRowSafely(m_db, uid, "sync");
  const Map map =
      local ? PreferencesEntityLocalMapper::toRemote(*local).toMap() : task.payloadMap();
  // An empty map would push nothing useful and would store a row of defaults as synced, so the
  // task ends here.
  if (map.empty()) {
    qCDebug(lcSync).noquote()
        << "[Sync][Prefs] skip push: missing local row and empty outbox payload for uid=" + uid;
    co_return;
  }
  co_await m_tasks.guard(
      m_app.documents().set(FirebasePaths::userPrefsDoc(uid), map, true, kWriteAcceptBound));
  // Stores the pushed copy. With `keepLocal` the current row is read and compared first; without
  // it the row is rebuilt from the pushed map alone, which also works when the old row cannot be
  // read.
  const auto store = [&](bool keepLocal) {
    m_engine.write(generation, [&] {
      // A preference saved while this copy was pushed is newer: it stays pending, and the task
      // it put back runs again to push it.
      const std::optional<PreferencesEntity> current =
          keepLocal ? m_db.preferencesEntitys().getByKey(uid) : std::nullopt;
      // Compares contents and not times: any difference from what was pushed means that the row
      // was edited during the push, and marking it synced would hide that edit.
      if (current && PreferencesEntityLocalMapper::toRemote(*current).toMap() != map)
        return;
      PreferencesEntity row =
          current ? *current : PreferencesLocalMapper::toEntity(UserPreferences::fromMap(map), uid);
      row.syncState = SyncState::synced;
      row.updatedAt = m_engine.m_clock.now();
      m_db.preferencesEntitys().putByKey(row);
    });
  };
  try {
    store(true);
  } catch (const Superseded &) {
    throw;
  } catch (const std::exception &error) {
    // Only an unreadable row is worth recovering. Other errors pass on so that the task fails as
    // usual.
    if (!isUnreadableRowError(error))
      throw;
    qCDebug(lcSync).noquote() << "[PrefsRecovery] op=sync uid=" + uid +
                                     " action=recover reason=" + QString::fromUtf8(error.what());
    recoverPreferencesRow(m_db, uid, "sync");
    // Runs without the comparison, since the pushed map is the copy known to be readable.
    store(false);
  }
  qCDebug(lcSync).noquote() << "[Sync][Prefs] pushed prefs for uid=" + uid;
}

// Sends the queued calculator changes of one page, filling in from the page row what the payload
// lacks. The mode selects both the row fields used as a substitute and the store that applies the
// changes; anything other than "volume" counts as pricing.
QCoro::Task<void> SyncEngine::Handlers::updateCalculatorOverlay(OutboxTaskEntity &task, QString uid,
                                                                int generation) {
  // This handler makes no local write of its own, so it has no generation to check.
  Q_UNUSED(generation);
  const QString projectId = requireProject(task);
  const QString pageId = requirePage(task);
  const auto row = m_db.pageEntitys().getByKey(pageId);
  if (!row)
    co_return;
  const Map payload = task.payloadMap();
  const bool volume = readText(payload, "mode") == "volume";
  OverlayChanges changes = unsentChanges(payload);
  // A missing or malformed order is replaced by the page row's. A valid one is kept, even when it
  // is an empty array.
  if (const Map *order = valueAt(changes.current, "rowOrder");
      order == nullptr || !order->is_array())
    changes.current["rowOrder"] =
        textListMap(volume ? row->volumeCalculatorRowOrder : row->calculatorRowOrder);
  if (const Map *entries = valueAt(changes.current, "entries");
      entries == nullptr || !entries->is_object()) {
    // A payload without rows sends the page row's.
    Map rows = Map::object();
    if (volume && row->volumeCalculatorEntriesJson) {
      try {
        rows = parseMap(row->volumeCalculatorEntriesJson->toStdString());
      } catch (const std::exception &) {
      }
    } else if (!volume) {
      // Pricing rows are rebuilt as an object keyed by measurement uid, the same shape as queued
      // entries.
      for (const CalculatorEntryEmb &entry : row->calculatorEntries)
        rows[toStd(entry.measurementUid)] =
            CalculatorRow{.cost = entry.cost, .markup = entry.markup}.toMap();
    }
    // The parsed volume text may be valid JSON without being an object; an empty object then takes
    // its place, so that `entries` always has the expected shape.
    changes.current["entries"] = rows.is_object() ? rows : Map::object();
  }
  if (volume)
    co_await m_tasks.guard(m_volume.applyChanges(changes, pageId, projectId, uid));
  else
    co_await m_tasks.guard(m_pricing.applyChanges(changes, pageId, projectId, uid));
  co_await m_tasks.guard(m_engine.recalcProjectSyncState(projectId));
  qCDebug(lcSync).noquote() << QString("[Sync][CalculatorOverlay] mode=CalculatorMode.") +
                                   (volume ? "volume" : "pricing") + " page=" + pageId + " updated";
}

} // namespace tavrin
