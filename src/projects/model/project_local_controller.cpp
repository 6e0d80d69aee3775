/*
 * Carries out the changes a user makes to a project and its pages, and brings what is shown into
 * line with what was stored. Measurement writes, page renames and the repairs run on page opening
 * go through `enqueue`, which lets one task per page run at a time; scale, project name, status
 * and deletes call the repository directly. Measurement and scale changes appear on the open page
 * first and are rolled back on failure, while renames and deletes touch it only after the
 * repository call has succeeded. Waits wrapped in `m_tasks.guard` end with `OwnerGone` once the
 * controller is closed, and code after such a wait must not touch members in that case.
 * `m_queuedTasks` tells a finishing task whether a newer one of the same page waits, so that it
 * does not overwrite newer content.
 */
#include "projects/model/project_local_controller.h"

#include "app/model/file_picker_service.h"
#include "app/model/snackbar_service.h"
#include "domain/custom_exception.h"
#include "geometry/linear_polyline.h"
#include "projects/model/error_text.h"
#include "projects/model/open_page.h"
#include "projects/model/open_page_ports.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_log.h"
#include "projects/model/scale_totals.h"
#include "storage/local_queries.h"
#include "support/bytes_hash.h"
#include "support/clock.h"
#include "sync/outbox_retry_policy.h"
#include "sync/versioned_sync_api.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>

namespace tavrin {

namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Takes the count from the list itself, so a page handed on from here cannot show a number that
// disagrees with its measurements.
ProjectPage withMeasuredCount(ProjectPage page) {
  page.measurementsCount = static_cast<int64_t>(page.measurements.size());
  return page;
}

// The first group of `pattern` in `text`, upper-cased; "null" without a match.
QString upperMatch(const QString &text, const QString &pattern) {
  // `\w+` stops at the first character that is not a letter, digit or underscore. With
  // `expected=(\w+)`, the text "expected=pdf got=png" gives "PDF".
  const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
  return match.hasMatch() ? match.captured(1).toUpper() : QStringLiteral("null");
}

// Recognises the two refusals by a marker inside the error text, so a change to those markers
// where they are raised must be made here too. Text with neither marker comes back unchanged.
QString recoveryMessage(const QString &text) {
  if (text.contains("type-mismatch"))
    return "Wrong file. This project expects a " + upperMatch(text, R"(expected=(\w+))") +
           ", but you picked a " + upperMatch(text, R"(got=(\w+))") +
           ". Please pick the original file.";
  if (text.contains("hash-mismatch"))
    return "That is not the original file for this project. Please select the exact same file "
           "used originally.";
  return text;
}

// The failure of the pull after a stale rejection; null when it succeeded.
std::exception_ptr pullFailureOf(const std::exception_ptr &error) {
  // An `exception_ptr` can be examined only by throwing it again. Failures of other types are
  // swallowed here on purpose: they carry no nested pull failure, so the result for them is null.
  try {
    std::rethrow_exception(error);
  } catch (const UnresolvedStaleVersion &unresolved) {
    // The nested exception is the pull's own failure; the outer one only says that the stale
    // version stayed unresolved.
    return unresolved.nested_ptr();
  } catch (...) {
  }
  return nullptr;
}

// What the user reads of a refusal the application explains itself: a deletion on another
// device or a stale version; none for any other failure.
std::optional<QString> refusalMessage(const std::exception_ptr &error) {
  // The deletion is tried first, so a failure that counts as both a deletion and a stale version
  // is explained as a deletion.
  if (std::optional<QString> deleted = deletedElsewhereMessage(error))
    return deleted;
  return staleVersionMessage(error);
}

} // namespace

// The user gets one fixed sentence, while the error's own text goes to the log. Each call with a
// stale error logs again, so callers keep the result instead of asking twice.
std::optional<QString> staleVersionMessage(const std::exception_ptr &error) {
  if (!isStaleVersion(error))
    return std::nullopt;
  qCDebug(lcProjects).noquote() << "error: " + errorTextOf(error);
  return QString::fromUtf8(ProjectLocalController::kStaleMessage);
}

