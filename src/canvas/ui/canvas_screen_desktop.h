// The desktop canvas screen: the page sidebar beside a canvas area that holds the canvas on a
// dotted background, the floating side panel that follows the editing state, the bottom tool bar
// and a busy overlay while a page file loads. Opening it opens its page; closing it clears the
// canvas unless a newer screen opened a page since.
#pragma once

#include "canvas/model/canvas_editor_handlers.h"
#include "canvas/model/floating_panel.h"
#include "canvas/model/home_notifier.h"
#include "canvas/ui/canvas_sidebar_desktop.h"
#include "domain/project.h"
#include "domain/project_page.h"
#include "projects/model/project_state.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tavrin {

class PagePricingSource;
class CanvasBottomToolbarDesktop;
class CanvasMeasureToolPanelDesktop;
class CanvasScope;
class CanvasScreenDesktop;
class CanvasSession;
class CanvasSidebarDesktop;
class CanvasWidgetDesktop;
class CollapsedPagesChip;
class LoadingOverlay;
class PreferencesLocalNotifier;
class ProjectsSession;
class SnackbarService;

// What a floating panel is handed when it is built.
struct FloatingPanelContext {
  CanvasSession &session;
  CanvasEditorHandlers &handlers;
  // For an editor's own drag handle: the pointer's global position.
  std::function<void(QPointF)> dragStart;
  std::function<void(QPointF)> dragUpdate;
  std::function<void()> dragEnd;
};

// Keeps a floating panel where the user dragged it: the drag callbacks its handle calls, and a
// sync after each layout pass that keeps the measured panel inside the area.
class FloatingPanelMover {
public:
  // `area`: the size the panel is kept in; `panel`: the panel, or null; `place`: lays the
  // screen's floating children out again. `context` ends the pending sync when it goes.
  FloatingPanelMover(QObject *context, std::function<QSizeF()> area,
                     std::function<QWidget *()> panel, std::function<void()> place,
                     QSizeF initialSize = FloatingPanelPlacement::kInitialSize);

  FloatingPanelPlacement &placement() { return m_placement; }
  const FloatingPanelPlacement &placement() const { return m_placement; }
  QPoint offset() const { return m_placement.effectiveOffset(m_area()).toPoint(); }

  void dragStart(QPointF globalPointer);
  void dragUpdate(QPointF globalPointer);
  void dragEnd();
  // A panel context whose drag callbacks move this panel.
  FloatingPanelContext context(CanvasSession &session, CanvasEditorHandlers &handlers);
  // Once per turn of the event loop: measures the panel and lays out again when it moved.
  void scheduleMetricsSync();

private:
  QObject *m_context;
  std::function<QSizeF()> m_area;
  std::function<QWidget *()> m_panel;
  std::function<void()> m_place;
  FloatingPanelPlacement m_placement;
  bool m_syncScheduled = false;
};

// The parts a screen is built from; an empty one takes the screen's own.
struct CanvasScreenParts {
  // The panel of `kind` (never none); the screen owns it.
  std::function<QWidget *(FloatingPanelKind, FloatingPanelContext &)> floatingPanel;
  // The bottom tool bar.
  std::function<QWidget *(CanvasScreenDesktop &)> bottomToolbar;
  // The perimeter pricing the sidebar's wall rows show; null: no wall rows.
  PagePricingSource *pricing = nullptr;
};

class CanvasScreenDesktop : public QWidget {
  Q_OBJECT
public:
  static constexpr int kToolbarBottomGap = 30;

  // `canvas` must be started. `projects` may be null (no sidebar, repairs or page index);
  // `preferences` may be null. A page without a project is no page: the canvas is cleared. When
  // the canvas closes first (the user signs out) the screen goes blank.
  CanvasScreenDesktop(CanvasScope &canvas, ProjectsSession *projects,
                      ProjectActiveHolder *projectActive,
                      const PreferencesLocalNotifier *preferences, SnackbarService &snackbar,
                      Project project, std::optional<ProjectPage> page,
                      CanvasScreenParts parts = {}, QWidget *parent = nullptr);
  ~CanvasScreenDesktop() override;

  // Opens `page` unless it is already the open page.
  void showPage(const Project &project, const ProjectPage &page);

  CanvasWidgetDesktop *canvasWidget() const { return m_canvas; }
  CanvasSidebarDesktop *sidebar() const { return m_sidebar; }
  CollapsedPagesChip *collapsedChip() const { return m_chip; }
  QWidget *floatingPanel() const { return m_panel; }
  FloatingPanelKind floatingPanelKind() const { return m_panelKind; }
  QWidget *canvasArea() const { return m_area; }
  LoadingOverlay *loadingOverlay() const { return m_overlay; }
  CanvasEditorHandlers &handlers() { return *m_handlers; }
  HomeNotifier &home() { return m_home; }
  // Null when the parts gave another tool bar or panel.
  CanvasBottomToolbarDesktop *toolbar() const;
  CanvasMeasureToolPanelDesktop *toolPanel() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void openPage(const Project &project, std::optional<ProjectPage> page);
  void sessionClosing();
  void syncPanel();
  // The loading barrier, or what keeps the page from showing its picture.
  void showFileState();
  QWidget *buildPanel(FloatingPanelKind kind);
  void placeChildren();
  void stackChildren();
  void showSidebarOrChip();

  CanvasSession &m_session;
  ProjectsSession *m_projects;
  ProjectActiveHolder *m_projectActive;
  SnackbarService &m_snackbar;
  CanvasScreenParts m_parts;
  bool m_closed = false; // the session went before the screen
  int m_opening = 0;     // the session's screen openings once this screen opened its page
  HomeNotifier m_home;
  std::unique_ptr<CanvasEditorHandlers> m_handlers;
  FloatingPanelMover m_mover;
  FloatingPanelKind m_panelKind = FloatingPanelKind::none;
  // A panel being built may change the canvas state (an edited count seeds its counter); the
  // change is answered once the build is done, not by building another panel inside it.
  bool m_buildingPanel = false;
  bool m_resyncPanel = false;
  QPointer<CanvasSidebarDesktop> m_sidebar;
  CollapsedPagesChip *m_chip = nullptr;
  LoadingOverlay *m_overlay = nullptr;
  QWidget *m_area = nullptr;
  QWidget *m_dots = nullptr;
  CanvasWidgetDesktop *m_canvas = nullptr;
  QPointer<QWidget> m_panel;
  QPointer<QWidget> m_toolPanel; // kept while the screen lives
  QWidget *m_toolbar = nullptr;
};

// The canvas's dotted background in the theme's colours, following theme changes.
QWidget *makeCanvasDots(QWidget *parent);

// Opens the page a canvas screen was handed (set project and page, clear, apply, await the
// file, repairs, index); none, or one without a project, clears the canvas and the index.
void openCanvasScreenPage(CanvasSession &session, ProjectsSession *projects,
                          ProjectActiveHolder *projectActive, QObject *caller,
                          const Project &project, std::optional<ProjectPage> page);

} // namespace tavrin
