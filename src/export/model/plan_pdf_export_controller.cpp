/*
 * Holds the state of the plan PDF panel and runs its previews and exports. Each change copies the
 * state, edits the copy and passes it to setState, which announces it. Page lists feed the
 * selection and fill in missing measurements; previews and full-sheet exports share one rendering
 * path, while the current view has its own. The rendering coroutines wait through m_tasks, and
 * OwnerGone tells them to stop without touching the controller again.
 */
#include "export/model/plan_pdf_export_controller.h"

#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_painter_mobile.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/plan_page_drawing.h"
#include "export/model/file_savers.h"
#include "export/model/full_page_painter.h"
#include "export/model/plan_pdf_export_log.h"
#include "export/model/plan_pdf_export_service.h"
#include "export/model/share_capture.h"

#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace tavrin {

namespace {

// A failure the panel raises itself; shown as "PDF export failed: Bad state: <message>".
std::runtime_error badState(const QString &message) {
  return std::runtime_error(("Bad state: " + message).toStdString());
}

ProjectPage preferHydrated(const ProjectPage &page, const ProjectPage &candidate) {
  // The candidate wins only when it adds measurements; otherwise the page from the list stays,
  // with its own newer or equal fields untouched.
  return page.measurements.empty() && !candidate.measurements.empty() ? candidate : page;
}

bool measurementsKnown(const ProjectPage &page) {
  // An empty list is trusted only if the count agrees: a count of 0 with no measurements is
  // complete, a count of 3 with none means they still have to be read.
  return page.measurementsCount <= 0 || !page.measurements.empty();
}

} // namespace

QString planPdfExportProgressStatus(int rendered, int total) {
  // The first argument counts finished pages, so the page being worked on is one higher. For three
  // pages, 0 reads as page 1 of 3, 2 as page 3 of 3, and 3 as finishing up.
  if (total > 0 && rendered >= total)
    return QStringLiteral("Finishing up \u2014 assembling your document.");
  if (total > 1)
    return QStringLiteral("Rendering page %1 of %2\u2026")
        .arg(std::min(rendered + 1, total))
        .arg(total);
  return QStringLiteral("Rendering your page\u2026");
}

QString planPdfExportProgressPercent(int rendered, int total) {
  // A total of zero gives 0% instead of a division by zero. One page of three rounds to 33%, two
  // to 67%.
  const double value = total > 0 ? static_cast<double>(rendered) / total : 0.0;
  return QString::number(std::lround(value * 100)) + '%';
}

OpenCanvasView openCanvasView(const CanvasSession &session) {
  const FileConversionState &picture = session.fileProcessing().state();
  CanvasLocalNotifier &canvas = session.canvas();
  // The picture travels with the id of the page it came from, so renderCurrentView can refuse a
  // picture of another page. The values are positional and must follow the order of the struct's
  // fields.
  return {session.providers().activePage.value(),
          picture.background,
          picture.sourcePageId,
          picture.orientation,
          canvas.viewportSize(),
          canvas.transformationController().value()};
}