ProjectLocalController::ProjectLocalController(ProjectLocalServices services, QObject *parent)
    : QObject(parent), m_services(services) {
  // The repair runner knows nothing of the controller and reaches the page, canvas, queue and
  // repository through these callbacks. They capture `this`, except `isAlive`, which holds only
  // the lifetime and can therefore be asked without touching the controller.
  RotatedPageRepairRunner &r = m_rotatedPageRepair;
  r.isAlive = [alive = m_tasks.lifetime()] { return !alive.ended(); };
  r.loadedGeometry = [this] { return m_services.geometry.loadedGeometry(); };
  r.openPageId = [this]() -> std::optional<QString> {
    const auto &open = m_services.openPage.page();
    return open ? std::optional<QString>(open->uid) : std::nullopt;
  };
  r.canvasBusy = [this] { return m_services.canvas.isBusy(); };
  // The repair shares the page's queue with the measurement writes, so it cannot interleave with
  // one of them on the same page.
  r.enqueue = [this](QString pageId, RotatedPageRepairRunner::Action action) {
    return enqueue<RotatedPageRepairOutcome>(std::move(pageId), std::move(action));
  };
  // The runner passes the project id first and the repository takes the page id first. Both are
  // strings, so the compiler would not notice if they were mixed up.
  r.applyRepair = [this](QString projectId, QString pageId, int width, int height) {
    return m_services.repo.applyRotatedPageRepair(std::move(pageId), std::move(projectId), width,
                                                  height);
  };
  r.markGeometryStored = [this](const QString &pageId) {
    m_services.geometry.markPageGeometryStored(pageId);
  };
  r.refreshOpenPage = [this] { refreshActivePageFromStore("rotatedRepair"); };
  r.dropUndoEntries = [this](const QString &pageId) {
    m_services.canvas.dropEntriesForPage(pageId);
  };
  r.showMessage = [this](const QString &message) {
    m_services.snackbar.show(message, std::nullopt, kRepairMessageDuration);
  };
}

ProjectLocalController::~ProjectLocalController() = default;

void ProjectLocalController::requireOpen(const TaskScope::Lifetime &lifetime) {
  // Called at the start of work that was handed out earlier, before it reads any member of the
  // controller.
  if (lifetime.ended())
    throw CustomException(QString::fromUtf8(kClosedMessage));
}

template <typename T>
QCoro::Task<T> ProjectLocalController::enqueue(QString pageId,
                                               std::function<QCoro::Task<T>()> action) {
  // This copy of the lifetime stays readable after the controller is gone; `Leave` and the queued
  // action below both depend on it.
  const TaskScope::Lifetime lifetime = m_tasks.lifetime();
  const SaveRun run(m_saves);
  // Counted before the wait, so a task running now already sees this one. With two edits of a page
  // the count is 2 while the first runs, and 1 once only the second is left.
  ++m_queuedTasks[pageId];
  // A destructor takes the task off the count, so this happens on success and on failure alike. It
  // skips the count when the controller has ended, because the hash went with it, and it removes
  // an entry that reaches zero so the hash holds only pages with tasks.
  struct Leave {
    ProjectLocalController *controller;
    TaskScope::Lifetime lifetime;
    QString pageId;
    ~Leave() {
      if (!lifetime.ended() && --controller->m_queuedTasks[pageId] <= 0)
        controller->m_queuedTasks.remove(pageId);
    }
  } leave{this, lifetime, pageId};
  // The queue outlives a controller closed while a write of it runs; a turn that comes after
  // the close does not run.
  const std::shared_ptr<MeasurementWriteSerialQueue> queue = m_queue;
  // The check has to come before `action()`, whose captures may point into the controller. A turn
  // that comes too late fails with `kClosedMessage`, and the action is not started.
  co_return co_await queue->run<T>(pageId, [lifetime, action = std::move(action)] {
    requireOpen(lifetime);
    return action();
  });
}

// Code running inside the page's queue passes 1 for itself, code outside it passes 0. With a count
// of 2, a queued caller gets 2 > 1 and must leave the open page alone; with a count of 1 it gets 1
// > 1, which is false. A page without an entry counts as 0.
bool ProjectLocalController::laterTaskWaits(const QString &pageId, int ownTasks) const {
  return m_queuedTasks.value(pageId) > ownTasks;
}

