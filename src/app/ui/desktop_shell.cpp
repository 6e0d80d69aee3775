/*
 * Builds the desktop frame as one vertical stack: two header bars of which one shows, the tabs,
 * the section's toolbar, and the routed body or the export panel in its place. Router, selection
 * and canvas changes all arrive at refresh(), which works out the section and then brings headers,
 * tabs, toolbar and panel into line with it. Tabs and toolbar are rebuilt only when a key made of
 * their inputs changes. Services the container lacks leave null pointers, and commands that depend
 * on them stay empty, which turns their buttons inactive. Cloud sync runs as a coroutine bound to
 * the shell's lifetime.
 */
#include "app/ui/desktop_shell.h"

#include "app/model/app_container.h"
#include "app/model/app_log.h"
#include "app/model/app_router.h"
#include "app/model/canvas_project_gate_model.h"
#include "app/model/desktop_shell_ports.h"
#include "app/model/layout_spec.h"
#include "app/model/project_search_port.h"
#include "app/model/router_names.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/desktop_header_bars.h"
#include "app/ui/desktop_search_field.h"
#include "app/ui/desktop_toolbars.h"
#include "app/ui/modals.h"
#include "app/ui/nav_tabs_bar.h"
#include "app/ui/touch_shells.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {
namespace {

QString idOrNone(const std::optional<QString> &id) { return id.value_or("none"); }

// A bar is rebuilt from signals the body sends while it is being shown, when Qt still holds the
// shell's children in a list to show: the old bar leaves the shell hidden (so that list passes it
// by) and is deleted once the event loop is back.
void retire(QWidget *bar) {
  bar->hide();
  bar->setParent(nullptr);
  bar->deleteLater();
}

constexpr char kPlanExportPanel[] = "PlanPdfExportPanel";
constexpr char kBuildItemPanel[] = "CalculatorBuildItemPanel";
constexpr char kProjectMenu[] = "ProjectItemMenuButton";
constexpr double kDimmedOpacity = 0.5;

// Dimmed, the bars above an open export panel show at half opacity and take no pointer input.
void setDimmed(QWidget *bar, bool dimmed) {
  if (!bar)
    return;
  // Disabling the bar disables its child widgets with it, so its buttons need no handling of their
  // own.
  bar->setEnabled(!dimmed);
  if (!dimmed) {
    // Qt deletes the installed effect when it is replaced by null, so nothing is left to free
    // here.
    bar->setGraphicsEffect(nullptr);
    return;
  }
  // Every refresh comes through here, so a bar that is already dimmed keeps the effect it has.
  if (!qobject_cast<QGraphicsOpacityEffect *>(bar->graphicsEffect())) {
    auto *effect = new QGraphicsOpacityEffect(bar);
    effect->setOpacity(kDimmedOpacity);
    bar->setGraphicsEffect(effect);
  }
}

} // namespace

// Climbs from the focused widget through its parents, because focus may rest on an inner child of
// an editor. With no focused widget the loop does not run and the answer is false.
bool isEditableFocusActive() {
  for (const QWidget *widget = QApplication::focusWidget(); widget;
       widget = widget->parentWidget()) {
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
        qobject_cast<const QPlainTextEdit *>(widget) ||
        qobject_cast<const QAbstractSpinBox *>(widget))
      return true;
  }
  return false;
}

