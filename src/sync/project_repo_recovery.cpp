// Source recovery, rotated-page repair and the local project search.
#include "sync/project_repo.h"

#include "cloud/cloud_app.h"
#include "geometry/measurement_totals.h"
#include "storage/local_file_service.h"
#include "storage/local_queries.h"
#include "storage/record_mappers.h"
#include "support/bytes_hash.h"
#include "support/map_read.h"
#include "sync/connectivity_check.h"
#include "sync/firebase_paths.h"
#include "sync/measurement_mutation_plan.h"
#include "sync/outbox_writer.h"
#include "sync/project_repo_p.h"
#include "sync/project_rows.h"
#include "sync/sync_engine.h"
#include "sync/sync_log.h"

#include <QUrl>

#include <algorithm>
#include <memory>

namespace tavrin {
namespace {

// Three jobs on local project data live here: linking a project to its source file again,
// correcting a page's stored sheet size and scale, and searching projects on the device. Recovery
// checks the picked file against what the project already knows, writes the files, then updates
// the rows and queues the uploads in one transaction before waking the sync. Repair plans from a
// fresh server copy, sends its changes on a chain of page versions, and changes the local row only
// after the cloud has answered. Search reads the local database, scores and sorts the rows, and
// cleans their page previews without writing anything back.
enum class SourceKind { pdf, image, unknown };

// The switch has no default, so a compiler can warn when a new kind is left out. The names also go
// into the exception text, as in "type-mismatch: expected=pdf; got=image".
QString sourceKindName(SourceKind kind) {
  switch (kind) {
  case SourceKind::pdf:
    return "pdf";
  case SourceKind::image:
    return "image";
  case SourceKind::unknown:
    break;
  }
  return "unknown";
}

// Needs no jpeg entry for names that come through extFromPath, which already turns jpeg into jpg.
// A missing or unlisted extension gives unknown, which callers treat as no evidence and not as an
// error.
SourceKind kindOfExt(const std::optional<QString> &ext) {
  static const QStringList images = {"png", "jpg", "webp", "heic", "heif", "tif", "tiff"};
  if (!ext)
    return SourceKind::unknown;
  const QString e = LocalFileService::normExt(*ext, {});
  if (e == "pdf")
    return SourceKind::pdf;
  return images.contains(e) ? SourceKind::image : SourceKind::unknown;
}

// Takes the first evidence that gives a definite kind: the source URL, then the stored extension,
// then the live pages. QUrl::path() leaves out the query, so "plan.pdf?x=1" still reads as pdf.
SourceKind inferExpectedSourceKind(LocalDatabase &db, const ProjectEntity &project) {
  if (project.originalSourceUrl && !project.originalSourceUrl->isEmpty())
    if (const SourceKind kind =
            kindOfExt(ProjectRepo::extFromPath(QUrl(*project.originalSourceUrl).path()));
        kind != SourceKind::unknown)
      return kind;
  if (const SourceKind kind = kindOfExt(project.originalLocalExt); kind != SourceKind::unknown)
    return kind;
  // Two rows are enough to tell one page from several, so no more are loaded, and the measurements
  // are left out.
  const std::vector<PageEntity> live =
      livePagesOfProject(db, project.uid).without("measurements").limit(2).findAll();
  if (live.empty())
    return SourceKind::unknown;
  // Several live pages, or a single one with a PDF page index, count as a PDF. One page without an
  // index counts as an image.
  if (live.size() > 1 || live.front().pdfPageIndex)
    return SourceKind::pdf;
  return SourceKind::image;
}

QString prefix12(const QString &text) { return text.left(12); }

QString scaleText(const std::optional<Scale> &scale) {
  return scale && scale->uniformFactor ? QString::number(*scale->uniformFactor)
                                       : QStringLiteral("none");
}

// A missing side prints as "?", for example "612×?", so a log line shows which dimension was not
// stored.
QString sizeText(const std::optional<double> &width, const std::optional<double> &height) {
  return (width ? QString::number(*width) : "?") + QStringLiteral("×") +
         (height ? QString::number(*height) : "?");
}

} // namespace

// "scan.JPEG" gives "jpg". A name without a dot, one whose only dot comes first (".pdf") and one
// that ends in a dot all give nullopt.
std::optional<QString> ProjectRepo::extFromPath(const QString &path) {
  const qsizetype dot = path.lastIndexOf('.');
  if (path.isEmpty() || dot <= 0 || dot == path.size() - 1)
    return std::nullopt;
  const QString ext = path.mid(dot + 1).toLower();
  return ext == "jpeg" ? QStringLiteral("jpg") : ext;
}

// --- source recovery

ProjectRepoBase::FileSlot SourceRecovery::recoverySlots(const QString &projectId,
                                                        const QString &known, bool pdf) const {
  // Only rows made from this source are relinked: pages added from other files keep theirs.
  std::vector<PageEntity> candidates;
  // With an empty known hash every page qualifies by source. Otherwise a page without a hash
  // compares as empty and drops out. Deleted pages are candidates only for a PDF, so recovering an
  // image never revives one.
  for (PageEntity &page : pagesOfProject(m_db, projectId).without("measurements").findAll())
    if (known.isEmpty() || page.sourceHash.value_or(QString()) == known)
      if (pdf || !page.isDeleted)
        candidates.push_back(std::move(page));
  // Oldest first, because the search below takes the first match: an image gets the oldest row,
  // and among rows with the same PDF index the oldest is used first.
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const PageEntity &a, const PageEntity &b) { return a.createdAt < b.createdAt; });
  // The returned closure outlives this call and shrinks the list each time it is used. The shared
  // pointer keeps the list alive and makes copies of the closure work on the same one.
  auto rows = std::make_shared<std::vector<PageEntity>>(std::move(candidates));
  FileSlot fresh = sequentialSlots(projectId, highestPageFileNumber(projectId));
  return [projectId, rows, fresh](std::optional<int64_t> pdfPageIndex) {
    // A request without a page index accepts whichever row is first. With an index, only a row
    // holding that same index fits.
    const auto match = std::find_if(rows->begin(), rows->end(), [&](const PageEntity &page) {
      return !pdfPageIndex || page.pdfPageIndex == pdfPageIndex;
    });
    // The source has a page no remaining row stands for, so it gets a fresh number and no
    // reuseUid. The recovery then creates a row for it.
    if (match == rows->end())
      return fresh(pdfPageIndex);
    // A row whose path yields a raster number keeps that number, and isNew = false records that it
    // was already taken. A row without one draws a fresh number but is still relinked through
    // reuseUid.
    const auto own = LocalFileService::rasterNumberOf(match->localPath, projectId);
    PageFile file = own ? PageFile{} : fresh(pdfPageIndex);
    if (own) {
      file.number = *own;
      file.isNew = false;
    }
    file.reuseUid = match->uid;
    // Removing the row keeps two written pages from being linked to it. The uid has to be copied
    // before this, since erasing invalidates the iterator.
    rows->erase(match);
    return file;
  };
}