bool ProjectLocalController::isOpenPage(const QString &pageId) const {
  const auto &open = m_services.openPage.page();
  return open && open->uid == pageId;
}

// Signals on every call, even when the new state equals the old one.
void ProjectLocalController::setState(ProjectState state) {
  m_state = std::move(state);
  emit stateChanged();
}

std::optional<ProjectPage> ProjectLocalController::fetchPage(const QString &projectId,
                                                             const QString &pageId) {
  return m_services.pageLists.of(projectId).fetchPageById(pageId);
}

QCoro::Task<void> ProjectLocalController::writePage(ProjectPage page) {
  return m_services.repo.updateProjectPageMeasurements(std::move(page));
}

std::function<std::optional<ProjectPage>(const QString &)>
ProjectLocalController::pageFetch(QString projectId) {
  // The lifetime is checked at each call and not once when the function is made, because the
  // controller may be closed between a read and a later write.
  return [this, lifetime = m_tasks.lifetime(), projectId](const QString &id) {
    requireOpen(lifetime);
    return fetchPage(projectId, id);
  };
}

std::function<QCoro::Task<void>(ProjectPage)> ProjectLocalController::pageWrite() {
  return [this, lifetime = m_tasks.lifetime()](ProjectPage p) {
    requireOpen(lifetime);
    return writePage(std::move(p));
  };
}

// Puts the whole page into its project's list, not just the count, so `page` must be the version
// the list should show.
void ProjectLocalController::upsertPagePreviewCount(const ProjectPage &page) {
  m_services.pageLists.of(page.projectUID).upsertPageInState(withMeasuredCount(page));
}

// Returns the stored page even when the open page and canvas were left as they are, so a result
// does not mean that the screen shows it. When the page is not found, nothing is changed.
std::optional<ProjectPage> ProjectLocalController::reloadLatestPage(const QString &pageId,
                                                                    const QString &projectId,
                                                                    int ownTasks) {
  ProjectPagesController &list = m_services.pageLists.of(projectId);
  std::optional<ProjectPage> latest = list.fetchPageById(pageId);
  if (!latest)
    return std::nullopt;
  latest = withMeasuredCount(std::move(*latest));
  list.upsertPageInState(*latest);
  // Only the page still open, and only when no later edit of it waits: the open page and the
  // canvas may already hold that edit.
  if (isOpenPage(pageId) && !laterTaskWaits(pageId, ownTasks)) {
    m_services.openPage.replace(*latest);
    m_services.canvas.applyProjectMeasurements(latest->measurements, latest->scale,
                                               latest->measurementSystem);
  }
  return latest;
}

QCoro::Task<void> ProjectLocalController::updateProjectPageMeasurements(ProjectPage page,
                                                                        QString source,
                                                                        bool suppressStaleErrors) {
  // The number is taken at the call and not at the write's turn. It ties together the log lines of
  // one write, so overlapping saves can be told apart.
  const int n = ++m_writeCounter;
  // Copied first because `page` is moved into the closure in the same call that needs the id.
  const QString pageId = page.uid;
  co_await enqueue<void>(
      pageId, [this, page = std::move(page), source = std::move(source), suppressStaleErrors, n] {
        // No edit and no earlier page: `writeMeasurements` then stores the whole list and itself
        // takes the page to roll back to.
        return writeMeasurements(page, std::nullopt, std::nullopt, source, suppressStaleErrors, n);
      });
}

