// What the engine and the project repository share about a project's local rows: open outbox
// tasks, pages on their way out, the previews a project row shows, and a page's measurements
// after the server answered a measurement mutation.
#pragma once

#include "storage/local_database.h"
#include "sync/versioned_sync_api.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

// A task is open while pending or processing.
Condition isOpenTask();
bool hasOpenTasksForProject(LocalDatabase &db, const QString &projectId);
bool hasOpenTasksForPage(LocalDatabase &db, const QString &pageId);
// Whether the page's upload task is still open: until it runs the server has no such page.
bool pageUploadOpen(LocalDatabase &db, const QString &pageId);

// Ids of the project's pages marked deleted.
std::vector<QString> locallyDeletedPageIds(LocalDatabase &db, const QString &projectId);
// Page ids of the project's open deletePage tasks.
std::vector<QString> pagesPendingDeletion(LocalDatabase &db, const QString &projectId);
// Both of the above.
QSet<QString> bannedPageIds(LocalDatabase &db, const QString &projectId);

// The preview of a page kept on its project row.
PagePreviewEmb previewOf(const PageEntity &page);

// What composing previews reads of the database: the banned pages of each project and light
// rows (no measurements, no calculator rows) of the previewed pages. `load` reads them for many
// projects in a few queries.
struct PreviewLookup {
  QHash<QString, QSet<QString>> bannedByProject;
  QHash<QString, PageEntity> pagesByUid;

  static PreviewLookup load(LocalDatabase &db, const std::vector<ProjectEntity> &projects);
};

// At most three previews: the given ones that name a live page and are not banned, in order and
// rebuilt from their rows, then the project's other live pages newest first. Reads only the
// previewed pages and a few newest ones, never every page; with `lookup`, only those newest
// ones, when the previews fall short.
std::vector<PagePreviewEmb> sanitizePreviews(LocalDatabase &db, const QString &projectId,
                                             const std::vector<PagePreviewEmb> &previews,
                                             const PreviewLookup *lookup = nullptr);

// `stored` with the server's answer laid in: deleted ids dropped, updated rows replaced in place,
// and the updated rows it did not hold appended in the answer's order.
std::vector<MeasurementEmb> measurementsAfterResult(const std::vector<MeasurementEmb> &stored,
                                                    const MeasurementMutationResult &result);

// The page and project rows once the server applied a measurement mutation, inside the
// caller's write transaction: the answer laid into the page's list, the page's and project's
// versions, edit times and preview count; each row stays pending only while open tasks other
// than `runningTaskId` (the task being sent) remain.
void settleMeasurementResult(LocalDatabase &db, const QString &projectId, const QString &pageId,
                             const MeasurementMutationResult &result, const DateTime &now,
                             std::optional<int64_t> runningTaskId = std::nullopt);

} // namespace tavrin
