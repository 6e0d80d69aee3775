/*
 * Holds what a tablet and a phone canvas screen share: it opens a page or takes over one already
 * open, keeps the header and the current page index in line with it, and carries out the screen's
 * actions. A change of the active page or of its project's page list emits pagesChanged, which the
 * header refreshes from, and queues one index sync. The canvas scope may close before this object
 * goes; m_closed records that, and page switching, the queued sync and the destructor check it
 * before they use the session. Closing the page at the end depends on m_opening, which tells
 * whether the page is still this screen's.
 */
#include "canvas/ui/canvas_touch_screen_core.h"

#include "accounts/ui/help_center_sheet.h"
#include "app/model/app_router.h"
#include "app/model/router_names.h"
#include "app/ui/modals.h"
#include "app/ui/screen_registry.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_row_services.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/canvas_sidebar_rules.h"
#include "canvas/model/scale_form_rules.h"
#include "canvas/ui/canvas_header_top_bar.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_sidebar_desktop.h"
#include "canvas/ui/canvas_tool_buttons.h"
#include "canvas/ui/measurements_list_view.h"
#include "canvas/ui/open_page_pricing.h"
#include "canvas/ui/scale_sheets.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_session.h"
#include "shared/ui/share_sheet_request.h"
#include "shared/ui/sheet_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTabletEvent>