// Arguments are taken by value because the coroutine suspends and the caller's objects may be gone
// when it resumes. A missing project, a wrong kind or a wrong hash throws before any file or row
// is written.
QCoro::Task<void> SourceRecovery::recoverProjectSource(QString hash, QByteArray bytes, QString ext,
                                                       ProjectFileType type, QString sourcePath,
                                                       Project project) {
  DateTime now = m_clock.now();
  bool pdf = type == ProjectFileType::pdf;
  ext = LocalFileService::normExt(ext, pdf ? "pdf" : "png");
  QString projectId = project.uid;
  auto row = m_db.projectEntitys().getByKey(projectId);
  if (!row)
    throw std::logic_error("recoverProjectSource: project not found locally");
  SourceKind picked = pdf ? SourceKind::pdf : SourceKind::image;
  // An unknown expectation blocks nothing: either kind of file is then accepted, and the hash
  // check below is the only one left.
  SourceKind expected = inferExpectedSourceKind(m_db, *row);
  if (expected != SourceKind::unknown && expected != picked) {
    qCDebug(lcSync).noquote() << "[Recover][Guard] TYPE MISMATCH project=" + projectId +
                                     " expected=" + sourceKindName(expected) +
                                     " got=" + sourceKindName(picked);
    throw std::logic_error(
        ("type-mismatch: expected=" + sourceKindName(expected) + "; got=" + sourceKindName(picked))
            .toStdString());
  }
  if (hash.isEmpty())
    hash = sha256Hex(bytes);
  QString known = row->originalSourceHash.value_or(QString());
  // When the project row has no hash, the first page with a non-empty one speaks for the source.
  // If there is none either, the comparison below is skipped and recoverySlots considers pages
  // whatever their hash.
  if (known.isEmpty())
    for (const PageEntity &page :
         pagesWithSourceHash(m_db, projectId).without("measurements").findAll())
      if (!page.sourceHash->isEmpty()) {
        known = *page.sourceHash;
        break;
      }
  qCDebug(lcSync).noquote() << "[Recover][Verify] project=" + projectId + " known=" +
                                   (known.isEmpty() ? QStringLiteral("<none>") : prefix12(known)) +
                                   "… picked=" + prefix12(hash) + "…";
  if (!known.isEmpty() && known != hash) {
    qCDebug(lcSync).noquote() << "[Recover][Guard] HASH MISMATCH project=" + projectId;
    throw std::logic_error("hash-mismatch");
  }

  // The files are written before the transaction because these calls suspend, and the transaction
  // body is a plain lambda that cannot await.
  QString original = co_await m_tasks.guard(m_files.saveOriginal(bytes, ext, projectId));
  std::vector<PageFile> files =
      co_await writePageFiles(bytes, ext, type, projectId, recoverySlots(projectId, known, pdf));
  try {
    m_db.writeTxn([&] {
      // Read again because the row may have changed or gone during the awaits above. This variable
      // hides the parameter of the same name; if the row is gone, the transaction writes nothing.
      auto project = m_db.projectEntitys().getByKey(projectId);
      if (!project)
        return;
      project->originalLocalPath = original;
      project->originalLocalExt = ext;
      // A stored hash is kept. It can only equal the new one here, as a different one was refused
      // above.
      if (!project->originalSourceHash || project->originalSourceHash->isEmpty())
        project->originalSourceHash = hash;
      m_db.projectEntitys().putByKey(*project);
      // The task key holds only the project id, so recovering the same project again addresses the
      // same upload task.
      m_writer->enqueueOrMergeTask("uploadOriginal:" + projectId, OutboxTaskType::uploadOriginal,
                                   projectId, std::nullopt,
                                   Map{{"localPath", toStd(original)}, {"hash", toStd(hash)}});
      std::vector<PagePreviewEmb> previews = project->pagesPreview;
      for (const PageFile &file : files) {
        std::optional<PageEntity> page;
        if (file.reuseUid)
          page = m_db.pageEntitys().getByKey(*file.reuseUid);
        // Reached when the slot had no row to reuse or that row has since gone. For a PDF, index 3
        // gives "Page 3" and a time 3 ms after now, so the pages get distinct times in document
        // order; an image uses index 1 and now itself.
        if (!page) {
          const int64_t k = file.pdfPageIndex.value_or(1);
          page = newPageRow(projectId, "Page " + QString::number(k), project->measurementSystem,
                            pdf ? plusMilliseconds(now, k) : now);
        }
        linkPageFile(*page, file);
        // The source path and the two sheet dimensions are only filled in where they are missing,
        // so values the row already has, such as a corrected sheet size, survive a recovery.
        if (!page->localSourcePath || page->localSourcePath->isEmpty())
          page->localSourcePath = sourcePath;
        if (!page->pdfPageWidthPts)
          page->pdfPageWidthPts = file.widthPts;
        if (!page->pdfPageHeightPts)
          page->pdfPageHeightPts = file.heightPts;
        // This ties the row to the source, and recoverySlots finds it by this hash in a later
        // recovery.
        page->sourceHash = hash;
        page->lastEdited = page->updatedAt = now;
        // Must be tested before the flag is cleared below. Dropping the waiting task matters for
        // the previews too: bannedPageIds counts every deletePage row, so sanitizePreviews would
        // leave the revived page out. A task already processing is left alone.
        if (page->isDeleted) {
          // A revived page must not be deleted again by a deletion still waiting to be sent.
          if (auto deletion = m_db.outboxTaskEntitys().getByKey("deletePage:" + page->uid);
              deletion && deletion->status != OutboxTaskStatus::processing)
            m_db.outboxTaskEntitys().deleteById(deletion->id);
        }
        page->isDeleted = false;
        page->deletedAt.reset();
        page->syncState = SyncState::pending;
        m_db.pageEntitys().putByKey(*page);
        // A page that already has a server path is only relinked on this device; others need an
        // upload.
        if (page->serverPath.isEmpty())
          m_writer->enqueueOrMergeTask(
              "addPage:" + page->uid, OutboxTaskType::addPage, projectId, page->uid,
              Map{{"localPath", toStd(page->localPath)}, {"hash", toStd(hash)}});
        // An image project shows just this page first. A PDF starts from its existing previews,
        // and sanitizePreviews tops them up to three from the live pages.
        if (!pdf)
          previews = {previewOf(*page)};
      }
      // Read again so that any change made to the row since it was stored above is not
      // overwritten. The count and the previews have to follow the page loop, as both read the
      // rows it stored.
      project = m_db.projectEntitys().getByKey(projectId);
      project->totalPages = livePagesOfProject(m_db, projectId).count();
      project->pagesPreview = sanitizePreviews(m_db, projectId, previews);
      project->lastEdited = project->updatedAt = now;
      project->hasPendingOutbox = true;
      project->syncState = SyncState::pending;
      m_db.projectEntitys().putByKey(*project);
    });
  } catch (...) {
    // Without stored rows nothing would refer to the page files just written, so they are handed
    // over for removal before the error goes on to the caller.
    removeFiles(files, {});
    throw;
  }
  // Comes after the transaction, when the queued tasks are stored and can be found.
  wake();
}