QCoro::Task<void> ProjectLocalController::applyMeasurementEdit(ProjectPage page,
                                                               MeasurementEdit edit, QString source,
                                                               bool suppressStaleErrors) {
  const int n = ++m_writeCounter;
  const QString pageId = page.uid;
  // The open page shows the edit at once, before the write waits its turn; the page it was is
  // put back when the write fails.
  std::optional<ProjectPage> before;
  if (isOpenPage(pageId)) {
    // Must be copied before `apply` changes the open page; this copy is what a failed write puts
    // back.
    before = m_services.openPage.page();
    // From here on `page` is the open page with the edit on it, not what the caller passed, so
    // edits shown earlier but still waiting to be stored are part of it.
    page = *m_services.openPage.apply(pageId, edit);
  } else {
    // For a page that is not open, the edit goes onto the caller's copy. That copy feeds the page
    // list and the log; the repository receives only the ids and the edit.
    page.measurements = withEdit(std::move(page.measurements), edit);
    page = withMeasuredCount(std::move(page));
  }
  co_await enqueue<void>(pageId, [this, page = std::move(page), edit = std::move(edit),
                                  before = std::move(before), source = std::move(source),
                                  suppressStaleErrors, n] {
    return writeMeasurements(page, edit, before, source, suppressStaleErrors, n);
  });
}

// Runs as a task of the page's queue, which is why the calls below pass 1 as their own place. It
// ends normally on success, on closing and on a stale rejection followed by a reload; otherwise it
// rethrows the original error after the rollback and the messages.
QCoro::Task<void> ProjectLocalController::writeMeasurements(ProjectPage page,
                                                            std::optional<MeasurementEdit> edit,
                                                            std::optional<ProjectPage> before,
                                                            QString source,
                                                            bool suppressStaleErrors, int n) {
  const QString tag = "[MeasurementsSync][" + QString::number(n) + "] ";
  setState(m_state.copyWith(true));
  qCDebug(lcProjects).noquote() << tag + "start source=" + source + " project=" + page.projectUID +
                                       " page=" + page.uid +
                                       " pageVersion=" + QString::number(page.version) +
                                       " count=" + QString::number(page.measurements.size());

  // An edit is on the open page already. A whole list is put there now, unless a later edit of
  // the page waiting in the queue already holds this one: the open page keeps that newer list.
  std::optional<ProjectPage> previous = std::move(before);
  // When a whole list is not put on the open page, `previous` stays empty and the rollback below
  // is skipped.
  if (!edit && isOpenPage(page.uid) && !laterTaskWaits(page.uid, 1)) {
    previous = m_services.openPage.page();
    m_services.openPage.replace(page);
  }

  std::exception_ptr error;
  try {
    // The page list shows the new content before the write has finished, which is why the rollback
    // covers the list as well as the open page.
    upsertPagePreviewCount(page);
    co_await m_tasks.guard(
        edit ? m_services.repo.applyMeasurementEdit(page.uid, page.projectUID, *edit)
             : m_services.repo.updateProjectPageMeasurements(page));
    // The row differs from an edited page only in the versions the server stamped, which the
    // next write reads from the row.
    const std::optional<ProjectPage> latest =
        edit ? std::nullopt : reloadLatestPage(page.uid, page.projectUID, 1);
    if (!edit)
      upsertPagePreviewCount(latest.value_or(page));
    setState(m_state.copyWith(false));
    qCDebug(lcProjects).noquote() << tag + "success source=" + source + " page=" + page.uid +
                                         " finalVersion=" +
                                         QString::number(latest.value_or(page).version);
    co_return;
  } catch (const OwnerGone &) {
    // Closed meanwhile: the repository goes on with the write, and the page store that
    // asked hears of no failure.
    co_return;
  } catch (...) {
    error = std::current_exception();
  }

  // A later task may already have its edit on the open page, and putting `previous` back would
  // wipe it out. If one edit fails while a second waits, the count is 2 > 1 and the page stays as
  // shown.
  if (previous && !laterTaskWaits(page.uid, 1)) {
    // Checked again because the user may have opened another page during the write. The page list
    // is corrected either way.
    if (isOpenPage(page.uid))
      m_services.openPage.replace(*previous);
    upsertPagePreviewCount(*previous);
  }
  const std::optional<QString> staleMessage = staleVersionMessage(error);
  const bool stale = staleMessage.has_value();
  qCDebug(lcProjects).noquote() << tag + "error source=" + source + " page=" + page.uid +
                                       " stale=" + flag(stale) +
                                       " suppressStale=" + flag(suppressStaleErrors) +
                                       " error=" + errorTextOf(error);

  if (stale) {
    // The repository pulled the newer versions already; its failure to do so is nested.
    std::optional<ProjectPage> latest;
    // If the pull itself failed, the store has no newer page to offer, so the reload is skipped.
    // An exception from the reload is kept apart in `refreshError`, so the error passed on at the
    // end is still the rejection.
    std::exception_ptr refreshError = pullFailureOf(error);
    try {
      if (!refreshError)
        latest = reloadLatestPage(page.uid, page.projectUID, 1);
    } catch (...) {
      refreshError = std::current_exception();
    }
    if (latest) {
      setState(m_state.copyWith(false));
      // Suppression silences the message, not the reload: by now the page list holds the stored
      // page in both cases.
      if (!suppressStaleErrors)
        m_services.snackbar.show(
            deletedElsewhereMessage(error).value_or(QString::fromUtf8(kStaleReloadedMessage)));
      co_return;
    }
    if (refreshError)
      qCDebug(lcProjects).noquote()
          << tag + "stale refresh failed page=" + page.uid + ": " + errorTextOf(refreshError);
    if (suppressStaleErrors)
      qCDebug(lcProjects).noquote()
          << tag + "stale refresh was suppressed but did not resolve page=" + page.uid;
  }

  const QString text = userMessageOf(error);
  const std::optional<QString> deleted = deletedElsewhereMessage(error);
  // The state gets the bare reason, while the snackbar puts "Unable to update measurements: "
  // before a failure that is neither stale nor a deletion. A suppressed stale failure shows no
  // snackbar, but it still sets the state's error and is rethrown.
  setState(m_state.copyWith(false, stale ? *staleMessage : deleted.value_or(text)));
  if (!(suppressStaleErrors && stale))
    m_services.snackbar.show(stale ? *staleMessage
                                   : deleted.value_or("Unable to update measurements: " + text));
  qCDebug(lcProjects).noquote() << tag + "stack source=" + source + " page=" + page.uid;
  std::rethrow_exception(error);
}

