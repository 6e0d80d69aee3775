// The local-first repository of projects, pages, measurements and scales. Every write lands in
// the local database at once, as pending, in one write transaction; then it either goes to the
// versioned cloud functions and is settled to the versions they answer, or waits in the outbox
// for the sync engine. A rejected online write puts the rows back as they were; one that could
// not reach the server waits in the outbox like an offline one.
#pragma once

#include "domain/project.h"
#include "domain/project_page.h"
#include "geometry/page_orientation.h"
#include "storage/local_database.h"
#include "storage/pdf_raster_service.h"
#include "support/clock.h"
#include "sync/deleted_elsewhere.h"
#include "sync/measurement_edit.h"
#include "sync/project_search.h"
#include "sync/versioned_sync_api.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tavrin {

class CloudApp;
class ConnectivityCheck;
class LocalFileService;
class OutboxWriter;
class SyncEngine;

// What the repository uses; all must outlive it.
struct ProjectRepoServices {
  LocalDatabase &db;
  CloudApp &app;
  ConnectivityCheck &connectivity;
  SyncEngine &engine;
  const LocalFileService &files;
  const PdfRasterService &raster;
  Clock &clock = Clock::system();
};

// A PDF page's size in points.
struct PdfPageSize {
  double width = 0;
  double height = 0;
};

class ProjectWrites;
class PageMeasurementWrites;
class SourceRecovery;

// The scale of a page was saved, but the cloud refused the rewrite of its totals that went with
// it, which was undone; `cause` is the refusal.
class ScaleTotalsNotSaved : public std::runtime_error {
public:
  explicit ScaleTotalsNotSaved(std::exception_ptr cause);
  std::exception_ptr cause;
};

// Its work is done by three parts, one per job: project writes, page and measurement writes,
// and source recovery with the rotated-page repair and the search.
class ProjectRepo {
public:
  explicit ProjectRepo(ProjectRepoServices services);
  ~ProjectRepo();

  // --- projects and pages. Creating and adding fail with std::logic_error "No authenticated
  // user. A real uid is required." when nobody is signed in, storing nothing, and with
  // std::logic_error "PDF rasterization returned 0 pages." for a PDF without a page (adding
  // then only recounts the project's pages), PdfRasterError for a PDF that cannot be opened and
  // PlanImageError for an image that does not decode whole or is too large, storing nothing.
  // Files are written first, then the rows in one transaction; when that fails the new files
  // are removed.

  // `progress` is told the pages made of the file's total as they are written (an image is one
  // page), on the caller's thread.
  using PageProgress = PdfRasterService::PageProgress;
  // The project, its pages and their tasks; an empty name takes the default name.
  QCoro::Task<void> createProject(QString description, MeasurementSystem measurementSystem,
                                  QString name, QByteArray bytes, QString ext, ProjectFileType type,
                                  QString sourcePath, PageProgress progress = {});
  // Adds the file's pages to `project`; answers the first new page.
  QCoro::Task<ProjectPage> addPage(QByteArray bytes, QString ext, ProjectFileType type,
                                   QString sourcePath, Project project, PageProgress progress = {});
  // "Project <n>": one above the projects the cloud counted plus those created here since.
  QCoro::Task<QString> defaultProjectName();
  QCoro::Task<void> updateProjectName(QString projectId, QString name, QString description,
                                      MeasurementSystem measurementSystem);
  QCoro::Task<void> updateProjectStatus(Project project, ProjectStatus status);
  QCoro::Task<void> updateProjectPageName(QString pageId, QString projectId, QString name);
  // Marked deleted locally; the outbox deletes them in the cloud.
  void deleteProject(const Project &project);
  void deleteProjectPage(const ProjectPage &page);
  // Removes the local files of deletions committed here that no open task needs any more: a
  // deleted page's image, every file of a project with a deletion queued or sent. Runs after
  // each deletion and each outbox drain; a file still needed waits for a later run.
  void removeFilesOfDeletions();

  static std::vector<QString> locallyDeletedPageIds(LocalDatabase &db, const QString &projectId);
  static std::vector<QString> pagesPendingDeletion(LocalDatabase &db, const QString &projectId);

  // --- measurements and scales: see the class comment. Both fail, after restoring the rows,
  // with the VersionedSyncException the cloud answered, and complete normally when queued.

  // Saves `page.measurements` as the page's whole list.
  QCoro::Task<void> updateProjectPageMeasurements(ProjectPage page);
  // Applies one edit to the stored list; nothing happens when it changes nothing (an update or
  // removal of a uid the page does not hold, or an update equal to the stored measurement). The
  // order of the list is this device's own (the cloud keeps measurements by id): a reorder is
  // stored and sent nowhere.
  QCoro::Task<void> applyMeasurementEdit(QString pageId, QString projectId, MeasurementEdit edit);
  // None clears the page's calibration. The page's measurement totals are recomputed for the
  // new scale and written with it in one transaction; sent, the scale goes first and the totals
  // after it as a measurement change (rewritten once more from the page's newer version when
  // that is stale). When the cloud takes the scale but refuses the totals, the page keeps the
  // new scale with its old totals and the call fails with ScaleTotalsNotSaved.
  QCoro::Task<void> setProjectPageScale(QString pageId, QString projectId,
                                        std::optional<Scale> scale,
                                        std::optional<PdfPageSize> pdfPageSize);

  // --- source recovery, rotated-page repair and search.

  // Relinks a project whose source file went missing with the file picked again: it must be of
  // the kind the project was made from ("type-mismatch: expected=…; got=…") and, when the
  // project knows its digest, the same content ("hash-mismatch"). An empty `hash` is computed.
  QCoro::Task<void> recoverProjectSource(QString hash, QByteArray bytes, QString ext,
                                         ProjectFileType type, QString sourcePath, Project project);
  // Corrects, through the cloud, a page whose sheet was rasterised turned.
  QCoro::Task<RotatedPageRepairOutcome> applyRotatedPageRepair(QString pageId, QString projectId,
                                                               int rasterWidth, int rasterHeight);
  // Live projects ranked against `query`, demo projects first.
  std::vector<Project> searchProjects(std::optional<ProjectStatus> status, const QString &query,
                                      SortOption sort);
  // Diagnostics only: logs how `query` matches, changes nothing.
  void debugExplainSearch(const QString &query, std::optional<ProjectStatus> status,
                          SortOption sort);

  // Lower case without the dot, "jpeg" as "jpg"; none for an empty path, no dot, or a dot
  // first or last.
  static std::optional<QString> extFromPath(const QString &path);

private:
  std::unique_ptr<ProjectWrites> m_projects;
  std::unique_ptr<PageMeasurementWrites> m_pages;
  std::unique_ptr<SourceRecovery> m_recovery;
  QMetaObject::Connection m_afterDrain;
};

} // namespace tavrin