// --- rotated-page repair

QCoro::Task<RotatedPageRepairOutcome> SourceRecovery::applyRotatedPageRepair(QString pageId,
                                                                             QString projectId,
                                                                             int rasterWidth,
                                                                             int rasterHeight) {
  using Outcome = RotatedPageRepairOutcome;
  // Offline, nothing is read or changed, and the caller learns that the repair was put off and not
  // that it was unnecessary.
  bool online = co_await m_tasks.guard(canUseOnlineForPage(pageId));
  if (!online)
    co_return Outcome::deferred;
  auto local = m_db.pageEntitys().getByKey(pageId);
  if (!local)
    co_return Outcome::notNeeded;
  QString uid = requireUid();
  // Source::server asks for the server's document and not a cached one, because its version
  // becomes the base of the changes sent below.
  CloudDocumentSnapshot doc = co_await m_tasks.guard(
      m_app.documents().get(FirebasePaths::fileDoc(uid, projectId, pageId), Source::server));
  if (!doc.exists)
    co_return Outcome::notNeeded;
  ProjectPage server = ProjectPage::fromMap(doc.data);
  QString tag = "[RotatedRepair] page=" + pageId;
  // The plan is made from the server's page but written onto the local row, so both must be at the
  // same version. Any difference, in either direction, leads to a pull instead of a repair.
  if (local->serverVersion != server.version) {
    qCDebug(lcSync).noquote() << tag + " behind server (local=" +
                                     QString::number(local->serverVersion) +
                                     " server=" + QString::number(server.version) + "); pulling";
    co_await m_engine.resolveStaleVersion(projectId, pageId);
    co_return Outcome::stale;
  }
  auto plan = planRotatedPageRepair(server, rasterHeight, rasterWidth);
  // Nothing to correct on the server, but the local sheet size may still differ from it. In that
  // case only the two dimensions are copied, and the outcome stays notNeeded.
  if (!plan) {
    if (local->pdfPageWidthPts != server.pdfPageWidthPts ||
        local->pdfPageHeightPts != server.pdfPageHeightPts)
      m_db.writeTxn([&] {
        if (auto page = m_db.pageEntitys().getByKey(pageId)) {
          page->pdfPageWidthPts = server.pdfPageWidthPts;
          page->pdfPageHeightPts = server.pdfPageHeightPts;
          m_db.pageEntitys().putByKey(*page);
        }
      });
    co_return Outcome::notNeeded;
  }

  // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and the
  // pull happens after it.
  bool stale = false;
  try {
    int64_t version = server.version;
    // Measurements go first, and their answer supplies the base version for the page change. If
    // the server is at 7 and the measurements bring it to 8, the page change is sent with 8; 7
    // would be out of date by then. With no operations to send, the version stays as read.
    if (plan->measurements) {
      MeasurementMutationPlan mutation =
          buildMeasurementMutationPlan(*plan->measurements, server.measurements);
      qCDebug(lcSync).noquote() << tag + " " + mutation.summary();
      if (!mutation.operations.empty()) {
        MeasurementChange change{uid, projectId, pageId, version, mutation.operations};
        MeasurementMutationResult result = co_await sendMeasurementChange(change);
        version = result.pageVersion;
      }
    }
    Map data = {{"pdfPageWidthPts", plan->width}, {"pdfPageHeightPts", plan->height}};
    if (plan->scale)
      data["scale"] = plan->scale->toMap();
    const PageMutationResult answer =
        co_await m_tasks.guard(m_api.applyPageMutation(projectId, pageId, version, data));
    std::optional<ScaleEmb> scale =
        plan->scale ? std::optional<ScaleEmb>(ScaleMapper::toEmb(*plan->scale)) : std::nullopt;
    // Runs only once the cloud has accepted everything, so a failed send leaves the local row as
    // it was.
    m_db.writeTxn([&] {
      if (auto page = m_db.pageEntitys().getByKey(pageId)) {
        page->pdfPageWidthPts = plan->width;
        page->pdfPageHeightPts = plan->height;
        if (scale) {
          page->scale = scale;
          // The cloud brought the page's measurements to the corrected scale with it.
          std::vector<CanvasMeasurement> list;
          for (const MeasurementEmb &m : page->measurements)
            list.push_back(MeasEmbMapper::toRemote(m));
          MeasurementTotalsRefresh refreshed = refreshMeasurementTotals(list, plan->scale);
          // With no totals changed, the stored rows are kept as they are and not replaced by
          // converted copies.
          if (refreshed.changed > 0) {
            std::vector<MeasurementEmb> rows;
            for (const CanvasMeasurement &m : refreshed.measurements)
              rows.push_back(MeasMapper::toEmb(m));
            page->measurements = std::move(rows);
          }
        }
        m_db.pageEntitys().putByKey(*page);
      }
      // The project's preview carries its own copy of the scale, which would otherwise show the
      // old value. A repair of the sheet size alone does not touch the project row.
      if (auto project = m_db.projectEntitys().getByKey(projectId); project && scale)
        if (PagePreviewEmb *preview = previewFor(*project, pageId); preview != nullptr) {
          preview->scale = scale;
          m_db.projectEntitys().putByKey(*project);
        }
    });
    markPageMutationSynced(pageId, projectId, answer);
  } catch (const VersionedSyncException &error) {
    // Only a stale version is handled here, meaning the page moved on after it was read above.
    // Other reasons go to the caller.
    if (error.reason != VersionedSyncErrorReason::staleVersion)
      throw;
    stale = true;
  }
  if (stale) {
    qCDebug(lcSync).noquote() << tag + " stale; pulling";
    co_await m_engine.resolveStaleVersion(projectId, pageId);
    co_return Outcome::stale;
  }
  qCDebug(lcSync).noquote() << tag + " repaired: sheet " +
                                   sizeText(server.pdfPageWidthPts, server.pdfPageHeightPts) +
                                   " → " + sizeText(plan->width, plan->height) + " pt, scale " +
                                   scaleText(server.scale) + " → " +
                                   scaleText(plan->scale ? plan->scale : server.scale);
  // A plan always carries a sheet size, so a scale correction takes precedence in the outcome.
  co_return plan->scale ? Outcome::scaleCorrected : Outcome::sheetSizeCorrected;
}