QCoro::Task<void>
ProjectLocalController::setProjectPageScale(std::optional<Scale> scale,
                                            std::optional<PdfPageSize> sheetSizePts) {
  qCDebug(lcProjects).noquote() << "setProjectPageScale (LOCAL) called";
  // A copy, not a reference: the open page changes below, and this one is needed for comparison
  // and rollback.
  const std::optional<ProjectPage> previous = m_services.openPage.page();
  if (!previous)
    co_return;
  const SaveRun run(m_saves);
  setState(m_state.copyWith(true));
  // The open page takes the scale and the totals it gives at once; the repository writes both
  // in one transaction.
  const ProjectPage updated = *m_services.openPage.setScale(
      previous->uid, scale, sheetSizePts ? std::optional(sheetSizePts->width) : std::nullopt,
      sheetSizePts ? std::optional(sheetSizePts->height) : std::nullopt);
  // When the new scale leaves the measurements equal, the canvas and page list are not touched,
  // and a rollback has no canvas to restore.
  bool totalsChanged = updated.measurements != previous->measurements;
  if (totalsChanged)
    m_services.canvas.applyProjectMeasurements(updated.measurements, updated.scale,
                                               updated.measurementSystem);

  std::exception_ptr error;
  try {
    co_await m_tasks.guard(
        m_services.repo.setProjectPageScale(updated.uid, updated.projectUID, scale, sheetSizePts));
  } catch (const OwnerGone &) {
    // Closed meanwhile: the repository goes on with the write, and the page store that
    // asked hears of no failure.
    co_return;
  } catch (const ScaleTotalsNotSaved &refused) {
    // The page keeps the scale with the totals it had: show them.
    qCDebug(lcProjects).noquote() << "[ScaleTotals] page=" + updated.uid +
                                         " failed: " + errorTextOf(refused.cause);
    m_services.snackbar.show(QString::fromUtf8(kTotalsFailedMessage));
    // This write holds no place in the page's queue, hence 0: one queued measurement task is
    // enough to keep the open page from being replaced.
    reloadLatestPage(updated.uid, updated.projectUID, 0);
    totalsChanged = false; // the page list took the page as stored
  } catch (...) {
    error = std::current_exception();
  }
  // Also reached when only the totals failed, since that handler leaves `error` empty: the scale
  // itself was stored, so the call counts as a success.
  if (!error) {
    if (sheetSizePts)
      m_services.geometry.markPageGeometryStored(updated.uid);
    if (totalsChanged)
      upsertPagePreviewCount(updated);
    setState(m_state.copyWith(false));
    co_return;
  }

  // Back to the page as it was, unless the user has opened another page meanwhile.
  if (m_services.openPage.replace(*previous) && totalsChanged)
    m_services.canvas.applyProjectMeasurements(previous->measurements, previous->scale,
                                               previous->measurementSystem);
  // A deletion or stale version explains itself and is shown as it is; other failures get the
  // "Unable to update scale: " prefix in the snackbar.
  const std::optional<QString> message = refusalMessage(error);
  const QString text = userMessageOf(error);
  setState(m_state.copyWith(false, message.value_or(text)));
  m_services.snackbar.show(message.value_or("Unable to update scale: " + text));
  qCDebug(lcProjects).noquote() << "Error in setProjectPageScale (LOCAL): " + text;
  std::rethrow_exception(error);
}

