#include "sync/project_rows.h"

#include "geometry/measurement_totals.h"
#include "storage/local_queries.h"
#include "storage/record_mappers.h"
#include "sync/measurement_mutation_plan.h"

#include <QHash>

namespace tavrin {

Condition isOpenTask() {
  return enumEqualTo("status", OutboxTaskStatus::pending) ||
         enumEqualTo("status", OutboxTaskStatus::processing);
}

bool hasOpenTasksForProject(LocalDatabase &db, const QString &projectId) {
  return outboxTasksOfProject(db, projectId).filter(isOpenTask()).count() > 0;
}

bool hasOpenTasksForPage(LocalDatabase &db, const QString &pageId) {
  return outboxTasksOfPage(db, pageId).filter(isOpenTask()).count() > 0;
}

bool pageUploadOpen(LocalDatabase &db, const QString &pageId) {
  return outboxTasksOfPage(db, pageId)
             .filter(enumEqualTo("type", OutboxTaskType::addPage) && isOpenTask())
             .count() > 0;
}

std::vector<QString> locallyDeletedPageIds(LocalDatabase &db, const QString &projectId) {
  std::vector<QString> ids;
  for (const PageEntity &page :
       pagesOfProject(db, projectId, true, Sort::ascending).without("measurements").findAll())
    ids.push_back(page.uid);
  return ids;
}

std::vector<QString> pagesPendingDeletion(LocalDatabase &db, const QString &projectId) {
  std::vector<QString> ids;
  for (const OutboxTaskEntity &task :
       outboxTasksOfProject(db, projectId)
           .filter(enumEqualTo("type", OutboxTaskType::deletePage) && isOpenTask())
           .findAll())
    if (task.pageUID)
      ids.push_back(*task.pageUID);
  return ids;
}

QSet<QString> bannedPageIds(LocalDatabase &db, const QString &projectId) {
  QSet<QString> banned;
  // Sent deletions too: a snapshot read before the deletion reached the server, applied after its
  // row went, would bring the page back.
  for (const OutboxTaskEntity &task :
       outboxTasksOfProject(db, projectId)
           .filter(enumEqualTo("type", OutboxTaskType::deletePage))
           .findAll())
    if (task.pageUID)
      banned.insert(*task.pageUID);
  for (const QString &id : locallyDeletedPageIds(db, projectId))
    banned.insert(id);
  return banned;
}

PagePreviewEmb previewOf(const PageEntity &page) {
  PagePreviewEmb preview;
  preview.uid = page.uid;
  preview.name = page.name;
  preview.serverPath = page.serverPath;
  preview.localPath = page.localPath;
  preview.pdfPageIndex = page.pdfPageIndex;
  preview.createdAt = page.createdAt;
  preview.measurementsCount = page.measurementsCount;
  preview.scale = page.scale;
  return preview;
}

namespace {

// Page rows as previews need them.
Query<PageEntity> light(Query<PageEntity> query) {
  return query.without("measurements").without("calculatorEntries");
}

std::vector<QString> previewIds(const std::vector<PagePreviewEmb> &previews) {
  std::vector<QString> ids;
  for (const PagePreviewEmb &preview : previews)
    if (!preview.uid.isEmpty())
      ids.push_back(preview.uid);
  return ids;
}

} // namespace

PreviewLookup PreviewLookup::load(LocalDatabase &db, const std::vector<ProjectEntity> &projects) {
  PreviewLookup lookup;
  std::vector<QString> pageIds;
  for (const ProjectEntity &project : projects) {
    lookup.bannedByProject.insert(project.uid, {});
    for (const QString &id : previewIds(project.pagesPreview))
      pageIds.push_back(id);
  }
  for (const OutboxTaskEntity &task :
       db.outboxTaskEntitys()
           .where(enumEqualTo("type", OutboxTaskType::deletePage) && isOpenTask())
           .findAll())
    if (task.projectUID && task.pageUID && lookup.bannedByProject.contains(*task.projectUID))
      lookup.bannedByProject[*task.projectUID].insert(*task.pageUID);
  // Deleted pages are few; filtering them by project in SQL would read every page row.
  for (const PageEntity &page :
       light(db.pageEntitys().where(boolEqualTo("isDeleted", true))).findAll())
    if (lookup.bannedByProject.contains(page.projectUID))
      lookup.bannedByProject[page.projectUID].insert(page.uid);
  for (PageEntity &page : light(pagesByUids(db, pageIds)).findAll())
    lookup.pagesByUid.insert(page.uid, std::move(page));
  return lookup;
}

std::vector<PagePreviewEmb> sanitizePreviews(LocalDatabase &db, const QString &projectId,
                                             const std::vector<PagePreviewEmb> &previews,
                                             const PreviewLookup *lookup) {
  const PreviewLookup own =
      lookup != nullptr
          ? PreviewLookup{}
          : PreviewLookup{{{projectId, bannedPageIds(db, projectId)}}, [&] {
                            QHash<QString, PageEntity> pages;
                            for (PageEntity &page :
                                 light(pagesByUids(db, previewIds(previews))).findAll())
                              pages.insert(page.uid, std::move(page));
                            return pages;
                          }()};
  const PreviewLookup &found = lookup != nullptr ? *lookup : own;
  const QSet<QString> banned = found.bannedByProject.value(projectId);
  std::vector<PagePreviewEmb> out;
  QSet<QString> taken;
  for (const PagePreviewEmb &preview : previews) {
    if (out.size() >= 3)
      break;
    if (preview.uid.isEmpty() || banned.contains(preview.uid) || taken.contains(preview.uid))
      continue;
    const auto live = found.pagesByUid.find(preview.uid);
    const bool isLive =
        live != found.pagesByUid.end() && !live->isDeleted && live->projectUID == projectId;
    out.push_back(isLive ? previewOf(*live) : preview);
    taken.insert(preview.uid);
  }
  if (out.size() < 3)
    for (const PageEntity &page : light(pagesOfProject(db, projectId, false, Sort::descending))
                                      .limit(int64_t(3 + taken.size() + banned.size()))
                                      .findAll()) {
      if (out.size() >= 3)
        break;
      if (taken.contains(page.uid) || banned.contains(page.uid))
        continue;
      out.push_back(previewOf(page));
      taken.insert(page.uid);
    }
  return out;
}

std::optional<PageEntity> incomingPage(Map data, const QString &system, int64_t version) {
  PageEntity row;
  try {
    ProjectPage page = ProjectPage::fromMap(data);
    page.measurementSystem = measurementSystemFromString(system);
    row = PageMapper::toEntity(page);
  } catch (const std::exception &) {
    return std::nullopt;
  }
  stampIncoming(row, row.createdAt, data, "createdAt", version);
  row.syncState = row.serverPath.isEmpty() ? SyncState::missingSource : SyncState::synced;
  return row;
}

void keepLocalPageFields(PageEntity &incoming, const PageEntity &local) {
  incoming.id = local.id;
  incoming.localPath = local.localPath;
  incoming.localSourcePath = local.localSourcePath;
  incoming.sourceHash = local.sourceHash;
  incoming.pendingBaseVersion = local.pendingBaseVersion;
  // The calculator documents have their own cloud copies and stores (the page document's
  // "calculatorEntries" is an older, partial copy of the prices).
  incoming.calculatorEntries = local.calculatorEntries;
  incoming.calculatorRowOrder = local.calculatorRowOrder;
  incoming.volumeCalculatorEntriesJson = local.volumeCalculatorEntriesJson;
  incoming.volumeCalculatorRowOrder = local.volumeCalculatorRowOrder;
  if (local.syncState == SyncState::pending)
    incoming.syncState = SyncState::pending;
}

namespace {

// True when it laid any.
bool keepQueuedMeasurementEdits(LocalDatabase &db, const QString &pageId, Map &data,
                                const std::optional<RunningTask> &running) {
  const auto task = db.outboxTaskEntitys().getByKey("updateMeasurements:" + pageId);
  if (!task ||
      (task->status != OutboxTaskStatus::pending && task->status != OutboxTaskStatus::processing))
    return false;
  if (running && task->id == running->id && task->payloadJson == running->payloadAtStart)
    return false;
  const Map payload = task->payloadMap();
  const Map *operations = valueAt(payload, "operations");
  if (operations == nullptr || !operations->is_array())
    return false;
  const Map *current = valueAt(data, "measurements");
  const Map held = current != nullptr ? *current : Map::array();
  // Laid over as the cloud will take them: what their send drops (totals for a measurement
  // changed there, an edit of one deleted there) gives way to what the cloud holds.
  Map measurements = withMeasurementOperations(
      held, rebaseMeasurementOperations(std::vector<Map>(operations->begin(), operations->end()),
                                        held));
  data["measurementsCount"] = measurements.size();
  data["measurements"] = std::move(measurements);
  return true;
}

// An incoming page document with this device's name and scale changes that still wait in the
// outbox laid over it: their tasks carry the document's own fields, as the cloud will hold them.
// True when it laid any.
bool keepQueuedPageFields(LocalDatabase &db, const QString &pageId, Map &data) {
  bool laid = false;
  for (const char *kind : {"updatePageScale:", "updatePageName:"}) {
    const auto task = db.outboxTaskEntitys().getByKey(kind + pageId);
    if (!task || (task->status != OutboxTaskStatus::pending &&
                  task->status != OutboxTaskStatus::processing))
      continue;
    const Map payload = task->payloadMap();
    if (payload.is_object())
      for (const auto &[key, value] : payload.items()) {
        data[key] = value;
        laid = true;
      }
  }
  return laid;
}

// Both of the above; true when either laid any.
bool layQueuedEdits(LocalDatabase &db, const QString &pageId, Map &data,
                    const std::optional<RunningTask> &running) {
  const bool measurements = keepQueuedMeasurementEdits(db, pageId, data, running);
  return keepQueuedPageFields(db, pageId, data) || measurements;
}

// Every measurement of a page document brought to the page's scale, as the cloud will keep it.
void followPageScale(Map &data) {
  if (const auto list = data.find("measurements"); list != data.end() && list->is_array()) {
    const std::optional<Scale> scale = pageScale(data);
    for (Map &measurement : *list)
      followScale(measurement, scale);
  }
}

} // namespace

void keepQueuedPageEdits(LocalDatabase &db, const QString &pageId, Map &data,
                         const std::optional<RunningTask> &running) {
  // The cloud keeps its own copy at the page's scale: only what was laid over it may differ.
  if (layQueuedEdits(db, pageId, data, running))
    followPageScale(data);
}

bool takeCloudPage(LocalDatabase &db, PageEntity &page, Map data, int64_t version,
                   const std::optional<RunningTask> &running) {
  if (page.isDeleted)
    return false;
  data["uid"] = toStd(page.uid);
  if (!data.contains("projectUID") || data["projectUID"].is_null())
    data["projectUID"] = toStd(page.projectUID);
  layQueuedEdits(db, page.uid, data, running);
  // The page taken is at its scale throughout, whatever was laid over it.
  followPageScale(data);
  const auto project = db.projectEntitys().getByKey(page.projectUID);
  std::optional<PageEntity> incoming = incomingPage(
      std::move(data), project ? project->measurementSystem : QStringLiteral("imperial"), version);
  if (!incoming)
    return false;
  keepLocalPageFields(*incoming, page);
  page = std::move(*incoming);
  return true;
}

std::vector<MeasurementEmb> measurementsAfterResult(const std::vector<MeasurementEmb> &stored,
                                                    const MeasurementMutationResult &result) {
  // The answer's rows in its order, a later copy of an id in the earlier one's place; emptied
  // once laid into the list. Rows stay in the vector: a hash of whole rows moves them as it grows.
  std::vector<std::optional<MeasurementEmb>> updated;
  updated.reserve(result.updated.size());
  QHash<QString, size_t> updatedAt;
  for (const Map &map : result.updated) {
    MeasurementEmb row = MeasMapper::toEmb(CanvasMeasurement::fromMap(map));
    if (const auto at = updatedAt.constFind(row.uid); at != updatedAt.cend()) {
      updated[*at] = std::move(row);
    } else {
      updatedAt.insert(row.uid, updated.size());
      updated.push_back(std::move(row));
    }
  }
  const QSet<QString> deleted(result.deleted.begin(), result.deleted.end());
  std::vector<MeasurementEmb> list;
  list.reserve(stored.size() + updated.size());
  for (const MeasurementEmb &m : stored) {
    if (deleted.contains(m.uid))
      continue;
    const auto at = updatedAt.constFind(m.uid);
    if (at != updatedAt.cend() && updated[*at]) {
      list.push_back(std::move(*updated[*at]));
      updated[*at].reset();
    } else {
      list.push_back(m);
    }
  }
  for (std::optional<MeasurementEmb> &row : updated)
    if (row)
      list.push_back(std::move(*row));
  return list;
}

} // namespace tavrin

