/*
 * Shows the controller's state as one of four screens under a header: loading, empty, page grid or
 * page preview. Each stateChanged runs refresh, which reads the state anew, fills the fitting
 * screen and updates the layers above it. User actions go to the controller rather than changing
 * the widgets here. Cards are rebuilt when the key made from their data changes, while their
 * positions are worked out again whenever the body or the grid's viewport is resized.
 */
#include "export/ui/plan_pdf_export_panel.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "export/model/plan_pdf_export_controller.h"
#include "export/ui/plan_pdf_export_header.h"
#include "export/ui/plan_pdf_export_page_card.h"
#include "export/ui/plan_pdf_export_preview.h"
#include "export/ui/plan_pdf_export_progress_overlay.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// An upper limit: layoutGrid adds a column rather than let a card grow wider than this.
constexpr int kMaxCardWidth = 260;
constexpr int kGridSpacing = 20;
constexpr int kGridPadding = 24;
constexpr double kCardAspect = 0.76; // width over height

// Joins the data the cards are built from into one string, so that equal keys mean the grid can
// stay. A selected page "a" named Ground, with a count of 3 and 3 measurements held, adds
// "|a:Ground:3:3s". Anything new that a card shows must be added here, or a change to it will not
// reach the screen.
QString gridKey(const std::vector<ProjectPage> &pages, const PlanPdfExportState &state,
                const std::optional<ProjectPage> &current) {
  QString key = QString::number(static_cast<int>(state.exportMode)) +
                (state.includeMeasurements ? "m" : "-") + (current ? current->uid : QString());
  for (const ProjectPage &page : pages)
    key += '|' + page.uid + ':' + page.name + ':' + QString::number(page.measurementsCount) + ':' +
           QString::number(page.measurements.size()) +
           (state.selectedPageIds.count(page.uid) ? "s" : "");
  return key;
}

} // namespace