namespace tavrin {
namespace {

constexpr const char *kHelpTitle = "Help Center";
constexpr const char *kHelpSubtitle =
    "Send questions you have about Tavrin, our team will answer in under 24 hours.";

// For log lines: a missing page is written as the word null.
QString uidOf(const std::optional<ProjectPage> &page) { return page ? page->uid : QString("null"); }

QString flag(bool value) { return value ? "true" : "false"; }

QString sheetModeName(MeasurementSheetMode mode) {
  return mode == MeasurementSheetMode::editing ? "editing" : "viewing";
}

// A page switch that failed is only logged.
QCoro::Task<void> switchPage(QCoro::Task<bool> opening) {
  // Caught here because the header starts goToPage() without awaiting it, so no caller is there to
  // receive the error. After a failure goToPage() still reaches its closing log line.
  try {
    co_await std::move(opening);
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << "[Canvas] switching the page failed: " +
                                         QString::fromUtf8(error.what());
  }
}

} // namespace

// The canvas scope must already have a session: it is dereferenced here and kept as a reference.
// The screen becomes the parent, so this object goes with it.
CanvasTouchScreenCore::CanvasTouchScreenCore(CanvasTouchServices services, Project project,
                                             std::optional<ProjectPage> page, DeviceFormFactor form,
                                             QWidget *screen, PageEntry entry)
    : QObject(screen), m_services(services), m_session(*services.canvas.session()),
      m_project(std::move(project)), m_page(std::move(page)), m_form(form), m_screen(screen),
      m_home(m_session.canvas()) {
  m_handlers = std::make_unique<CanvasEditorHandlers>(m_session);
  m_pricing = new OpenPagePricing(m_session.providers(), services.pricing, this);
  m_tasks.within(m_session.tasks());
  // The answer to a tool picked in selectTool() while the page has no scale: the notifier signals
  // back and the scale prompt opens over the screen.
  connect(&m_home, &HomeNotifier::scaleNotSet, this, [this] {
    if (m_screen)
      openScaleNotSetView(m_screen, {m_session, m_services.snackbar});
  });
  connect(&services.canvas, &CanvasScope::closing, this, [this] {
    // Set before canvasClosing goes out, so a listener that calls back into this object already
    // meets the closed state.
    m_closed = true;
    emit canvasClosing();
  });
  CanvasProviders &providers = m_session.providers();
  connect(&providers.activePage, &StateHolderSignals::changed, this, [this] {
    // Comes before pagesChanged so that headerPages() reads the new page's project when the header
    // refreshes.
    followPageList();
    emit pagesChanged();
    schedulePageIndexSync();
  });
  if (m_services.projects)
    connect(&m_services.projects->pageLists(), &ProjectPagesControllers::replaced, this,
            [this](const QString &projectId) {
              if (projectId == m_followedProject) {
                // The old connection belonged to the replaced list. Without clearing the id,
                // followPageList() would take the project as already followed and return before
                // connecting to the new one.
                m_followedProject.clear();
                followPageList();
              }
            });
  const auto open = openPage();
  // A take-over needs a page that is open. If there is none, the handed page is opened in the
  // normal way below.
  if (entry == PageEntry::takeOver && open) {
    m_page = open;
    m_opening = m_session.takeOverPage();
  } else {
    openCanvasScreenPage(m_session, m_services.projects, m_services.projectActive, screen,
                         m_project, m_page);
    // Read after the opening, so it is the number of this screen's own one; the destructor
    // compares it.
    m_opening = m_session.openings();
  }
  // Called outright, since a page that was taken over may bring no activePage change to start it.
  followPageList();
}

CanvasTouchScreenCore::~CanvasTouchScreenCore() {
  // The page menu can still be open when the screen goes, and then logPageMenuClose() has not
  // removed the filter.
  if (m_pointerRouteAttached)
    qApp->removeEventFilter(this);
  if (isTablet())
    qCDebug(lcCanvasTouch).noquote()
        << "[Tablet][PopScope] onPopInvokedWithResult result=null routeCurrent=false activePage=" +
               (m_closed ? QString("null") : uidOf(openPage()));
  // The page is closed only if no other opening followed. If this screen's was number 3 and the
  // session is now at 4, the page belongs to a newer screen and stays open.
  if (!m_closed && m_session.openings() == m_opening)
    m_session.closePage();
}

std::optional<ProjectPage> CanvasTouchScreenCore::openPage() const {
  return m_session.providers().activePage.value();
}

// The handed page stands in while nothing is open, so its project is known before the opening has
// finished.
std::optional<ProjectPage> CanvasTouchScreenCore::effectivePage() const {
  if (auto open = openPage())
    return open;
  return m_page;
}

// Asks about the handed page, not the open one. Without a project id there is no page list to
// follow.
bool CanvasTouchScreenCore::hasPage() const { return m_page && !m_page->projectUID.isEmpty(); }

MeasurementsListServices CanvasTouchScreenCore::listServices() {
  return {measurementRowServices(m_session, m_services.snackbar), m_session.pageMeasurements(),
          *m_handlers, m_services.preferences, m_pricing};
}

// Empty while no page is open; the handed page's name is not used in its place.
QString CanvasTouchScreenCore::title() const {
  const auto open = openPage();
  return open ? open->name : QString();
}

std::vector<ProjectPage> CanvasTouchScreenCore::headerPages() const {
  if (!m_services.projects || m_followedProject.isEmpty())
    return {};
  // A copy, so the reversal leaves the controller's list as it is. State pages A, B, C come out as
  // C, B, A: the header shows A at position 2, while currentPageIndex, counted in the state's
  // order, has it at 0. The two must not be mixed.
  std::vector<ProjectPage> pages =
      m_services.projects->pageLists().of(m_followedProject).state().pages;
  std::reverse(pages.begin(), pages.end());
  return pages;
}

// Reads the canvas state and not the page record, unlike pageHasMeasurements().
bool CanvasTouchScreenCore::pageHasScale() const {
  return isScaleSet(m_session.canvas().state().scale);
}

bool CanvasTouchScreenCore::pageHasMeasurements() const {
  const auto open = openPage();
  return open && !open->measurements.empty();
}

// The page list of the open page's project (else the handed page's) is followed.
void CanvasTouchScreenCore::followPageList() {
  if (!m_services.projects || !hasPage())
    return;
  const auto page = effectivePage();
  const QString projectId = page ? page->projectUID : QString();
  // Also keeps the list from being connected twice, which would make each of its changes arrive
  // twice.
  if (projectId.isEmpty() || projectId == m_followedProject)
    return;
  ProjectPagesControllers &lists = m_services.projects->pageLists();
  // Drops the former project's list, whose later changes would otherwise still refresh the header.
  if (!m_followedProject.isEmpty())
    disconnect(&lists.of(m_followedProject), nullptr, this, nullptr);
  // Set before the signal below, since headerPages() looks the list up by this id.
  m_followedProject = projectId;
  connect(&lists.of(projectId), &ProjectPagesController::stateChanged, this, [this] {
    emit pagesChanged();
    schedulePageIndexSync();
  });
  // The list may be loaded already and then has no change to report, so the first refresh is
  // started here.
  emit pagesChanged();
  schedulePageIndexSync();
}

// Several changes in one turn of the event loop lead to a single run, because the flag stays set
// until the queued call starts. With `this` as its context, the call is dropped if the object is
// destroyed first.
void CanvasTouchScreenCore::schedulePageIndexSync() {
  if (m_pageIndexSyncScheduled || !m_services.projects)
    return;
  m_pageIndexSyncScheduled = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the early returns, or one of them would block all later syncs.
        m_pageIndexSyncScheduled = false;
        // The session may be gone with the user's scope by the time this runs.
        if (m_closed)
          return;
        const auto open = openPage();
        if (!open || m_followedProject.isEmpty())
          return;
        const ProjectPagesState &state =
            m_services.projects->pageLists().of(m_followedProject).state();
        // A list still loading may lack the open page. Its next stateChanged schedules another
        // sync.
        if (state.isLoading || state.pages.empty())
          return;
        const int index = pageIndexIn(state.pages, open->uid);
        CanvasProviders &providers = m_session.providers();
        // With pages A, B, C and C open, the index is 2 and replaces a stored 0. A page not in the
        // list gives a negative index and leaves the stored one; an equal value is not written
        // again, which spares the provider's listeners.
        if (index >= 0 && index != providers.currentPageIndex.value())
          providers.currentPageIndex.set(index);
      },
      Qt::QueuedConnection);
}