// The container and router are kept by reference and must outlive the shell. The other services
// may be null, so each use tests them first. The closing refresh() needs both headers, the search
// field and the delete shortcuts, which is why it comes after all of them.
DesktopShell::DesktopShell(const RouteContext &context, QWidget *parent)
    : ShellFrame(parent), m_container(*context.container), m_router(*context.router),
      m_selection(context.scope().find<ActiveSelection>()),
      m_canvas(context.scope().find<CanvasCommands>()),
      m_sync(context.scope().find<SyncCommands>()), m_layout(new QVBoxLayout(this)) {
  setObjectName("desktopShell");
  setAutoFillBackground(true);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);

  ProjectSearchPort *search = context.scope().find<ProjectSearchPort>();
  if (!search) {
    m_ownSearch = std::make_unique<EmptyProjectSearch>();
    search = m_ownSearch.get();
  }
  ModalOptions filters;
  filters.isScrollControlled = true;
  filters.insetPadding = QMarginsF(494, 0, 494, 0);
  m_search = new DesktopSearchField(*search, m_router, m_selection, "Search",
                                    modalOpener("SortFilterView", {}, filters));
  m_projectsHeader = new ProjectsHeaderBar(m_container, m_router);
  m_canvasHeader = new CanvasHeaderBar([](CanvasLogoMenuItem) {}, m_canvas, [this] { undo(); },
                                       [this] { redo(); });
  // The factory is set only when the screen is registered. It builds its context on each call, so
  // the menu gets the location current at that moment and not the one the shell was created at.
  if (const ScreenRegistry *screens = m_container.find<ScreenRegistry>();
      screens && screens->contains(kProjectMenu))
    m_canvasHeader->setProjectMenuFactory([this, screens](const Project &project) {
      const RouteContext context{m_router.current().location, {}, project, &m_container, &m_router};
      return screens->build(kProjectMenu, context, [] {});
    });
  // The headers take layout positions 0 and 1 for good, hidden or not. rebuildTabs() relies on
  // this when it inserts the first tabs bar at index 2.
  m_layout->addWidget(m_projectsHeader);
  m_layout->addWidget(m_canvasHeader);

  using Keys = std::initializer_list<QKeySequence>;
  // Makes one shortcut per key, all running a copy of the same command. The modal test runs at
  // each key press, so opening or closing a modal needs no change to the shortcuts. The shortcuts
  // are returned for callers that switch them on and off later.
  const auto bind = [this](Keys keys, auto command) {
    std::vector<QShortcut *> made;
    for (const QKeySequence &key : keys) {
      auto *shortcut = new QShortcut(key, this);
      shortcut->setContext(Qt::WindowShortcut);
      connect(shortcut, &QShortcut::activated, this, [this, command] {
        if (acceptsShortcut())
          command();
      });
      made.push_back(shortcut);
    }
    return made;
  };
  // Both modifiers are bound because Qt swaps them on macOS, where Qt::CTRL means the Command key
  // and Qt::META the Control key.
  bind(Keys{QKeySequence(Qt::META | Qt::Key_K), QKeySequence(Qt::CTRL | Qt::Key_K)},
       [this] { m_search->lineEdit()->setFocus(Qt::ShortcutFocusReason); });
  // These keys stay enabled in every section, so the section is tested when they fire. undo()
  // itself then checks that there is a step to take back.
  bind(Keys{QKeySequence(Qt::META | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Z)}, [this] {
    if (isCanvasSection(m_section))
      undo();
  });
  bind(Keys{QKeySequence(Qt::SHIFT | Qt::META | Qt::Key_Z),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
       [this] {
         if (isCanvasSection(m_section))
           redo();
       });
  // Enabled only in canvas sections, so elsewhere the keys are never taken from a text field.
  const auto deletes =
      bind(Keys{QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)}, [this] {
        // The enabled state set in refresh() rules out other sections. The focus test covers text
        // fields inside a canvas section, where erasing a letter must not undo a step on the
        // canvas.
        if (isCanvasSection(m_section) && !isEditableFocusActive())
          undo();
      });
  // The array holds exactly two pointers, one for each key in the list above, so a further key
  // needs a larger array as well.
  std::copy(deletes.begin(), deletes.end(), m_deleteShortcuts);

  connect(&m_router, &AppRouter::changed, this, &DesktopShell::refresh);
  if (m_selection)
    connect(m_selection, &ActiveSelection::changed, this, &DesktopShell::refresh);
  if (m_canvas)
    connect(m_canvas, &CanvasCommands::changed, this, &DesktopShell::refresh);
  refresh();
}