// --- local search

std::vector<Project> SourceRecovery::searchProjects(std::optional<ProjectStatus> status,
                                                    const QString &query, SortOption sort) {
  const QString q = query.trimmed();
  const QString norm = normalizeSearchText(q);
  const int64_t total = m_db.projectEntitys().count();
  const int64_t live = projectSearch(m_db, std::nullopt, {}).count();
  const QString filter = status ? projectStatusDisplayText(*status) : QStringLiteral("null");
  qCDebug(lcSync).noquote() << "[SearchLocal] total=" + QString::number(total) +
                                   " nonDeleted=" + QString::number(live) +
                                   " deleted=" + QString::number(total - live) + " query=\"" + q +
                                   "\" norm=\"" + norm + "\" filter=" + filter +
                                   " sort=" + sortOptionName(sort);

  const std::optional<QString> statusText =
      status ? std::optional<QString>(projectStatusDisplayText(*status)) : std::nullopt;
  std::vector<ProjectEntity> rows = projectSearch(m_db, statusText, {}).findAll();
  if (norm.isEmpty()) {
    qCDebug(lcSync).noquote() << "[SearchLocal] base(no-text) rows=" + QString::number(rows.size());
  } else {
    // Rows holding the typed text exactly, case included, narrow the set before scoring. If there
    // are none, as when "plan" is typed and the only name is "Plan A", all rows go on to be scored
    // on normalized text.
    std::vector<ProjectEntity> contains;
    for (const ProjectEntity &row : rows)
      if (row.name.contains(q) || row.description.contains(q))
        contains.push_back(row);
    qCDebug(lcSync).noquote() << "[SearchLocal] contains pre-filter rows=" +
                                     QString::number(contains.size());
    if (contains.empty())
      qCDebug(lcSync).noquote() << "[SearchLocal] fallback to full non-deleted scan rows=" +
                                       QString::number(rows.size());
    else
      rows = std::move(contains);
  }
  QStringList deletedIds;
  std::erase_if(rows, [&](const ProjectEntity &row) {
    if (row.isDeleted)
      deletedIds << row.uid;
    return row.isDeleted;
  });
  if (!deletedIds.isEmpty())
    qCDebug(lcSync).noquote() << "[SearchLocal][WARN] deleted in result count=" +
                                     QString::number(deletedIds.size()) + " uids=[" +
                                     deletedIds.join(", ") + "]";

  // row points into rows, so that vector must not grow, shrink or be reordered from here until the
  // results are built.
  struct Ranked {
    ProjectEntity *row;
    Project project;
    int score;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(rows.size());
  for (ProjectEntity &row : rows) {
    // Without search text every row scores 0 and is kept, leaving the order to the chosen sort.
    // With text, a score of 0 drops the row.
    const int score = norm.isEmpty()
                          ? 0
                          : projectSearchScore(normalizeSearchText(row.name),
                                               normalizeSearchText(row.description), norm);
    if (norm.isEmpty() || score > 0)
      ranked.push_back({&row, ProjectEntityMapper::toRemote(row, {}), score});
  }
  // The score outranks the chosen sort: 90 comes before 60 whatever the dates or names say. The
  // sort decides only between equal scores, and full ties keep the query's order.
  std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked &a, const Ranked &b) {
    if (a.score != b.score)
      return a.score > b.score;
    return sortsBefore(a.project, b.project, sort);
  });
  QStringList top;
  for (size_t i = 0; i < std::min<size_t>(5, ranked.size()); ++i)
    top << ranked[i].project.uid;
  qCDebug(lcSync).noquote() << "[SearchLocal] final=" + QString::number(ranked.size()) + " top=[" +
                                   top.join(", ") + "]";

  std::vector<ProjectEntity> results;
  results.reserve(ranked.size());
  for (const Ranked &r : ranked)
    results.push_back(*r.row);
  // Loads the banned ids and preview pages of all results together, so the loop below does not
  // query them for each project. sanitizePreviews still reads pages for a project left with fewer
  // than three previews.
  const PreviewLookup lookup = PreviewLookup::load(m_db, results);
  std::vector<Project> projects;
  projects.reserve(ranked.size());
  for (Ranked &r : ranked) {
    for (const PagePreviewEmb &preview :
         sanitizePreviews(m_db, r.row->uid, r.row->pagesPreview, &lookup))
      r.project.pagesPreview.push_back(PagePreviewEmbMapper::toRemote(preview, r.row->uid));
    projects.push_back(std::move(r.project));
  }
  // Pinning comes last, so it overrides both score and sort.
  return pinDemoProjectsFirst(std::move(projects));
}

