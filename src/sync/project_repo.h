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
#include "sync/project_search.h"
#include "sync/versioned_sync_api.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#ifndef Q_MOC_RUN // moc cannot parse the C++20 headers behind QCoro
#include "sync/measurement_sender.h"

#include <QCoro/QCoroTask>
#endif

#include <functional>
#include <memory>
#include <optional>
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

class ProjectRepo : public QObject {
  Q_OBJECT
public:
  explicit ProjectRepo(ProjectRepoServices services);
  ~ProjectRepo() override;

  // --- projects and pages. Creating and adding fail with std::logic_error "No authenticated
  // user. A real uid is required." when nobody is signed in, storing nothing, and with
  // std::logic_error "PDF rasterization returned 0 pages." for a PDF without a page (adding
  // then only recounts the project's pages). Files are written first, then the rows in one
  // transaction; when that fails the new files are removed.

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
  // None clears the page's calibration.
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
  struct Failure;
  struct PageWrite;
  struct ProjectEdit;
  enum class ChangeStep;
  // A page file written before its row: where it went and what the rendering measured.
  struct PageFile {
    QString path;
    int64_t number = 0;
    bool isNew = true;               // no file of that number existed before
    std::optional<QString> reuseUid; // recovery: the row the file is relinked to
    double sizeInBytes = 0;
    std::optional<int64_t> pdfPageIndex; // PDF pages only, with the three measures
    std::optional<double> pxPerPdfPoint;
    std::optional<double> widthPts;
    std::optional<double> heightPts;
  };
  // Picks the file number (and for recovery the row) of a page; none for an image source.
  using FileSlot = std::function<PageFile(std::optional<int64_t> pdfPageIndex)>;

  QString requireUid() const;
  QCoro::Task<bool> canUseOnlineForPage(QString pageId);
  QCoro::Task<bool> canUseOnlineForProject(QString projectId);
  // Whether a failed online write waits in the outbox instead of being undone: the network or
  // the server is away (unavailable, refused or reset, time-out, 502-504), or the device went
  // offline meanwhile.
  QCoro::Task<bool> queuesAfterFailure(const Failure &failure);
  void wake();
  // Sync state and pendingBaseVersion from the row's open tasks; hasPendingOutbox too.
  void settlePage(PageEntity &page);
  void settleProject(ProjectEntity &project);
  // A task for the project is queued: hasPendingOutbox, its base fixed, edit times.
  void markQueued(ProjectEntity &project, const DateTime &now);

  QCoro::Task<void> sendMeasurements(QString pageId, QString projectId, int64_t pageBase,
                                     std::vector<Map> operations,
                                     std::vector<MeasurementEmb> previous, int64_t previousCount);
  // Sends through the one measurement road and settles the rows; a rejection passes on.
  QCoro::Task<MeasurementMutationResult> sendMeasurementChange(MeasurementChange &change);
  // A failed online write waits in the outbox when the network or the server was away
  // (`writeStep` queue); otherwise it is undone (`writeStep` revert) and passed on.
  QCoro::Task<void> queueOrPassOn(Failure failure, std::function<void(ChangeStep)> writeStep,
                                  QString projectId, std::optional<QString> pageId = std::nullopt);
  // Passes a rejection on. A stale version first pulls the newer versions of the project (and
  // page): the one place a rejected write does so. When that pull fails, the rejection passes
  // on as UnresolvedStaleVersion nesting the pull's failure.
  QCoro::Task<void> passOnRejection(Failure failure, QString projectId,
                                    std::optional<QString> pageId = std::nullopt);
  void queueMeasurementMutationForRetry(const QString &pageId, const QString &projectId,
                                        int64_t pageBase, const std::vector<Map> &operations);
  void revertPageMeasurements(const QString &pageId, const QString &projectId,
                              const std::vector<MeasurementEmb> &previous, int64_t previousCount);

  QCoro::Task<void> sendPageWrite(PageWrite change);
  void writePageChange(const PageWrite &change, ChangeStep step, bool queue);
  void markPageMutationSynced(const QString &pageId, const QString &projectId, int64_t newVersion);

  QCoro::Task<void> editProject(ProjectEdit edit);
  void writeProjectEdit(const ProjectEdit &edit, ChangeStep step, bool queue);
  void confirmProjectEdit(const ProjectEdit &edit, int64_t newVersion);

  QCoro::Task<void> refreshStatsBase(QString uid);

  // A new pending page row of type image with a new id.
  PageEntity newPageRow(const QString &projectId, const QString &name,
                        const QString &measurementSystem, const DateTime &createdAt);
  static void linkPageFile(PageEntity &page, const PageFile &file);
  // The highest page file number any row of the project uses, deleted rows included.
  int64_t highestPageFileNumber(const QString &projectId) const;
  // Numbers above `above` (the page's own number added when it has one), skipping used ones.
  FileSlot sequentialSlots(const QString &projectId, int64_t above) const;
  // Rows made from the source with digest `known` (all rows when empty) keep their files;
  // other pages take new numbers.
  FileSlot recoverySlots(const QString &projectId, const QString &known, bool pdf) const;
  // Files first: every page image of the source, numbered by `slot`. An empty list for a PDF
  // without a page; on failure the new files are removed. `progress` as for createProject.
  QCoro::Task<std::vector<PageFile>> writePageFiles(QByteArray bytes, QString ext,
                                                    ProjectFileType type, QString projectId,
                                                    FileSlot slot, PageProgress progress = {});
  QCoro::Task<void> saveRasterPage(RasterPage page, QString projectId, FileSlot slot,
                                   std::vector<PageFile> *files);
  // Removes the new files among `files` and every path of `others`.
  void removeFiles(const std::vector<PageFile> &files, const std::vector<QString> &others) const;

  LocalDatabase &m_db;
  CloudApp &m_app;
  ConnectivityCheck &m_connectivity;
  SyncEngine &m_engine;
  QMetaObject::Connection m_afterDrain;
  const LocalFileService &m_files;
  const PdfRasterService &m_raster;
  Clock &m_clock;
  VersionedSyncApi m_api;
  MeasurementSender m_measurements;
  std::unique_ptr<OutboxWriter> m_writer;
};

} // namespace tavrin