// The body's screens may change the selection as they go, after the shell's members are gone.
DesktopShell::~DesktopShell() {
  // Qt cuts these connections by itself only in ~QObject, which runs after ~QWidget has deleted
  // the child widgets. A signal sent by a dying body would otherwise still call refresh() on
  // members that are already destroyed.
  m_router.disconnect(this);
  if (m_selection)
    m_selection->disconnect(this);
  if (m_canvas)
    m_canvas->disconnect(this);
}

void DesktopShell::setBody(QWidget *body) {
  // Deletes the whole old body, including the calculator row and its side panel when there was
  // one. On the first call the pointer is null and nothing happens. withCalculatorPanel() then
  // reads the router's current location, so the router has to be on the new route before the body
  // is set.
  delete m_body;
  m_body = withCalculatorPanel(body);
  m_layout->addWidget(m_body, 1);
  // A layout shows a new child only on a later event; behind an open export panel it stays hidden.
  m_body->setVisible(!m_exportPanel);
  refresh();
}

std::function<void()> DesktopShell::modalOpener(const QString &name, std::any extra,
                                                ModalOptions options) {
  // An unregistered screen gives an empty function, and the toolbar shows a button without a
  // function as inactive. Otherwise the function keeps its own extra and options, can be run
  // repeatedly, and reads the location anew at each opening.
  const ScreenRegistry *screens = m_container.find<ScreenRegistry>();
  if (!screens || !screens->contains(name))
    return {};
  return [this, screens, name, extra = std::move(extra), options = std::move(options)] {
    const RouteContext context{m_router.current().location, {}, extra, &m_container, &m_router};
    Methods::showAdaptiveModal(this, screens->build(name, context, [] {}), options);
  };
}

QWidget *DesktopShell::withCalculatorPanel(QWidget *body) {
  const ScreenRegistry *screens = m_container.find<ScreenRegistry>();
  const RouteEntry &route = m_router.current();
  // Outside the calculator section, or with no panel registered, the body goes back unwrapped and
  // the layout holds it directly.
  if (desktopSectionOf(route.location) != DesktopSection::calculator || !screens ||
      !screens->contains(kBuildItemPanel))
    return body;
  auto *row = new QWidget;
  row->setObjectName("calculatorBody");
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The stretch gives spare width to the body, while the divider and the panel have none. Adding
  // the body here also makes the row its parent, so setBody() frees all three by deleting the row.
  layout->addWidget(body, 1);
  auto *divider = new QWidget;
  divider->setFixedWidth(1);
  divider->setAutoFillBackground(true);
  followTheme(divider, [divider] {
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, AppTheme::current().border);
    divider->setPalette(palette);
  });
  layout->addWidget(divider);
  const RouteContext context{route.location, {}, {}, &m_container, &m_router};
  QWidget *panel = screens->build(kBuildItemPanel, context, [] {});
  panel->setObjectName("calculatorBuildItemPanel");
  layout->addWidget(panel);
  return row;
}

bool DesktopShell::acceptsShortcut() const {
  // Searches the whole window and not just the shell's own children. An overlay that exists but is
  // hidden does not block the keys.
  const auto modals = window()->findChildren<ModalOverlay *>();
  return std::none_of(modals.begin(), modals.end(),
                      [](const ModalOverlay *modal) { return modal->isVisible(); });
}

std::optional<QString> DesktopShell::canvasProjectId() const {
  // The active selection wins. Until it has a project, the id is taken from the route, so the home
  // and page tabs can work before the selection is filled.
  if (m_selection)
    if (const auto project = m_selection->activeProject())
      return project->uid;
  return projectIdFromLocation(m_router.current().location);
}

