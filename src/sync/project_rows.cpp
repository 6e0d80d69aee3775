#include "sync/project_rows.h"

#include "storage/local_queries.h"
#include "storage/record_mappers.h"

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
  for (const QString &id : pagesPendingDeletion(db, projectId))
    banned.insert(id);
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

std::vector<PagePreviewEmb> sanitizePreviews(LocalDatabase &db, const QString &projectId,
                                             const std::vector<PagePreviewEmb> &previews) {
  const QSet<QString> banned = bannedPageIds(db, projectId);
  std::vector<PagePreviewEmb> out;
  QSet<QString> taken;
  for (const PagePreviewEmb &preview : previews) {
    if (out.size() >= 3)
      break;
    if (preview.uid.isEmpty() || banned.contains(preview.uid) || taken.contains(preview.uid))
      continue;
    const auto live = db.pageEntitys().getByKey(preview.uid);
    const bool isLive = live && !live->isDeleted && live->projectUID == projectId;
    out.push_back(isLive ? previewOf(*live) : preview);
    taken.insert(preview.uid);
  }
  if (out.size() < 3)
    for (const PageEntity &page : pagesOfProject(db, projectId, false, Sort::descending)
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

std::vector<MeasurementEmb> measurementsAfterResult(const std::vector<MeasurementEmb> &stored,
                                                    const MeasurementMutationResult &result) {
  QHash<QString, MeasurementEmb> updated;
  std::vector<QString> updatedOrder;
  for (const Map &map : result.updated) {
    MeasurementEmb row = MeasMapper::toEmb(CanvasMeasurement::fromMap(map));
    if (!updated.contains(row.uid))
      updatedOrder.push_back(row.uid);
    updated.insert(row.uid, std::move(row));
  }
  const QSet<QString> deleted(result.deleted.begin(), result.deleted.end());
  std::vector<MeasurementEmb> list;
  list.reserve(stored.size() + updated.size());
  for (const MeasurementEmb &m : stored) {
    if (deleted.contains(m.uid))
      continue;
    if (auto it = updated.find(m.uid); it != updated.end()) {
      list.push_back(std::move(*it));
      updated.erase(it);
    } else {
      list.push_back(m);
    }
  }
  for (const QString &id : updatedOrder)
    if (auto it = updated.find(id); it != updated.end())
      list.push_back(std::move(*it));
  return list;
}

} // namespace tavrin