// The page is taken by value because the coroutine runs on after the header's callback, and the
// reference that callback was given, have gone. Does nothing once the canvas is closing.
QCoro::Task<void> CanvasTouchScreenCore::goToPage(ProjectPage page) {
  if (m_closed)
    co_return;
  const bool tablet = isTablet();
  if (tablet)
    qCDebug(lcCanvasTouch).noquote() << "[Tablet][_goToPage] START targetPage=" + page.uid +
                                            " targetProject=" + page.projectUID +
                                            " currentPage=" + uidOf(openPage());
  // What belongs to the page being left goes first, unwritten: saving it later would write it
  // into the new page.
  m_handlers->cancelLabelEditor();
  m_handlers->cancelNoteEditor();
  m_handlers->discard();
  PageOpenHooks hooks = canvasPageOpenHooks(m_services.projects, nullptr, this);
  co_await m_tasks.guard(switchPage(m_session.pageOpener().open(
      PageOpenOrder::pageChooser, m_project, std::move(page), std::move(hooks))));
  if (!tablet)
    co_return;
  qCDebug(lcCanvasTouch).noquote()
      << "[Tablet][_goToPage] END activePage=" + uidOf(openPage()) +
             " currentPageIndex=" + QString::number(m_session.providers().currentPageIndex.value());
}

// On a phone an open note editor is first handed back to the canvas and its provider emptied; on a
// tablet the handlers' own discard is all that happens.
void CanvasTouchScreenCore::discard() {
  if (!isTablet()) {
    CanvasProviders &providers = m_session.providers();
    if (const auto &note = providers.measurementNoteEditor.value()) {
      // Copied before the two calls below, since they change the canvas and the provider that the
      // note was read from.
      const MeasurementNoteEditorSession session = *note;
      m_session.canvas().restoreNoteEditorSession(session);
      providers.measurementNoteEditor.set(std::nullopt);
    }
  }
  m_handlers->discard();
}

void CanvasTouchScreenCore::close() {
  AppRouter *router = m_services.router;
  if (isTablet())
    qCDebug(lcCanvasTouch).noquote()
        << "[Tablet][Header] onClose tapped canPop=" + flag(router && router->canPop()) +
               " activePage=" + uidOf(openPage());
  // Comes before the navigation, because popping the route may take the screen, and this object
  // with it. For the same reason nothing follows the pop.
  if (!m_closed)
    discard();
  if (!router)
    return;
  // With no route to go back to, as when the canvas was the first one opened, the project page is
  // shown instead.
  if (router->canPop())
    router->pop();
  else
    router->go("/project");
}

// Does nothing when the registry has no share sheet, so a build without that screen keeps a quiet
// button.
void CanvasTouchScreenCore::showShareOptions() {
  const ScreenRegistry *screens = m_services.screens;
  if (!m_screen || !screens || !screens->contains(kShareSheet))
    return;
  RouteContext context;
  context.location = m_services.router ? m_services.router->current().location : QString();
  context.extra = ShareSheetRequest{m_boundary};
  context.container = m_services.container;
  context.router = m_services.router;
  QWidget *sheet = screens->build(kShareSheet, context, [] {});
  ModalOptions options;
  // A tap beside the sheet closes it on a phone but not on a tablet.
  options.barrierDismissible = !isTablet();
  Methods::openAdaptiveModal(m_screen, sheet, options);
}