// The controller must not be null here: the header takes it by reference and its signal is
// connected below. Later uses test the stored pointer first.
PlanPdfExportPanel::PlanPdfExportPanel(PlanPdfExportController *controller,
                                       PlanPdfExportWidgetServices services,
                                       std::function<void()> onRefresh,
                                       std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_thumbnails(services.thumbnails) {
  setAccessibleName(QStringLiteral("Plan PDF export"));
  setAutoFillBackground(true);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_header = new PlanPdfExportHeader(
      *controller, std::move(onRefresh),
      [this] {
        if (m_controller)
          m_controller->exportPdf();
      },
      std::move(onClose), this);
  column->addWidget(m_header);
  auto *divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  divider->setAccessibleName(QStringLiteral("Divider"));
  column->addWidget(divider);

  m_body = new QWidget(this);
  m_content = new QStackedLayout(m_body);
  m_loading = new QLabel(QStringLiteral("Loading pages\u2026"), m_body);
  m_loading->setAlignment(Qt::AlignCenter);
  m_loading->setAccessibleName(QStringLiteral("Loading pages"));
  m_content->addWidget(m_loading);

  m_empty = new QWidget(m_body);
  m_empty->setAccessibleName(QStringLiteral("No pages"));
  auto *emptyLayout = new QVBoxLayout(m_empty);
  emptyLayout->addStretch(1);
  auto *emptyIcon = new QLabel(m_empty);
  emptyIcon->setAlignment(Qt::AlignCenter);
  emptyIcon->setAccessibleName(QStringLiteral("No pages icon"));
  auto *emptyTitle = new QLabel(QStringLiteral("No pages yet"), m_empty);
  emptyTitle->setAlignment(Qt::AlignCenter);
  emptyTitle->setFont(appFont(16, 700));
  emptyTitle->setAccessibleName(emptyTitle->text());
  auto *emptyText = new QLabel(QStringLiteral("Add a plan page before exporting a PDF."), m_empty);
  emptyText->setAlignment(Qt::AlignCenter);
  emptyText->setAccessibleName(emptyText->text());
  followTextColor(emptyText, &AppTheme::secondaryText);
  emptyLayout->addWidget(emptyIcon);
  emptyLayout->addWidget(emptyTitle);
  emptyLayout->addWidget(emptyText);
  emptyLayout->addStretch(1);
  m_content->addWidget(m_empty);

  m_gridScroll = new QScrollArea(m_body);
  m_gridScroll->setAccessibleName(QStringLiteral("Page grid"));
  m_gridScroll->setFrameShape(QFrame::NoFrame);
  // layoutGrid sets the grid's size itself and makes it exactly as wide as the viewport, so no
  // horizontal bar is needed.
  m_gridScroll->setWidgetResizable(false);
  m_gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Created without a parent because setWidget hands it to the scroll area, which then owns it.
  m_grid = new QWidget();
  m_grid->setAccessibleName(QStringLiteral("Pages"));
  m_gridScroll->setWidget(m_grid);
  m_content->addWidget(m_gridScroll);

  m_preview = new PlanPageExportPreview(
      services,
      [this] {
        if (m_controller)
          m_controller->closePreview();
      },
      [this](const ProjectPage &page) {
        if (m_controller)
          m_controller->setPreviewPage(page);
      },
      [this](const QString &pageUid, const PlanMeasurementCardPlacement &placement) {
        if (m_controller)
          m_controller->setCardPlacement(pageUid, placement);
      },
      m_body);
  m_content->addWidget(m_preview);
  column->addWidget(m_body, 1);
  // The overlay and the refreshing label are in no layout and must follow the body by hand. The
  // viewport is watched too, since a vertical scroll bar narrows it without resizing the body.
  m_body->installEventFilter(this);
  m_gridScroll->viewport()->installEventFilter(this);

  m_refreshing = new QLabel(QStringLiteral("Refreshing pages"), m_body);
  m_refreshing->setAccessibleName(QStringLiteral("Refreshing pages"));
  m_refreshing->setContentsMargins(12, 6, 12, 6);
  m_refreshing->setAttribute(Qt::WA_StyledBackground);
  m_overlay = new PlanPdfExportProgressOverlay(m_body);
  m_overlay->hide();

  // The callback runs refresh, which uses the header, the screens and both layers, so it is
  // registered after they are built.
  followTheme(this, [this, emptyIcon] {
    const AppTheme &theme = AppTheme::current();
    emptyIcon->setPixmap(
        AppIcons::material(QStringLiteral("description"), 40, theme.secondaryText));
    m_refreshing->setStyleSheet(QStringLiteral("background:%1;border:1px solid %2;"
                                               "border-radius:12px;")
                                    .arg(theme.card.name(), theme.border.name()));
    // With the key cleared, the next pass through the grid makes new cards even though the pages
    // are the same.
    m_gridKey.clear();
    refresh();
  });
  connect(controller, &PlanPdfExportController::stateChanged, this, [this] { refresh(); });
  refresh();
}

PlanPdfExportPanel::~PlanPdfExportPanel() {
  if (m_controller)
    m_controller->release();
}

void PlanPdfExportPanel::refresh() {
  if (!m_controller)
    return;
  const PlanPdfExportState &state = m_controller->state();
  const std::vector<ProjectPage> pages = m_controller->shownPages();
  m_header->refresh();
  const bool loading = m_controller->isListLoading();
  // Having no pages is tested before the preview, so a preview page in the state is not shown
  // while the list is empty.
  if (pages.empty()) {
    m_content->setCurrentWidget(loading ? static_cast<QWidget *>(m_loading) : m_empty);
  } else if (state.previewPage) {
    // Filled from scratch on each pass. A page without a stored placement thus gets the default
    // one, not that of the page shown before.
    PlanPageExportPreviewInputs inputs;
    inputs.page = *state.previewPage;
    inputs.pages = pages;
    inputs.render = state.previewRender;
    inputs.isUpdating = state.pendingPreviewKey.has_value();
    inputs.error = state.previewError;
    inputs.colorMode = state.colorMode;
    inputs.includeMeasurementCard = state.includeMeasurementCard;
    if (const auto placed = state.cardPlacements.find(state.previewPage->uid);
        placed != state.cardPlacements.end())
      inputs.placement = placed->second;
    m_preview->setInputs(std::move(inputs));
    m_content->setCurrentWidget(m_preview);
  } else {
    rebuildGrid();
    m_content->setCurrentWidget(m_gridScroll);
  }
  // With no pages to show, the loading screen already tells this, so the label is kept for reloads
  // over existing pages.
  m_refreshing->setVisible(loading && !pages.empty());
  m_overlay->setVisible(state.isExporting);
  // Under the overlay nothing can be pressed or focused.
  for (QWidget *layer : {static_cast<QWidget *>(m_gridScroll), static_cast<QWidget *>(m_preview)})
    layer->setEnabled(!state.isExporting);
  m_overlay->setProgress(state.renderedPageCount, state.totalPageCount);
  // Runs last because it depends on which screen is current; for the grid it also lays the cards
  // out again.
  placeLayers();
}

void PlanPdfExportPanel::rebuildGrid() {
  const PlanPdfExportState &state = m_controller->state();
  const std::vector<ProjectPage> pages = m_controller->shownPages();
  const std::optional<ProjectPage> current = m_controller->currentPage();
  const QString key = gridKey(pages, state, current);
  // Without this test each state change, such as a step of export progress, would delete and
  // recreate the cards and their thumbnails.
  if (key == m_gridKey)
    return;
  m_gridKey = key;
  // Deleted at once, not with deleteLater, because layoutGrid looks the cards up again below and
  // would still count the old ones. A card must therefore not cause a rebuild from inside its own
  // signal; the selection mark queues its toggle for this reason.
  qDeleteAll(m_grid->findChildren<PlanPdfExportPageCard *>(Qt::FindDirectChildrenOnly));
  const bool currentView = state.exportMode == PlanExportMode::currentView;
  for (const ProjectPage &page : pages) {
    // In current-view mode the selected flag marks the current page, so that card gets the accent
    // outline; otherwise it follows the chosen page ids.
    PlanPdfExportCardInputs inputs{page,
                                   currentView ? (current && current->uid == page.uid)
                                               : state.selectedPageIds.count(page.uid) > 0,
                                   currentView, current && current->uid == page.uid,
                                   state.includeMeasurements};
    // The lambdas hold their own copy of the page, as the list it comes from ends with this
    // method.
    auto *card = new PlanPdfExportPageCard(
        std::move(inputs), m_thumbnails,
        [this, page] {
          if (m_controller)
            m_controller->togglePageSelection(page);
        },
        [this, page] {
          if (m_controller)
            m_controller->setPreviewPage(page);
        },
        m_grid);
    // A child added to a parent that is already visible stays hidden until it is shown.
    card->show();
  }
  layoutGrid();
}

// Cards come back in child order, which is the order of the pages they were created from. Raising
// a card would move it in that list and so in the grid.
void PlanPdfExportPanel::layoutGrid() {
  const QList<PlanPdfExportPageCard *> cards =
      m_grid->findChildren<PlanPdfExportPageCard *>(Qt::FindDirectChildrenOnly);
  const int width = std::max(1, m_gridScroll->viewport()->width());
  const int inner = std::max(1, width - 2 * kGridPadding);
  // Rounding up keeps cards within the maximum width. A viewport of 1000 leaves 952 inside the
  // padding; 972 / 280 = 3.47 gives 4 columns, each (952 - 60) / 4 = 223 wide and about 293 high.
  const int columns =
      std::max(1, static_cast<int>(std::ceil(double(inner + kGridSpacing) /
                                             double(kMaxCardWidth + kGridSpacing))));
  const double cardWidth = double(inner - (columns - 1) * kGridSpacing) / columns;
  const double cardHeight = cardWidth / kCardAspect;
  for (int i = 0; i < cards.size(); ++i) {
    const int row = i / columns;
    const int col = i % columns;
    // Each position is computed from the unrounded sizes, so rounding errors do not add up along a
    // row.
    cards[i]->setGeometry(QRectF(kGridPadding + col * (cardWidth + kGridSpacing),
                                 kGridPadding + row * (cardHeight + kGridSpacing), cardWidth,
                                 cardHeight)
                              .toRect());
  }
  // Rounds up to whole rows: 10 cards in 4 columns give 13 / 4 = 3, and no cards give 0.
  const int rows = (static_cast<int>(cards.size()) + columns - 1) / columns;
  m_grid->resize(width, static_cast<int>(2 * kGridPadding + rows * cardHeight +
                                         std::max(0, rows - 1) * kGridSpacing));
}

bool PlanPdfExportPanel::eventFilter(QObject *watched, QEvent *event) {
  if ((watched == m_body || watched == m_gridScroll->viewport()) && event->type() == QEvent::Resize)
    placeLayers();
  return QWidget::eventFilter(watched, event);
}

// The label is raised after the overlay and so lies above it. In a body of 1000 by 700, a label of
// 160 by 30 goes to 816, 646, which is 24 from the right and bottom edges.
void PlanPdfExportPanel::placeLayers() {
  m_overlay->setGeometry(m_body->rect());
  m_overlay->raise();
  m_refreshing->adjustSize();
  m_refreshing->move(m_body->width() - 24 - m_refreshing->width(),
                     m_body->height() - 24 - m_refreshing->height());
  m_refreshing->raise();
  if (m_content->currentWidget() == m_gridScroll)
    layoutGrid();
}

} // namespace tavrin
