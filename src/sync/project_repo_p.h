// Internals of the project repository, shared by its source files. Locals of its coroutines
// are never const: GCC 12 can destroy const ones too early.
#pragma once

#include "support/task_scope.h"
#include "sync/measurement_sender.h"
#include "sync/project_repo.h"

#include <QHash>
#include <QObject>

#include <exception>
#include <functional>

namespace tavrin {

// What the parts of the repository share: the services, the online-or-queue decision, the
// settle steps, the road of a rejected write and the writing of page files. Each part's
// coroutines wait through the part's task scope, so they stop once the part is gone.
class ProjectRepoBase : public QObject {
public:
  explicit ProjectRepoBase(ProjectRepoServices services);
  ~ProjectRepoBase() override;

protected:
  using PageProgress = ProjectRepo::PageProgress;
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

  // Sends through the one measurement road and settles the rows; a rejection passes on.
  QCoro::Task<MeasurementMutationResult> sendMeasurementChange(MeasurementChange &change);
  // A failed online write waits in the outbox when the network or the server was away
  // (`writeStep` queue); otherwise it is undone (`writeStep` revert) and passed on.
  QCoro::Task<void> queueOrPassOn(Failure failure, std::function<void(ChangeStep)> writeStep,
                                  QString projectId, std::optional<QString> pageId = std::nullopt);
  // Passes a rejection on. A stale version first pulls the newer versions of the project (and
  // page): the one place a rejected write does so. When that pull fails, the rejection passes
  // on as UnresolvedStaleVersion nesting the pull's failure. A project or page the cloud no
  // longer has was deleted on another device: the pull removes it here too, and the rejection
  // passes on as DeletedElsewhere. A stale rejection of edits of measurements deleted on another
  // device (named in `editsOfDeleted`) passes on, once pulled, as MeasurementsDeletedElsewhere.
  QCoro::Task<void> passOnRejection(Failure failure, QString projectId,
                                    std::optional<QString> pageId = std::nullopt,
                                    QStringList editsOfDeleted = {});

  void markPageMutationSynced(const QString &pageId, const QString &projectId,
                              const PageMutationResult &answer);

  // A new pending page row of type image with a new id.
  PageEntity newPageRow(const QString &projectId, const QString &name,
                        const QString &measurementSystem, const DateTime &createdAt);
  static void linkPageFile(PageEntity &page, const PageFile &file);
  // The highest page file number any row of the project uses, deleted rows included.
  int64_t highestPageFileNumber(const QString &projectId) const;
  // Numbers above `above` (the page's own number added when it has one), skipping used ones.
  FileSlot sequentialSlots(const QString &projectId, int64_t above) const;
  // Files first: every page image of the source, numbered by `slot`; an image only once it
  // decodes whole. An empty list for a PDF without a page; on failure the new files are removed.
  // `progress` as for createProject.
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
  const LocalFileService &m_files;
  const PdfRasterService &m_raster;
  Clock &m_clock;
  VersionedSyncApi m_api;
  MeasurementSender m_measurements;
  std::unique_ptr<OutboxWriter> m_writer;
  // Last, so it ends first: work that resumes while the members go touches none of them.
  TaskScope m_tasks;
};

// Projects and page additions: creation, names, status, deletions and their files.
class ProjectWrites : public ProjectRepoBase {
public:
  using ProjectRepoBase::ProjectRepoBase;

  QCoro::Task<void> createProject(QString description, MeasurementSystem measurementSystem,
                                  QString name, QByteArray bytes, QString ext, ProjectFileType type,
                                  QString sourcePath, PageProgress progress);
  QCoro::Task<ProjectPage> addPage(QByteArray bytes, QString ext, ProjectFileType type,
                                   QString sourcePath, Project project, PageProgress progress);
  QCoro::Task<QString> defaultProjectName();
  QCoro::Task<void> updateProjectName(QString projectId, QString name, QString description,
                                      MeasurementSystem measurementSystem);
  QCoro::Task<void> updateProjectStatus(Project project, ProjectStatus status);
  void deleteProject(const Project &project);
  void deleteProjectPage(const ProjectPage &page);
  void removeFilesOfDeletions();

private:
  QCoro::Task<void> editProject(ProjectEdit edit);
  void writeProjectEdit(const ProjectEdit &edit, ChangeStep step, bool queue);
  void confirmProjectEdit(const ProjectEdit &edit, int64_t newVersion);

  QCoro::Task<void> refreshStatsBase(QString uid);
};

// A page's own writes: its measurement list, its scale and its name.
class PageMeasurementWrites : public ProjectRepoBase {
public:
  using ProjectRepoBase::ProjectRepoBase;

