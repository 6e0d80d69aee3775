// The desktop frame around the signed-in pages: a header bar, the section tabs with the sync
// and share actions, the section's toolbar and the routed body. It owns the desktop shortcuts
// (search, undo, redo, delete-as-undo) and the canvas's zoom, fit, rotate and flip commands.
#pragma once

#include "app/model/desktop_section.h"
#include "app/ui/modals.h"
#include "app/ui/screen_registry.h"
#include "domain/project.h"
#include "domain/project_page.h"
#include "support/task_scope.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <any>
#include <functional>
#include <memory>
#include <optional>

class QShortcut;
class QVBoxLayout;

namespace tavrin {

class ActiveSelection;
class AppContainer;
class AppRouter;
class CanvasCommands;
class CanvasHeaderBar;
class DesktopSearchField;
class NavTabsBar;
class ProjectSearchPort;
class ProjectsHeaderBar;
class SyncCommands;

// True when the focused widget is, or sits inside, a line or text edit or a spin box.
bool isEditableFocusActive();

// What the shell hands the registered "PlanPdfExportPanel" as its extra object: the project, the
// page open on the canvas, and the command that closes the panel.
struct PlanPdfExportRequest {
  Project project;
  std::optional<ProjectPage> page;
  std::function<void()> close;
};

class DesktopShell : public ShellFrame {
  Q_OBJECT
public:
  // Reads the router, the sign-in state, and when present the active selection, the canvas and
  // sync commands and the project search from the context's container. The screens registered
  // as "AddNewPageView" (extra: the active Project), "ExportToExcelView" and "SortFilterView"
  // open in modals, "PlanPdfExportPanel" (extra: a PlanPdfExportRequest) in place of the body,
  // "CalculatorBuildItemPanel" beside the calculator's body; without them their buttons stay
  // inactive.
  explicit DesktopShell(const RouteContext &context, QWidget *parent = nullptr);
  ~DesktopShell() override;

  void setBody(QWidget *body) override;

  DesktopSection section() const { return m_section; }
  DesktopSearchField *searchField() const { return m_search; }
  ProjectsHeaderBar *projectsHeader() const { return m_projectsHeader; }
  CanvasHeaderBar *canvasHeader() const { return m_canvasHeader; }
  NavTabsBar *tabs() const { return m_tabs; }
  QWidget *toolbar() const { return m_toolbar; }
  bool isSyncing() const { return m_isSyncing; }
  bool isShareExportOpen() const { return m_isShareExportOpen; }
  // The plan export panel shown in place of the body; none while closed.
  QWidget *shareExportPanel() const { return m_exportPanel; }

  void undo();
  void redo();
  void zoomBy(double factor);
  // Opens the plan export panel over the open page; without one, says so.
  void share();
  void closeShareExport();
  QCoro::Task<void> syncFromCloud();

private:
  void refresh();
  void rebuildTabs();
  void rebuildToolbar();
  void setSyncing(bool syncing);
  // Shows the export panel in place of the body, and dims the bars above, while it is open.
  void refreshShareExport();
  std::optional<QString> canvasProjectId() const;
  std::optional<QString> pageIdForProject() const;
  // Opens the registered screen `name` in a modal, given `extra`; none when no feature
  // registered one.
  std::function<void()> modalOpener(const QString &name, std::any extra, ModalOptions options);
  // In the calculator section, the routed screen beside the registered build-item panel (when a
  // feature registered "CalculatorBuildItemPanel"); elsewhere `body` itself.
  QWidget *withCalculatorPanel(QWidget *body);
  // Keys reach the shell's commands only while no modal covers the window.
  bool acceptsShortcut() const;

  AppContainer &m_container;
  AppRouter &m_router;
  QPointer<ActiveSelection> m_selection;
  QPointer<CanvasCommands> m_canvas;
  SyncCommands *m_sync;
  std::unique_ptr<ProjectSearchPort> m_ownSearch; // when the container has none
  DesktopSection m_section = DesktopSection::projects;
  bool m_isSyncing = false;
  bool m_isShareExportOpen = false;
  QPointer<QWidget> m_exportPanel;
  QString m_exportPanelKey; // the project the panel shows
  QString m_toolbarKey;     // what the current tabs and toolbar were built for

  QVBoxLayout *m_layout;
  DesktopSearchField *m_search;
  ProjectsHeaderBar *m_projectsHeader;
  CanvasHeaderBar *m_canvasHeader;
  NavTabsBar *m_tabs = nullptr;
  QWidget *m_toolbar = nullptr;
  QWidget *m_body = nullptr;
  QShortcut *m_deleteShortcuts[2] = {};
  TaskScope m_tasks; // last: a sync that ends after the shell went touches nothing of it
};

// Makes the desktop shell the application frame on desktops, the tablet or phone shell under
// the mobile target.
void registerDesktopShell(ScreenRegistry &screens);

} // namespace tavrin