void CanvasTouchScreenCore::openCalculator() {
  AppRouter *router = m_services.router;
  // A tablet falls back to the page it was handed while none is open; a phone needs an open page
  // and otherwise ignores the tap.
  const auto page = isTablet() ? effectivePage() : openPage();
  if (!router || !page || page->uid.isEmpty())
    return;
  // A page without a project id borrows the one of the project the screen was opened with, so the
  // route still names a project.
  const QString projectId = !page->projectUID.isEmpty() ? page->projectUID : m_project.uid;
  const QString route = calculatorNativePath(projectId, page->uid);
  if (!isTablet())
    qCDebug(lcCanvasTouch).noquote() << "Path: " + route;
  router->push(route);
}

void CanvasTouchScreenCore::selectTool(CanvasMeasurmentType tool) {
  // Read for the log line alone. Whether a scale is needed first is decided behind
  // selectCanvasTool(), which may come back through scaleNotSet.
  const bool scaleIsSet = pageHasScale();
  if (isTablet())
    qCDebug(lcCanvasTouch).noquote() << QString("[Tablet] onSelectTool: %1, hasScale=%2")
                                            .arg(canvasMeasurmentTypeName(tool), flag(scaleIsSet));
  if (m_screen)
    selectCanvasTool(m_screen, m_session, m_home, m_services.snackbar, tool);
}

void CanvasTouchScreenCore::openHelp() {
  if (!m_services.help || !m_screen)
    return;
  ModalOptions options;
  options.isScrollControlled = true;
  // Scrolling in a window too short for its question field.
  openScrollingSheet(m_screen, new HelpCenterSheet(*m_services.help, kHelpTitle, kHelpSubtitle),
                     options);
}

// The callbacks hold a plain `this`, so the header must not be used after this object has gone.
// The parent passed in owns the header.
CanvasHeaderTopBar *CanvasTouchScreenCore::buildHeader(QWidget *parent) {
  CanvasHeaderCallbacks callbacks;
  const bool tablet = isTablet();
  callbacks.onPageSelected = [this, tablet](const ProjectPage &page) {
    if (tablet)
      qCDebug(lcCanvasTouch).noquote() << "[Tablet][Header] onPageSelected pageUid=" + page.uid +
                                              " projectUid=" + page.projectUID +
                                              " currentActive=" + uidOf(openPage());
    goToPage(page);
  };
  // These callbacks do nothing but log, and the log is kept for tablets, so a phone's header is
  // left without them.
  if (tablet) {
    callbacks.onPageMenuOpened = [this] { logPageMenuOpen(); };
    callbacks.onPageMenuCanceled = [this] { logPageMenuClose("canceled", std::nullopt); };
    callbacks.onPageMenuSelected = [this](const ProjectPage &page) {
      logPageMenuClose("selected", page);
    };
  }
  callbacks.onShare = [this] { showShareOptions(); };
  callbacks.onClose = [this] { close(); };
  // Left unset without a help service, matching the check in openHelp().
  if (m_services.help)
    callbacks.onHelp = [this] { openHelp(); };
  callbacks.debugSnapshot = [this] { return debugSnapshot(); };
  auto *header = new CanvasHeaderTopBar(std::move(callbacks), m_services.commands, parent);
  const auto refresh = [this, header] {
    header->setPages(headerPages(), openPage());
    header->setTitle(title());
  };
  // The header is the context of the connection, so the refresh stops by itself when the header is
  // deleted.
  connect(this, &CanvasTouchScreenCore::pagesChanged, header, refresh);
  // The constructor has already emitted pagesChanged, before this header could listen, so it is
  // filled once by hand.
  refresh();
  return header;
}

// Both pop fields come from the same router and therefore carry the same value. The route name
// stays null when the current location matched no named row.
QString CanvasTouchScreenCore::routeFields() const {
  AppRouter *router = m_services.router;
  QString routeName = "null";
  if (router && router->current().match && router->current().match->row &&
      !router->current().match->row->name.isEmpty())
    routeName = router->current().match->row->name;
  const bool canPop = router && router->canPop();
  return " routeCurrent=" + flag(m_screen && m_screen->isVisible()) + " routeName=" + routeName +
         " localCanPop=" + flag(canPop) + " rootCanPop=" + flag(canPop);
}