// The order matters: the heal joins the page's queue only after the repair has ended. A repair
// that throws keeps the heal from starting.
QCoro::Task<void> ProjectLocalController::checkPageOnOpen(ProjectPage page) {
  co_await m_tasks.guard(m_rotatedPageRepair.run(page));
  co_await healLinearRuns(std::move(page));
}

QCoro::Task<void> ProjectLocalController::healLinearRuns(ProjectPage page) {
  // Checked before queueing, so a page with nothing to heal takes no place in the queue and does
  // not count as a running save.
  const bool due = std::any_of(
      page.measurements.begin(), page.measurements.end(), [](const CanvasMeasurement &m) {
        return m.measurementType == CanvasMeasurmentType::linearMeasurement &&
               hasExtraLinearParts(m);
      });
  if (!due)
    co_return;
  const QString pageId = page.uid;
  co_await enqueue<void>(pageId,
                         [this, page = std::move(page)] { return healLinearRunsQueued(page); });
}

QCoro::Task<void> ProjectLocalController::healLinearRunsQueued(ProjectPage page) {
  // Asked again at the task's turn, because while it waited the user may have changed pages or
  // begun work on the canvas. The heal is then dropped, not postponed.
  if (!isOpenPage(page.uid) || m_services.canvas.isBusy())
    co_return;
  try {
    const QString projectId = page.projectUID;
    // The heal gets the page's id and the means to read it, not the `page` copied when the task
    // was queued, which earlier writes in the queue may have outdated.
    const int changed =
        co_await m_tasks.guard(healLinearRunsOnPage(page.uid, pageFetch(projectId), pageWrite()));
    qCDebug(lcProjects).noquote() << "[LinearRunsHeal] page=" + page.uid +
                                         " changed=" + QString::number(changed);
    if (changed == 0)
      co_return;
    // Undo steps recorded before the rewrite refer to the measurements as they were. With no
    // change the method has already returned, and the steps are kept.
    m_services.canvas.dropEntriesForPage(page.uid);
    if (isOpenPage(page.uid))
      reloadLatestPage(page.uid, projectId, 1);
  } catch (const OwnerGone &) {
    // Closing is passed on, while other failures are only logged: a heal that did not work must
    // not make opening the page fail.
    throw;
  } catch (...) {
    qCDebug(lcProjects).noquote() << "[LinearRunsHeal] page=" + page.uid +
                                         " failed: " + errorTextOf(std::current_exception());
  }
}

std::optional<ProjectPage>
ProjectLocalController::refreshActivePageFromStore(const QString &source) {
  // A copy, because the reload may replace the open page and the log line below compares the old
  // version and count with the new.
  const std::optional<ProjectPage> open = m_services.openPage.page();
  if (!open) {
    qCDebug(lcProjects).noquote() << "[MeasurementsSync][Refresh] skip source=" + source +
                                         " noActivePage";
    return std::nullopt;
  }
  const std::optional<ProjectPage> latest = reloadLatestPage(open->uid, open->projectUID, 0);
  if (!latest) {
    qCDebug(lcProjects).noquote() << ("[MeasurementsSync][Refresh] source=" + source +
                                      " page=" + open->uid + " notFound");
    return std::nullopt;
  }
  qCDebug(lcProjects).noquote() << ("[MeasurementsSync][Refresh] source=" + source + " page=" +
                                    open->uid + " oldVersion=" + QString::number(open->version) +
                                    " newVersion=" + QString::number(latest->version) +
                                    " oldCount=" + QString::number(open->measurements.size()) +
                                    " newCount=" + QString::number(latest->measurements.size()));
  return latest;
}

