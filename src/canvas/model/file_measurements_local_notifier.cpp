/*
 * Keeps the shown measurement list in step with the open page while the page store writes its
 * edits. Add, update, remove and reorder go through persist, which starts the write, shows the
 * edit at once and rereads the open page if the write fails. Undo, redo, part changes and the
 * replayed add may concern a page that is not open, so they go through resolvePage and writePage.
 * Pages and history hold measurements in stored form, m_state in shown form, and the canvas
 * converts between them. An undo step has to be recorded before the edit it reverses.
 */
#include "canvas/model/file_measurements_local_notifier.h"

#include "app/model/snackbar_service.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_notifier_mobile.h"
#include "geometry/measurement_rows.h"
#include "geometry/measurement_totals.h"
#include "projects/model/page_store.h"
#include "support/clock.h"
#include "sync/connectivity_check.h"

#include <algorithm>
#include <stdexcept>

namespace tavrin {

namespace {

bool holds(const ProjectPage &page, const QString &uid) {
  return std::any_of(page.measurements.begin(), page.measurements.end(),
                     [&](const auto &entry) { return entry.uid == uid; });
}

// The pointer leads into `page`, so it holds only while that page lives and its list is not
// changed.
const CanvasMeasurement *findMeasurement(const ProjectPage &page, const QString &uid) {
  const auto match = std::find_if(page.measurements.begin(), page.measurements.end(),
                                  [&](const auto &entry) { return entry.uid == uid; });
  return match == page.measurements.end() ? nullptr : &*match;
}

PartChangeOutcome refused(PartChangeRefusal refusal) {
  return {PartChangeStatus::refused, refusal};
}

QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

} // namespace

// Adding the same uid twice has no further effect: an entry already on the page is kept as it is,
// even if `measurement` differs from it.
ProjectPage ensureMeasurementPresentOnPage(const ProjectPage &page,
                                           const CanvasMeasurement &measurement) {
  if (holds(page, measurement.uid))
    return page;
  ProjectPage copy = page;
  copy.measurements.push_back(measurement);
  return copy;
}

FileMeasurementsLocalNotifier::FileMeasurementsLocalNotifier(Services services, QObject *parent)
    : QObject(parent), m_services(services) {
  // Set directly, without the signal: nothing can be connected to this object while it is being
  // constructed.
  if (const auto &page = m_services.providers.activePage.value())
    m_state = m_services.canvas.toShown(page->measurements);
}

void FileMeasurementsLocalNotifier::setList(std::vector<CanvasMeasurement> list) {
  // Converted before the comparison, because m_state is in shown form; an unchanged list then
  // sends no signal.
  std::vector<CanvasMeasurement> shown = m_services.canvas.toShown(std::move(list));
  if (shown == m_state)
    return;
  m_state = std::move(shown);
  emit stateChanged();
}

// Snapshots the page as it is before an edit, so callers run it before they hand the edit to the
// store. The scale goes along because step() compares it with the page's scale at the time of the
// undo.
void FileMeasurementsLocalNotifier::recordStep(const ProjectPage &page) {
  m_services.history.push({page.uid, page.projectUID, page.measurements, page.scale});
}

// Brings the canvas and the list back to what the open page holds, which drops any edit shown but
// not kept there. Without an open page both stay as they are.
void FileMeasurementsLocalNotifier::refreshFromOpenPage() {
  const auto &page = m_services.providers.activePage.value();
  if (!page)
    return;
  m_services.canvas.applyProjectMeasurements(page->measurements, page->scale,
                                             page->measurementSystem);
  setList(page->measurements);
}

// Two adds within one millisecond would share a uid; a later one is raised past the last.
QString FileMeasurementsLocalNotifier::nextUid() {
  // Two adds at millisecond 1000 get 1000 and max(1000, 1001) = 1001. If the clock steps back, the
  // uids still rise.
  m_lastUid = std::max(m_services.clock.now().millisecondsSinceEpoch(), m_lastUid + 1);
  return QString::number(m_lastUid);
}

// Puts an edit on the canvas and in the list without waiting for the write. `before` is the page
// as it was ahead of the edit, and `draft` is the shape handed to the canvas along with the saved
// one. A reorder changes nothing on the canvas, only the list.
void FileMeasurementsLocalNotifier::show(const MeasurementEdit &shown,
                                         const CanvasMeasurement &draft,
                                         const ProjectPage &before) {
  if (shown.kind == MeasurementEdit::Kind::remove)
    m_services.canvas.dropSaved(shown.measurement.uid);
  else if (shown.kind != MeasurementEdit::Kind::reorder)
    m_services.canvas.keepSaved(shown.measurement, draft);
  // The list follows the open page only through its edits: one that does not mirror the page as
  // it was (another page opened since) takes the whole page.
  const bool mirrors = std::equal(m_state.begin(), m_state.end(), before.measurements.begin(),
                                  before.measurements.end(),
                                  [](const auto &a, const auto &b) { return a.uid == b.uid; });
  if (!mirrors) {
    // The store has already put the edit on the open page, so taking the whole page brings the
    // edit along.
    setList(m_services.providers.activePage.value()->measurements);
    return;
  }
  // Applied to the shown list itself, so the other entries need no new conversion.
  std::vector<CanvasMeasurement> list = withEdit(m_state, shown);
  if (list == m_state)
    return;
  m_state = std::move(list);
  emit stateChanged();
}

QCoro::Task<void> FileMeasurementsLocalNotifier::persist(ProjectPage page, MeasurementEdit edit,
                                                         MeasurementEdit shown,
                                                         CanvasMeasurement draft, QString reason,
                                                         bool popUndoOnError,
                                                         bool suppressStaleErrors) {
  // The store puts the edit on the open page before its first wait.
  QCoro::Task<void> write =
      m_services.pageStore.applyMeasurementEdit(page, std::move(edit), reason, suppressStaleErrors);
  // A copy, not a reference, taken once the write has started: it holds the open page with the
  // edit on it and is compared with the open page after the wait.
  const std::optional<ProjectPage> published = m_services.providers.activePage.value();
  show(shown, draft, page);
  try {
    // Everything after this wait touches members, so OwnerGone is caught first and passed on
    // without reaching the clean-up in the general handler.
    co_await m_tasks.guard(std::move(write));
  } catch (const OwnerGone &) {
    throw; // the caller goes on with this list: it must not outlive the write
  } catch (...) {
    // Only for callers that recorded a step. Left in the history, the step of a failed edit would
    // be an undo with nothing to reverse.
    if (popUndoOnError)
      m_services.history.popLastUndo();
    refreshFromOpenPage();
    throw;
  }
  // A written edit is shown already; a page reloaded after a stale version is not.
  const auto &open = m_services.providers.activePage.value();
  // Equal uid and measurements mean nothing else reached the open page during the write. A closed
  // page, another page or a changed list each lead to a fresh read.
  if (!open || !published || open->uid != published->uid ||
      open->measurements != published->measurements)
    refreshFromOpenPage();
}

// Returns the measurement as drawn, with its new uid, file and version 0. Without an open page it
// throws, unlike the other edits, which return quietly or show a message.
QCoro::Task<CanvasMeasurement>
FileMeasurementsLocalNotifier::addMeasurement(CanvasMeasurement measurement) {
  // Copied, because another page may be opened while the write is awaited.
  const auto page = m_services.providers.activePage.value();
  if (!page)
    throw std::logic_error("Cannot add measurement without an active file.");
  recordStep(*page);
  // These replace whatever the caller had set. The stored and the shown form get the same ids, so
  // later edits can find both by uid.
  const CanvasMeasurement::Changes ids{.uid = nextUid(), .fileId = page->uid, .version = 0};
  // Converted once, for the page; the canvas and the list keep the shape as drawn.
  const CanvasMeasurement stored = m_services.canvas.toStored(measurement).copyWith(ids);
  const CanvasMeasurement shown = measurement.copyWith(ids);
  try {
    co_await persist(*page, {MeasurementEdit::Kind::add, stored},
                     {MeasurementEdit::Kind::add, shown}, measurement,
                     QStringLiteral("addMeasurement"), true, true);
    // Runs after every add that was written; it returns early when the page already holds the uid,
    // which is the ordinary case.
    co_await replayAdd(stored);
  } catch (const PageWriteRejected &error) {
    // persist was told to suppress stale errors, so a stale version is reported here. Other
    // rejections pass to the caller without this message.
    if (error.staleVersion())
      m_services.snackbar.show(
          QStringLiteral("Unable to sync latest changes right now. Please try again."));
    throw;
  }
  co_return shown;
}

// After a stale-version refresh the stored page may lack the new measurement; it is added once
// more to the page it was made on, which need not be the page open now.
QCoro::Task<void> FileMeasurementsLocalNotifier::replayAdd(CanvasMeasurement stored) {
  // The project comes from the page open now. With none open the id is empty and resolvePage finds
  // nothing, which ends the replay.
  const auto page =
      co_await resolvePage(stored.fileId, m_services.providers.activePage.value()
                                              ? m_services.providers.activePage.value()->projectUID
                                              : QString());
  if (!page || holds(*page, stored.uid))
    co_return;
  qCInfo(lcCanvas).noquote() << "[MeasurementsSync][Replay] addMeasurement uid=" + stored.uid +
                                    " page=" + page->uid + " reason=missing_after_stale_refresh";
  try {
    const ProjectPage written =
        co_await writePage(*page, ensureMeasurementPresentOnPage(*page, stored).measurements,
                           QStringLiteral("addMeasurement(replayAfterStale)"));
    // Checks the page as written, not as sent. The throw lands in the general handler below, so
    // the user gets the same message as for a failed write.
    if (!holds(written, stored.uid))
      throw std::logic_error("Unable to apply the new measurement after syncing latest data.");
  } catch (const OwnerGone &) {
    throw;
  } catch (...) {
    m_services.snackbar.show(
        QStringLiteral("Could not save your last measurement after syncing. Please try again."));
    throw;
  }
}

// Does nothing without an open page. The page gets the converted measurement, the screen the one
// passed in, and a failed write takes the undo step back and reaches the caller.
QCoro::Task<void> FileMeasurementsLocalNotifier::updateMeasurement(CanvasMeasurement measurement) {
  const auto page = m_services.providers.activePage.value();
  if (!page)
    co_return;
  recordStep(*page);
  co_await persist(*page, {MeasurementEdit::Kind::update, m_services.canvas.toStored(measurement)},
                   {MeasurementEdit::Kind::update, measurement}, measurement,
                   QStringLiteral("updateMeasurement"), true, false);
}

QCoro::Task<void> FileMeasurementsLocalNotifier::removeMeasurement(QString uid) {
  const auto page = m_services.providers.activePage.value();
  if (!page) {
    m_services.snackbar.show(QStringLiteral("No active file found."));
    co_return;
  }
  recordStep(*page);
  // A removal needs only the uid, so there is nothing to convert and one edit serves both the page
  // and the screen.
  const MeasurementEdit edit{MeasurementEdit::Kind::remove, {.uid = uid}};
  co_await persist(*page, edit, edit, edit.measurement, QStringLiteral("removeMeasurement"), true,
                   false);
}

QCoro::Task<void> FileMeasurementsLocalNotifier::clearAllMeasurements() {
  const auto page = m_services.providers.activePage.value();
  if (!page) {
    m_services.snackbar.show(QStringLiteral("No active file found."));
    co_return;
  }
  // The whole list goes: the store puts the empty page on the open page, and back on failure.
  ProjectPage empty = *page;
  empty.measurements.clear();
  empty.measurementsCount = 0;
  // The canvas empties before the write, the list only after it. A failure therefore has just the
  // canvas to put back, from the copy in `page`. No undo step is recorded, since success clears
  // the history as well.
  m_services.canvas.applyProjectMeasurements({}, page->scale, page->measurementSystem);
  try {
    co_await m_services.pageStore.updateProjectPageMeasurements(
        std::move(empty), QStringLiteral("clearAllMeasurements"), false);
    clear();
  } catch (const std::exception &error) {
    m_services.canvas.applyProjectMeasurements(page->measurements, page->scale,
                                               page->measurementSystem);
    m_services.snackbar.show("Error clearing measurements: " + errorText(error));
  }
}

// Empties a page chosen by the caller. The list and the history are cleared only once the write
// has succeeded; an error ends here as a message and is not thrown on.
QCoro::Task<void> FileMeasurementsLocalNotifier::clearMeasurementsFromOutside(ProjectPage page) {
  page.measurements.clear();
  try {
    co_await m_services.pageStore.updateProjectPageMeasurements(
        page, QStringLiteral("clearMeasurementsFromOutside"), false);
    clear();
  } catch (const std::exception &error) {
    m_services.snackbar.show("Error clearing measurements: " + errorText(error));
  }
}

// The history goes with the list, so no earlier snapshot can be brought back by undo after a
// clear.
void FileMeasurementsLocalNotifier::clear() {
  setList({});
  m_services.history.clear();
}

namespace {

// The edit of `page` when given (the store puts it on the open page before its first wait),
// else `page` as it now is as a whole list.
QCoro::Task<void> writeInBackground(PageStore &store, ProjectPage page,
                                    std::optional<MeasurementEdit> edit) {
  // The caller does not wait for this coroutine, so the page and the edit are taken by value and
  // stay alive in its frame. The store is a reference and has to outlive the write. With nobody to
  // catch an error, a failure is only logged.
  const QString reason = QStringLiteral("replaceAllMeasurements(background)");
  try {
    co_await (edit ? store.applyMeasurementEdit(std::move(page), std::move(*edit), reason, true)
                   : store.updateProjectPageMeasurements(std::move(page), reason, true));
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << "replaceAllMeasurements background sync failed: " +
                                         errorText(error);
  }
}

} // namespace

// Returns before the write is done; the screen is updated first and a failed write does not reach
// the caller. No undo step is recorded on either path.
void FileMeasurementsLocalNotifier::replaceAllMeasurements(
    std::vector<CanvasMeasurement> measurements) {
  const auto page = m_services.providers.activePage.value();
  if (!page)
    return;
  // The same measurements in another order are a reorder; anything else is the whole list.
  MeasurementEdit reorder{MeasurementEdit::Kind::reorder};
  // Tests for a reorder by trying one: the uids are applied as an order to the page's own
  // measurements. A page of A, B, C given C, A, B comes out as C, A, B and matches; a uid the page
  // does not hold cannot come out, so that list takes the other path.
  for (const CanvasMeasurement &measurement : measurements)
    reorder.order.push_back(measurement.uid);
  std::vector<QString> reordered;
  for (const CanvasMeasurement &measurement : withEdit(page->measurements, reorder))
    reordered.push_back(measurement.uid);
  if (reordered == reorder.order) {
    writeInBackground(m_services.pageStore, *page, std::move(reorder));
    // Already in the new order: the store changes the open page before its first wait, so it has
    // done so by the time the call above returns.
    setList(m_services.providers.activePage.value()->measurements);
    return;
  }
  // For a whole list the open page is replaced here first, then shown, and the write sends the
  // page that resulted.
  const ProjectPage next = *m_services.providers.openPage.replaceMeasurements(
      page->uid, m_services.canvas.toStored(std::move(measurements)));
  setList(next.measurements);
  writeInBackground(m_services.pageStore, next, std::nullopt);
}

QCoro::Task<void> FileMeasurementsLocalNotifier::reorderMeasurements(int oldIndex, int newIndex) {
  const auto page = m_services.providers.activePage.value();
  if (!page)
    co_return;
  const auto list = reorderedMeasurements(page->measurements, oldIndex, newIndex);
  // A move that changes nothing causes no write.
  if (list == page->measurements)
    co_return;
  MeasurementEdit edit{MeasurementEdit::Kind::reorder};
  for (const CanvasMeasurement &measurement : list)
    edit.order.push_back(measurement.uid);
  // No step was recorded for a reorder, so popping on error is off: it would take away the step of
  // an earlier edit. The empty measurement passed as the draft is not used, as show() leaves the
  // canvas alone for this kind.
  co_await persist(*page, edit, edit, edit.measurement, QStringLiteral("reorderMeasurements"),
                   false, false);
}

// A drag in progress has no meaning once the sheet is only viewing, so its point data goes.
void FileMeasurementsLocalNotifier::setMeasurementSheetMode(MeasurementSheetMode mode) {
  m_services.providers.draggableSheetMode.set(mode);
  if (mode == MeasurementSheetMode::viewing)
    m_services.canvas.clearDraggingPointData();
}

// Prefers the open page, which carries edits the store may still be writing, and asks the store
// only for others. That needs a project id; without one the result is none, which callers treat as
// a missing page.
QCoro::Task<std::optional<ProjectPage>>
FileMeasurementsLocalNotifier::resolvePage(QString pageId, QString projectId) {
  const auto &open = m_services.providers.activePage.value();
  if (open && open->uid == pageId)
    co_return open;
  if (projectId.isEmpty())
    co_return std::nullopt;
  co_return co_await m_services.pageStore.fetchPageById(projectId, pageId);
}

QCoro::Task<ProjectPage> FileMeasurementsLocalNotifier::writePage(
    ProjectPage page, std::vector<CanvasMeasurement> measurements, QString reason) {
  // A change that is one edit of the page travels as that edit.
  const std::optional<MeasurementEdit> edit = editBetween(page.measurements, measurements);
  // The store finishes the write whatever happens to this list; the list is not touched after it
  // went.
  PageStore &store = m_services.pageStore;
  // Sent while `page` still has its old list, because the edit describes the change from that
  // list. The whole-list write further down needs the new one, so the assignment stands between
  // the two.
  if (edit)
    co_await m_tasks.guard(store.applyMeasurementEdit(page, *edit, reason, false));
  page.measurements = std::move(measurements);
  if (!edit)
    co_await m_tasks.guard(store.updateProjectPageMeasurements(page, reason, false));
  // Reads the page back, so callers can check what was kept and not what was sent. If nothing
  // comes back, `page` with the new list stands in for it.
  const auto fetched = co_await m_tasks.guard(store.fetchPageById(page.projectUID, page.uid));
  const ProjectPage written = fetched.value_or(page);
  m_services.pageStore.upsertPageInState(written);
  // The store has put the change on the open page; the canvas and this list take it from there.
  if (m_services.providers.openPage.isOpen(written.uid))
    refreshFromOpenPage();
  co_return written;
}

QCoro::Task<void> FileMeasurementsLocalNotifier::undo() { co_await step(true); }

QCoro::Task<void> FileMeasurementsLocalNotifier::redo() { co_await step(false); }

// Peeks first and commits only once the page is found, so an entry whose page is gone stays in the
// history. Undo and redo differ only in which side of the history they use.
QCoro::Task<void> FileMeasurementsLocalNotifier::step(bool undo) {
  const QString name = undo ? QStringLiteral("undo") : QStringLiteral("redo");
  auto &history = m_services.history;
  const auto entry = undo ? history.peekUndo() : history.peekRedo();
  if (!entry)
    co_return;
  const auto page = co_await resolvePage(entry->pageId, entry->projectId);
  if (!page) {
    qCInfo(lcCanvas).noquote() << "Skipping " + name + ": page " + entry->pageId + " is gone";
    co_return;
  }
  // The page's present state, filed under the entry's page, goes to the commit in exchange for the
  // snapshot.
  const auto current = entry->withMeasurements(page->measurements, page->scale);
  const auto taken = undo ? history.commitUndo(current) : history.commitRedo(current);
  // Only the measurements go back, not the scale. If the page was rescaled after the snapshot, the
  // old totals would not fit, so they are worked out again for the present scale.
  std::vector<CanvasMeasurement> next =
      sameScaleFactors(taken.scale, page->scale)
          ? taken.measurements
          : refreshMeasurementTotals(taken.measurements, page->scale).measurements;
  try {
    co_await writePage(*page, std::move(next), name);
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << (undo ? "Undo" : "Redo") +
                                         QStringLiteral(" failed for page ") + page->uid + ": " +
                                         errorText(error);
    throw;
  }
}

// Renames one part on a page that need not be open. The checks run from the measurement down to
// the part, so the refusal names the first thing that is wrong, and nothing is recorded or written
// before all have passed.
QCoro::Task<PartChangeOutcome> FileMeasurementsLocalNotifier::renameMeasurementPart(
    QString measurementUid, QString name, QString pageId, QString partId, QString projectId) {
  const auto page = co_await resolvePage(pageId, projectId);
  const CanvasMeasurement *measurement = page ? findMeasurement(*page, measurementUid) : nullptr;
  if (!measurement)
    co_return refused(PartChangeRefusal::parentMissing);
  if (measurement->parts.empty())
    co_return refused(PartChangeRefusal::noParts);
  // The search below takes the first part with a matching id, so ids have to be unique for it to
  // be the right one.
  if (hasAmbiguousPartIds(measurement->parts))
    co_return refused(PartChangeRefusal::ambiguousIds);
  auto parts = measurement->parts;
  const auto part = std::find_if(parts.begin(), parts.end(),
                                 [&](const auto &entry) { return entry.id == partId; });
  if (part == parts.end())
    co_return refused(PartChangeRefusal::partMissing);
  const MeasurementPart renamed = part->withName(name);
  // The name is unchanged: a default outcome is returned, with no write and no undo step.
  if (renamed == *part)
    co_return PartChangeOutcome{};
  *part = renamed;
  const CanvasMeasurement updated = measurement->copyWith({.parts = parts});
  auto changed = page->measurements;
  for (auto &entry : changed)
    if (entry.uid == measurementUid)
      entry = updated;
  // Passes the name as the part now holds it, since the written page is checked against exactly
  // that text.
  co_return co_await commitPartChange(*page, std::move(changed), updated, partId, renamed.name,
                                      QStringLiteral("renameMeasurementPart"));
}

QCoro::Task<PartChangeOutcome>
FileMeasurementsLocalNotifier::removeMeasurementPart(QString measurementUid, QString pageId,
                                                     QString partId, QString projectId) {
  const auto page = co_await resolvePage(pageId, projectId);
  const CanvasMeasurement *measurement = page ? findMeasurement(*page, measurementUid) : nullptr;
  if (!measurement)
    co_return refused(PartChangeRefusal::parentMissing);
  // Removing a linear part needs the page's scale, removing an area part does not. Other types
  // have no part removal and are refused.
  MeasurementPartRemoval removal;
  if (measurement->measurementType == CanvasMeasurmentType::linearMeasurement)
    removal = removeLinearPart(page->measurements, measurementUid, partId, page->scale);
  else if (measurement->measurementType == CanvasMeasurmentType::areaMeasurement)
    removal = removeAreaPart(page->measurements, measurementUid, partId);
  else
    co_return refused(PartChangeRefusal::unsupported);
  if (removal.refusal)
    co_return refused(*removal.refusal);
  co_return co_await commitPartChange(*page, std::move(removal.measurements), *removal.measurement,
                                      partId, std::nullopt,
                                      QStringLiteral("removeMeasurementPart"));
}

// Records, writes and then verifies a part change, and turns a failure into an outcome instead of
// an exception. OwnerGone is the exception to that and is passed on. An absent `newName` means the
// part is removed.
QCoro::Task<PartChangeOutcome> FileMeasurementsLocalNotifier::commitPartChange(
    ProjectPage page, std::vector<CanvasMeasurement> changed, CanvasMeasurement updated,
    QString partId, std::optional<QString> newName, QString reason) {
  const bool removal = !newName;
  recordStep(page);
  const auto &open = m_services.providers.activePage.value();
  const bool isOpen = open && open->uid == page.uid;
  if (isOpen)
    m_services.canvas.clearDraggingPointData();
  try {
    const ProjectPage written = co_await writePage(page, std::move(changed), reason);
    const CanvasMeasurement *stored = findMeasurement(written, updated.uid);
    // Without the measurement there is no list to search; the empty iterator only fills the type
    // and is not read, because hasPart tests `stored` first.
    const auto storedPart = stored
                                ? std::find_if(stored->parts.begin(), stored->parts.end(),
                                               [&](const auto &part) { return part.id == partId; })
                                : std::vector<MeasurementPart>::const_iterator{};
    const bool hasPart = stored && storedPart != stored->parts.end();
    // A removal holds if the part is gone, also when the whole measurement went with it. A rename
    // holds only if the part is there under the new name.
    const bool verified = removal ? !hasPart : hasPart && storedPart->name == newName;
    if (!verified) {
      // The page as read back does not show the change, so its undo step goes. If that page is
      // open, writePage has already refreshed the screen from it.
      m_services.history.popLastUndo();
      co_return PartChangeOutcome{PartChangeStatus::conflictRefreshed};
    }
    auto &providers = m_services.providers;
    const auto &editing = providers.editingMeasurement.value();
    // The measurement being edited is a copy made before the change; it is replaced so that
    // further editing starts from the stored parts.
    if (editing && stored && editing->uid == updated.uid)
      providers.editingMeasurement.set(*stored);
    const auto &labelEditor = providers.measurementLabelEditor.value();
    // The label editor still holds the measurement from before the change, so it is closed.
    if (labelEditor && labelEditor->original.uid == updated.uid)
      providers.measurementLabelEditor.set(std::nullopt);
    const auto &highlighted = providers.highlightedMeasurementPart.value();
    // A renamed part can stay highlighted; a removed one leaves nothing to point at.
    if (removal && highlighted && *highlighted == MeasurementPartRef{updated.uid, partId})
      providers.highlightedMeasurementPart.set(std::nullopt);
    // The change is verified either way; the connection only decides whether it is reported as
    // applied or as queued.
    const bool online = co_await m_services.connectivity.isOnline();
    co_return PartChangeOutcome{online ? PartChangeStatus::applied
                                       : PartChangeStatus::queuedOffline};
  } catch (const OwnerGone &) {
    throw;
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << reason + " failed for part " + partId + " of " + updated.uid +
                                         ": " + errorText(error);
  }
  // The store has put the open page back as it was.
  if (m_services.providers.openPage.isOpen(page.uid))
    refreshFromOpenPage();
  // Matches the recordStep at the top, so a failed change leaves the history as it found it.
  m_services.history.popLastUndo();
  co_return PartChangeOutcome{PartChangeStatus::failed};
}

} // namespace tavrin