// Text for diagnosis, built anew on each call. inLocalMode is true for any tool mode other than
// idle.
QString CanvasTouchScreenCore::debugSnapshot() const {
  const CanvasProviders &providers = m_session.providers();
  return "time=" + QDateTime::currentDateTime().toString(Qt::ISODateWithMs) +
         " tablet=" + flag(isTablet()) + " phone=" + flag(!isTablet()) + routeFields() +
         " pageTitle=\"" + title() + "\" pages=" + QString::number(headerPages().size()) +
         " activePage=" + uidOf(openPage()) +
         " sheetMode=" + sheetModeName(providers.draggableSheetMode.value()) +
         " inLocalMode=" + flag(m_session.canvas().state().mode != CanvasMeasurmentType::idle);
}

void CanvasTouchScreenCore::logPageMenuOpen() {
  m_pageMenuOpen = true;
  m_pageMenuOpenedAt = QDateTime::currentDateTime();
  // The filter on the application sees the events of the whole program, so it is attached just for
  // the time the menu is open. The flag keeps a second opening without a close from attaching and
  // logging again.
  if (!m_pointerRouteAttached) {
    m_pointerRouteAttached = true;
    qApp->installEventFilter(this);
    qCDebug(lcCanvasTouch).noquote() << "[Tablet][PageMenu] global pointer route ATTACHED";
  }
  qCDebug(lcCanvasTouch).noquote()
      << "[Tablet][PageMenu] OPEN time=" + m_pageMenuOpenedAt.toString(Qt::ISODateWithMs) +
             routeFields() + " isLoading=" + flag(m_session.fileProcessing().state().isLoading) +
             " activePage=" + uidOf(openPage());
}

// Needs a logPageMenuOpen() before it, which sets the start of the lifetime: opened at
// 10:00:00.000 and closed at 10:00:02.350 logs 2350. A cancel passes no page, which is logged as
// null.
void CanvasTouchScreenCore::logPageMenuClose(const QString &reason,
                                             const std::optional<ProjectPage> &selected) {
  const QDateTime now = QDateTime::currentDateTime();
  qCDebug(lcCanvasTouch).noquote()
      << "[Tablet][PageMenu] CLOSE reason=" + reason +
             " lifetimeMs=" + QString::number(m_pageMenuOpenedAt.msecsTo(now)) +
             " time=" + now.toString(Qt::ISODateWithMs) + routeFields() +
             " isLoading=" + flag(m_session.fileProcessing().state().isLoading) +
             " selectedPage=" + uidOf(selected) + " activePage=" + uidOf(openPage());
  m_pageMenuOpen = false;
  // Undoes the attachment made at opening. The destructor looks at the same flag, so it must be
  // cleared together with the filter.
  if (m_pointerRouteAttached) {
    m_pointerRouteAttached = false;
    qApp->removeEventFilter(this);
    qCDebug(lcCanvasTouch).noquote() << "[Tablet][PageMenu] global pointer route DETACHED";
  }
}

// Watches and never swallows: each event is passed to the base filter, which returns false, so the
// menu works the same with the logging on.
bool CanvasTouchScreenCore::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (m_pageMenuOpen && watched->isWindowType() && // once per event, at its window
      (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
       type == QEvent::TouchCancel)) {
    QString line = "[Tablet][PageMenu][Pointer] type=";
    if (type == QEvent::TouchCancel) {
      line += "cancel";
    } else {
      // The cast holds because TouchCancel was handled above, which leaves just the mouse press
      // and release.
      const auto *mouse = static_cast<QMouseEvent *>(event);
      line += (type == QEvent::MouseButtonPress ? "down" : "up");
      // A press without a device is logged as pointer 0. The kind knows two words, so a pen is
      // written as mouse as well.
      line +=
          QString(" pointer=%1 pos=(%2, %3) kind=%4 buttons=%5")
              .arg(mouse->pointingDevice() ? mouse->pointingDevice()->uniqueId().numericId() : 0)
              .arg(mouse->globalPosition().x())
              .arg(mouse->globalPosition().y())
              .arg(mouse->pointerType() == QPointingDevice::PointerType::Finger ? "touch" : "mouse")
              .arg(int(mouse->buttons()));
    }
    qCDebug(lcCanvasTouch).noquote() << line;
  }
  return QObject::eventFilter(watched, event);
}

} // namespace tavrin