  QCoro::Task<void> updateProjectPageMeasurements(ProjectPage page);
  QCoro::Task<void> applyMeasurementEdit(QString pageId, QString projectId, MeasurementEdit edit);
  QCoro::Task<void> setProjectPageScale(QString pageId, QString projectId,
                                        std::optional<Scale> scale,
                                        std::optional<PdfPageSize> pdfPageSize);
  QCoro::Task<void> updateProjectPageName(QString pageId, QString projectId, QString name);

private:
  // Puts the stored list in the order of `order`, in one transaction.
  void putStoredInOrder(const QString &pageId, const std::vector<QString> &order);
  // A page's new list: its records or text, its count and the operations that send it.
  struct ListChange {
    stored::LazyList<MeasurementEmb> list;
    int64_t count = 0;
    std::vector<Map> operations;
  };
  // The change of a page's list made on its stored row; none when it changes nothing.
  using ListChangeOf = std::function<std::optional<ListChange>(const PageEntity &row)>;
  // What a written change keeps for its sending and its revert.
  struct Written {
    stored::LazyList<MeasurementEmb> previous;
    int64_t previousCount = 0;
    int64_t pageBase = 0;
    std::vector<Map> operations;
    QString topVersions; // online, for the log
  };
  // A page's stored list decoded, with each measurement's text within the stored text (none
  // when the row holds no text).
  struct DecodedList {
    QString pageId;
    std::shared_ptr<const stored::StoredJson> text;
    std::vector<CanvasMeasurement> measurements;
    std::vector<std::string_view> texts;
  };
  // The row's list decoded. The list last decoded or saved here is kept: saving the open page
  // again decodes nothing while its stored text is still that one.
  DecodedList &decodedList(const PageEntity &row);
  std::optional<ListChange> savedList(const PageEntity &row, ProjectPage page);
  // `stored`: the row's list decoded, which the measurements kept are moved out of.
  std::optional<ListChange> savedList(const PageEntity &row, DecodedList &stored, ProjectPage page);
  // The row's list with its totals recomputed for the row's scale; none when no total changes.
  std::optional<ListChange> rescaledList(const PageEntity &row);
  static std::optional<ListChange> editedList(const PageEntity &row, const MeasurementEdit &edit);
  // The local write of a page's new list, made by `changeOf` on the row read in the same
  // transaction, queued when it may not go online, then sent.
  QCoro::Task<void> writeMeasurements(QString pageId, QString projectId, ListChangeOf changeOf);
  QCoro::Task<void> sendMeasurements(QString pageId, QString projectId, int64_t pageBase,
                                     std::vector<Map> operations,
                                     stored::LazyList<MeasurementEmb> previous,
                                     int64_t previousCount);
  void queueMeasurementMutationForRetry(const QString &pageId, const QString &projectId,
                                        int64_t pageBase, const std::vector<Map> &operations);
  void revertPageMeasurements(const QString &pageId, const QString &projectId,
                              const stored::LazyList<MeasurementEmb> &previous,
                              int64_t previousCount);

  // A page change's rewrite of the page's list, made in the change's transaction from the row
  // as stored then (`changeOf`); `written` keeps what it wrote.
  struct ListRewrite {
    ListChangeOf changeOf;
    std::optional<Written> written;
  };
  // Without `list`, the page's measurement list is left alone.
  QCoro::Task<void> sendPageWrite(PageWrite change, ListRewrite list = {});
  void writePageChange(const PageWrite &change, ChangeStep step, bool queue, ListRewrite &list);

  DecodedList m_lastList;
};

// Source recovery, the rotated-page repair and the local search.
class SourceRecovery : public ProjectRepoBase {
public:
  using ProjectRepoBase::ProjectRepoBase;

  QCoro::Task<void> recoverProjectSource(QString hash, QByteArray bytes, QString ext,
                                         ProjectFileType type, QString sourcePath, Project project);
  QCoro::Task<RotatedPageRepairOutcome> applyRotatedPageRepair(QString pageId, QString projectId,
                                                               int rasterWidth, int rasterHeight);
  std::vector<Project> searchProjects(std::optional<ProjectStatus> status, const QString &query,
                                      SortOption sort);
  void debugExplainSearch(const QString &query, std::optional<ProjectStatus> status,
                          SortOption sort);

private:
  // Rows made from the source with digest `known` (all rows when empty) keep their files;
  // other pages take new numbers.
  FileSlot recoverySlots(const QString &projectId, const QString &known, bool pdf) const;
};

DateTime plusMilliseconds(const DateTime &time, int64_t ms);
// The preview of `pageId` on the project row; null when it shows none.
PagePreviewEmb *previewFor(ProjectEntity &project, const QString &pageId);

// An error a cloud write failed with, sorted by what the repository does about it.
struct ProjectRepoBase::Failure {
  std::exception_ptr error;
  std::optional<VersionedSyncErrorReason> versioned; // none for other errors

  static std::optional<Failure> of(std::exception_ptr error);
  // The VersionedSyncException's message; empty for other errors.
  QString message() const;
};

enum class ProjectRepoBase::ChangeStep { apply, queue, revert };

// One change of a page's own fields sent through applyPageMutation. `apply` writes the new
// values, `restore` the kept ones, onto the page row and onto its preview; either may be null.
struct ProjectRepoBase::PageWrite {
  QString pageId;
  QString projectId;
  QString key;
  OutboxTaskType type;
  Map payload = Map::object();
  int64_t pageBase = 0;
  std::function<void(PageEntity *, PagePreviewEmb *)> apply;
  std::function<void(PageEntity *, PagePreviewEmb *)> restore;
};

// One change of a project's own fields sent through applyProjectMutation.
struct ProjectRepoBase::ProjectEdit {
  QString projectId;
  QString key;
  Map payload = Map::object();
  int64_t base = 0;
  std::function<void(ProjectEntity &)> apply;
  std::function<void(ProjectEntity &)> restore;
  // A rename also sets every live page's measurement system; the kept one per page id.
  std::optional<QString> pageSystem;
  QHash<QString, QString> keptPageSystems;
};

} // namespace tavrin
