#include "canvas/ui/canvas_screen_desktop.h"

#include "app/model/snackbar_service.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/scale_form_rules.h"
#include "canvas/ui/canvas_bottom_toolbar_desktop.h"
#include "canvas/ui/canvas_measure_tool_panel_desktop.h"
#include "canvas/ui/canvas_widget_desktop.h"
#include "canvas/ui/scale_sheets.h"
#include "projects/model/project_local_controller.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_session.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {
namespace {

constexpr int kToolbarBottom = 30; // space under the toolbar
constexpr int kPanelRight = 28;    // the tool panel's default gap to the right edge
constexpr int kPanelInset = 16;    // the tool panel stays this far inside the canvas

// Runs the opening to its end; a failure is logged, never thrown into the event loop.
QCoro::Task<void> openLogged(CanvasSession &session, Project project, ProjectPage page,
                             std::function<QCoro::Task<void>(ProjectPage)> check,
                             std::function<int(const ProjectPage &)> index) {
  try {
    co_await session.openPage(std::move(project), std::move(page), std::move(check),
                              std::move(index));
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << "[Canvas] opening the page failed: " +
                                         QString::fromUtf8(error.what());
  }
}

} // namespace

CanvasScreenDesktop::CanvasScreenDesktop(CanvasScope &canvas, ProjectsSession *projects,
                                         const PreferencesLocalNotifier *preferences,
                                         SnackbarService &snackbar, Project project,
                                         ProjectPage page, QWidget *parent)
    : QWidget(parent), m_session(*canvas.session()), m_snackbar(snackbar),
      m_home(m_session.canvas()), m_canvas(new CanvasWidgetDesktop(m_session, preferences)),
      m_toolbar(new CanvasBottomToolbarDesktop(m_session, m_home, snackbar, this)),
      m_panel(new CanvasMeasureToolPanelDesktop(m_session, this)) {
  setObjectName("canvasScreenDesktop");
  CanvasSession &session = m_session;
  connect(&canvas, &CanvasScope::closing, this, [this] {
    m_closed = true;
    delete m_toolbar; // they hold the session too
    m_toolbar = nullptr;
    delete m_panel;
    m_panel = nullptr;
    delete m_canvas;
    m_canvas = nullptr;
  });
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_canvas, 1);
  connect(&m_home, &HomeNotifier::scaleNotSet, this,
          [this] { openScaleNotSetView(this, {m_session, m_snackbar}); });
  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, this,
          &CanvasScreenDesktop::showToolPanel);
  connect(&session.providers().draggableSheetMode, &StateHolderSignals::changed, this,
          &CanvasScreenDesktop::showToolPanel);
  m_panel->hide();
  m_panel->installEventFilter(this); // placed again when its content changes size
  showToolPanel();

  std::function<QCoro::Task<void>(ProjectPage)> check;
  std::function<int(const ProjectPage &)> index;
  if (projects) {
    QPointer<ProjectLocalController> controller(&projects->controller());
    check = [controller](ProjectPage opened) -> QCoro::Task<void> {
      if (controller)
        co_await controller->checkPageOnOpen(std::move(opened));
    };
    ProjectPagesControllers *lists = &projects->pageLists();
    index = [lists](const ProjectPage &opened) {
      const auto &pages = lists->of(opened.projectUID).state().pages;
      for (int i = 0; i < int(pages.size()); ++i)
        if (pages[std::size_t(i)].uid == opened.uid)
          return i;
      return -1;
    };
  }
  openLogged(session, std::move(project), std::move(page), std::move(check), std::move(index));
  m_opening = session.openings();
}

// Leaving drops a shape still being drawn, as leaving the canvas route does; a screen replaced
// by a newer one (which may show the same page) leaves the newer one's page open.
CanvasScreenDesktop::~CanvasScreenDesktop() {
  if (!m_closed && m_session.openings() == m_opening)
    m_session.closePage();
}

// The tool panel while a drawing tool is active and no measurement is being saved.
void CanvasScreenDesktop::showToolPanel() {
  if (m_closed)
    return;
  const CanvasLocalNotifier &canvas = m_session.canvas();
  const bool show = canvas.shouldShowFAB() &&
                    canvas.state().mode != CanvasMeasurmentType::idle &&
                    m_session.providers().draggableSheetMode.value() !=
                        MeasurementSheetMode::editing &&
                    m_panel->shownState().has_value();
  if (show == m_panel->isHidden()) {
    m_panel->setVisible(show);
    placeFloating();
  }
}

bool CanvasScreenDesktop::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_panel && event->type() == QEvent::LayoutRequest)
    placeFloating();
  return QWidget::eventFilter(watched, event);
}

void CanvasScreenDesktop::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeFloating();
}

// The toolbar centred 30 above the bottom; the panel 28 from the right, centred vertically, kept
// 16 inside.
void CanvasScreenDesktop::placeFloating() {
  if (m_closed)
    return;
  const QSize toolbar = m_toolbar->sizeHint();
  m_toolbar->setGeometry((width() - toolbar.width()) / 2,
                         height() - kToolbarBottom - toolbar.height(), toolbar.width(),
                         toolbar.height());
  m_toolbar->raise();
  if (m_panel->isHidden())
    return;
  m_panel->setMaximumHeight(std::max(320, height() - 64));
  const int panelWidth = std::min(m_panel->maximumWidth(), m_panel->sizeHint().width());
  const int wanted = m_panel->heightForWidth(panelWidth);
  const int panelHeight =
      std::min(m_panel->maximumHeight(), wanted > 0 ? wanted : m_panel->sizeHint().height());
  const int x = std::clamp(width() - panelWidth - kPanelRight, kPanelInset,
                           std::max(kPanelInset, width() - panelWidth - kPanelInset));
  const int y = std::clamp((height() - panelHeight) / 2, kPanelInset,
                           std::max(kPanelInset, height() - panelHeight - kPanelInset));
  m_panel->setGeometry(x, y, panelWidth, panelHeight);
  m_panel->raise();
}

} // namespace tavrin
