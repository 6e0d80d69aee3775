// The plan PDF export panel's state and work: which pages are chosen, the export options, the
// preview renders (cached per page and measurements option), the card placements, the thumbnail
// measurement loads and the export itself, which paints each stored page from its values (never
// the live canvas), streams the pages into the PDF and saves it through the save dialog.
#pragma once

#include "canvas/model/file_processing_notifier.h"
#include "domain/canvas_dims.h"
#include "domain/image_background.h"
#include "domain/project.h"
#include "domain/project_page.h"
#include "export/model/plan_pdf_export_types.h"
#include "export/model/svg_to_picture.h"
#include "support/task_scope.h"

#include <QColor>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include "support/coro.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tavrin {

class CanvasSession;
class SaveFileDialog;

// A preview render is reused only for the same page and the same measurements option.
struct PreviewRenderKey {
  QString pageUid;
  bool includeMeasurements = true;

  bool operator==(const PreviewRenderKey &) const = default;
  bool operator<(const PreviewRenderKey &other) const {
    return pageUid != other.pageUid ? pageUid < other.pageUid
                                    : includeMeasurements < other.includeMeasurements;
  }
};

struct PlanPdfExportState {
  std::set<QString> selectedPageIds;
  // Set by the first non-empty page list of the page controller (not by the project's preview).
  bool selectionInitialized = false;
  std::map<QString, ProjectPage> hydratedThumbnailPages; // stored pages read for the grid
  PlanExportMode exportMode = PlanExportMode::fullSheet;
  PlanExportColorMode colorMode = PlanExportColorMode::color;
  bool includeMeasurements = true;
  bool includeMeasurementCard = true;
  bool isExporting = false;
  int renderedPageCount = 0;
  int totalPageCount = 0;
  std::optional<ProjectPage> previewPage; // none shows the grid
  std::optional<PlanRenderedPdfPage> previewRender;
  std::optional<PreviewRenderKey> pendingPreviewKey;
  std::optional<QString> previewError;
  std::map<QString, PlanMeasurementCardPlacement> cardPlacements; // by page uid
};

// The progress overlay's status line for `rendered` of `total` pages.
QString planPdfExportProgressStatus(int rendered, int total);
// The bar's percentage, "0%" to "100%".
QString planPdfExportProgressPercent(int rendered, int total);

// What the canvas shows now, read only for a current-view export and to know the open page.
struct OpenCanvasView {
  std::optional<ProjectPage> page;        // the page open on the canvas
  std::optional<ImageBackground> picture; // as shown, turns included
  std::optional<QString> pictureOf;       // the page `picture` belongs to
  PageOrientation orientation;            // how `picture` lies against the stored page
  std::optional<QSizeF> viewportSize;     // none until the viewer has a positive size
  QTransform matrix;                      // canvas units to viewport pixels
};

// What `session` shows now.
OpenCanvasView openCanvasView(const CanvasSession &session);

// What the controller uses; references outlive it.
struct PlanPdfExportServices {
  SaveFileDialog &saveDialog;
  std::function<void(const QString &)> showMessage;
  // The page as the local store holds it, with its measurements and scale; none when gone.
  std::function<std::optional<ProjectPage>(const QString &pageId)> fetchPageById;
  std::function<void(const ProjectPage &)> upsertPageInState;
  // The stored page's picture, unturned; throws when it cannot be had.
  std::function<QCoro::Task<ImageBackground>(ProjectPage page)> loadPagePicture;
  // What the canvas shows now; an empty view once the canvas has gone.
  std::function<OpenCanvasView()> openView;
  double devicePixelRatio = 1.0;
  bool showMeasurementText = true;
  bool showFillAreaColor = true;
  QColor watermarkColor{0xFF0F83FF};
  CanvasDims canvasDims;
};

class PlanPdfExportController : public QObject {
  Q_OBJECT
public:
  static constexpr double kFullSheetMultiplier = 4.0;
  static constexpr double kCurrentViewMultiplier = 3.0;

  PlanPdfExportController(PlanPdfExportServices services, Project project,
                          std::optional<ProjectPage> currentPage, QObject *parent = nullptr);
  ~PlanPdfExportController() override;