QCoro::Task<void> ProjectLocalController::updateProjectPageName(QString name, ProjectPage page) {
  setState(m_state.copyWith(true));
  try {
    // In the page's line of writes: a rename sent while another is in flight would carry the
    // version the first one replaces.
    co_await m_tasks.guard(enqueue<void>(page.uid, [repo = &m_services.repo, page, name] {
      // Works through the repository pointer and not through the controller; the repository
      // outlives the controller by the contract of `ProjectLocalServices`.
      return repo->updateProjectPageName(page.uid, page.projectUID, name);
    }));
  } catch (const OwnerGone &) {
    // The controller has ended, so the state must not be set here as it is for other failures.
    throw;
  } catch (...) {
    setState(m_state.copyWith(false, errorTextOf(std::current_exception())));
    throw;
  }
  // The new name is shown only after the write succeeded, so a failed rename has nothing to roll
  // back.
  m_services.openPage.rename(page.uid, name);
  setState(m_state.copyWith(false));
}

QCoro::Task<void> ProjectLocalController::updateProjectName(QString name, QString description,
                                                            MeasurementSystem measurementSystem,
                                                            Project project) {
  const SaveRun run(m_saves);
  setState(m_state.copyWith(true));
  std::exception_ptr error;
  // At most two attempts. A stale first attempt is repeated once; a second stale rejection, or a
  // failure of another kind, leaves the loop with `error` set.
  for (bool retried = false;;) {
    try {
      co_await m_tasks.guard(
          m_services.repo.updateProjectName(project.uid, name, description, measurementSystem));
    } catch (const OwnerGone &) {
      throw;
    } catch (...) {
      // Kept for the code after the handler, because a `catch` block may not contain the
      // `co_await` that a second attempt needs.
      error = std::current_exception();
    }
    if (!error)
      break;
    if (retried || !isStaleVersion(error))
      break;
    retried = true;
    // Without this reset, a successful second attempt would still find the first error and be
    // reported as failed.
    error = nullptr;
  }
  if (error) {
    const std::optional<QString> message = refusalMessage(error);
    const QString text = userMessageOf(error);
    setState(m_state.copyWith(false, message.value_or(text)));
    m_services.snackbar.show(message.value_or("Unable to update project: " + text));
    qCDebug(lcProjects).noquote() << "Error in updateProjectName (LOCAL): " + text;
    std::rethrow_exception(error);
  }

  // Nothing shown has changed until here, so the failure path above needs no rollback. The active
  // project is updated only if it is still the one that was saved.
  const std::optional<Project> &open = m_services.projectActive.value();
  if (open && open->uid == project.uid)
    m_services.projectActive.set(open->copyWith({.name = name,
                                                 .description = description,
                                                 .measurementSystem = measurementSystem,
                                                 .lastEdited = m_services.clock.now()}));
  ProjectPagesController &list = m_services.pageLists.of(project.uid);
  list.replaceMeasurementSystemInState(measurementSystem);
  const std::optional<ProjectPage> &page = m_services.openPage.page();
  if (page && page->projectUID == project.uid) {
    // `page` refers to the open page itself, which the next line replaces, so the later steps use
    // this copy.
    const ProjectPage updated = page->copyWith({.measurementSystem = measurementSystem});
    m_services.openPage.replace(updated);
    list.upsertPageInState(updated);
    m_services.canvas.applyProjectMeasurements(updated.measurements, updated.scale,
                                               measurementSystem);
  }
  setState(m_state.copyWith(false));
}