std::optional<QString> DesktopShell::pageIdForProject() const {
  if (!m_selection)
    return std::nullopt;
  const auto project = m_selection->activeProject();
  const auto page = m_selection->activePage();
  // Project and page are separate values and may disagree for a moment while projects are
  // switched. A page of another project counts as none, so the calculator path never pairs a
  // project with a foreign page.
  if (project && page && page->projectUID == project->uid)
    return page->uid;
  return std::nullopt;
}

void DesktopShell::refresh() {
  // The section comes first because the steps below read it. The toolbar is placed relative to the
  // tabs, so the tabs are rebuilt before it. refreshShareExport() goes last, since it sets the
  // dimming on bars that may just have been replaced.
  m_section = desktopSectionOf(m_router.current().location);
  const bool canvas = isCanvasSection(m_section);
  m_projectsHeader->setVisible(!canvas);
  m_canvasHeader->setVisible(canvas);
  DesktopHeaderBar *header =
      canvas ? static_cast<DesktopHeaderBar *>(m_canvasHeader) : m_projectsHeader;
  // One search field serves both headers and moves to the one being shown.
  header->placeSearchField(m_search);
  if (canvas) {
    m_canvasHeader->setProject(m_selection ? m_selection->activeProject() : std::nullopt);
    m_canvasHeader->refreshUndoRedo();
  }
  for (QShortcut *shortcut : m_deleteShortcuts)
    shortcut->setEnabled(canvas);
  rebuildTabs();
  rebuildToolbar();
  refreshShareExport();
}

void DesktopShell::refreshShareExport() {
  const std::optional<Project> project = m_selection ? m_selection->activeProject() : std::nullopt;
  const std::optional<ProjectPage> page = m_selection ? m_selection->activePage() : std::nullopt;
  const ScreenRegistry *screens = m_container.find<ScreenRegistry>();
  // Being open is not enough: without an active project there is nothing to export, so the panel
  // goes while the flag stays set, and a later refresh with a project builds it again.
  const bool showPanel = m_isShareExportOpen && project && screens;
  // Built again for another project only: the panel follows the open page itself, and an export
  // turns the canvas's pages while it runs.
  const QString key = project ? project->uid : QString();
  // With the panel open for project A, a switch to project B removes it here and the block further
  // down builds one for B. A refresh with A still active leaves the panel untouched.
  if (m_exportPanel && (!showPanel || key != m_exportPanelKey)) {
    m_layout->removeWidget(m_exportPanel);
    m_exportPanel->hide();
    m_exportPanel->deleteLater(); // its own close button may be what runs this
    // Deletion waits for the event loop, so the pointer is cleared now; otherwise the test below
    // would still find a panel and build no replacement.
    m_exportPanel = nullptr;
  }
  // The body leaves before the panel comes: shown beside it for a moment, the canvas would be
  // laid out at part of its size and keep that as the view a current-view export captures.
  if (m_body && showPanel)
    m_body->hide();
  if (showPanel && !m_exportPanel) {
    // The panel may keep this function and call it after the shell is gone. The lifetime token is
    // held by the function itself and is asked before anything of the shell is touched.
    PlanPdfExportRequest request{*project, page, [this, shell = m_tasks.lifetime()] {
                                   if (!shell.ended())
                                     closeShareExport();
                                 }};
    const RouteContext context{m_router.current().location, {}, request, &m_container, &m_router};
    m_exportPanel = screens->build(kPlanExportPanel, context, [this] { closeShareExport(); });
    m_exportPanel->setObjectName("shareExportPanel");
    m_exportPanelKey = key;
    m_layout->addWidget(m_exportPanel, 1);
    m_exportPanel->show();
  }
  if (m_body)
    m_body->setVisible(!m_exportPanel);
  // The toolbar is null in the projects section, which setDimmed() accepts.
  for (QWidget *bar :
       {static_cast<QWidget *>(m_projectsHeader), static_cast<QWidget *>(m_canvasHeader),
        static_cast<QWidget *>(m_tabs), m_toolbar})
    setDimmed(bar, m_isShareExportOpen);
}

