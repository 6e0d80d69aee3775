/*
 * Hosts the desktop canvas: a row with the optional sidebar and a canvas area, whose children are
 * placed by hand instead of by a layout. Changes in the session's providers and canvas state lead
 * to syncPanel, which picks the one floating panel to show; placeChildren then sizes and stacks
 * everything in the area. FloatingPanelMover holds the panel's dragged place and asks the screen
 * to place again when that changes. Pages open through a coroutine that nobody awaits. Once the
 * session closes, sessionClosing removes the widgets that use it, and the later entry points check
 * for that.
 */
#include "canvas/ui/canvas_screen_desktop.h"

#include "app/model/snackbar_service.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_theme.h"
#include "app/ui/sheet_decorations.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/ui/canvas_bottom_toolbar_desktop.h"
#include "canvas/ui/canvas_floating_panels.h"
#include "canvas/ui/canvas_measure_tool_panel_desktop.h"
#include "canvas/ui/canvas_sidebar_desktop.h"
#include "canvas/ui/canvas_widget_desktop.h"
#include "canvas/ui/save_measurement_side_panel_web.h"
#include "canvas/ui/scale_sheets.h"
#include "projects/model/projects_session.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>

#include <utility>

namespace tavrin {
namespace {

constexpr double kDotSpacing = 28;
constexpr double kDotRadius = 2;

// Runs the opening to its end; a failure is logged, never thrown into the event loop.
QCoro::Task<void> openLogged(CanvasSession &session, Project project, ProjectPage page,
                             PageOpenHooks hooks) {
  try {
    // The project, page and hooks are parameters by value, so they live in the coroutine while it
    // is suspended, after the caller has returned. The session is only a reference and has to
    // outlast the opening.
    co_await session.openPage(std::move(project), std::move(page), std::move(hooks));
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << "[Canvas] opening the page failed: " +
                                         QString::fromUtf8(error.what());
  }
}

QColor dotColor(const AppTheme &theme) {
  return theme.isDark ? QColor(0xFF2A3140) : QColor(0xFFD5DAE1);
}

} // namespace

CanvasScreenDesktop::CanvasScreenDesktop(CanvasScope &canvas, ProjectsSession *projects,
                                         ProjectActiveHolder *projectActive,
                                         const PreferencesLocalNotifier *preferences,
                                         SnackbarService &snackbar, Project project,
                                         std::optional<ProjectPage> page, CanvasScreenParts parts,
                                         QWidget *parent)
    : QWidget(parent), m_session(*canvas.session()), m_projects(projects),
      m_projectActive(projectActive), m_snackbar(snackbar), m_parts(std::move(parts)),
      m_home(m_session.canvas()),
      m_mover(
          this, [this] { return QSizeF(m_area->size()); }, [this] { return m_panel.data(); },
          [this] { placeChildren(); }) {
  // The mover's functions read m_area and m_panel when they are called, not when they are made, so
  // it can be constructed before the area exists.
  setObjectName("canvasScreenDesktop");
  m_handlers = std::make_unique<CanvasEditorHandlers>(m_session);
  // A factory given in the parts wins. The default one keeps a reference to the snackbar service,
  // which therefore has to outlive the screen.
  if (!m_parts.floatingPanel)
    m_parts.floatingPanel = [&snackbar](FloatingPanelKind kind, FloatingPanelContext &context) {
      return makeCanvasFloatingPanel(kind, context, snackbar);
    };

  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The sidebar shows the screen's project from its first build.
  if (projectActive && !project.uid.isEmpty() &&
      (!projectActive->value() || projectActive->value()->uid != project.uid))
    projectActive->set(project);
  // The sidebar needs both the project list and the active project. Without either, m_sidebar
  // stays null, and the code below tests for that.
  if (projects && projectActive) {
    m_sidebar = new CanvasSidebarDesktop(
        CanvasSidebarServices{m_session, *projects, *projectActive, snackbar, *m_handlers,
                              m_parts.pricing});
    row->addWidget(m_sidebar);
  }
  m_area = new QWidget;
  m_area->setObjectName("canvasArea");
  m_area->installEventFilter(this);
  m_dots = makeCanvasDots(m_area);
  m_canvas = new CanvasWidgetDesktop(m_session, preferences, m_area);
  m_toolbar = m_parts.bottomToolbar
                  ? m_parts.bottomToolbar(*this)
                  : new CanvasBottomToolbarDesktop(m_session, m_home, snackbar);
  // Whether supplied by the parts or built here, the tool bar becomes a child of the area, where
  // placeChildren positions it.
  m_toolbar->setParent(m_area);
  m_chip = new CollapsedPagesChip(
      [this] { m_session.providers().canvasSidebarCollapsed.set(false); }, m_area);
  m_overlay = new LoadingOverlay(m_area);
  row->addWidget(m_overlay, 1);
  CanvasProviders &providers = m_session.providers();
  for (StateHolderSignals *holder :
       std::initializer_list<StateHolderSignals *>{&providers.measurementLabelEditor,
                                                   &providers.measurementNoteEditor,
                                                   &providers.draggableSheetMode,
                                                   &providers.editingMeasurement})
    connect(holder, &StateHolderSignals::changed, this, &CanvasScreenDesktop::syncPanel);
  // An open save editor follows the measurement picked next on the canvas.
  connect(&providers.editingMeasurement, &StateHolderSignals::changed, this, [this] {
    // Slots run in the order they were connected, so syncPanel has already handled this change,
    // and an editor it has just opened gets the measurement too. The cast gives null for any other
    // panel, or for none.
    if (auto *editor = qobject_cast<SaveMeasurementSidePanelWeb *>(m_panel.data()))
      editor->setMeasurement(m_session.providers().editingMeasurement.value());
  });
  connect(&m_session.canvas(), &CanvasNotifierMobile::stateChanged, this,
          &CanvasScreenDesktop::syncPanel);
  connect(&providers.canvasSidebarCollapsed, &StateHolderSignals::changed, this,
          &CanvasScreenDesktop::showSidebarOrChip);
  connect(&m_session.fileProcessing(), &FileProcessingNotifier::stateChanged, this,
          &CanvasScreenDesktop::showFileState);
  connect(&m_home, &HomeNotifier::scaleNotSet, this,
          [this] { openScaleNotSetView(this, {m_session, m_snackbar}); });
  connect(&canvas, &CanvasScope::closing, this, &CanvasScreenDesktop::sessionClosing);
  // The connections above report only later changes, so the current state is shown once by hand.
  showFileState();
  showSidebarOrChip();
  // Built before the first syncPanel, which can then show this instance instead of building
  // another.
  m_toolPanel = buildPanel(FloatingPanelKind::toolPanel); // hidden until its tool is chosen
  syncPanel();
  openPage(project, std::move(page));
  m_opening = m_session.openings();
}

void CanvasScreenDesktop::showFileState() {
  const FileConversionState &state = m_session.fileProcessing().state();
  // Both values are set on each change, so a state that has stopped loading also ends the
  // overlay's loading display.
  m_overlay->setLoading(state.isLoading);
  m_overlay->setNotice(pictureProblemText(state));
}

// Leaving drops a shape still being drawn, as leaving the canvas route does; a screen replaced
// by a newer one (which may show the same page) leaves the newer one's page open.
CanvasScreenDesktop::~CanvasScreenDesktop() {
  // After sessionClosing the session is already on its way out, so m_closed is tested first and
  // the page is left alone.
  if (!m_closed && m_session.openings() == m_opening)
    m_session.closePage();
}

namespace {
// The dots, drawn again in the colours of each theme applied.
class ThemedCanvasDots : public QWidget {
public:
  explicit ThemedCanvasDots(QWidget *parent) : QWidget(parent) {
    followTheme(this, [this] {
      const AppTheme &theme = AppTheme::current();
      // The colours are constructor arguments, so a new theme needs a new widget. The first run
      // deletes a null pointer, which does nothing. The replacement gets its geometry here because
      // a theme change brings no resize event, and it needs show() because a child added to a
      // visible parent starts hidden.
      delete m_dots;
      m_dots = new DottedBackground(theme.surface, kDotSpacing, kDotRadius, dotColor(theme), this);
      m_dots->setGeometry(rect());
      m_dots->show();
    });
  }

protected:
  void resizeEvent(QResizeEvent *) override { m_dots->setGeometry(rect()); }

private:
  QWidget *m_dots = nullptr;
};
} // namespace

QWidget *makeCanvasDots(QWidget *parent) { return new ThemedCanvasDots(parent); }

void CanvasScreenDesktop::openPage(const Project &project, std::optional<ProjectPage> page) {
  openCanvasScreenPage(m_session, m_projects, m_projectActive, this, project, std::move(page));
}

void openCanvasScreenPage(CanvasSession &session, ProjectsSession *projects,
                          ProjectActiveHolder *projectActive, QObject *caller,
                          const Project &project, std::optional<ProjectPage> page) {
  CanvasProviders &providers = session.providers();
  // A page that names no project is treated like no page at all.
  if (!page || page->projectUID.isEmpty()) {
    // A project without a page: its sidebar opens the first page once the list arrives.
    if (projectActive && !project.uid.isEmpty())
      projectActive->set(project);
    // With nothing to open, the canvas is emptied, the open page is closed and the index becomes
    // -1, which is no position in a list, so nothing of the page shown before remains.
    session.clearCanvas();
    providers.openPage.close();
    providers.currentPageIndex.set(-1);
    return;
  }
  // The returned task is dropped: the coroutine runs on by itself, and this function can return
  // before the page is open.
  openLogged(session, project, std::move(*page),
             canvasPageOpenHooks(projects, projectActive, caller));
}

void CanvasScreenDesktop::showPage(const Project &project, const ProjectPage &page) {
  if (m_closed)
    return;
  // Asking for the page that is already open does nothing. Both ids have to match, so page "a" of
  // project "p2" still opens while page "a" of project "p1" is showing.
  const auto &open = m_session.providers().activePage.value();
  if (open && open->uid == page.uid && open->projectUID == page.projectUID)
    return;
  openPage(project, page);
}

void CanvasScreenDesktop::sessionClosing() {
  // Set before anything is deleted, so that a signal arriving during the teardown finds syncPanel
  // and showPage already switched off.
  m_closed = true;
  delete m_sidebar; // it reads the session
  // When the tool panel is the one being shown, both guarded pointers refer to the same widget.
  // The first delete clears them both and the second does nothing.
  delete m_panel;
  delete m_toolPanel;
  delete m_toolbar; // they hold the session too
  m_toolbar = nullptr;
  delete m_chip;
  m_chip = nullptr;
  delete m_canvas;
  m_canvas = nullptr;
  disconnect(&m_session.providers().measurementLabelEditor, nullptr, this, nullptr);
  disconnect(&m_session.providers().measurementNoteEditor, nullptr, this, nullptr);
  disconnect(&m_session.providers().draggableSheetMode, nullptr, this, nullptr);
  disconnect(&m_session.providers().editingMeasurement, nullptr, this, nullptr);
  // This one is needed: showSidebarOrChip uses m_chip without a test, and the chip is gone by now.
  disconnect(&m_session.providers().canvasSidebarCollapsed, nullptr, this, nullptr);
}

// Chooses the panel that suits the current state and swaps it in when the kind has changed. It is
// cheap to call on every signal, since an unchanged kind returns early.
void CanvasScreenDesktop::syncPanel() {
  if (m_closed)
    return;
  // Building a panel can itself change a provider and come back here. That call only leaves a
  // note, and the outer call looks again once its panel is in place, so two builds never overlap.
  if (m_buildingPanel) {
    m_resyncPanel = true;
    return;
  }
  const FloatingPanelKind kind = chooseFloatingPanel(
      m_session.providers(), m_session.canvas().state(), m_session.canvas().shouldShowFAB());
  // The same kind is settled only if its panel exists. When the factory returned null, or the
  // panel has since been destroyed, the next call tries again.
  if (kind == m_panelKind && (m_panel || kind == FloatingPanelKind::none))
    return;
  m_panelKind = kind;
  // The old panel disappears at once but is deleted later, because the change may come from one of
  // its own handlers, which still has to return.
  if (m_panel) {
    m_panel->hide();
    if (m_panel != m_toolPanel) // the tool panel follows the tool itself and stays
      m_panel->deleteLater();
  }
  m_panel = nullptr;
  if (kind == FloatingPanelKind::none)
    return;
  if (kind == FloatingPanelKind::toolPanel && m_toolPanel) {
    m_panel = m_toolPanel.data();
  } else {
    m_buildingPanel = true;
    m_panel = buildPanel(kind);
    m_buildingPanel = false;
  }
  if (m_panel) {
    m_panel->show();
    placeChildren();
    m_mover.scheduleMetricsSync();
  }
  // The flag is cleared before the nested call, so that call starts afresh and the recursion ends
  // as soon as a build leaves no new note.
  if (std::exchange(m_resyncPanel, false))
    syncPanel();
}

// Makes a panel of the given kind, hidden and owned by the area. The context carries the mover's
// drag callbacks for panels with a handle of their own. A null from the factory is passed on, and
// syncPanel then shows nothing.
QWidget *CanvasScreenDesktop::buildPanel(FloatingPanelKind kind) {
  FloatingPanelContext context = m_mover.context(m_session, *m_handlers);
  QWidget *panel = m_parts.floatingPanel(kind, context);
  if (!panel)
    return nullptr;
  panel->hide();
  panel->setParent(m_area);
  panel->installEventFilter(this); // sizes; and the whole panel drags unless it has a handle
  return panel;
}

void CanvasScreenDesktop::placeChildren() {
  const QSize area = m_area->size();
  if (m_dots)
    m_dots->setGeometry(QRect(QPoint(0, 0), area));
  if (m_canvas)
    m_canvas->setGeometry(QRect(QPoint(0, 0), area));
  // After sessionClosing the area can still be resized while the tool bar is null. The chip is
  // deleted together with it, so this test covers both.
  if (!m_toolbar)
    return;
  const QSize toolbar = m_toolbar->sizeHint();
  // Centred at the bottom: in an area 1000 wide, a tool bar 400 wide starts at (1000 - 400) / 2 =
  // 300.
  m_toolbar->setGeometry((area.width() - toolbar.width()) / 2,
                         area.height() - kToolbarBottomGap - toolbar.height(), toolbar.width(),
                         toolbar.height());
  const QSize chip = m_chip->sizeHint();
  m_chip->setGeometry(16, 16, chip.width(), chip.height());
  if (m_panel) {
    // The panel takes its preferred size up to a limit that depends on its kind and the area's
    // height. A hint of 300 by 900 under a limit of 400 by 600 gives 300 by 600.
    const QSizeF most = floatingPanelMaxSize(m_panelKind, area.height());
    const QSize size = m_panel->sizeHint().boundedTo(most.toSize());
    m_panel->resize(size);
    m_panel->move(m_mover.offset());
  }
  stackChildren();
}

// Bottom up: the dots, the canvas, the tool bar, the chip, the panel, the canvas's Done menu. A
// raise repaints what it raises, so the order is mended only when it is off (not on every drag
// step).
void CanvasScreenDesktop::stackChildren() {
  // Qt keeps sibling widgets in their parent's child list from bottom to top, and raise() moves
  // one to the end. Positions 0, 1, 4, 5 are in order; 0, 1, 5, 4 are not. Absent widgets are
  // skipped.
  const QObjectList &order = m_area->children();
  QWidget *menu = m_canvas ? m_canvas->doneMenu() : nullptr;
  qsizetype below = -1;
  bool ordered = true;
  for (QWidget *child : {m_dots, static_cast<QWidget *>(m_canvas), m_toolbar,
                         static_cast<QWidget *>(m_chip), m_panel.data(), menu}) {
    if (!child)
      continue;
    const qsizetype at = order.indexOf(child);
    ordered = ordered && at > below;
    below = at;
  }
  if (ordered)
    return;
  // Raising them from the lowest to the highest leaves each above the one before, and all of them
  // above the dots and the canvas.
  for (QWidget *child : {m_toolbar, static_cast<QWidget *>(m_chip), m_panel.data(), menu})
    if (child)
      child->raise();
}

void CanvasScreenDesktop::showSidebarOrChip() {
  const bool collapsed = m_session.providers().canvasSidebarCollapsed.value();
  if (m_sidebar)
    m_sidebar->setVisible(!collapsed);
  // The chip is the way back to a collapsed sidebar, so without a sidebar it stays hidden.
  m_chip->setVisible(collapsed && m_sidebar);
}

bool CanvasScreenDesktop::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_area && event->type() == QEvent::Resize) {
    placeChildren();
    if (m_panel)
      m_mover.scheduleMetricsSync();
  }
  // A placed child whose size hint changed (the chip's text, the tool bar's buttons) refits.
  if (watched == m_area && event->type() == QEvent::LayoutRequest)
    placeChildren();
  // A panel without a handle is dragged by its whole surface. Presses that its child widgets
  // ignore travel up to it and start a drag as well, while a button that accepts its press keeps
  // it.
  if (watched == m_panel && !panelHasOwnDragHandle(m_panelKind)) {
    // The cast is valid only for mouse events, so it sits in a function that just the mouse cases
    // call.
    const auto globalAt = [event] { return static_cast<QMouseEvent *>(event)->globalPosition(); };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
      m_mover.dragStart(globalAt());
      return true;
    case QEvent::MouseMove:
      m_mover.dragUpdate(globalAt());
      return true;
    case QEvent::MouseButtonRelease:
      m_mover.dragEnd();
      return true;
    default:
      break;
    }
  }
  // The panel's contents have changed their size needs: it is fitted again now, and its place is
  // checked once the new size has settled.
  if (watched == m_panel && event->type() == QEvent::LayoutRequest) {
    placeChildren();
    m_mover.scheduleMetricsSync();
  }
  return QWidget::eventFilter(watched, event);
}

