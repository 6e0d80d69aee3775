// The controller through which the screens change the open project and its pages: measurement
// saves, scale changes, renames, status, deletes, source recovery and the repairs run when a
// page opens. It keeps the open page, the project's page list and the canvas in step with what
// was written and reports failures in its state and by snackbar.
#pragma once

#include "domain/project.h"
#include "domain/project_page.h"
#include "projects/model/project_state.h"
#include "projects/model/rotated_page_repair_runner.h"
#include "sync/measurement_write_serial_queue.h"
#include "sync/project_repo.h"

#include <QHash>
#include <QObject>
#include <QString>

#include "support/task_scope.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class Clock;
class FilePickerService;
class LocalDatabase;
class OpenPage;
class OpenPageCanvas;
class PageGeometrySource;
class ProjectPagesControllers;
class SnackbarService;

// What the controller uses; all must outlive it.
struct ProjectLocalServices {
  LocalDatabase &db;
  ProjectRepo &repo;
  ProjectPagesControllers &pageLists;
  ProjectActiveHolder &projectActive;
  OpenPage &openPage;
  OpenPageCanvas &canvas;
  PageGeometrySource &geometry;
  SnackbarService &snackbar;
  FilePickerService &picker;
  Clock &clock;
};

class ProjectLocalController : public QObject {
  Q_OBJECT
public:
  static constexpr const char *kStaleReloadedMessage =
      "This page changed on another device. Latest data is loaded. Please apply your edit again.";
  static constexpr const char *kStaleMessage =
      "This sheet changed on another device. Refresh to continue editing.";
  static constexpr const char *kTotalsFailedMessage =
      "The scale was saved, but measurement totals could not be updated. Set the scale again to "
      "retry.";
  static constexpr std::chrono::milliseconds kRepairMessageDuration{8000};
  // The failure of a queued write whose turn came after the controller was closed.
  static constexpr const char *kClosedMessage = "The project was closed.";

  explicit ProjectLocalController(ProjectLocalServices services, QObject *parent = nullptr);
  ~ProjectLocalController() override;

  const ProjectState &state() const { return m_state; }
  // A save through the controller has started and not ended (waiting its turn, writing or
  // sending).
  bool savesRunning() const { return *m_saves > 0; }

  // Saves `page.measurements` as the page's whole list after the earlier writes of the page.
  // A stale rejection whose latest page could be reloaded completes normally; other failures
  // are passed on after rolling the open page back.
  QCoro::Task<void> updateProjectPageMeasurements(ProjectPage page, QString source,
                                                  bool suppressStaleErrors = false);
  // Takes one edit of `page`'s measurements: the open page, when it is `page`, shows it at once
  // (and `page` is read only for its ids); the edit is stored after the earlier writes of the
  // page. Succeeds and fails as updateProjectPageMeasurements (a failure puts the open page back
  // as it was), but a stored edit leaves the open page and the canvas alone: they hold it.
  QCoro::Task<void> applyMeasurementEdit(ProjectPage page, MeasurementEdit edit, QString source,
                                         bool suppressStaleErrors = false);
  // Sets the open page's scale (none clears it) and, with `sheetSizePts`, its sheet size; then
  // rewrites the page's totals. No open page: nothing happens.
  QCoro::Task<void> setProjectPageScale(std::optional<Scale> scale,
                                        std::optional<PdfPageSize> sheetSizePts = std::nullopt);
  QCoro::Task<void> updateProjectPageName(QString name, ProjectPage page);
  QCoro::Task<void> updateProjectName(QString name, QString description,
                                      MeasurementSystem measurementSystem, Project project);
  QCoro::Task<void> updateProjectStatus(Project project, ProjectStatus status);
  void deleteProject(const Project &project);
  void deleteProjectPage(const ProjectPage &page);
  // True when a picked file was accepted as the project's original; otherwise false, with the
  // reason in the state's error (none when the user picked nothing).
  QCoro::Task<bool> recoverProjectSource(Project project);
  // The rotated-page repair, then the linear-run heal.
  QCoro::Task<void> checkPageOnOpen(ProjectPage page);
  // Reloads the open page from the store; none without an open page or when it is gone.
  std::optional<ProjectPage> refreshActivePageFromStore(const QString &source);

signals:
  void stateChanged();

private:
  // Runs `action` on the page's write queue, counting the page's waiting and running tasks.
  template <typename T>
  QCoro::Task<T> enqueue(QString pageId, std::function<QCoro::Task<T>()> action);
  // The whole list of `page`, or only `edit` when given (`before`: the open page the edit was
  // shown on, as it was).
  QCoro::Task<void> writeMeasurements(ProjectPage page, std::optional<MeasurementEdit> edit,
                                      std::optional<ProjectPage> before, QString source,
                                      bool suppressStaleErrors, int n);
  QCoro::Task<void> healLinearRuns(ProjectPage page);
  QCoro::Task<void> healLinearRunsQueued(ProjectPage page);

  // Reloads the page into the page list and, when it is the open page and no later task of the
  // page waits (`ownTasks`: the caller's own places in the page's queue), into the open page and
  // the canvas.
  std::optional<ProjectPage> reloadLatestPage(const QString &pageId, const QString &projectId,
                                              int ownTasks);
  void upsertPagePreviewCount(const ProjectPage &page);
  bool laterTaskWaits(const QString &pageId, int ownTasks) const;
  bool isOpenPage(const QString &pageId) const;
  std::optional<ProjectPage> fetchPage(const QString &projectId, const QString &pageId);
  QCoro::Task<void> writePage(ProjectPage page);
  // The page reads and writes of a totals rewrite; they fail once the controller is gone.
  std::function<std::optional<ProjectPage>(const QString &)> pageFetch(QString projectId);
  std::function<QCoro::Task<void>(ProjectPage)> pageWrite();
  // Counts one save for as long as it lives; shared with the running saves, which may end after
  // the controller is gone.
  struct SaveRun {
    explicit SaveRun(std::shared_ptr<int> saves) : count(std::move(saves)) { ++*count; }
    SaveRun(const SaveRun &) = delete;
    SaveRun &operator=(const SaveRun &) = delete;
    ~SaveRun() { --*count; }
    std::shared_ptr<int> count;
  };
  // Throws the closed controller's failure once `lifetime` has ended.
  static void requireOpen(const TaskScope::Lifetime &lifetime);
  void setState(ProjectState state);
  // A synchronous step with the loading state around it; a failure sets the error and passes on.
  template <typename F> void whileLoading(F &&step);

  ProjectLocalServices m_services;
  // Shared with the running writes, which may finish after the controller is gone.
  std::shared_ptr<MeasurementWriteSerialQueue> m_queue =
      std::make_shared<MeasurementWriteSerialQueue>();
  QHash<QString, int> m_queuedTasks; // by page: tasks waiting or running on its key
  std::shared_ptr<int> m_saves = std::make_shared<int>(0);
  int m_writeCounter = 0;
  RotatedPageRepairRunner m_rotatedPageRepair;
  ProjectState m_state;
  TaskScope m_tasks; // last: it ends first
};

// The message of a stale-version rejection; none for any other failure.
std::optional<QString> staleVersionMessage(const std::exception_ptr &error);

} // namespace tavrin