void DesktopShell::rebuildTabs() {
  const std::optional<QString> projectId = canvasProjectId();
  const std::optional<QString> pageId = pageIdForProject();
  const std::optional<Project> project = m_selection ? m_selection->activeProject() : std::nullopt;
  // Stays empty when no project is selected; the id in the path is then all that the target screen
  // receives.
  const std::any extra = project ? std::any(*project) : std::any();
  NavTabsCommands commands;
  commands.project = [this] { m_router.go("/project"); };
  // Ids are copied into the commands, so a bar serves one project and page only. With no project
  // id, home, page and calculator stay empty; with no page id, only calculator does.
  if (projectId) {
    commands.home = [this, id = *projectId, extra] {
      m_router.go(projectCanvasHomePath(id), extra);
    };
    commands.page = [this, id = *projectId, extra] {
      m_router.go(projectCanvasPagePath(id), extra);
    };
    if (pageId)
      commands.calculator = [this, id = *projectId, page = *pageId, extra] {
        m_router.go(projectCalculatorPath(id, page), extra);
      };
  }
  QWidget *trailing = nullptr;
  if (isCanvasSection(m_section)) {
    trailing = new QWidget;
    auto *row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The indicator takes the button's place during a sync, so there is nothing to click until
    // setSyncing(false) rebuilds the bar.
    if (m_isSyncing) {
      row->addWidget(new AdaptiveIndicator(18));
    } else {
      auto *sync = new QToolButton;
      sync->setObjectName("syncButton");
      sync->setToolTip("Sync from cloud");
      sync->setAutoRaise(true);
      sync->setAccessibleName(sync->toolTip());
      followTheme(sync, [sync] {
        sync->setIcon(AppIcons::material("sync", 20, AppTheme::current().onSurface));
      });
      sync->setIconSize(QSize(20, 20));
      sync->setEnabled(m_sync != nullptr);
      connect(sync, &QToolButton::clicked, this, [this] { syncFromCloud(); });
      row->addWidget(sync);
    }
    auto *share = new QPushButton("Share");
    share->setObjectName("shareButton");
    const ScreenRegistry *screens = m_container.find<ScreenRegistry>();
    share->setEnabled(screens && screens->contains(kPlanExportPanel));
    share->setProperty("variant", "primary");
    share->setIcon(AppIcons::svg("assets/svgs/canvas/share/share.svg", QSize(18, 18), Qt::white));
    share->setMinimumHeight(36);
    share->setCursor(Qt::PointingHandCursor);
    connect(share, &QPushButton::clicked, this, &DesktopShell::share);
    row->addWidget(share);
  }
  // Lists what the tabs depend on. The selected project's id stands apart from projectId, which
  // may come from the route: with route id p1 and no selection the last part is empty, and once p1
  // is selected it becomes p1. That difference forces a rebuild, and the commands then carry the
  // project as their extra.
  const QString key = QString("%1|%2|%3|%4|%5")
                          .arg(int(m_section))
                          .arg(idOrNone(projectId), idOrNone(pageId))
                          .arg(m_isSyncing)
                          .arg(project ? project->uid : QString());
  // Nothing changed, so the old bar stays and the trailing row built above, which has no parent
  // yet, must be freed here.
  if (m_tabs && m_tabs->property("key").toString() == key) {
    delete trailing;
    return;
  }
  auto *tabs = new NavTabsBar(m_section, commands, trailing);
  tabs->setProperty("key", key);
  if (m_tabs) {
    delete m_layout->replaceWidget(m_tabs, tabs); // the old widget's layout item
    // A click on the sync button can lead here while that very button is still handling the click,
    // so the old bar must not be deleted at once.
    retire(m_tabs);
  } else {
    m_layout->insertWidget(2, tabs);
  }
  tabs->show();
  m_tabs = tabs;
}

