// Projects and pages: creating, adding pages, renaming, status, deleting, default names.
#include "sync/project_repo.h"

#include "cloud/cloud_app.h"
#include "storage/local_file_service.h"
#include "storage/local_queries.h"
#include "storage/pdf_raster_service.h"
#include "storage/plan_image.h"
#include "storage/record_mappers.h"
#include "support/bytes_hash.h"
#include "support/map_read.h"
#include "sync/connectivity_check.h"
#include "sync/firebase_paths.h"
#include "sync/outbox_writer.h"
#include "sync/project_repo_p.h"
#include "sync/project_rows.h"
#include "sync/sync_engine.h"
#include "sync/sync_log.h"

#include <QFile>

namespace tavrin {
// Nothing is stored here: createProject and addPage fill in the file fields and put the row within
// their own transaction, together with the page's addPage task. The id is made on the device, so
// the page can be named in tasks before the cloud knows it.
PageEntity ProjectRepoBase::newPageRow(const QString &projectId, const QString &name,
                                       const QString &measurementSystem,
                                       const DateTime &createdAt) {
  PageEntity page;
  page.uid = FirebaseIds::newPageId(m_app, projectId);
  page.projectUID = projectId;
  page.name = name;
  page.type = projectFileTypeDisplayText(ProjectFileType::image);
  page.measurementSystem = measurementSystem;
  // All three times start equal, so a caller that shifts `createdAt` for a PDF page shifts the
  // edit times with it.
  page.createdAt = page.lastEdited = page.updatedAt = createdAt;
  page.syncState = SyncState::pending;
  page.pendingBaseVersion = 0;
  return page;
}

// The PDF fields change only when the file was rendered from a PDF page; for an image the row
// keeps what it had. The page size in points is not copied, so createProject and addPage set it
// themselves.
void ProjectRepoBase::linkPageFile(PageEntity &page, const PageFile &file) {
  page.localPath = file.path;
  page.sizeInBytes = file.sizeInBytes;
  if (file.pdfPageIndex) {
    page.pdfPageIndex = file.pdfPageIndex;
    page.pxPerPdfPoint = file.pxPerPdfPoint;
  }
}

// --- page files

int64_t ProjectRepoBase::highestPageFileNumber(const QString &projectId) const {
  // Starting at 0 means a project without rows gets its first file number as 1. A path that yields
  // no raster number also counts as 0.
  int64_t highest = 0;
  for (const PageEntity &page : pagesOfProject(m_db, projectId).without("measurements").findAll())
    highest =
        std::max(highest, LocalFileService::rasterNumberOf(page.localPath, projectId).value_or(0));
  return highest;
}

// Runs once for each rendered PDF page. `files` points into the frame of writePageFiles, which
// waits for the rendering, while the other arguments are taken by value so they last across the
// wait below.
QCoro::Task<void> ProjectRepoBase::saveRasterPage(RasterPage page, QString projectId, FileSlot slot,
                                                  std::vector<PageFile> *files) {
  PageFile file = slot(page.pdfPageIndex);
  file.pdfPageIndex = page.pdfPageIndex;
  file.pxPerPdfPoint = page.pxPerPdfPoint;
  file.widthPts = page.widthPts;
  file.heightPts = page.heightPts;
  // The size must be read before the next statement moves the bytes away.
  file.sizeInBytes = double(page.pngBytes.size());
  // This wait does not go through `m_tasks.guard`, unlike the others here: a guarded wait could
  // end before the finished file is put on the list.
  file.path = co_await m_files.saveRaster(std::move(page.pngBytes), "png", file.number, projectId);
  // The caller's list takes the file even when the repository closed meanwhile: it is its to
  // remove.
  files->push_back(std::move(file));
}

// A PDF is rendered and saved page by page through saveRasterPage; an image is checked and saved
// as one file in its own format. Rows are the caller's business, so a failure here leaves nothing
// in the database to undo.
QCoro::Task<std::vector<ProjectRepoBase::PageFile>>
ProjectRepoBase::writePageFiles(QByteArray bytes, QString ext, ProjectFileType type,
                                QString projectId, FileSlot slot, PageProgress progress) {
  std::vector<PageFile> files;
  try {
    if (type == ProjectFileType::pdf) {
      co_await m_tasks.guard(m_raster.rasterizeEach(
          std::move(bytes),
          [this, alive = m_tasks.lifetime(), projectId, slot, out = &files](RasterPage page) {
            // The rasterizer may deliver a page after the repository is gone. The lifetime token
            // is held by the callback itself, so it can be asked without touching `this`.
            if (alive.ended())
              throw OwnerGone();
            return saveRasterPage(std::move(page), projectId, slot, out);
          },
          {}, std::move(progress)));
    } else {
      // A damaged image is refused before anything is stored, as a PDF that cannot be opened.
      co_await m_tasks.guard(checkPlanImage(bytes));
      // An image has no PDF page index, and sequentialSlots then treats it as page 1.
      PageFile file = slot(std::nullopt);
      // Taken before `bytes` is moved into saveRaster.
      file.sizeInBytes = double(bytes.size());
      file.path =
          co_await m_tasks.guard(m_files.saveRaster(std::move(bytes), ext, file.number, projectId));
      files.push_back(std::move(file));
      if (progress)
        progress(1, 1);
    }
  } catch (const OwnerGone &) {
    // The repository has ended, so the error passes on without another call on this object.
    throw;
  } catch (...) {
    // Takes back the pages saved before the failure: when page 3 of a PDF fails, the files of
    // pages 1 and 2 go.
    removeFiles(files, {});
    throw;
  }
  co_return files;
}

// Wanted numbers follow the PDF page index but never fall back to one already given. With `above`
// 4, index 1 asks for max(5, 5) = 5; if 5 is taken and 6 is given, index 2 asks for max(4 + 2, 6 +
// 1) = 7.
ProjectRepoBase::FileSlot ProjectRepoBase::sequentialSlots(const QString &projectId,
                                                           int64_t above) const {
  // Shared, not captured as a plain number: the slot is copied for every saved page, and each copy
  // must see the last number handed out by the others.
  auto last = std::make_shared<int64_t>(above);
  return [this, projectId, above, last](std::optional<int64_t> pdfPageIndex) {
    const int64_t wanted = std::max(above + pdfPageIndex.value_or(1), *last + 1);
    PageFile file;
    file.number = m_files.nextFreeRasterNumber(projectId, wanted);
    *last = file.number;
    return file;
  };
}

// Files with `isNew` false belong to rows that existed before, so they stay. The paths in `others`
// are removed without such a check, so pass only files the failed operation wrote itself. A
// removal that fails is ignored.
void ProjectRepoBase::removeFiles(const std::vector<PageFile> &files,
                                  const std::vector<QString> &others) const {
  for (const PageFile &file : files)
    if (file.isNew && !file.path.isEmpty())
      QFile::remove(file.path);
  for (const QString &path : others)
    QFile::remove(path);
}

// --- create project, add page

QCoro::Task<QString> ProjectWrites::defaultProjectName() {
  QString uid = requireUid();
  // A refresh that cannot reach the cloud ends quietly, so offline the name is built from the base
  // stored last.
  co_await m_tasks.guard(refreshStatsBase(uid));
  // Projects the cloud has counted and projects made here since are added up: with a base of 4 and
  // 2 pending increments the name is "Project 7".
  auto stats = m_db.userStatsEntitys().getByKey(uid).value_or(UserStatsEntity{});
  co_return "Project " +
      QString::number(stats.totalProjectsBase + stats.pendingProjectIncrements + 1);
}

// Asks the cache first and the server only when the cache has no such document. Only the base is
// replaced; the local count of pending increments stays as it is.
QCoro::Task<void> ProjectWrites::refreshStatsBase(QString uid) {
  QString path = FirebasePaths::userStatsDoc(uid);
  std::optional<CloudDocumentSnapshot> doc;
  try {
    doc = co_await m_tasks.guard(m_app.documents().get(path, Source::cache));
  } catch (const OwnerGone &) {
    // Must be caught ahead of the general handler, which would swallow it and let the coroutine go
    // on using a repository that is gone.
    throw;
  } catch (const std::exception &) {
  }
  try {
    if (!doc || !doc->exists)
      doc = co_await m_tasks.guard(m_app.documents().get(path, Source::server));
  } catch (const OwnerGone &) {
    throw;
  } catch (const std::exception &) {
    // Neither source answered, so the stored base stays in use.
    co_return;
  }
  // `doc` holds a value here, since a failed server read has already returned. A missing document
  // leaves the stored base alone rather than setting it to 0.
  if (!doc->exists)
    co_return;
  const Map *total = valueAt(doc->data, "totalProjects");
  // A field that is absent or not a number counts as 0.
  const int64_t base = total != nullptr && total->is_number() ? truncatedIntegerValue(*total) : 0;
  DateTime now = m_clock.now();
  m_db.writeTxn([&] {
    // Read inside the transaction, after the waits, so increments added meanwhile are not
    // overwritten.
    UserStatsEntity row = m_db.userStatsEntitys().getByKey(uid).value_or(UserStatsEntity{});
    row.uid = uid;
    row.totalProjectsBase = base;
    row.updatedAt = now;
    m_db.userStatsEntitys().putByKey(row);
  });
}

// Works on the device alone: files are written first, then all rows and outbox tasks in one
// transaction, so a project never appears without the tasks that send it. A failure before the
// commit removes the files again.
QCoro::Task<void> ProjectWrites::createProject(QString description,
                                               MeasurementSystem measurementSystem, QString name,
                                               QByteArray bytes, QString ext, ProjectFileType type,
                                               QString sourcePath, PageProgress progress) {
  QString uid = requireUid();
  DateTime now = m_clock.now();
  // Needed before any file is written, because files are stored and numbered under the project's
  // id.
  QString projectId = FirebaseIds::newProjectId(m_app);
  qCDebug(lcSync).noquote() << "[CreateProject][Local] start project=" + projectId +
                                   " type=" + projectFileTypeName(type) + " ext=" + ext +
                                   " bytes=" + QString::number(bytes.size());
  if (name.isEmpty())
    name = co_await m_tasks.guard(defaultProjectName());
  // The digest of the source as given, not of the rendered pages. The project, its pages and the
  // upload tasks all carry the same value.
  QString hash = sha256Hex(bytes);
  // `bytes` is passed as a copy, not moved, because saveOriginal needs it afterwards. The project
  // is new, so numbering starts above 0.
  std::vector<PageFile> files = co_await writePageFiles(
      bytes, ext, type, projectId, sequentialSlots(projectId, 0), std::move(progress));
  // Thrown before anything else is stored; with an empty list there are no page files to remove.
  if (files.empty())
    throw std::logic_error("PDF rasterization returned 0 pages.");
  if (type == ProjectFileType::pdf)
    qCDebug(lcSync).noquote() << "[CreateProject][Local] rasterized pages=" +
                                     QString::number(files.size());
  // Declared outside the try so the handler can tell whether the original was saved: still empty
  // means there is none to remove.
  QString original;
  try {
    original = co_await m_tasks.guard(m_files.saveOriginal(bytes, ext, projectId));
    QString system = measurementSystemName(measurementSystem);
    m_db.writeTxn([&] {
      ProjectEntity project;
      project.uid = projectId;
      project.name = name;
      project.description = description;
      project.measurementSystem = system;
      project.status = projectStatusDisplayText(ProjectStatus::ongoing);
      project.originalLocalPath = original;
      project.originalLocalExt = ext;
      project.originalSourceHash = hash;
      project.created = project.lastEdited = project.updatedAt = now;
      project.totalPages = int64_t(files.size());
      // The size of the source file, not the sum of the page images.
      project.totalStorageSizeInBytes = double(bytes.size());
      project.syncState = SyncState::pending;
      project.pendingBaseVersion = 0;
      project.hasPendingOutbox = true;
      std::vector<PageEntity> pages;
      for (const PageFile &file : files) {
        // The page's number in the source; an image counts as page 1.
        const int64_t k = file.pdfPageIndex.value_or(1);
        // Each PDF page is created k milliseconds after `now`, so page 3 gets `now` + 3 ms. Pages
        // of one source thus have distinct creation times that rise in page order.
        PageEntity page = newPageRow(projectId, "Page " + QString::number(k), system,
                                     file.pdfPageIndex ? plusMilliseconds(now, k) : now);
        linkPageFile(page, file);
        page.localSourcePath = sourcePath;
        page.pdfPageWidthPts = file.widthPts;
        page.pdfPageHeightPts = file.heightPts;
        page.sourceHash = hash;
        m_db.pageEntitys().putByKey(page);
        // The project row carries previews of its first three pages only; a PDF with 10 pages
        // still gets 3.
        if (project.pagesPreview.size() < 3)
          project.pagesPreview.push_back(previewOf(page));
        pages.push_back(std::move(page));
      }
      m_db.projectEntitys().putByKey(project);
      // Queued in the transaction that stores the rows, with base 0 because the cloud has no
      // version yet. Each key holds the id of its project or page, which keeps the tasks of
      // different pages apart.
      m_writer->enqueueOrMergeTask("createProject:" + projectId, OutboxTaskType::createProject,
                                   projectId, std::nullopt, std::nullopt, 0);
      m_writer->enqueueOrMergeTask("uploadOriginal:" + projectId, OutboxTaskType::uploadOriginal,
                                   projectId, std::nullopt,
                                   Map{{"localPath", toStd(original)}, {"hash", toStd(hash)}}, 0);
      for (const PageEntity &page : pages)
        m_writer->enqueueOrMergeTask(
            "addPage:" + page.uid, OutboxTaskType::addPage, projectId, page.uid,
            Map{{"localPath", toStd(page.localPath)}, {"hash", toStd(hash)}}, 0);
      m_writer->enqueueOrMergeTask("incrementStats:" + projectId, OutboxTaskType::incrementStats,
                                   projectId, std::nullopt, std::nullopt, 0);
      UserStatsEntity stats = m_db.userStatsEntitys().getByKey(uid).value_or(UserStatsEntity{});
      stats.uid = uid;
      // Counts this project at once, so the next default name is one higher even before the
      // cloud's total has changed.
      stats.pendingProjectIncrements += 1;
      stats.updatedAt = now;
      m_db.userStatsEntitys().putByKey(stats);
    });
  } catch (const OwnerGone &) {
    throw;
  } catch (...) {
    // The transaction did not commit, so no row refers to these files.
    removeFiles(files, original.isEmpty() ? std::vector<QString>{} : std::vector{original});
    throw;
  }
  // The engine's outbox watcher sees the new tasks.
  qCDebug(lcSync).noquote() << "[CreateProject][Local] done project=" + projectId +
                                   " pages=" + QString::number(files.size());
}

// Follows the order of createProject, files before rows, but neither stores the original nor
// counts in the user's statistics. Returns the first page added.
QCoro::Task<ProjectPage> ProjectWrites::addPage(QByteArray bytes, QString ext, ProjectFileType type,
                                                QString sourcePath, Project project,
                                                PageProgress progress) {
  requireUid();
  DateTime now = m_clock.now();
  // Names continue after the count in the caller's `project`: with 4 pages, page 2 of an added PDF
  // becomes "Page 6".
  const int64_t m = project.totalPages;
  // File numbers start above those of all the project's rows, deleted ones included, so they need
  // not match the page names.
  std::vector<PageFile> files = co_await writePageFiles(
      std::move(bytes), ext, type, project.uid,
      sequentialSlots(project.uid, highestPageFileNumber(project.uid)), std::move(progress));
  QString system = measurementSystemName(project.measurementSystem);
  std::optional<PageEntity> first;
  try {
    m_db.writeTxn([&] {
      for (const PageFile &file : files) {
        const int64_t k = file.pdfPageIndex.value_or(1);
        PageEntity page = newPageRow(project.uid, "Page " + QString::number(m + k), system,
                                     file.pdfPageIndex ? plusMilliseconds(now, k) : now);
        linkPageFile(page, file);
        page.localSourcePath = sourcePath;
        page.pdfPageWidthPts = file.widthPts;
        page.pdfPageHeightPts = file.heightPts;
        m_db.pageEntitys().putByKey(page);
        m_writer->enqueueOrMergeTask("addPage:" + page.uid, OutboxTaskType::addPage, project.uid,
                                     page.uid, Map{{"localPath", toStd(page.localPath)}});
        if (!first)
          first = page;
      }
      if (auto row = m_db.projectEntitys().getByKey(project.uid)) {
        // Counted after the new rows were put in this transaction, so they are included.
        row->totalPages = livePagesOfProject(m_db, project.uid).count();
        row->lastEdited = row->updatedAt = now;
        // Without files no task was queued above, so the flag keeps its value.
        if (!files.empty())
          row->hasPendingOutbox = true;
        m_db.projectEntitys().putByKey(*row);
      }
    });
  } catch (...) {
    removeFiles(files, {});
    throw;
  }
  if (!first)
    throw std::logic_error("PDF rasterization returned 0 pages.");
  // The engine's outbox watcher sees the new tasks.
  co_return PageEntityMapper::toRemote(*first);
}

// --- project edits

QCoro::Task<void> ProjectWrites::updateProjectName(QString projectId, QString name,
                                                   QString description,
                                                   MeasurementSystem measurementSystem) {
  // Read for the old values, which `restore` puts back if the cloud refuses the change.
  auto stored = m_db.projectEntitys().getByKey(projectId);
  if (!stored)
    co_return;
  QString system = measurementSystemName(measurementSystem);
  ProjectEdit edit{projectId, "updateProject:" + projectId};
  edit.payload = Map{{"name", toStd(name)},
                     {"description", toStd(description)},
                     {"measurementSystem", toStd(system)}};
  // Builds both the change and its undo. The values are captured by copy because the functions run
  // after waits, when the references into this call could no longer be relied on.
  auto apply = [](QString n, QString d, QString s) {
    return [=](ProjectEntity &project) {
      project.name = n;
      project.description = d;
      project.measurementSystem = s;
    };
  };
  edit.apply = apply(name, description, system);
  edit.restore = apply(stored->name, stored->description, stored->measurementSystem);
  edit.pageSystem = system;
  // Pages may differ in their measurement system, so each old value is kept by page id for a
  // revert.
  for (const PageEntity &page :
       livePagesOfProject(m_db, projectId).without("measurements").findAll())
    edit.keptPageSystems.insert(page.uid, page.measurementSystem);
  co_await editProject(std::move(edit));
}

QCoro::Task<void> ProjectWrites::updateProjectStatus(Project project, ProjectStatus status) {
  auto stored = m_db.projectEntitys().getByKey(project.uid);
  if (!stored)
    co_return;
  QString text = projectStatusDisplayText(status);
  // The key differs from that of a rename, so a queued status change and a queued rename are told
  // apart.
  ProjectEdit edit{project.uid, "updateProjectStatus:" + project.uid};
  edit.payload = Map{{"status", toStd(text)}};
  auto apply = [](QString value) { return [=](ProjectEntity &row) { row.status = value; }; };
  edit.apply = apply(text);
  edit.restore = apply(stored->status);
  co_await editProject(std::move(edit));
}

// The common road of renames and status changes: the new values are stored first, then sent. When
// the cloud cannot be used, the task is queued with that same write and the engine is woken; when
// the send fails, queueOrPassOn picks between queueing and reverting.
QCoro::Task<void> ProjectWrites::editProject(ProjectEdit edit) {
  auto stored = m_db.projectEntitys().getByKey(edit.projectId);
  if (!stored)
    co_return;
  // A change still waiting keeps its own base: with server version 7 and a pending base of 5, this
  // edit uses 5; with nothing pending it uses 7.
  edit.base = stored->pendingBaseVersion.value_or(stored->serverVersion);
  bool useOnline = co_await m_tasks.guard(canUseOnlineForProject(edit.projectId));
  writeProjectEdit(edit, ChangeStep::apply, !useOnline);
  if (!useOnline) {
    wake();
    co_return;
  }
  std::optional<Failure> failure;
  try {
    int64_t newVersion =
        co_await m_tasks.guard(m_api.applyProjectMutation(edit.projectId, edit.base, edit.payload));
    confirmProjectEdit(edit, newVersion);
    co_return;
  } catch (const OwnerGone &) {
    throw;
  } catch (...) {
    // Only kept here, since C++ does not allow `co_await` inside a catch handler; it is dealt with
    // below.
    failure = Failure::of(std::current_exception());
  }
  // The callback may capture `edit` by reference because this coroutine's frame stays alive until
  // the wait ends.
  co_await queueOrPassOn(
      *failure, [&](ChangeStep step) { writeProjectEdit(edit, step, step == ChangeStep::queue); },
      edit.projectId);
}

// `apply` writes the new values, `queue` leaves them as written and adds only the task and the
// pending marks, and `revert` puts the old ones back. The rows and the task share one transaction,
// so neither can be stored without the other.
void ProjectWrites::writeProjectEdit(const ProjectEdit &edit, ChangeStep step, bool queue) {
  const DateTime now = m_clock.now();
  m_db.writeTxn([&] {
    if (auto project = m_db.projectEntitys().getByKey(edit.projectId)) {
      if (step == ChangeStep::revert) {
        edit.restore(*project);
        // Settled after restoring, not simply marked synced: other open tasks may still keep the
        // row pending.
        settleProject(*project);
      } else {
        if (step == ChangeStep::apply)
          edit.apply(*project);
        project->syncState = SyncState::pending;
        project->hasPendingOutbox = queue;
        // The first pending change fixes the base; later ones must not move it.
        if (!project->pendingBaseVersion)
          project->pendingBaseVersion = edit.base;
      }
      project->lastEdited = project->updatedAt = now;
      m_db.projectEntitys().putByKey(*project);
    }
    if (edit.pageSystem)
      for (PageEntity &page : livePagesOfProject(m_db, edit.projectId).findAll()) {
        if (step == ChangeStep::revert) {
          // A page that became live after the edit was built has no kept value, so it stays as it
          // is.
          page.measurementSystem = edit.keptPageSystems.value(page.uid, page.measurementSystem);
          settlePage(page);
        } else {
          if (step == ChangeStep::apply)
            page.measurementSystem = *edit.pageSystem;
          page.syncState = SyncState::pending;
        }
        page.lastEdited = page.updatedAt = now;
        m_db.pageEntitys().putByKey(page);
      }
    if (queue)
      m_writer->enqueueOrMergeTask(edit.key, OutboxTaskType::updateProject, edit.projectId,
                                   std::nullopt, edit.payload, edit.base);
  });
}

// The new values were stored by the `apply` step, so only the sync state, the version and the
// times change here.
void ProjectWrites::confirmProjectEdit(const ProjectEdit &edit, int64_t newVersion) {
  const DateTime now = m_clock.now();
  m_db.writeTxn([&] {
    if (auto project = m_db.projectEntitys().getByKey(edit.projectId)) {
      settleProject(*project);
      project->serverVersion = newVersion;
      project->lastEdited = project->updatedAt = now;
      project->lastServerEditedAt = now;
      m_db.projectEntitys().putByKey(*project);
    }
    // Only a rename marked the pages pending, so only a rename has pages to settle.
    if (edit.pageSystem)
      for (PageEntity &page : livePagesOfProject(m_db, edit.projectId).findAll()) {
        settlePage(page);
        page.lastEdited = page.updatedAt = now;
        m_db.pageEntitys().putByKey(page);
      }
  });
}

// --- deletions

namespace {

// Whether an open task other than a deletion is among `tasks`: an upload may still read a file.
bool anyOpenWork(Query<OutboxTaskEntity> tasks) {
  // Deletion tasks are passed over, or a deletion's own open task would hold back the removal of
  // its files.
  for (const OutboxTaskEntity &task : tasks.filter(isOpenTask()).findAll())
    if (task.type != OutboxTaskType::deleteProject && task.type != OutboxTaskType::deletePage)
      return true;
  return false;
}

} // namespace

// Can be called again at any time: a page already handled has an empty path, and one whose upload
// is still open is left for a later call.
void ProjectWrites::removeFilesOfDeletions() {
  // A page's path is cleared before its file goes: a later page may be given the same name.
  std::vector<QString> images;
  m_db.writeTxn([&] {
    for (PageEntity &page : m_db.pageEntitys().where(boolEqualTo("isDeleted", true)).findAll()) {
      if (page.localPath.isEmpty() || anyOpenWork(outboxTasksOfPage(m_db, page.uid)))
        continue;
      images.push_back(page.localPath);
      page.localPath.clear();
      m_db.pageEntitys().put(page);
    }
  });
  // Runs after the commit. If the transaction throws, no file has been removed and the rows still
  // point to existing files.
  for (const QString &image : images)
    m_files.removeFile(image);
  // Goes by the deletion tasks whatever their state. A project's files wait until none of its
  // other tasks is open.
  for (const OutboxTaskEntity &deletion :
       m_db.outboxTaskEntitys().where(enumEqualTo("type", OutboxTaskType::deleteProject)).findAll())
    if (deletion.projectUID && !anyOpenWork(outboxTasksOfProject(m_db, *deletion.projectUID)))
      m_files.removeProjectFiles(*deletion.projectUID);
}

// The rows are only marked deleted and stay in the database. One task covers the project with its
// pages, so no deletePage task is queued.
void ProjectWrites::deleteProject(const Project &project) {
  const DateTime now = m_clock.now();
  m_db.writeTxn([&] {
    if (auto row = m_db.projectEntitys().getByKey(project.uid)) {
      row->isDeleted = true;
      row->deletedAt = row->updatedAt = now;
      row->syncState = SyncState::pending;
      row->hasPendingOutbox = true;
      m_db.projectEntitys().putByKey(*row);
    }
    // Only live pages are touched, so a page deleted earlier keeps its own deletion time.
    for (PageEntity &page : livePagesOfProject(m_db, project.uid).findAll()) {
      page.isDeleted = true;
      page.deletedAt = page.updatedAt = now;
      page.syncState = SyncState::pending;
      m_db.pageEntitys().putByKey(page);
    }
    m_writer->enqueueOrMergeTask("deleteProject:" + project.uid, OutboxTaskType::deleteProject,
                                 project.uid, std::nullopt, std::nullopt);
  });
  // The engine's outbox watcher sees the new task.
  removeFilesOfDeletions();
}

void ProjectWrites::deleteProjectPage(const ProjectPage &page) {
  const DateTime now = m_clock.now();
  m_db.writeTxn([&] {
    if (auto row = m_db.pageEntitys().getByKey(page.uid)) {
      row->isDeleted = true;
      row->deletedAt = row->updatedAt = now;
      row->syncState = SyncState::pending;
      m_db.pageEntitys().putByKey(*row);
    }
    if (auto project = m_db.projectEntitys().getByKey(page.projectUID)) {
      // The preview is dropped without another page moving up, so the project may show fewer than
      // three.
      std::erase_if(project->pagesPreview,
                    [&](const PagePreviewEmb &preview) { return preview.uid == page.uid; });
      // Counted after the page was marked deleted in this transaction: 5 live pages become 4.
      project->totalPages = livePagesOfProject(m_db, page.projectUID).count();
      project->lastEdited = project->updatedAt = now;
      project->hasPendingOutbox = true;
      m_db.projectEntitys().putByKey(*project);
    }
    m_writer->enqueueOrMergeTask("deletePage:" + page.uid, OutboxTaskType::deletePage,
                                 page.projectUID, page.uid, std::nullopt);
  });
  // The engine's outbox watcher sees the new task.
  removeFilesOfDeletions();
}

std::vector<QString> ProjectRepo::locallyDeletedPageIds(LocalDatabase &db,
                                                        const QString &projectId) {
  // The qualifier is needed: without it the name would find this member function, which would then
  // call itself.
  return tavrin::locallyDeletedPageIds(db, projectId);
}

std::vector<QString> ProjectRepo::pagesPendingDeletion(LocalDatabase &db,
                                                       const QString &projectId) {
  // Qualified for the same reason, to reach the free function.
  return tavrin::pagesPendingDeletion(db, projectId);
}

} // namespace tavrin