namespace tavrin {
namespace {

bool hasOtherOpenTasks(Query<OutboxTaskEntity> tasks, const std::optional<RunningTask> &running) {
  // Two rows tell: the running task may be one of them. Newest first: the open tasks are the
  // recent ones, so the done rows a project keeps from earlier edits are not read through (a
  // drain would otherwise read every task it finished before each one it settles).
  for (const OutboxTaskEntity &task :
       tasks.filter(isOpenTask()).sortBy("id", Sort::descending).limit(2).findAll())
    if (!running || task.id != running->id)
      return true;
  return false;
}

} // namespace

void settleMeasurementResult(LocalDatabase &db, const QString &projectId, const QString &pageId,
                             const MeasurementMutationResult &result, const DateTime &now,
                             const std::optional<RunningTask> &running) {
  auto page = db.pageEntitys().getByKey(pageId);
  // The page changed on another device since the base: the answer's copy is the current one.
  const bool tookCloudPage =
      page && result.page && takeCloudPage(db, *page, *result.page, result.pageVersion, running);
  if (page && !tookCloudPage) {
    page->measurements = measurementsAfterResult(page->measurements, result);
    page->measurementsCount = int64_t(page->measurements.size());
  }
  if (page) {
    page->serverVersion = result.pageVersion;
    const bool open = hasOtherOpenTasks(outboxTasksOfPage(db, pageId), running);
    page->syncState = open ? SyncState::pending : SyncState::synced;
    if (!open)
      page->pendingBaseVersion.reset();
    page->lastEdited = page->updatedAt = now;
    page->lastServerEditedAt = now;
    db.pageEntitys().putByKey(*page);
  }
  auto project = db.projectEntitys().getByKey(projectId);
  if (!project)
    return;
  if (page)
    for (PagePreviewEmb &preview : project->pagesPreview)
      if (preview.uid == pageId) {
        if (tookCloudPage)
          preview = previewOf(*page);
        else
          preview.measurementsCount = page->measurementsCount;
        break;
      }
  if (result.projectVersion)
    project->serverVersion = *result.projectVersion;
  const bool open = hasOtherOpenTasks(outboxTasksOfProject(db, projectId), running);
  project->hasPendingOutbox = open;
  if (!open) {
    project->pendingBaseVersion.reset();
    project->syncState = SyncState::synced;
  }
  project->lastEdited = project->updatedAt = now;
  project->lastServerEditedAt = now;
  db.projectEntitys().putByKey(*project);
}

} // namespace tavrin