void DesktopShell::rebuildToolbar() {
  const bool hasProject = m_selection && m_selection->activeProject();
  const bool hasImage = m_canvas && m_canvas->hasPageImage();
  // Three states: no canvas, values hidden, values shown. They enter the key below as -1, 0 and 1.
  const std::optional<bool> showsValues =
      m_canvas ? std::optional<bool>(m_canvas->showsMeasurementValues()) : std::nullopt;
  const QString key = QString("%1|%2|%3|%4")
                          .arg(int(m_section))
                          .arg(hasProject)
                          .arg(hasImage)
                          .arg(showsValues ? int(*showsValues) : -1);
  // The projects section has no toolbar, so there a null pointer with an equal key is already the
  // finished state.
  if (key == m_toolbarKey && (m_toolbar || m_section == DesktopSection::projects))
    return;
  m_toolbarKey = key;
  if (m_toolbar) {
    m_layout->removeWidget(m_toolbar);
    retire(m_toolbar);
  }
  // Cleared before the switch, because the projects case returns without assigning a new toolbar.
  m_toolbar = nullptr;

  DesktopToolbarCommands commands;
  if (hasProject && isCanvasSection(m_section)) {
    ModalOptions newPage;
    newPage.isScrollControlled = true;
    commands.newPage = modalOpener("AddNewPageView", *m_selection->activeProject(), newPage);
  }
  ModalOptions spreadsheet;
  spreadsheet.maxWidth = 452;
  spreadsheet.borderRadius = 36;
  spreadsheet.insetPadding = QMarginsF(494, 0, 494, 0);
  commands.exportToSpreadsheet = modalOpener("ExportToExcelView", {}, spreadsheet);
  if (m_canvas) {
    QPointer<CanvasCommands> canvas = m_canvas;
    commands.fitPage = [canvas] { canvas->fitPage(); };
    commands.zoomIn = [this] { zoomBy(kZoomInFactor); };
    commands.zoomOut = [this] { zoomBy(kZoomOutFactor); };
    commands.selectNoteTool = [canvas] { canvas->selectNoteTool(); };
    // Rotating and flipping need a page image. The key includes hasImage, so the toolbar is
    // rebuilt with these commands once an image is there.
    if (hasImage) {
      const auto transform = [canvas](CanvasViewTransform t) {
        return [canvas, t] { canvas->applyViewTransform(t); };
      };
      commands.rotateLeft = transform(CanvasViewTransform::rotateLeft);
      commands.rotateRight = transform(CanvasViewTransform::rotateRight);
      commands.flipVertical = transform(CanvasViewTransform::flipVertical);
      commands.flipHorizontal = transform(CanvasViewTransform::flipHorizontal);
    }
    commands.showsValues = showsValues;
    // Reads the state at the click, not the one the toolbar was built with.
    commands.toggleValues = [canvas] {
      canvas->setShowMeasurementText(!canvas->showsMeasurementValues());
    };
  }
  switch (m_section) {
  case DesktopSection::home:
    m_toolbar = new HomeToolbarDesktop(commands);
    break;
  case DesktopSection::page:
    m_toolbar = new PageToolbarDesktop(commands);
    break;
  case DesktopSection::calculator:
    m_toolbar = new CalculatorToolbarDesktop(commands);
    break;
  case DesktopSection::projects:
    return;
  }
  m_toolbar->setObjectName("sectionToolbar");
  // Placed directly below the tabs wherever they are, which requires rebuildTabs() to have run
  // before.
  m_layout->insertWidget(m_layout->indexOf(m_tabs) + 1, m_toolbar);
  m_toolbar->show();
}

void DesktopShell::undo() {
  // The header button, the undo keys and the delete keys all end here, so the check for an
  // available step is made in this one place.
  if (m_canvas && m_canvas->canUndo())
    m_canvas->undo();
}

void DesktopShell::redo() {
  if (m_canvas && m_canvas->canRedo())
    m_canvas->redo();
}