  const PlanPdfExportState &state() const { return m_state; }
  const Project &project() const { return m_project; }

  // The page controller's list (empty while it has none) and its loading flag. An empty list
  // shows the project's page preview.
  void setPageList(std::vector<ProjectPage> listed, bool loading);
  bool isListLoading() const { return m_listLoading; }
  // The pages of the grid, with the best measurements known for each.
  std::vector<ProjectPage> shownPages() const;
  // The page open on the canvas when it belongs to the project, else the panel's page, else the
  // first page.
  std::optional<ProjectPage> currentPage() const;
  // Selected pages among those shown.
  int selectedCount() const;
  // Call when another page was opened (the current page follows it).
  void openPageChanged();

  void setExportMode(PlanExportMode mode);
  void setColorMode(PlanExportColorMode mode);
  void setIncludeMeasurements(bool include);
  void setIncludeMeasurementCard(bool include);
  void togglePageSelection(const ProjectPage &page);
  // Selects the page (full sheet) and shows its preview.
  void setPreviewPage(const ProjectPage &page);
  void closePreview();
  void setCardPlacement(const QString &pageUid, const PlanMeasurementCardPlacement &placement);

  // Renders, builds and saves the PDF of the chosen pages; messages through showMessage.
  QCoro::Task<void> exportPdf();

  // The panel is gone: running work is cancelled (an open save dialog closes, nothing is
  // written) and the controller deletes itself.
  void release();

  // "<project name>_plan_export.pdf" with the name made safe for a file name.
  static QString exportFileName(const QString &projectName);

signals:
  void stateChanged();

private:
  void setState(PlanPdfExportState state);
  const std::vector<ProjectPage> &pageList() const;
  OpenCanvasView openView() const;
  ProjectPage thumbnailPreviewPageFor(const ProjectPage &page) const;
  void ensureSelection(const std::vector<ProjectPage> &pages, bool fromController);
  void queueThumbnailTakeoffHydration(const ProjectPage &page);
  // The page as stored, read once for each render: its measurements and scale.
  ProjectPage storedPage(const ProjectPage &page, bool reportMissing) const;
  void showPreviewPage(const ProjectPage &page);
  QCoro::Task<void> renderPreview(ProjectPage page, PreviewRenderKey key);
  // Paints each stored page and hands it to `onPage` in order. With `canvasFree`, each page after
  // the first is painted over the image of the page before, once its picture is loaded and
  // `canvasFree` has completed: it completes when nothing else holds that image any more.
  QCoro::Task<void>
  renderFullSheetPages(std::vector<ProjectPage> pages, bool includeMeasurements,
                       bool withPlacements,
                       std::function<QCoro::Task<void>(PlanRenderedPdfPage)> onPage,
                       std::function<QCoro::Task<void>()> canvasFree = {});
  // `canvas` yields the image to paint over (see ShareService::captureOffscreen); none paints a
  // new one.
  QCoro::Task<PlanRenderedPdfPage>
  renderStoredPage(ProjectPage page, bool includeMeasurements, bool withPlacement,
                   std::function<QCoro::Task<QImage>()> canvas = {});
  QCoro::Task<PlanRenderedPdfPage> renderCurrentView(ProjectPage page);
  QCoro::Task<void> runExport(std::vector<ProjectPage> exportPages, PlanPdfExportOptions options);

  PlanPdfExportServices m_services;
  Project m_project;
  std::optional<ProjectPage> m_panelPage;
  std::optional<LogoPicture> m_logo;
  PlanPdfExportState m_state;
  std::vector<ProjectPage> m_listed;
  bool m_listFromController = false;
  bool m_listLoading = true;
  std::set<QString> m_offeredPageIds;              // pages ever offered for selection
  std::map<QString, ProjectPage> m_hydrationTried; // the list entry each load was tried for
  std::map<PreviewRenderKey, PlanRenderedPdfPage> m_previewRenders;
  std::set<PreviewRenderKey> m_previewRendersInFlight;
  TaskScope m_tasks; // last: its work stops before the rest goes
};

} // namespace tavrin