// Null when the parts supplied a tool bar of another type, and after the session has closed.
CanvasBottomToolbarDesktop *CanvasScreenDesktop::toolbar() const {
  return qobject_cast<CanvasBottomToolbarDesktop *>(m_toolbar);
}

CanvasMeasureToolPanelDesktop *CanvasScreenDesktop::toolPanel() const {
  return qobject_cast<CanvasMeasureToolPanelDesktop *>(m_toolPanel.data());
}

// The area and the panel are asked for at each use instead of being stored, so the host may swap
// the panel at any time. The initial size stands in until the first sync measures a real panel.
FloatingPanelMover::FloatingPanelMover(QObject *context, std::function<QSizeF()> area,
                                       std::function<QWidget *()> panel,
                                       std::function<void()> place, QSizeF initialSize)
    : m_context(context), m_area(std::move(area)), m_panel(std::move(panel)),
      m_place(std::move(place)), m_placement(initialSize) {}

void FloatingPanelMover::dragStart(QPointF globalPointer) {
  m_placement.dragStart(globalPointer, m_area());
}

void FloatingPanelMover::dragUpdate(QPointF globalPointer) {
  // The host is asked to place again only when the placement reports a change.
  if (m_placement.dragUpdate(globalPointer, m_area()))
    m_place();
}

void FloatingPanelMover::dragEnd() { m_placement.dragEnd(); }

FloatingPanelContext FloatingPanelMover::context(CanvasSession &session,
                                                 CanvasEditorHandlers &handlers) {
  // The callbacks capture this mover, so it has to stay where it is and live as long as a panel
  // may call them.
  return {session, handlers, [this](QPointF at) { dragStart(at); },
          [this](QPointF at) { dragUpdate(at); }, [this] { dragEnd(); }};
}

// After the panel is laid out its real size is known: a dragged place is pulled back inside.
void FloatingPanelMover::scheduleMetricsSync() {
  // Several requests before the event loop runs again share one queued check.
  if (m_syncScheduled)
    return;
  m_syncScheduled = true;
  QMetaObject::invokeMethod(
      m_context,
      [this] {
        // Cleared before placing, since m_place() can resize the panel and lead to a request for
        // another check. The panel is looked up only now, because it may have been replaced or
        // removed since the request.
        m_syncScheduled = false;
        QWidget *panel = m_panel();
        if (panel && m_placement.syncMetrics(QSizeF(panel->size()), m_area()))
          m_place();
      },
      Qt::QueuedConnection);
}

} // namespace tavrin
