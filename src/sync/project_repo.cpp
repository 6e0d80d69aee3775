/*
 * Writes edits of projects and pages to the local database first and then brings them to the
 * cloud, at once or through the outbox. ProjectRepo mostly forwards to three worker objects; the
 * code after it is the road of a page's measurements, scale and name. A write picks its road,
 * stores the change in one transaction, and sends or queues it. A failed send is either queued, or
 * reverted and passed on, with a pull in between when the cloud's copy is newer or gone. The rows'
 * pending base version ties these steps together: the first unsent edit sets it and settling
 * clears it.
 */
#include "sync/project_repo.h"

#include "cloud/cloud_app.h"
#include "geometry/measurement_totals.h"
#include "storage/local_file_service.h"
#include "storage/local_queries.h"
#include "storage/pdf_raster_service.h"
#include "storage/record_mappers.h"
#include "support/map_read.h"
#include "sync/connectivity_check.h"
#include "sync/measurement_mutation_plan.h"
#include "sync/outbox_retry_policy.h"
#include "sync/outbox_writer.h"
#include "sync/project_repo_p.h"
#include "sync/project_rows.h"
#include "sync/sync_engine.h"
#include "sync/sync_log.h"

#include <QDebug>
#include <QHash>

#include <algorithm>

namespace tavrin {
namespace {

QString versionText(const std::optional<int64_t> &version) {
  return version ? QString::number(*version) : QStringLiteral("null");
}

QString firstOperationText(const std::vector<Map> &operations) {
  if (operations.empty())
    return {};
  const Map &op = operations.front();
  const QString type = readText(op, "type");
  const Map *base = valueAt(op, "baseVersion");
  const QString baseText = base != nullptr && base->is_number()
                               ? QString::number(truncatedIntegerValue(*base))
                               : QStringLiteral("null");
  if (type == "upsert" || type == "delete")
    return "type=" + type + " uid=" + measurementIdOf(op) + " baseVersion=" + baseText;
  return "type=" + type;
}

// Sorts pointers, so no measurement is copied, and by uid, so that the text does not depend on the
// list's order: c, a, d, b, all at version 1, print as [a:1, b:1, c:1].
QString topMeasurementVersions(const std::vector<MeasurementEmb> &list) {
  std::vector<const MeasurementEmb *> sorted;
  for (const MeasurementEmb &m : list)
    sorted.push_back(&m);
  std::sort(sorted.begin(), sorted.end(),
            [](const MeasurementEmb *a, const MeasurementEmb *b) { return a->uid < b->uid; });
  QStringList out;
  for (size_t i = 0; i < std::min<size_t>(3, sorted.size()); ++i)
    out << sorted[i]->uid + ":" + QString::number(sorted[i]->version);
  return "[" + out.join(", ") + "]";
}

// The names of the edits among `operations` that a stale refusal shows were of measurements
// deleted since: the refusal lists each measurement of the operations the cloud still holds.
QStringList editsOfDeletedMeasurements(const std::exception_ptr &refusal,
                                       const std::vector<Map> &operations) {
  // An exception_ptr shows its type only when rethrown. Another kind of error, or a refusal
  // without a "measurements" array, gives an empty list, and the caller then passes on the plain
  // refusal.
  try {
    std::rethrow_exception(refusal);
  } catch (const VersionedSyncException &stale) {
    const Map *held = valueAt(stale.details, "measurements");
    if (held == nullptr || !held->is_array())
      return {};
    std::vector<Map> gone;
    // Only `gone` is wanted here; the rebased operations themselves are dropped.
    rebaseMeasurementOperations(operations, *held, &gone);
    return editedMeasurementNames(gone);
  } catch (...) {
  }
  return {};
}

Map operationsPayload(std::vector<Map> operations) {
  Map ops = Map::array();
  for (Map &op : operations)
    ops.push_back(std::move(op));
  return Map{{"operations", std::move(ops)}};
}

} // namespace

// The time counts in microseconds, so 250 ms add 250000. The UTC flag is carried over to keep the
// result in the same zone as `time`.
DateTime plusMilliseconds(const DateTime &time, int64_t ms) {
  return DateTime::fromMicrosecondsSinceEpoch(time.microsecondsSinceEpoch + ms * 1000, time.isUtc);
}

// Points into `project.pagesPreview`: the pointer is good until that list changes, and what is
// written through it reaches the database only when the project is put.
PagePreviewEmb *previewFor(ProjectEntity &project, const QString &pageId) {
  for (PagePreviewEmb &preview : project.pagesPreview)
    if (preview.uid == pageId)
      return &preview;
  return nullptr;
}

// Keeps the error for a later rethrow and notes the reason if it is a versioned refusal; for other
// errors `versioned` stays empty, which sends the callers on to the connectivity check. `error`
// must not be null, as rethrowing a null pointer is undefined.
std::optional<ProjectRepoBase::Failure> ProjectRepoBase::Failure::of(std::exception_ptr error) {
  Failure failure{std::move(error)};
  try {
    std::rethrow_exception(failure.error);
  } catch (const VersionedSyncException &e) {
    failure.versioned = e.reason;
  } catch (...) {
  }
  return failure;
}

QString ProjectRepoBase::Failure::message() const {
  try {
    std::rethrow_exception(error);
  } catch (const VersionedSyncException &e) {
    return e.message;
  } catch (...) {
  }
  return {};
}

// Members are built in the order of their declaration, not of this list: m_api has to be declared
// before m_measurements to be a finished object when it is handed over.
ProjectRepoBase::ProjectRepoBase(ProjectRepoServices services)
    : m_db(services.db), m_app(services.app), m_connectivity(services.connectivity),
      m_engine(services.engine), m_files(services.files), m_raster(services.raster),
      m_clock(services.clock), m_api(services.app),
      m_measurements(services.app, m_api, services.db, services.clock),
      m_writer(std::make_unique<OutboxWriter>(services.db, services.clock)) {}

// Defined here because deleting the writer through its unique_ptr needs the complete type
// OutboxWriter, which this source includes.
ProjectRepoBase::~ProjectRepoBase() = default;

ScaleTotalsNotSaved::ScaleTotalsNotSaved(std::exception_ptr cause)
    : std::runtime_error("The scale was saved, but its measurement totals were refused"),
      cause(std::move(cause)) {}

ProjectRepo::ProjectRepo(ProjectRepoServices services)
    : m_projects(std::make_unique<ProjectWrites>(services)),
      m_pages(std::make_unique<PageMeasurementWrites>(services)),
      m_recovery(std::make_unique<SourceRecovery>(services)) {
  // A drain settles the tasks that kept a deletion's files.
  m_afterDrain = QObject::connect(&services.engine, &SyncEngine::workFinished, [this] {
    // No exception may escape into the signal's delivery, so a failure ends in the log; the next
    // drain tries again.
    try {
      m_projects->removeFilesOfDeletions();
    } catch (const std::exception &error) {
      qCWarning(lcSync).noquote() << "[ProjectRepo] removing deleted files failed: " +
                                         QString::fromUtf8(error.what());
    }
  });
}

// The connected lambda holds `this` and has no receiver object to end it, so without the
// disconnect a later drain would call into a destroyed repo.
ProjectRepo::~ProjectRepo() { QObject::disconnect(m_afterDrain); }

QCoro::Task<void> ProjectRepo::createProject(QString description,
                                             MeasurementSystem measurementSystem, QString name,
                                             QByteArray bytes, QString ext, ProjectFileType type,
                                             QString sourcePath, PageProgress progress) {
  return m_projects->createProject(std::move(description), measurementSystem, std::move(name),
                                   std::move(bytes), std::move(ext), type, std::move(sourcePath),
                                   std::move(progress));
}

QCoro::Task<ProjectPage> ProjectRepo::addPage(QByteArray bytes, QString ext, ProjectFileType type,
                                              QString sourcePath, Project project,
                                              PageProgress progress) {
  return m_projects->addPage(std::move(bytes), std::move(ext), type, std::move(sourcePath),
                             std::move(project), std::move(progress));
}

QCoro::Task<QString> ProjectRepo::defaultProjectName() { return m_projects->defaultProjectName(); }

QCoro::Task<void> ProjectRepo::updateProjectName(QString projectId, QString name,
                                                 QString description,
                                                 MeasurementSystem measurementSystem) {
  return m_projects->updateProjectName(std::move(projectId), std::move(name),
                                       std::move(description), measurementSystem);
}

QCoro::Task<void> ProjectRepo::updateProjectStatus(Project project, ProjectStatus status) {
  return m_projects->updateProjectStatus(std::move(project), status);
}

QCoro::Task<void> ProjectRepo::updateProjectPageName(QString pageId, QString projectId,
                                                     QString name) {
  // This is no coroutine itself: it hands out the task of the worker's coroutine, whose parameters
  // are taken by value and so own the ids and the name across every suspension.
  return m_pages->updateProjectPageName(std::move(pageId), std::move(projectId), std::move(name));
}

void ProjectRepo::deleteProject(const Project &project) { m_projects->deleteProject(project); }

void ProjectRepo::deleteProjectPage(const ProjectPage &page) {
  m_projects->deleteProjectPage(page);
}

void ProjectRepo::removeFilesOfDeletions() { m_projects->removeFilesOfDeletions(); }

QCoro::Task<void> ProjectRepo::updateProjectPageMeasurements(ProjectPage page) {
  return m_pages->updateProjectPageMeasurements(std::move(page));
}

QCoro::Task<void> ProjectRepo::applyMeasurementEdit(QString pageId, QString projectId,
                                                    MeasurementEdit edit) {
  return m_pages->applyMeasurementEdit(std::move(pageId), std::move(projectId), std::move(edit));
}

QCoro::Task<void> ProjectRepo::setProjectPageScale(QString pageId, QString projectId,
                                                   std::optional<Scale> scale,
                                                   std::optional<PdfPageSize> pdfPageSize) {
  return m_pages->setProjectPageScale(std::move(pageId), std::move(projectId), std::move(scale),
                                      pdfPageSize);
}

QCoro::Task<void> ProjectRepo::recoverProjectSource(QString hash, QByteArray bytes, QString ext,
                                                    ProjectFileType type, QString sourcePath,
                                                    Project project) {
  return m_recovery->recoverProjectSource(std::move(hash), std::move(bytes), std::move(ext), type,
                                          std::move(sourcePath), std::move(project));
}

QCoro::Task<RotatedPageRepairOutcome> ProjectRepo::applyRotatedPageRepair(QString pageId,
                                                                          QString projectId,
                                                                          int rasterWidth,
                                                                          int rasterHeight) {
  return m_recovery->applyRotatedPageRepair(std::move(pageId), std::move(projectId), rasterWidth,
                                            rasterHeight);
}

std::vector<Project> ProjectRepo::searchProjects(std::optional<ProjectStatus> status,
                                                 const QString &query, SortOption sort) {
  return m_recovery->searchProjects(status, query, sort);
}

void ProjectRepo::debugExplainSearch(const QString &query, std::optional<ProjectStatus> status,
                                     SortOption sort) {
  m_recovery->debugExplainSearch(query, status, sort);
}

QString ProjectRepoBase::requireUid() const {
  const auto &user = m_app.auth().currentUser();
  // An empty uid counts as signed out, so no caller goes on to build a key or a request from an
  // empty id.
  if (!user || user->uid.isEmpty())
    throw std::logic_error("No authenticated user. A real uid is required.");
  return user->uid;
}

// With open tasks the answer is no, without asking the network: a new edit has to line up behind
// the queued ones and must not overtake them.
QCoro::Task<bool> ProjectRepoBase::canUseOnlineForPage(QString pageId) {
  if (hasOpenTasksForPage(m_db, pageId))
    co_return false;
  co_return co_await m_connectivity.isOnline();
}

QCoro::Task<bool> ProjectRepoBase::canUseOnlineForProject(QString projectId) {
  if (hasOpenTasksForProject(m_db, projectId))
    co_return false;
  co_return co_await m_connectivity.isOnline();
}

// Tells whether a failed send waits in the outbox (true) or is to be reverted. The order of the
// checks matters: a lost network or an ended session queues whatever else the error says; after
// that a versioned refusal means the server has judged the change; any other error is queued only
// if there is no connection now.
QCoro::Task<bool> ProjectRepoBase::queuesAfterFailure(const Failure &failure) {
  if (isNetworkFailure(failure.error) || isSessionEnded(failure.error))
    co_return true;
  if (failure.versioned)
    co_return false;
  co_return !co_await m_connectivity.isOnline();
}

void ProjectRepoBase::wake() { m_engine.wake(); }

// Reads the state off the tasks still open in the database, so outbox changes that should count
// must come first, and the caller must put the page afterwards. The base version goes only when
// nothing is open: a waiting task still builds on it, and without it the next edit starts from
// serverVersion.
void ProjectRepoBase::settlePage(PageEntity &page) {
  const bool open = hasOpenTasksForPage(m_db, page.uid);
  page.syncState = open ? SyncState::pending : SyncState::synced;
  if (!open)
    page.pendingBaseVersion.reset();
}

// While a task is open the project's syncState is left as it stands, whereas a page's is set to
// pending.
void ProjectRepoBase::settleProject(ProjectEntity &project) {
  const bool open = hasOpenTasksForProject(m_db, project.uid);
  project.hasPendingOutbox = open;
  if (!open) {
    project.pendingBaseVersion.reset();
    project.syncState = SyncState::synced;
  }
}

// The first queued edit fixes the base version and later ones leave it: set at server version 7,
// it stays 7 even if serverVersion has reached 9 by the next edit.
void ProjectRepoBase::markQueued(ProjectEntity &project, const DateTime &now) {
  project.hasPendingOutbox = true;
  if (!project.pendingBaseVersion)
    project.pendingBaseVersion = project.serverVersion;
  project.lastEdited = project.updatedAt = now;
}

// --- measurement save

QCoro::Task<void> PageMeasurementWrites::updateProjectPageMeasurements(ProjectPage page) {
  // The ids are copied out first because the lambda moves `page` away. The lambda refers to this
  // coroutine's frame, which lives on while the write is awaited.
  QString pageId = page.uid;
  QString projectId = page.projectUID;
  // Made once: the page's list moves into the change.
  co_await writeMeasurements(std::move(pageId), std::move(projectId), [&](const PageEntity &row) {
    return savedList(row, std::move(page));
  });
}

// Gives the decoded form of the row's list, reusing the last one when page and text are the same.
// The digest sorts out most differences cheaply, and the full comparison settles it, so equal
// digests alone never pass off another list. A row without stored text is decoded on each call.
// The reference is to m_lastList, whose content the next decode or save replaces.
PageMeasurementWrites::DecodedList &PageMeasurementWrites::decodedList(const PageEntity &row) {
  const stored::StoredJson *text = row.measurements.stored();
  const stored::StoredJson *last = m_lastList.text.get();
  if (text != nullptr && last != nullptr && m_lastList.pageId == row.uid &&
      text->digest == last->digest && text->json == last->json)
    return m_lastList;
  DecodedList list{row.uid, row.measurements.sharedStored(), {}, row.measurements.itemTexts()};
  const std::vector<MeasurementEmb> &storedEmbs = row.measurements.items();
  list.measurements.reserve(storedEmbs.size());
  for (const MeasurementEmb &m : storedEmbs)
    list.measurements.push_back(MeasEmbMapper::toRemote(m));
  m_lastList = std::move(list);
  return m_lastList;
}

std::optional<PageMeasurementWrites::ListChange>
PageMeasurementWrites::savedList(const PageEntity &row, ProjectPage page) {
  return savedList(row, decodedList(row), std::move(page));
}

// Recomputes the totals for the scale the row holds now, so in a scale change it has to run after
// the new scale is set on the row. When no total changes it gives none, and no measurement
// operation is sent.
std::optional<PageMeasurementWrites::ListChange>
PageMeasurementWrites::rescaledList(const PageEntity &row) {
  DecodedList &stored = decodedList(row);
  const std::optional<Scale> scale =
      row.scale ? std::optional(ScaleEmbMapper::toRemote(*row.scale)) : std::nullopt;
  MeasurementTotalsRefresh refreshed = refreshMeasurementTotals(stored.measurements, scale);
  qCDebug(lcSync).noquote() << "[ScaleTotals] page=" + row.uid +
                                   " changed=" + QString::number(refreshed.changed);
  if (refreshed.changed == 0)
    return std::nullopt;
  // Only the ids and the measurements are filled in; the version that savedList logs for this page
  // is therefore the default one, not the row's.
  ProjectPage page;
  page.uid = row.uid;
  page.projectUID = row.projectUID;
  page.measurements = std::move(refreshed.measurements);
  std::optional<ListChange> change = savedList(row, stored, std::move(page));
  if (change)
    markTotalsOnly(change->operations);
  return change;
}

// Plans the way from the stored list to the wanted one and builds the new list so that unchanged
// measurements keep their text. No operations give none, which makes the callers skip the write.
// On the text road `stored` is used up: its kept measurements move over and m_lastList is
// replaced, so a caller must not read it afterwards.
std::optional<PageMeasurementWrites::ListChange>
PageMeasurementWrites::savedList(const PageEntity &row, DecodedList &stored, ProjectPage page) {
  std::vector<CanvasMeasurement> &storedList = stored.measurements;
  MeasurementMutationPlan plan =
      buildMeasurementMutationPlan(std::move(page.measurements), storedList);

  const QString tag = "[OfflineRepo][UpdateMeasurements] ";
  qCDebug(lcSync).noquote() << tag + "project=" + page.projectUID + " page=" + page.uid +
                                   " localPageVersion=" + QString::number(page.version) +
                                   " entityServerVersion=" + QString::number(row.serverVersion) +
                                   " entityPendingBaseVersion=" +
                                   versionText(row.pendingBaseVersion) + " " + plan.summary();
  if (!plan.duplicateUids.empty() || plan.skippedEmptyUid > 0)
    qCDebug(lcSync).noquote()
        << tag + "page=" + page.uid + " duplicateUids=[" +
               QStringList(plan.duplicateUids.begin(), plan.duplicateUids.end()).join(", ") +
               "] skippedEmptyUid=" + QString::number(plan.skippedEmptyUid);
  if (plan.operations.empty()) {
    qCDebug(lcSync).noquote() << tag + "no-op for page=" + page.uid + "; skipping remote mutation.";
    return std::nullopt;
  }
  const auto count = int64_t(plan.measurements.size());
  // A measurement equal to its stored copy keeps its stored text: only the others are encoded.
  // The plan found most such copies; the others are looked up by their exact uid.
  QHash<QString, size_t> storedAt;
  // Gives the place of the stored copy equal to planned measurement `i`, or none when it has to be
  // encoded. The plan's pointer points into storedList, so subtracting the list's start gives the
  // index: a pointer to the third element gives 2. This holds only as long as storedList is not
  // resized.
  const auto storedIndex = [&](size_t i) -> std::optional<size_t> {
    if (const CanvasMeasurement *equal = plan.equalStored[i])
      return size_t(equal - storedList.data());
    // Filled on first need, so a save whose copies the plan has all found builds no table. Of two
    // stored measurements with one uid, the later takes the entry.
    if (storedAt.isEmpty())
      for (size_t k = 0; k < storedList.size(); ++k)
        storedAt.insert(storedList[k].uid, k);
    const CanvasMeasurement &m = plan.measurements[i];
    const auto at = storedAt.constFind(m.uid);
    // A matching uid is not enough: unless the whole measurement is equal, a changed one would
    // keep its old text.
    return at != storedAt.cend() && storedList[*at] == m ? std::optional(*at) : std::nullopt;
  };
  // Copying texts needs exactly one text for each decoded measurement. Without a stored text, or
  // with differing counts, the list is built from entities instead, and m_lastList is left for the
  // next decodedList call to check.
  if (!stored.text || stored.texts.size() != storedList.size()) {
    const std::vector<MeasurementEmb> &storedEmbs = row.measurements.itemsKeepingText();
    std::vector<MeasurementEmb> desired;
    desired.reserve(plan.measurements.size());
    for (size_t i = 0; i < plan.measurements.size(); ++i) {
      const std::optional<size_t> at = storedIndex(i);
      desired.push_back(at ? storedEmbs[*at] : MeasMapper::toEmb(plan.measurements[i]));
    }
    return ListChange{std::move(desired), count, std::move(plan.operations)};
  }
  // The new text, with each measurement's place in it, is kept decoded for the next save:
  // the measurements kept move over, so `stored` stands for no text any more.
  const std::shared_ptr<const stored::StoredJson> storedText = std::move(stored.text);
  DecodedList next{row.uid};
  next.measurements.reserve(plan.measurements.size());
  std::vector<std::pair<size_t, size_t>> spans;
  spans.reserve(plan.measurements.size());
  stored::JsonWriter writer;
  writer.beginArray();
  for (size_t i = 0; i < plan.measurements.size(); ++i) {
    const size_t before = writer.json().size();
    if (const std::optional<size_t> at = storedIndex(i)) {
      // A kept measurement costs neither an encode nor a decode: its text is copied as it is and
      // its decoded form moves over.
      writer.raw(stored.texts[*at]);
      next.measurements.push_back(std::move(storedList[*at]));
    } else {
      stored::toJson(writer, MeasMapper::toEmb(plan.measurements[i]));
      // The measurement just written is read back from its own text, so the copy kept for the next
      // save is what a fresh decode of the row would give. Keeping the planned one instead could
      // make a value that encoding alters look like a change next time.
      stored::JsonCursor cursor(writer.valueSince(before));
      MeasurementEmb written;
      stored::fromJson(cursor, written);
      cursor.finish();
      next.measurements.push_back(MeasEmbMapper::toRemote(written));
    }
    const std::string_view text = writer.valueSince(before);
    // Places are kept as start and length, not as views, because the writer's buffer may move
    // while it grows. The start is taken from the view rather than from `before`, as a separator
    // may come ahead of the value.
    spans.emplace_back(size_t(text.data() - writer.json().data()), text.size());
  }
  writer.endArray();
  ListChange change{row.measurements.withText(writer.take()), count, std::move(plan.operations)};
  // The texts are views into this shared string, so it has to be set before they are cut and must
  // stay with them: m_lastList holds both together.
  next.text = change.list.sharedStored();
  next.texts.reserve(spans.size());
  for (const auto &[start, length] : spans)
    next.texts.push_back(std::string_view(next.text->json).substr(start, length));
  m_lastList = std::move(next);
  return change;
}

// A reorder is local only: it makes no operations, queues no task and leaves the sync state and
// the base version alone. The row is read inside the transaction, so the order is laid over the
// list as it is stored by then.
void PageMeasurementWrites::putStoredInOrder(const QString &pageId,
                                             const std::vector<QString> &order) {
  const DateTime now = m_clock.now();
  m_db.writeTxn([&] {
    auto row = m_db.pageEntitys().getByKey(pageId);
    if (!row)
      return;
    std::vector<MeasurementEmb> list = row->measurements.itemsKeepingText();
    putInOrder(list, order);
    row->measurements = std::move(list);
    row->lastEdited = row->updatedAt = now;
    m_db.pageEntitys().putByKey(*row);
  });
}

QCoro::Task<void> PageMeasurementWrites::applyMeasurementEdit(QString pageId, QString projectId,
                                                              MeasurementEdit edit) {
  if (edit.kind == MeasurementEdit::Kind::reorder) {
    putStoredInOrder(pageId, edit.order);
    co_return;
  }
  co_await writeMeasurements(std::move(pageId), std::move(projectId),
                             [&](const PageEntity &row) { return editedList(row, edit); });
}

// Treats the edit as the save of a list with at most one measurement: `before` is the stored copy,
// `after` the wanted one, and the plan between them yields the operations. An add whose uid is
// already stored thus replaces it, an update of a missing uid leaves both lists empty and does
// nothing, and a kind other than add or update leaves `after` empty and so removes.
std::optional<PageMeasurementWrites::ListChange>
PageMeasurementWrites::editedList(const PageEntity &row, const MeasurementEdit &edit) {
  // Only the edited measurement is decoded, compared and encoded: in the stored text when the
  // list reads record by record, else in the decoded list, where the others keep their text.
  const stored::StoredJson *storedText = row.measurements.stored();
  const std::optional<stored::RecordListText> text =
      storedText ? stored::RecordListText::of(storedText->json, MeasurementEmb::fields()[0].name,
                                              "uid", row.measurementsCount)
                 : std::nullopt;
  // The search in the decoded list trims the stored uid as well, so " a1 " and "a1" name the same
  // measurement there.
  const QString uid = edit.measurement.uid.trimmed();
  std::optional<std::string_view> heldText;
  std::vector<CanvasMeasurement> before;
  const std::vector<MeasurementEmb> *storedEmbs = nullptr;
  std::vector<MeasurementEmb>::const_iterator at;
  if (text) {
    heldText = text->find(uid);
    if (heldText) {
      stored::JsonCursor cursor(*heldText);
      MeasurementEmb held;
      stored::fromJson(cursor, held);
      cursor.finish();
      before.push_back(MeasEmbMapper::toRemote(held));
    }
  } else {
    storedEmbs = &row.measurements.itemsKeepingText();
    at = std::find_if(storedEmbs->begin(), storedEmbs->end(),
                      [&](const MeasurementEmb &m) { return m.uid.trimmed() == uid; });
    if (at != storedEmbs->end())
      before.push_back(MeasEmbMapper::toRemote(*at));
  }
  const bool held = !before.empty();
  std::vector<CanvasMeasurement> after;
  if (edit.kind == MeasurementEdit::Kind::add ||
      (edit.kind == MeasurementEdit::Kind::update && held))
    after.push_back(edit.measurement);
  MeasurementMutationPlan plan = buildMeasurementMutationPlan(std::move(after), before);

  const QString tag = "[OfflineRepo][UpdateMeasurements] ";
  qCDebug(lcSync).noquote() << tag + "project=" + row.projectUID + " page=" + row.uid +
                                   " entityServerVersion=" + QString::number(row.serverVersion) +
                                   " entityPendingBaseVersion=" +
                                   versionText(row.pendingBaseVersion) + " " + plan.summary();
  if (plan.operations.empty()) {
    qCDebug(lcSync).noquote() << tag + "no-op for page=" + row.uid + "; skipping remote mutation.";
    return std::nullopt;
  }
  // Past the no-op check, an empty result means that a held measurement goes: with nothing held
  // and nothing wanted there would be no operation. So `heldText`, or `at` on the other road,
  // points at a real measurement whenever this is true.
  const bool removed = plan.measurements.empty();
  if (text) {
    std::string json;
    if (!removed) {
      stored::JsonWriter writer;
      stored::toJson(writer, MeasMapper::toEmb(plan.measurements.front()));
      json = writer.take();
    }
    // The count is derived from the row's own, which spares decoding the list: 12 measurements
    // become 11 by a removal, stay 12 by a replacement and become 13 by an addition.
    return ListChange{row.measurements.withText(removed ? text->removed(*heldText)
                                                : held  ? text->replaced(*heldText, json)
                                                        : text->appended(json)),
                      row.measurementsCount + (removed ? -1
                                               : held  ? 0
                                                       : 1),
                      std::move(plan.operations)};
  }
  std::vector<MeasurementEmb> list = *storedEmbs;
  // `at` belongs to the row's list, not to the copy, so it is turned into an index. For an
  // addition it equals the size of the list and is not used.
  const auto index = size_t(at - storedEmbs->begin());
  if (removed)
    list.erase(list.begin() + ptrdiff_t(index));
  else if (held)
    list[index] = MeasMapper::toEmb(plan.measurements.front());
  else
    list.push_back(MeasMapper::toEmb(plan.measurements.front()));
  const auto count = int64_t(list.size());
  return ListChange{std::move(list), count, std::move(plan.operations)};
}

// Stores the change that `changeOf` makes of the row and then queues its operations or sends them.
// The road is chosen before the transaction because that check awaits and the transaction's body
// is a plain function. A missing row, or a `changeOf` that gives none, ends the call with nothing
// written.
QCoro::Task<void> PageMeasurementWrites::writeMeasurements(QString pageId, QString projectId,
                                                           ListChangeOf changeOf) {
  bool useOnline = co_await m_tasks.guard(canUseOnlineForPage(pageId));
  DateTime now = m_clock.now();
  // The row is read once, in the transaction that writes it: the change is made to the list as
  // it is stored then.
  std::optional<Written> written = m_db.writeTxn([&]() -> std::optional<Written> {
    auto row = m_db.pageEntitys().getByKeyKeepingListsUnread(pageId);
    if (!row)
      return std::nullopt;
    std::optional<ListChange> change = changeOf(*row);
    if (!change)
      return std::nullopt;
    // Taken before the row is changed: the old list and count are what a revert puts back. The
    // base is the pending one if an earlier edit is still unsent, so with pending base 3 and
    // server version 5 the operations go out from 3.
    Written kept{row->measurements, row->measurementsCount,
                 row->pendingBaseVersion.value_or(row->serverVersion),
                 std::move(change->operations)};
    // Reading the items may decode the whole list, so it is done only when the log line will
    // really be printed.
    if (useOnline && lcSync().isDebugEnabled())
      kept.topVersions = topMeasurementVersions(change->list.items());
    row->measurements = std::move(change->list);
    row->measurementsCount = change->count;
    row->lastEdited = row->updatedAt = now;
    row->syncState = SyncState::pending;
    if (!row->pendingBaseVersion)
      row->pendingBaseVersion = row->serverVersion;
    m_db.pageEntitys().putByKey(*row);
    // The project's page preview repeats the measurement count, so both rows change in one
    // transaction. The project is marked as queued only on the outbox road.
    if (auto project = m_db.projectEntitys().getByKey(projectId)) {
      if (PagePreviewEmb *preview = previewFor(*project, pageId))
        preview->measurementsCount = change->count;
      project->lastEdited = project->updatedAt = now;
      if (!useOnline)
        markQueued(*project, now);
      m_db.projectEntitys().putByKey(*project);
    }
    // Queued, the operations are not sent from here.
    if (!useOnline)
      m_writer->enqueueOrMergeTask("updateMeasurements:" + pageId,
                                   OutboxTaskType::updateMeasurements, projectId, pageId,
                                   operationsPayload(std::move(kept.operations)), kept.pageBase);
    return kept;
  });
  if (!written)
    co_return;
  // On this road the operations have been moved into the outbox task; `written` only tells that
  // there was a change.
  if (!useOnline) {
    wake();
    co_return;
  }
  qCDebug(lcSync).noquote() << "[OfflineRepo][UpdateMeasurements] preflight page=" + pageId +
                                   " pageBaseVersion=" + QString::number(written->pageBase) +
                                   " topMeasurementVersions=" + written->topVersions;
  co_await sendMeasurements(pageId, projectId, written->pageBase, std::move(written->operations),
                            std::move(written->previous), written->previousCount);
}

// Sends operations whose list is already stored locally, and settles a failure. A missing page or
// a stale version reverts the list and pulls; a transient refusal or an ended session queues the
// operations; for the rest the connection decides between reverting and queueing.
QCoro::Task<void> PageMeasurementWrites::sendMeasurements(QString pageId, QString projectId,
                                                          int64_t pageBase,
                                                          std::vector<Map> operations,
                                                          stored::LazyList<MeasurementEmb> previous,
                                                          int64_t previousCount) {
  QString tag = "[OfflineRepo][UpdateMeasurements] ";
  const auto &user = m_app.auth().currentUser();
  // The uid is copied out before the first suspension, so a sign-out during the send does not
  // alter the change. The operations are copied as well, because the originals are needed again
  // for queueing and for naming refused edits.
  MeasurementChange change{user ? user->uid : QString(), projectId, pageId, pageBase, operations};
  std::optional<Failure> failure;
  try {
    // The server stamps the page's version and times itself: nothing more to mirror.
    co_await m_tasks.guard(sendMeasurementChange(change));
    co_return;
  } catch (const OwnerGone &) {
    // OwnerGone must pass ahead of the catch-all: taken for a failed send, it would set off a
    // revert or a retry.
    throw;
  } catch (...) {
    // A handler may not contain co_await, so the error is carried out of it and dealt with below,
    // where the pull and the connectivity check can be awaited.
    failure = Failure::of(std::current_exception());
  }
  if (failure->versioned == VersionedSyncErrorReason::notFound) {
    revertPageMeasurements(pageId, projectId, previous, previousCount);
    co_await passOnRejection(*failure, projectId, pageId);
  }
  if (failure->versioned == VersionedSyncErrorReason::staleVersion) {
    qCDebug(lcSync).noquote() << tag + "stale page=" + pageId +
                                     " pageBaseVersion=" + QString::number(pageBase) +
                                     " firstOp={" + firstOperationText(operations) + "}";
    // The revert comes before the pull, so that the newer cloud state is laid over the old list
    // and is not overwritten by it afterwards.
    revertPageMeasurements(pageId, projectId, previous, previousCount);
    co_await passOnRejection(*failure, projectId, pageId,
                             editsOfDeletedMeasurements(failure->error, operations));
  }
  // A transient function failure passes by itself: the edit waits in the outbox.
  // So does an ended session: the edit is kept for the next sign-in.
  bool deferrable =
      failure->versioned && (shouldDeferUnknownVersionedSyncError(failure->error) ||
                             isRetryable(failure->error) || isSessionEnded(failure->error));
  if (deferrable) {
    qCDebug(lcSync).noquote() << (tag + "defer page=" + pageId +
                                  " reason=" + qualifiedName(*failure->versioned) +
                                  " message=" + failure->message());
    queueMeasurementMutationForRetry(pageId, projectId, pageBase, operations);
    wake();
    co_return;
  }
  // A versioned refusal proves that the server was reached, so only other errors ask for the
  // connection. Online, the edit is taken as refused and its list put back; offline, it stays in
  // place and waits in the outbox.
  bool online = failure->versioned || co_await m_tasks.guard(m_connectivity.isOnline());
  if (online) {
    revertPageMeasurements(pageId, projectId, previous, previousCount);
    std::rethrow_exception(failure->error);
  }
  queueMeasurementMutationForRetry(pageId, projectId, pageBase, operations);
  wake();
}

// A stale version is to surface as an error, since sendMeasurements does its own revert and pull
// for it. The liveness check holds its lifetime by value and can be asked even after this object
// is gone, while the transaction callback uses `this` and needs it alive.
QCoro::Task<MeasurementMutationResult>
ProjectRepoBase::sendMeasurementChange(MeasurementChange &change) {
  return m_measurements.send(
      change, OnStaleVersion::surface, [this](const auto &body) { m_db.writeTxn(body); },
      [alive = m_tasks.lifetime()] { return !alive.ended(); });
}

// Calls `writeStep` once, with revert or with queue, after the failure has been judged. The revert
// is written before passOnRejection pulls, and as that call always throws, the queue step below it
// is not reached.
QCoro::Task<void> ProjectRepoBase::queueOrPassOn(Failure failure,
                                                 std::function<void(ChangeStep)> writeStep,
                                                 QString projectId, std::optional<QString> pageId) {
  bool queues = co_await m_tasks.guard(queuesAfterFailure(failure));
  if (!queues) {
    writeStep(ChangeStep::revert);
    co_await passOnRejection(failure, projectId, pageId);
  }
  writeStep(ChangeStep::queue);
  wake();
}

// Ends in an exception on every path, so callers need no return after it. Errors other than a
// stale version or a missing target are rethrown at once; for those two the cloud state is pulled
// first, and the outcome of the pull decides which exception the caller sees.
QCoro::Task<void> ProjectRepoBase::passOnRejection(Failure failure, QString projectId,
                                                   std::optional<QString> pageId,
                                                   QStringList editsOfDeleted) {
  const bool deleted = failure.versioned == VersionedSyncErrorReason::notFound;
  if (failure.versioned != VersionedSyncErrorReason::staleVersion && !deleted)
    std::rethrow_exception(failure.error);
  std::exception_ptr pullFailure;
  try {
    co_await m_tasks.guard(m_engine.resolveStaleVersion(projectId, pageId));
  } catch (const OwnerGone &) {
    throw;
  } catch (...) {
    pullFailure = std::current_exception();
  }
  if (deleted) {
    // The pull removed whichever of the two went; without it a page write names its page.
    const auto gone = pullFailure ? std::nullopt : deletedKindHere(m_db, projectId, pageId);
    throw DeletedElsewhere(
        gone.value_or(pageId ? DeletedElsewhere::Kind::page : DeletedElsewhere::Kind::project));
  }
  // The pull went well, so the local rows hold the newer state. If edits hit measurements deleted
  // elsewhere, the error names them; otherwise the original refusal goes on.
  if (!pullFailure) {
    if (!editsOfDeleted.isEmpty())
      throw MeasurementsDeletedElsewhere(editsOfDeleted);
    std::rethrow_exception(failure.error);
  }
  // The refusal's details can be had only by catching it, so `stale` starts from reason and
  // message and is then overwritten with the caught exception.
  VersionedSyncException stale(VersionedSyncErrorReason::staleVersion, failure.message());
  try {
    std::rethrow_exception(failure.error);
  } catch (const VersionedSyncException &error) {
    stale = error;
  }
  try {
    // Throwing from inside this handler keeps the pull's failure the current exception while
    // UnresolvedStaleVersion is built, which is when a nested exception could pick it up.
    std::rethrow_exception(pullFailure);
  } catch (...) {
    throw UnresolvedStaleVersion(stale);
  }
}

// Leaves the list alone, as the page already shows the edit; only the pending marks and the task
// are added. The key is the one writeMeasurements uses, so a page's measurement edits meet under a
// single key.
void PageMeasurementWrites::queueMeasurementMutationForRetry(const QString &pageId,
                                                             const QString &projectId,
                                                             int64_t pageBase,
                                                             const std::vector<Map> &operations) {
  const DateTime now = m_clock.now();
  m_db.writeTxn([&] {
    if (auto page = m_db.pageEntitys().getByKey(pageId)) {
      page->syncState = SyncState::pending;
      // The base set when the edit was stored normally still stands; the value given is used only
      // if it has been cleared since.
      if (!page->pendingBaseVersion)
        page->pendingBaseVersion = pageBase;
      m_db.pageEntitys().putByKey(*page);
    }
    if (auto project = m_db.projectEntitys().getByKey(projectId)) {
      markQueued(*project, now);
      m_db.projectEntitys().putByKey(*project);
    }
    m_writer->enqueueOrMergeTask("updateMeasurements:" + pageId, OutboxTaskType::updateMeasurements,
                                 projectId, pageId, operationsPayload(operations), pageBase);
  });
}

// Puts the list and the count from before the edit back into the page row, and the count into the
// project's preview, in one transaction. The states are then settled from the tasks still open, so
// an older queued edit keeps the page pending. The edit times are not restored but take the moment
// of the revert.
void PageMeasurementWrites::revertPageMeasurements(const QString &pageId, const QString &projectId,
                                                   const stored::LazyList<MeasurementEmb> &previous,
                                                   int64_t previousCount) {
  const DateTime now = m_clock.now();
  m_db.writeTxn([&] {
    if (auto page = m_db.pageEntitys().getByKeyKeepingListsUnread(pageId)) {
      page->measurements = previous;
      page->measurementsCount = previousCount;
      settlePage(*page);
      page->lastEdited = page->updatedAt = now;
      m_db.pageEntitys().putByKey(*page);
    }
    if (auto project = m_db.projectEntitys().getByKey(projectId)) {
      if (PagePreviewEmb *preview = previewFor(*project, pageId))
        preview->measurementsCount = previousCount;
      settleProject(*project);
      project->lastEdited = project->updatedAt = now;
      m_db.projectEntitys().putByKey(*project);
    }
  });
}

// --- page writes: scale and name

QCoro::Task<void>
PageMeasurementWrites::setProjectPageScale(QString pageId, QString projectId,
                                           std::optional<Scale> scale,
                                           std::optional<PdfPageSize> pdfPageSize) {
  // Read before anything changes: its scale and page size become the values that `restore` puts
  // back if the change is refused.
  auto stored = m_db.pageEntitys().getByKey(pageId);
  if (!stored)
    co_return;
  PageWrite change{pageId, projectId, "updatePageScale:" + pageId, OutboxTaskType::setScale};
  // A removed scale is sent as an explicit null, so the payload names the field even then and is
  // not simply empty.
  change.payload = Map{{"scale", scale ? scale->toMap() : Map(nullptr)}};
  if (pdfPageSize) {
    change.payload["pdfPageWidthPts"] = pdfPageSize->width;
    change.payload["pdfPageHeightPts"] = pdfPageSize->height;
  }
  std::optional<ScaleEmb> next =
      scale ? std::optional<ScaleEmb>(ScaleMapper::toEmb(*scale)) : std::nullopt;
  // One factory makes both directions, which keeps them on the same fields. `sized` guards the
  // page size in each: a change made without a size neither writes it nor resets it on a revert.
  // The functions own copies of their values, as they are called again after suspensions.
  auto apply = [sized = pdfPageSize.has_value()](std::optional<ScaleEmb> value,
                                                 std::optional<double> width,
                                                 std::optional<double> height) {
    return [=](PageEntity *page, PagePreviewEmb *preview) {
      // The caller gives one pointer at a time and null for the other, because the page and its
      // preview lie in different rows.
      if (preview != nullptr)
        preview->scale = value;
      if (page == nullptr)
        return;
      page->scale = value;
      if (sized) {
        page->pdfPageWidthPts = width;
        page->pdfPageHeightPts = height;
      }
    };
  };
  change.apply = apply(next, pdfPageSize ? std::optional<double>(pdfPageSize->width) : std::nullopt,
                       pdfPageSize ? std::optional<double>(pdfPageSize->height) : std::nullopt);
  change.restore = apply(stored->scale, stored->pdfPageWidthPts, stored->pdfPageHeightPts);
  // The totals follow from the scale, so the list rewrite travels with this change and runs in the
  // same transaction as the new scale.
  co_await sendPageWrite(std::move(change),
                         {[this](const PageEntity &row) { return rescaledList(row); }});
}

QCoro::Task<void> PageMeasurementWrites::updateProjectPageName(QString pageId, QString projectId,
                                                               QString name) {
  auto stored = m_db.pageEntitys().getByKey(pageId);
  if (!stored)
    co_return;
  PageWrite change{pageId, projectId, "updatePageName:" + pageId, OutboxTaskType::updatePage};
  change.payload = Map{{"name", toStd(name)}};
  // Capturing the reference by value copies the string, so each function owns its name: `apply`
  // the new one, `restore` the old one.
  auto apply = [](const QString &value) {
    return [=](PageEntity *page, PagePreviewEmb *preview) {
      if (page != nullptr)
        page->name = value;
      if (preview != nullptr)
        preview->name = value;
    };
  };
  change.apply = apply(name);
  change.restore = apply(stored->name);
  // A name affects no totals, so no list rewrite is given and sendPageWrite ends once the page
  // mutation is answered.
  co_await sendPageWrite(std::move(change));
}

// Takes a page change through its steps: the local write, the page mutation, and then the
// rewritten list as a mutation of its own. If the page mutation fails, change and list are
// reverted or queued together. If only the list fails, the change stays saved and the caller gets
// ScaleTotalsNotSaved.
QCoro::Task<void> PageMeasurementWrites::sendPageWrite(PageWrite change, ListRewrite list) {
  auto stored = m_db.pageEntitys().getByKey(change.pageId);
  if (!stored)
    co_return;
  // Fixed before the first await and before the row is marked, so the mutation and any queued task
  // refer to the state the edit was made on.
  change.pageBase = stored->pendingBaseVersion.value_or(stored->serverVersion);
  bool useOnline = co_await m_tasks.guard(canUseOnlineForPage(change.pageId));
  writePageChange(change, ChangeStep::apply, !useOnline, list);
  if (!useOnline) {
    wake();
    co_return;
  }
  std::optional<Failure> failure;
  try {
    const PageMutationResult answer = co_await m_tasks.guard(
        m_api.applyPageMutation(change.projectId, change.pageId, change.pageBase, change.payload));
    markPageMutationSynced(change.pageId, change.projectId, answer);
  } catch (const OwnerGone &) {
    throw;
  } catch (...) {
    failure = Failure::of(std::current_exception());
  }
  if (failure) {
    // The list goes with the change either way: writePageChange reads `list.written` to put the
    // old list back or to queue its operations.
    co_await queueOrPassOn(
        *failure,
        [&](ChangeStep step) { writePageChange(change, step, step == ChangeStep::queue, list); },
        change.projectId, change.pageId);
    co_return;
  }
  if (!list.written)
    co_return;
  // The list goes on its own road, from the page's version after the change.
  Written &written = *list.written;
  // Read again because markPageMutationSynced has just stored the answered version. With base 4
  // and answer 5, and no task open, the pending base is cleared and the list goes out from 5; the
  // base kept in `written` would still be 4 and count as stale.
  auto row = m_db.pageEntitys().getByKeyKeepingListsUnread(change.pageId);
  const int64_t pageBase = row ? row->pendingBaseVersion.value_or(row->serverVersion) : 0;
  std::exception_ptr refused;
  try {
    co_await sendMeasurements(change.pageId, change.projectId, pageBase,
                              std::move(written.operations), std::move(written.previous),
                              written.previousCount);
    co_return;
  } catch (const OwnerGone &) {
    throw;
  } catch (...) {
    refused = std::current_exception();
  }
  // A stale rejection brought the page's newer version: its list is rewritten once more, for the
  // scale the page then holds.
  if (isStaleVersion(refused)) {
    // By now sendMeasurements has reverted the list and pulled, so `changeOf` works on the fresh
    // row. If the totals there already fit, it gives none and nothing is sent. There is no further
    // round: another refusal ends below.
    try {
      co_await writeMeasurements(change.pageId, change.projectId, list.changeOf);
      co_return;
    } catch (const OwnerGone &) {
      throw;
    } catch (...) {
      refused = std::current_exception();
    }
  }
  throw ScaleTotalsNotSaved(refused);
}

// Writes one step of a page change over the page row, the project's preview and the outbox in a
// single transaction. `queue` is separate from `step` because an offline edit applies and queues
// at once: offline the call is apply with true; online it is apply with false, followed after a
// failure by queue with true or revert with false.
void PageMeasurementWrites::writePageChange(const PageWrite &change, ChangeStep step, bool queue,
                                            ListRewrite &list) {
  const DateTime now = m_clock.now();
  m_db.writeTxn([&] {
    std::optional<int64_t> count;
    if (auto page = m_db.pageEntitys().getByKeyKeepingListsUnread(change.pageId)) {
      if (step == ChangeStep::revert) {
        change.restore(&*page, nullptr);
        if (list.written) {
          page->measurements = list.written->previous;
          page->measurementsCount = list.written->previousCount;
          count = list.written->previousCount;
        }
        // Settled after the old values are back and from the tasks still open, so a task queued in
        // the meantime keeps the page pending.
        settlePage(*page);
      } else {
        if (step == ChangeStep::apply) {
          // Has to come before the list rewrite, which reads the new scale from this very row.
          change.apply(&*page, nullptr);
          if (list.changeOf)
            if (std::optional<ListChange> rewrite = list.changeOf(*page)) {
              // Saves the old list before the next lines replace it. `list` belongs to the caller,
              // so a later revert or queue step finds here what this one has changed.
              list.written = Written{page->measurements, page->measurementsCount, change.pageBase,
                                     std::move(rewrite->operations)};
              page->measurements = std::move(rewrite->list);
              page->measurementsCount = rewrite->count;
              count = rewrite->count;
            }
        }
        page->syncState = SyncState::pending;
        // In the queue step the values are already in the row; only the pending mark and, if it is
        // missing, the base version are set again.
        if (!page->pendingBaseVersion)
          page->pendingBaseVersion = change.pageBase;
      }
      page->lastEdited = page->updatedAt = now;
      m_db.pageEntitys().putByKey(*page);
    }
    if (auto project = m_db.projectEntitys().getByKey(change.projectId)) {
      if (PagePreviewEmb *preview = previewFor(*project, change.pageId); preview != nullptr) {
        if (step == ChangeStep::apply)
          change.apply(nullptr, preview);
        else if (step == ChangeStep::revert)
          change.restore(nullptr, preview);
        // `count` is set only when this step changed the list, so a name change leaves the
        // preview's count untouched.
        if (count)
          preview->measurementsCount = *count;
      }
      if (step == ChangeStep::revert)
        settleProject(*project);
      if (queue)
        markQueued(*project, now);
      project->lastEdited = project->updatedAt = now;
      m_db.projectEntitys().putByKey(*project);
    }
    if (!queue)
      return;
    // The page change is queued ahead of its list, the order in which sendPageWrite sends them
    // online. Both tasks carry the base version from before the change.
    m_writer->enqueueOrMergeTask(change.key, change.type, change.projectId, change.pageId,
                                 change.payload, change.pageBase);
    if (list.written)
      m_writer->enqueueOrMergeTask("updateMeasurements:" + change.pageId,
                                   OutboxTaskType::updateMeasurements, change.projectId,
                                   change.pageId, operationsPayload(list.written->operations),
                                   list.written->pageBase);
  });
}

// Records an accepted page mutation and settles both rows. It must run before a rewritten list is
// sent, as the list takes its base version from the row stored here.
void ProjectRepoBase::markPageMutationSynced(const QString &pageId, const QString &projectId,
                                             const PageMutationResult &answer) {
  const DateTime now = m_clock.now();
  m_db.writeTxn([&] {
    if (auto page = m_db.pageEntitys().getByKey(pageId)) {
      // Changed elsewhere since the base: the page as the answer carries it.
      if (answer.page)
        takeCloudPage(m_db, *page, *answer.page, answer.version);
      // Set even when the answer carried no page: once settlePage has cleared the pending base,
      // the next edit starts from this version.
      page->serverVersion = answer.version;
      settlePage(*page);
      page->lastEdited = page->updatedAt = now;
      page->lastServerEditedAt = now;
      m_db.pageEntitys().putByKey(*page);
    }
    // The answer's version is the page's alone, so the project's own server version is not
    // touched; only its pending state and its times change.
    if (auto project = m_db.projectEntitys().getByKey(projectId)) {
      settleProject(*project);
      project->lastEdited = project->updatedAt = now;
      project->lastServerEditedAt = now;
      m_db.projectEntitys().putByKey(*project);
    }
  });
}

} // namespace tavrin