void DesktopShell::zoomBy(double factor) {
  if (!m_canvas)
    return;
  // Without a view size there is nothing to zoom in. zoomedViewMatrix() may also give no matrix,
  // and the view then stays as it is.
  const std::optional<QSizeF> view = m_canvas->canvasViewSize();
  if (!view)
    return;
  if (const auto zoomed = zoomedViewMatrix(m_canvas->viewMatrix(), *view, factor))
    m_canvas->setViewMatrix(*zoomed);
}

void DesktopShell::share() {
  if (m_isShareExportOpen)
    return;
  const bool hasPage = m_selection && m_selection->activeProject() && m_selection->activePage();
  if (!hasPage) {
    Methods::showSnackbar(this, "Select a page to share.");
    return;
  }
  const ScreenRegistry *screens = m_container.find<ScreenRegistry>();
  if (!screens || !screens->contains(kPlanExportPanel))
    return; // no feature exports plans
  // Set only after the page and the registered panel are confirmed, so refreshShareExport() can
  // build the panel without asking the registry for its name again.
  m_isShareExportOpen = true;
  refreshShareExport();
}

void DesktopShell::closeShareExport() {
  // Both the panel's own close callback and the close command in its request come here; a second
  // call finds the flag cleared and does nothing.
  if (!m_isShareExportOpen)
    return;
  m_isShareExportOpen = false;
  refreshShareExport();
}

void DesktopShell::setSyncing(bool syncing) {
  m_isSyncing = syncing;
  rebuildTabs();
  // The syncing flag is part of the tabs key, so the bar is usually a new one here and starts
  // undimmed. An open export panel needs it dimmed again.
  setDimmed(m_tabs, m_isShareExportOpen);
}

QCoro::Task<void> DesktopShell::syncFromCloud() {
  // The click handler drops the returned task, so failures have to be handled in here. The flag is
  // set before the first co_await, which makes a second call during a sync return at once.
  if (m_isSyncing || !m_sync)
    co_return;
  const auto project = m_selection ? m_selection->activeProject() : std::nullopt;
  const auto page = m_selection ? m_selection->activePage() : std::nullopt;
  qCInfo(lcApp).noquote() << "[DesktopShell][SyncFromCloud] start project=" +
                                 idOrNone(project ? std::optional(project->uid) : std::nullopt) +
                                 " page=" +
                                 idOrNone(page ? std::optional(page->uid) : std::nullopt);
  setSyncing(true);
  SyncCommands &sync = *m_sync;
  try {
    // The page is refreshed only after the pull has finished; a pull that throws skips the refresh
    // and goes to the handlers below.
    co_await m_tasks.guard(sync.pullFromServer(true));
    const std::optional<ProjectPage> refreshed =
        co_await m_tasks.guard(sync.refreshActivePageFromStore("desktopSyncButton"));
    qCInfo(lcApp).noquote() << "[DesktopShell][SyncFromCloud] done refreshedPage=" +
                                   idOrNone(refreshed ? std::optional(refreshed->uid)
                                                      : std::nullopt) +
                                   " count=" +
                                   QString::number(refreshed ? refreshed->measurements.size() : 0);
  } catch (const OwnerGone &) {
    // The shell no longer exists at this point, so the function must leave without reaching
    // setSyncing(false).
    co_return;
  } catch (const std::exception &error) {
    qCWarning(lcApp).noquote() << "[DesktopShell] sync from cloud failed: " +
                                      QString::fromUtf8(error.what());
  }
  // Reached after success and after a logged failure alike, so the sync button comes back in both
  // cases.
  setSyncing(false);
}

void registerDesktopShell(ScreenRegistry &screens) {
  // The platform is looked up each time a shell is made, from that route's scope, and not once at
  // registration.
  screens.addShell(RouteShell::app, [&screens](const RouteContext &context) -> ShellFrame * {
    if (targetPlatformOf(context.scope()) != TargetPlatform::desktop)
      return new TouchShellFrame(*context.router, newProjectCommand(screens, context));
    return new DesktopShell(context);
  });
}

} // namespace tavrin
