// What the engine and the project repository share about a project's local rows: open outbox
// tasks, pages on their way out, the previews a project row shows, and a page's measurements
// after the server answered a measurement mutation.
#pragma once

#include "storage/local_database.h"
#include "support/map_read.h"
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

// The server's times and version on a row that arrives from the cloud, live.
template <typename Row>
void stampIncoming(Row &row, DateTime &created, const Map &data, const char *createdKey,
                   int64_t version) {
  created = readTimestamp(data, createdKey).value_or(created);
  row.lastEdited = readTimestamp(data, "lastEdited").value_or(created);
  row.lastServerEditedAt = readTimestamp(data, "lastServerEditedAt").value_or(row.lastEdited);
  row.updatedAt = row.lastEdited;
  row.serverVersion = version;
  row.isDeleted = false;
  row.deletedAt.reset();
}

// The row of a page document as the cloud holds it, live, in the project's measurement
// `system`; none when the document cannot be read.
std::optional<PageEntity> incomingPage(Map data, const QString &system, int64_t version);

// What an incoming page row keeps of the local one: the device's files and unsent work.
void keepLocalPageFields(PageEntity &incoming, const PageEntity &local);

// The outbox task a drain is sending, with its payload when the run began.
struct RunningTask {
  int64_t id = 0;
  std::optional<QString> payloadAtStart;
};

// A page document with this device's edits that still wait in the outbox laid over it: its
// measurement edits over the list as their send will apply them (see rebaseMeasurementOperations),
// its name and scale changes over their fields, and every measurement's totals brought to the
// scale that gives. They were stored here and stay shown until they are sent. The measurement
// edits of `running` went out with it and are in the document already, unless a newer edit was
// merged into the task meanwhile.
void keepQueuedPageEdits(LocalDatabase &db, const QString &pageId, Map &data,
                         const std::optional<RunningTask> &running = std::nullopt);

// `page` replaced by the page document as the cloud holds it (`data`, at `version`), keeping
// this device's files and unsent work, with its edits still queued laid over (see
// keepQueuedPageEdits); false, and `page` unchanged, when the document cannot be read.
bool takeCloudPage(LocalDatabase &db, PageEntity &page, Map data, int64_t version,
                   const std::optional<RunningTask> &running = std::nullopt);

// `stored` with the server's answer laid in: deleted ids dropped, updated rows replaced in place,
// and the updated rows it did not hold appended in the answer's order.
std::vector<MeasurementEmb> measurementsAfterResult(const std::vector<MeasurementEmb> &stored,
                                                    const MeasurementMutationResult &result);

// The page and project rows once the server applied a measurement mutation, inside the
// caller's write transaction: the answer laid into the page's list, or, when the page had
// changed since the change's base, the page as the answer carries it with the edits still
// queued here on top; the page's and project's versions, edit times and preview; each row stays
// pending only while open tasks other than `running` (the task being sent) remain.
void settleMeasurementResult(LocalDatabase &db, const QString &projectId, const QString &pageId,
                             const MeasurementMutationResult &result, const DateTime &now,
                             const std::optional<RunningTask> &running = std::nullopt);

} // namespace tavrin
