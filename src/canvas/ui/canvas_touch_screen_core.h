// What the tablet and phone canvas screens share: opening the page, switching pages from the
// header, keeping the page index in step, the editor handlers and the discard, sharing, the
// calculator entry, the tool choice and the header bar wired to all of these. Each touch screen
// composes one core and lays its own widgets out around it.
#pragma once

#include "app/model/layout_spec.h"
#include "canvas/model/canvas_editor_handlers.h"
#include "canvas/model/home_notifier.h"
#include "domain/project.h"
#include "domain/project_page.h"
#include "projects/model/project_state.h"
#include "support/task_scope.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class AppContainer;
class AppRouter;
class PagePricingSource;
class CanvasCommands;
class CanvasHeaderTopBar;
class CanvasScope;
class CanvasSession;
class HelpCenterTicketController;
struct MeasurementsListServices;
class OpenPagePricing;
class PreferencesLocalNotifier;
class ProjectsSession;
class ScreenRegistry;
class SnackbarService;

// What a touch screen uses. The canvas must be started; every pointer may be null.
struct CanvasTouchServices {
  CanvasScope &canvas;
  SnackbarService &snackbar;
  ProjectsSession *projects = nullptr;          // page list, repairs, page index
  ProjectActiveHolder *projectActive = nullptr; // the open project
  PreferencesLocalNotifier *preferences = nullptr; // the values toggle
  AppRouter *router = nullptr;                // closing and the calculator route
  AppContainer *container = nullptr;          // handed to registered screens
  const ScreenRegistry *screens = nullptr;    // "ShareBottomSheet"
  CanvasCommands *commands = nullptr;         // undo and redo; none: both stay disabled
  HelpCenterTicketController *help = nullptr; // the help sheet; none: no help button
  PagePricingSource *pricing = nullptr;       // the open page's wall rows; none: no walls
};

// How a touch screen comes to its page: opened from its stored form, or taken over from the
// screen of another form it replaces, with its scale, view and any unsaved drawing as they are.
enum class PageEntry { open, takeOver };

class CanvasTouchScreenCore : public QObject {
  Q_OBJECT
public:
  static constexpr const char *kShareSheet = "ShareBottomSheet";

  // Opens `page` at once (none, or one without a project: the canvas is cleared); to take over,
  // the open page is kept instead when there is one. `screen` is the touch screen: modals open
  // over it, and the core goes with it. `form` is tablet or phone.
  CanvasTouchScreenCore(CanvasTouchServices services, Project project,
                        std::optional<ProjectPage> page, DeviceFormFactor form, QWidget *screen,
                        PageEntry entry = PageEntry::open);
  // Leaving the screen: closes the page unless a newer screen opened one since.
  ~CanvasTouchScreenCore() override;

  const CanvasTouchServices &services() const { return m_services; }
  CanvasSession &session() const { return m_session; }
  CanvasEditorHandlers &handlers() { return *m_handlers; }
  HomeNotifier &home() { return m_home; }
  bool isTablet() const { return m_form == DeviceFormFactor::tablet; }
  // True once the canvas closed before the screen (the user signed out).
  bool isClosed() const { return m_closed; }

  // The open page; none while no page is open.
  std::optional<ProjectPage> openPage() const;
  // The open page, else the one the screen was handed.
  std::optional<ProjectPage> effectivePage() const;
  // The screen was handed a page of a project.
  bool hasPage() const;
  // The open page's name, or empty.
  QString title() const;
  // What the screen's measurement list uses, its rows with their walls.
  MeasurementsListServices listServices();
  // The project's pages, last first (the header's order); empty without a page list.
  std::vector<ProjectPage> headerPages() const;
  // The open page's scale is set.
  bool pageHasScale() const;
  // The open page holds measurements.
  bool pageHasMeasurements() const;

  // Switches the canvas to `page`: open label and note sessions are cancelled without writing
  // (the note list restored) and the draft discarded first, then the page is loaded from its
  // stored form. Completes once loaded; a failure is logged.
  QCoro::Task<void> goToPage(ProjectPage page);
  // Drops the draft and returns the sheet to viewing; the phone also closes an open note editor.
  void discard();
  // The header's close: discard, then back (or to the projects when nothing is beneath).
  void close();
  // Shows the registered share sheet for the share boundary; nothing when no sheet is
  // registered. On tablets a barrier tap does not close it.
  void showShareOptions();
  // The viewport a screenshot takes (the canvas widget).
  void setShareBoundary(QWidget *boundary) { m_boundary = boundary; }
  // Pushes the calculator of the page (tablet: the open page, else the handed one; phone: the
  // open page only); nothing without a page.
  void openCalculator();
  // Scale opens the scale sheets; the measuring tools and Note go through the home notifier
  // (Linear and Area without a scale ask for one first).
  void selectTool(CanvasMeasurmentType tool);
  // The help sheet, when a help controller is given.
  void openHelp();

  // A header bar wired to this core (pages, title, share, close, help, undo and redo); it
  // follows the page list and the open page. `parent` owns it.
  CanvasHeaderTopBar *buildHeader(QWidget *parent);

  // The route and sheet state the header's diagnostic lines end with.
  QString debugSnapshot() const;

signals:
  // The page list or the open page changed.
  void pagesChanged();
  // The canvas is closing: the screen drops what holds it.
  void canvasClosing();

private:
  void followPageList();
  void schedulePageIndexSync();
  void logPageMenuOpen();
  void logPageMenuClose(const QString &reason, const std::optional<ProjectPage> &selected);
  QString routeFields() const;
  bool eventFilter(QObject *watched, QEvent *event) override;

  CanvasTouchServices m_services;
  CanvasSession &m_session;
  Project m_project;
  std::optional<ProjectPage> m_page;
  DeviceFormFactor m_form;
  QPointer<QWidget> m_screen;
  QPointer<QWidget> m_boundary;
  HomeNotifier m_home;
  std::unique_ptr<CanvasEditorHandlers> m_handlers;
  OpenPagePricing *m_pricing;
  bool m_closed = false;
  int m_opening = 0;
  bool m_pageIndexSyncScheduled = false;
  QString m_followedProject; // whose page list is followed
  // Tablet page-menu diagnostics.
  bool m_pageMenuOpen = false;
  QDateTime m_pageMenuOpenedAt;
  bool m_pointerRouteAttached = false;
  TaskScope m_tasks; // last: it ends first
};

} // namespace tavrin