// Writes only to the log. It scores every row the status filter lets through, without the
// exact-text narrowing of searchProjects, so its counts can cover rows that search leaves out.
void SourceRecovery::debugExplainSearch(const QString &query, std::optional<ProjectStatus> status,
                                        SortOption sort) {
  const QString q = query.trimmed();
  const QString norm = normalizeSearchText(q);
  const std::optional<QString> statusText =
      status ? std::optional<QString>(projectStatusDisplayText(*status)) : std::nullopt;
  int caseInsensitive = 0, normalized = 0, wordStart = 0, subsequence = 0;
  QStringList examples;
  for (const ProjectEntity &row : projectSearch(m_db, statusText, {}).findAll()) {
    const QString name = normalizeSearchText(row.name);
    const int score =
        norm.isEmpty() ? 0 : projectSearchScore(name, normalizeSearchText(row.description), norm);
    // Uses the typed text and not the normalized one. An empty query is contained in every string,
    // so it counts every row here while the score counters stay at 0.
    caseInsensitive += row.name.contains(q, Qt::CaseInsensitive) ||
                       row.description.contains(q, Qt::CaseInsensitive);
    // The counters overlap. A score of 90 raises all three, 60 only normalized, and 50 only
    // subsequence.
    normalized += score >= 60;
    wordStart += score >= 90;
    subsequence += score >= 50 && score != 60;
    // Takes the first three scoring rows in query order, which need not be the best ones.
    if (score > 0 && examples.size() < 3)
      examples << "\"" + row.name + "\"=" + QString::number(score);
  }
  qCDebug(lcSync).noquote() << "[ExplainLocal] query=\"" + q + "\" norm=\"" + norm +
                                   "\" sort=" + sortOptionName(sort) +
                                   " caseInsensitive=" + QString::number(caseInsensitive) +
                                   " normalized=" + QString::number(normalized) +
                                   " wordStart=" + QString::number(wordStart) +
                                   " subsequence=" + QString::number(subsequence);
  qCDebug(lcSync).noquote() << "[ExplainLocal] examples=[" + examples.join(", ") + "]";
}

} // namespace tavrin