PlanPdfExportController::PlanPdfExportController(PlanPdfExportServices services, Project project,
                                                 std::optional<ProjectPage> currentPage,
                                                 QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_project(std::move(project)),
      m_panelPage(std::move(currentPage)), m_logo(SvgToPicture::loadPreserveAspect()) {
  // A missing logo is not fatal: the panel still works, and full sheets are rendered with the
  // watermark switched off.
  if (!m_logo)
    qCWarning(lcPlanPdfExport).noquote()
        << "[PlanPdfExport] failed to load watermark logo: the logo asset could not be read";
}

PlanPdfExportController::~PlanPdfExportController() = default;

void PlanPdfExportController::setState(PlanPdfExportState state) {
  // Listeners connected directly run inside the emit and can change the state again. Code that
  // goes on after this call has to read m_state afresh and not reuse its earlier copy.
  m_state = std::move(state);
  emit stateChanged();
}

void PlanPdfExportController::release() {
  // The tasks are ended before deletion is scheduled, and deleteLater leaves the object in place
  // until control is back in the event loop.
  m_tasks.end();
  deleteLater();
}

QString PlanPdfExportController::exportFileName(const QString &projectName) {
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
  static const QRegularExpression underscores(QStringLiteral("_+"));
  static const QRegularExpression edges(QStringLiteral("^_|_$"));
  // The steps build on each other: "(Draft) _v1" becomes "_Draft__v1", then "_Draft_v1", then
  // "Draft_v1". Because runs are collapsed first, removing a single underscore at each end is
  // enough. A name with no allowed character ends up empty and takes the fallback.
  QString name = projectName.trimmed();
  name.replace(unsafe, QStringLiteral("_"));
  name.replace(underscores, QStringLiteral("_"));
  name.remove(edges);
  if (name.isEmpty())
    name = QStringLiteral("tavrin");
  return name + QStringLiteral("_plan_export.pdf");
}

// Page list ----------------------------------------------------------------------------------

const std::vector<ProjectPage> &PlanPdfExportController::pageList() const {
  // Until a list arrives, or when it is empty, the project's own preview pages stand in. The
  // result refers to a member, so it must not be held across a call to setPageList.
  return m_listed.empty() ? m_project.pagesPreview : m_listed;
}

void PlanPdfExportController::setPageList(std::vector<ProjectPage> listed, bool loading) {
  m_listed = std::move(listed);
  m_listFromController = !m_listed.empty();
  m_listLoading = loading;
  // A copy: a hydration can update the page list, which comes back here.
  const std::vector<ProjectPage> pages = pageList();
  ensureSelection(pages, m_listFromController);
  for (const ProjectPage &page : pages)
    queueThumbnailTakeoffHydration(page);
  // The list and its loading flag are not part of m_state, so this signal is needed even if
  // neither the selection nor a hydration changed anything.
  emit stateChanged();
}

OpenCanvasView PlanPdfExportController::openView() const {
  return m_services.openView ? m_services.openView() : OpenCanvasView();
}

void PlanPdfExportController::openPageChanged() { emit stateChanged(); }

// The list mirrors the stored pages; a page listed without its measurements shows the stored
// page read for it.
ProjectPage PlanPdfExportController::thumbnailPreviewPageFor(const ProjectPage &page) const {
  if (measurementsKnown(page))
    return page;
  const auto hydrated = m_state.hydratedThumbnailPages.find(page.uid);
  return hydrated == m_state.hydratedThumbnailPages.end() ? page
                                                          : preferHydrated(page, hydrated->second);
}

std::vector<ProjectPage> PlanPdfExportController::shownPages() const {
  std::vector<ProjectPage> shown;
  for (const ProjectPage &page : pageList())
    shown.push_back(thumbnailPreviewPageFor(page));
  return shown;
}

std::optional<ProjectPage> PlanPdfExportController::currentPage() const {
  const std::vector<ProjectPage> &pages = pageList();
  const std::optional<ProjectPage> open = openView().page;
  // The open page comes first, but only if it belongs to this project. Its list entry is preferred
  // because that can carry measurements read later. After it come the page the panel was opened
  // with and the first page listed.
  if (open && open->projectUID == m_project.uid) {
    for (const ProjectPage &page : pages)
      if (page.uid == open->uid)
        return thumbnailPreviewPageFor(page);
    return open;
  }
  if (m_panelPage && m_panelPage->projectUID == m_project.uid)
    return m_panelPage;
  if (pages.empty())
    return std::nullopt;
  return pages.front();
}

int PlanPdfExportController::selectedCount() const {
  int count = 0;
  // Counts over the list and not over the set, since the set can hold ids that are not listed.
  for (const ProjectPage &page : pageList())
    count += m_state.selectedPageIds.count(page.uid) ? 1 : 0;
  return count;
}

// Selection: the project's page preview selects what it offers; only the page controller's list
// marks the selection initialised, and pages it adds later join the selection once.
void PlanPdfExportController::ensureSelection(const std::vector<ProjectPage> &pages,
                                              bool fromController) {
  // An empty list leaves the selection alone, so a list that is briefly empty does not wipe the
  // user's choices.
  if (pages.empty())
    return;
  // Starting from the ids that are both selected and listed drops the pages that have gone from
  // the list.
  std::set<QString> kept;
  for (const ProjectPage &page : pages)
    if (m_state.selectedPageIds.count(page.uid))
      kept.insert(page.uid);
  // The offered ids are remembered, so a page the user has unticked is not ticked again when the
  // same list is set once more.
  if (!m_state.selectionInitialized)
    for (const ProjectPage &page : pages)
      if (m_offeredPageIds.insert(page.uid).second)
        kept.insert(page.uid);
  // The first list from the page controller must be recorded even when it leaves the selected ids
  // as they were.
  const bool initialize = fromController && !m_state.selectionInitialized;
  if (!initialize && kept == m_state.selectedPageIds)
    return;
  PlanPdfExportState next = m_state;
  next.selectedPageIds = std::move(kept);
  next.selectionInitialized = next.selectionInitialized || fromController;
  setState(std::move(next));
}

void PlanPdfExportController::togglePageSelection(const ProjectPage &page) {
  // The current view exports one page whatever is ticked, so ticks are frozen in that mode.
  if (m_state.exportMode == PlanExportMode::currentView)
    return;
  PlanPdfExportState next = m_state;
  // The erase returns 0 when the id was not selected, and only then is it inserted.
  if (!next.selectedPageIds.erase(page.uid))
    next.selectedPageIds.insert(page.uid);
  setState(std::move(next));
}

// Options ------------------------------------------------------------------------------------

void PlanPdfExportController::setExportMode(PlanExportMode mode) {
  if (m_state.exportMode == mode)
    return;
  PlanPdfExportState next = m_state;
  next.exportMode = mode;
  setState(std::move(next));
  // The mode is not part of the preview key, so a preview already rendered comes straight from the
  // cache.
  if (m_state.previewPage)
    showPreviewPage(*m_state.previewPage);
}

void PlanPdfExportController::setColorMode(PlanExportColorMode mode) {
  // Colour does not enter the preview key either, so no new render is requested.
  PlanPdfExportState next = m_state;
  next.colorMode = mode;
  setState(std::move(next));
}

void PlanPdfExportController::setIncludeMeasurements(bool include) {
  if (m_state.includeMeasurements == include)
    return;
  PlanPdfExportState next = m_state;
  next.includeMeasurements = include;
  setState(std::move(next));
  // Measurements are painted into the preview image, so switching them needs the render stored
  // under the other key.
  if (m_state.previewPage)
    showPreviewPage(*m_state.previewPage);
}

void PlanPdfExportController::setIncludeMeasurementCard(bool include) {
  PlanPdfExportState next = m_state;
  next.includeMeasurementCard = include;
  setState(std::move(next));
}

void PlanPdfExportController::setCardPlacement(const QString &pageUid,
                                               const PlanMeasurementCardPlacement &placement) {
  PlanPdfExportState next = m_state;
  // Kept by page uid and looked up when a page has been rendered, so a card moved during an export
  // still counts for pages not finished yet.
  next.cardPlacements[pageUid] = placement;
  setState(std::move(next));
}

// Measurements of a page ---------------------------------------------------------------------

ProjectPage PlanPdfExportController::storedPage(const ProjectPage &page, bool reportMissing) const {
  // With no fetch service, or when it finds nothing, the page passed in is used as it is. The flag
  // only adds a log entry and does not stop the export.
  std::optional<ProjectPage> stored;
  if (m_services.fetchPageById)
    stored = m_services.fetchPageById(page.uid);
  const ProjectPage resolved = stored ? *stored : page;
  if (reportMissing && !measurementsKnown(resolved))
    qCDebug(lcPlanPdfExport).noquote()
        << QStringLiteral("[PlanPdfExport] page %1 (%2) expected %3 measurements but none were "
                          "available for export.")
               .arg(resolved.uid, resolved.name)
               .arg(resolved.measurementsCount);
  return resolved;
}

// A page is read again only when its list entry changes: a card drag rebuilds on every move.
void PlanPdfExportController::queueThumbnailTakeoffHydration(const ProjectPage &page) {
  if (measurementsKnown(page) || m_state.hydratedThumbnailPages.count(page.uid))
    return;
  if (const auto tried = m_hydrationTried.find(page.uid);
      tried != m_hydrationTried.end() && tried->second == page)
    return;
  // Noted before the read, so a page that yields nothing is not fetched again until its list entry
  // differs.
  m_hydrationTried[page.uid] = page;
  const ProjectPage stored = storedPage(page, false);
  if (stored.measurements.empty())
    return;
  // The state is stored before the page is handed on, because that call can lead back into
  // setPageList, which must then find this page already hydrated.
  PlanPdfExportState next = m_state;
  next.hydratedThumbnailPages[page.uid] = stored;
  setState(std::move(next));
  if (m_services.upsertPageInState)
    m_services.upsertPageInState(stored);
}

// Preview ------------------------------------------------------------------------------------

void PlanPdfExportController::setPreviewPage(const ProjectPage &page) {
  // Opening a preview in full-sheet mode also ticks the page; the current view mode has no use for
  // that.
  if (m_state.exportMode == PlanExportMode::fullSheet && !m_state.selectedPageIds.count(page.uid)) {
    PlanPdfExportState next = m_state;
    next.selectedPageIds.insert(page.uid);
    setState(std::move(next));
  }
  showPreviewPage(page);
}

void PlanPdfExportController::showPreviewPage(const ProjectPage &page) {
  const PreviewRenderKey key{page.uid, m_state.includeMeasurements};
  PlanPdfExportState next = m_state;
  next.previewPage = page;
  next.previewError.reset();
  // A cached render is shown at once, and clearing the pending key keeps a render still under way
  // for another page from replacing it.
  if (const auto cached = m_previewRenders.find(key); cached != m_previewRenders.end()) {
    next.previewRender = cached->second;
    next.pendingPreviewKey.reset();
    setState(std::move(next));
    return;
  }
  // The pending key has to be set before the render starts, since renderPreview compares its own
  // key with it on finishing. Until then the earlier render stays in the state.
  next.pendingPreviewKey = key;
  setState(std::move(next));
  // If the same key is already being rendered, that run will deliver the result and no second one
  // starts.
  if (m_previewRendersInFlight.insert(key).second)
    renderPreview(page, key);
}

void PlanPdfExportController::closePreview() {
  PlanPdfExportState next = m_state;
  next.previewPage.reset();
  next.previewRender.reset();
  // A render under way is not stopped; without a pending key its result only goes into the cache
  // and does not reopen the preview.
  next.pendingPreviewKey.reset();
  next.previewError.reset();
  setState(std::move(next));
}

QCoro::Task<void> PlanPdfExportController::renderPreview(ProjectPage page, PreviewRenderKey key) {
  // The page and key are parameters by value because the coroutine outlives the call that started
  // it.
  std::optional<PlanRenderedPdfPage> rendered;
  std::optional<QString> failure;
  try {
    // Placements are left out, so a cached render never carries an outdated card position. No
    // canvas callback is passed either: cached images must not be painted over by a later page.
    co_await renderFullSheetPages({page}, key.includeMeasurements, false,
                                  [&rendered](PlanRenderedPdfPage done) -> QCoro::Task<void> {
                                    rendered = std::move(done);
                                    co_return;
                                  });
    if (!rendered)
      throw badState("Unable to render " + page.name + ".");
  } catch (const OwnerGone &) {
    co_return;
  } catch (const std::exception &error) {
    failure = QString::fromUtf8(error.what());
  }
  // Cleared on success and on failure alike. Only a success is cached, so asking for a failed page
  // again starts a new attempt.
  m_previewRendersInFlight.erase(key);
  if (rendered)
    m_previewRenders[key] = *rendered;
  // The user may have moved to another page or option meanwhile; the result then stays in the
  // cache and the visible state is left alone.
  if (m_state.pendingPreviewKey != key)
    co_return;
  PlanPdfExportState next = m_state;
  next.pendingPreviewKey.reset();
  if (rendered) {
    next.previewRender = std::move(rendered);
    next.previewError.reset();
  } else {
    next.previewError = failure;
  }
  setState(std::move(next));
}

// Rendering ----------------------------------------------------------------------------------

QCoro::Task<PlanRenderedPdfPage>
PlanPdfExportController::renderStoredPage(ProjectPage page, bool includeMeasurements,
                                          bool withPlacement,
                                          std::function<QCoro::Task<QImage>()> canvas) {
  // Reads the page anew, loads its picture, paints both at full-sheet resolution and returns the
  // image with its size in points. The canvas callback may supply an image to paint over; without
  // one a new image is used.
  const ProjectPage exportPage = storedPage(page, true);
  PlanPageDrawing drawing;
  try {
    drawing.picture = co_await m_tasks.guard(m_services.loadPagePicture(exportPage));
  } catch (const OwnerGone &) {
    // Passed on unchanged, so callers can tell a closing panel from a page that failed.
    throw;
  } catch (const std::exception &error) {
    qCWarning(lcPlanPdfExport).noquote()
        << "[PlanPdfExport] page picture failed: " + QString::fromUtf8(error.what());
    throw badState("Unable to render " + exportPage.name + ".");
  }
  // The scale is left out together with the measurements, so the drawing then holds only the
  // picture and the unit system.
  if (includeMeasurements) {
    drawing.measurements = exportPage.measurements;
    drawing.scale = exportPage.scale;
  }
  drawing.measurementSystem = exportPage.measurementSystem;

  FullPagePainter painter;
  // The page state is built from the drawing before the next line moves the picture out of it.
  painter.state = planPageState(drawing);
  painter.background = std::move(drawing.picture);
  painter.devicePixelRatio = m_services.devicePixelRatio;
  painter.showWatermark = m_logo.has_value();
  painter.logo = m_logo;
  painter.watermarkColor = m_services.watermarkColor;
  painter.showMeasurementText = includeMeasurements && m_services.showMeasurementText;
  painter.canvasDims = m_services.canvasDims;
  const QSizeF logical =
      FullPagePainter::logicalSizeFor(painter.background, m_services.devicePixelRatio);
  // Asked for only after the picture has loaded, so the wait for the previous page's image
  // overlaps with the loading.
  QImage reused = canvas ? co_await m_tasks.guard(canvas()) : QImage();
  const QImage image = co_await m_tasks.guard(ShareService::captureOffscreen(
      logical, [painter](QPainter &p, QSizeF size) { painter.paint(p, size); },
      m_services.devicePixelRatio, kFullSheetMultiplier, Qt::white, std::move(reused)));
  if (image.isNull())
    throw badState("Unable to capture " + exportPage.name + ".");
  PlanRenderedPdfPage rendered;
  rendered.page = exportPage;
  rendered.image = image;
  rendered.pageSize =
      resolvePlanPdfPageSize(exportPage.pdfPageWidthPts, exportPage.pdfPageHeightPts, logical);
  if (withPlacement)
    if (const auto placed = m_state.cardPlacements.find(exportPage.uid);
        placed != m_state.cardPlacements.end())
      rendered.cardPlacement = placed->second;
  co_return rendered;
}

QCoro::Task<void> PlanPdfExportController::renderFullSheetPages(
    std::vector<ProjectPage> pages, bool includeMeasurements, bool withPlacements,
    std::function<QCoro::Task<void>(PlanRenderedPdfPage)> onPage,
    std::function<QCoro::Task<void>()> canvasFree) {
  QImage previous; // the image of the page before, kept only to be painted over
  // Waits until the earlier image is no longer in use, then gives it away. The exchange leaves
  // `previous` empty: QImage shares its pixels, and a second holder would make painting copy them.
  const std::function<QCoro::Task<QImage>()> canvas = [&]() -> QCoro::Task<QImage> {
    co_await canvasFree();
    co_return std::exchange(previous, QImage());
  };
  for (const ProjectPage &page : pages) {
    PlanRenderedPdfPage rendered = co_await renderStoredPage(
        page, includeMeasurements, withPlacements, canvasFree ? canvas : nullptr);
    // Taken before the page is moved into onPage. Without a canvasFree callback nothing is kept,
    // as the receiver may hold on to the image.
    if (canvasFree)
      previous = rendered.image;
    // Each page is handed over and awaited before the next begins, which keeps the document in the
    // order of the list.
    co_await m_tasks.guard(onPage(std::move(rendered)));
  }
}

QCoro::Task<PlanRenderedPdfPage> PlanPdfExportController::renderCurrentView(ProjectPage page) {
  page = storedPage(page, true);
  // Read once, so the picture, viewport and matrix used below belong to the same moment.
  const OpenCanvasView view = openView();
  if (!view.picture || view.pictureOf != page.uid)
    throw badState("Open the page on the Home tab before exporting current view.");
  if (!view.viewportSize || view.viewportSize->width() <= 0 || view.viewportSize->height() <= 0)
    throw badState("Current view is not available yet.");
  const bool measured = m_state.includeMeasurements;
  // Without measurements the notes stay.
  std::vector<CanvasMeasurement> shown;
  for (const CanvasMeasurement &measurement : page.measurements)
    if (measured || measurement.measurementType == CanvasMeasurmentType::note)
      shown.push_back(measurement);
  const CanvasState state = withPageMeasurements(CanvasState(), shown, page.scale,
                                                 page.measurementSystem, view.orientation);
  // These locals exist for the painting lambda, which captures by value. Using a member inside it
  // would capture `this` and tie the painting to the controller's lifetime.
  const QSizeF size = *view.viewportSize;
  const QTransform matrix = view.matrix;
  const ImageBackground background = *view.picture;
  const double dpr = m_services.devicePixelRatio;
  const CanvasDims dims = m_services.canvasDims;
  const bool fill = measured && m_services.showFillAreaColor;
  const bool texts = measured && m_services.showMeasurementText;
  const std::optional<LogoPicture> logo = m_logo;
  const QColor color = m_services.watermarkColor;
  const QImage image = co_await m_tasks.guard(ShareService::captureOffscreen(
      size,
      [=](QPainter &p, QSizeF logical) {
        p.fillRect(QRectF(QPointF(0, 0), logical), Qt::white);
        p.save();
        p.setClipRect(QRectF(QPointF(0, 0), logical));
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        CanvasPainterInputs inputs;
        inputs.state = state;
        // Points to the lambda's own copy, which lives as long as the painting does.
        inputs.background = &background;
        // The lengths of the matrix rows give the zoom even when the view is turned: a quarter
        // turn at double size has m11 = 0 and m12 = 2, and the result is 2. The larger axis
        // counts.
        inputs.zoom = std::max(std::hypot(matrix.m11(), matrix.m12()),
                               std::hypot(matrix.m21(), matrix.m22()));
        inputs.devicePixelRatio = dpr;
        inputs.canvasDims = dims;
        inputs.measurementSystem = state.measurementSystem;
        inputs.showFillAreaColor = fill;
        inputs.showMeasurementText = texts;
        CanvasPainterMobile(std::move(inputs)).paint(p, matrix);
        // Ends the clip and hints set for the canvas, so the watermark is painted over it in plain
        // viewport coordinates.
        p.restore();
        FullPagePainter::paintWatermark(p, logical, color, logo);
      },
      dpr, kCurrentViewMultiplier));
  if (image.isNull())
    throw badState("Unable to capture current view.");
  PlanRenderedPdfPage rendered;
  rendered.page = page;
  rendered.image = image;
  // One viewport unit becomes one point, so a view of 800 by 600 makes a page of 800 by 600
  // points.
  rendered.pageSize = size;
  if (const auto placed = m_state.cardPlacements.find(page.uid);
      placed != m_state.cardPlacements.end())
    rendered.cardPlacement = placed->second;
  co_return rendered;
}

// Export -------------------------------------------------------------------------------------

QCoro::Task<void> PlanPdfExportController::exportPdf() {
  // Nothing suspends between this check and runExport setting the flag, so a second click cannot
  // start a parallel export.
  if (m_state.isExporting)
    co_return;
  // Copied now, so options changed while pages render do not mix into this document.
  const PlanPdfExportOptions options{m_state.exportMode, m_state.colorMode,
                                     m_state.includeMeasurements, m_state.includeMeasurementCard};
  std::vector<ProjectPage> selected;
  // Walking the list gives the pages in list order, which the id set does not keep, and with any
  // measurements hydrated for it.
  for (const ProjectPage &page : shownPages())
    if (m_state.selectedPageIds.count(page.uid))
      selected.push_back(page);
  const std::optional<ProjectPage> current = currentPage();
  std::vector<ProjectPage> exportPages =
      resolvePlanPdfExportPages(current, options.exportMode, selected);
  if (options.exportMode == PlanExportMode::fullSheet && exportPages.empty()) {
    m_services.showMessage(QStringLiteral("Select at least one page."));
    co_return;
  }
  if (options.exportMode == PlanExportMode::currentView && !current) {
    m_services.showMessage(QStringLiteral("Open a page before exporting current view."));
    co_return;
  }
  co_await runExport(std::move(exportPages), options);
}

QCoro::Task<void> PlanPdfExportController::runExport(std::vector<ProjectPage> exportPages,
                                                     PlanPdfExportOptions options) {
  // In current view mode the page vector must not be empty, because its first entry is used.
  PlanPdfExportState next = m_state;
  next.isExporting = true;
  next.renderedPageCount = 0;
  next.totalPageCount =
      options.exportMode == PlanExportMode::currentView ? 1 : static_cast<int>(exportPages.size());
  setState(std::move(next));

  std::optional<QString> failure;
  try {
    // Its temporary files go with it when the export ends, however it ends.
    PlanPdfExportService pdf(options);
    if (options.exportMode == PlanExportMode::currentView) {
      PlanRenderedPdfPage view = co_await renderCurrentView(exportPages.front());
      co_await m_tasks.guard(pdf.add(std::move(view)));
    } else {
      int rendered = 0;
      // While a page's pixels are compressed the next page's picture loads; that page is then
      // painted over the same image, not into a new one beside it.
      co_await renderFullSheetPages(
          exportPages, options.includeMeasurements, true,
          [this, &pdf, &rendered](PlanRenderedPdfPage page) -> QCoro::Task<void> {
            co_await m_tasks.guard(pdf.add(std::move(page)));
            // Copied after the await: a copy taken before it would undo whatever the user changed
            // in the panel meanwhile.
            PlanPdfExportState progress = m_state;
            progress.renderedPageCount = ++rendered;
            setState(std::move(progress));
          },
          [&pdf] { return pdf.drain(); });
    }
    PlanPdfExportState done = m_state;
    // The current view never counts its page above, so this line brings it from 0 to 1 of 1 and
    // the status to finishing up before the save dialog opens.
    done.renderedPageCount = done.totalPageCount;
    setState(std::move(done));
    // The document is completed straight into the chosen file. The panel closing (the window
    // with it) closes the dialog: the export ends there and writes no file.
    SaveFileDialog &dialog = m_services.saveDialog;
    const std::optional<QString> path = co_await m_tasks.guard(
        saveWrittenFile(dialog, {QStringLiteral("pdf")}, QStringLiteral("Save Plan PDF"),
                        exportFileName(m_project.name),
                        [&pdf](QString chosen) { return pdf.finish(std::move(chosen)); }),
        [&dialog] { dialog.cancelOpen(); });
    // A dismissed save dialog wrote nothing, so nothing is ready.
    if (path)
      m_services.showMessage(QStringLiteral("PDF export ready."));
  } catch (const OwnerGone &) {
    // The panel is gone, so neither a message nor a state change may follow; leaving the block
    // above has already destroyed the PDF service.
    co_return;
  } catch (const std::exception &error) {
    failure = QString::fromUtf8(error.what());
  }
  if (failure) {
    qCWarning(lcPlanPdfExport).noquote() << "[PlanPdfExport] failed: " + *failure;
    m_services.showMessage("PDF export failed: " + *failure);
  }
  // Reached after a save, a dismissed dialog and a failure alike, so the panel can export again in
  // each case.
  PlanPdfExportState end = m_state;
  end.isExporting = false;
  setState(std::move(end));
}

} // namespace tavrin