// A failure reaches the user through the state's error and the caller through the exception;
// unlike `updateProjectName`, this shows no snackbar and does not retry.
QCoro::Task<void> ProjectLocalController::updateProjectStatus(Project project,
                                                              ProjectStatus status) {
  const SaveRun run(m_saves);
  setState(m_state.copyWith(true));
  try {
    co_await m_tasks.guard(m_services.repo.updateProjectStatus(std::move(project), status));
  } catch (const OwnerGone &) {
    throw;
  } catch (...) {
    setState(m_state.copyWith(false, errorTextOf(std::current_exception())));
    throw;
  }
  setState(m_state.copyWith(false));
}

// `step` must do its work before it returns. A coroutine passed here would return at its first
// suspension, ending the loading state early and letting its later failures go unseen.
template <typename F> void ProjectLocalController::whileLoading(F &&step) {
  setState(m_state.copyWith(true));
  try {
    step();
  } catch (...) {
    setState(m_state.copyWith(false, errorTextOf(std::current_exception())));
    throw;
  }
  setState(m_state.copyWith(false));
}

void ProjectLocalController::deleteProject(const Project &project) {
  whileLoading([&] {
    // The ids are collected before the delete, while the project's page rows can still be found.
    // The measurements are left out of the query because only the ids are used.
    std::vector<QString> pageIds;
    for (const PageEntity &row :
         pagesOfProject(m_services.db, project.uid).without("measurements").findAll())
      pageIds.push_back(row.uid);
    m_services.repo.deleteProject(project);
    // Undo steps must not bring back the pages of a deleted project.
    for (const QString &pageId : pageIds)
      m_services.canvas.dropEntriesForPage(pageId);
  });
}

void ProjectLocalController::deleteProjectPage(const ProjectPage &page) {
  whileLoading([&] {
    // The repository goes first: if it throws, the undo steps and the open page stay as they were.
    m_services.repo.deleteProjectPage(page);
    m_services.canvas.dropEntriesForPage(page.uid);
    if (isOpenPage(page.uid))
      m_services.openPage.close();
  });
}

QCoro::Task<bool> ProjectLocalController::recoverProjectSource(Project project) {
  setState(m_state.copyWith(true));
  std::exception_ptr error;
  try {
    // Dismissing the first picker opens the image picker, so the user has to dismiss both before
    // this counts as cancelled.
    std::optional<PickedFileResult> file =
        co_await m_tasks.guard(m_services.picker.pickFile(PickerFileType::custom));
    if (!file)
      file = co_await m_tasks.guard(m_services.picker.pickFile(PickerFileType::image));
    if (!file) {
      qCDebug(lcProjects).noquote() << "[Recover] cancelled by user for project=" + project.uid;
      setState(m_state.copyWith(false));
      co_return false;
    }
    // The hash is taken from the bytes just read and handed over with them; the log gets only its
    // first 12 characters.
    const QString hash = sha256Hex(file->bytes);
    qCDebug(lcProjects).noquote() << ("[Recover] picked ext=" + file->extension +
                                      " bytes=" + QString::number(file->bytes.size()) +
                                      " hash=" + hash.left(12) + "… project=" + project.uid);
    // The source is stored even when the controller closes meanwhile: the wait ends, not the
    // recovery.
    co_await m_tasks.guard(m_services.repo.recoverProjectSource(
        hash, file->bytes, file->extension, file->type, file->path.value_or(QString()), project));
    qCDebug(lcProjects).noquote() << "[Recover] success → queued sync for " + project.uid;
    setState(m_state.copyWith(false));
    co_return true;
  } catch (const OwnerGone &) {
    throw;
  } catch (...) {
    // Other failures end as a `false` result with a message in the state, so the caller needs no
    // handler for a wrong file. Only closing leaves as an exception.
    error = std::current_exception();
  }
  const QString text = errorTextOf(error);
  qCDebug(lcProjects).noquote() << "[Recover] failed for " + project.uid + ": " + text;
  // The log keeps the raw text and the state gets the readable one: "type-mismatch expected=pdf
  // got=png" becomes "Wrong file. This project expects a PDF, but you picked a PNG. Please pick
  // the original file."
  setState(m_state.copyWith(false, recoveryMessage(text)));
  co_return false;
}

} // namespace tavrin
