// Two devices of one account on one standalone cloud process, each with its own data folder, as
// an office and a site estimator share a job: both measure one page and price their own rows; one
// deletes or rescales what the other renames with the cloud stopped. After each device's own
// pull (no restart) both show and store what the cloud holds. The office works at a desktop; the
// site at a desktop too, or on a tablet through the tablet's own screens: there a pull is a drag
// down on the project's pages, the page opened again.
#include "app_walk.h"
#include "cloud_process.h"
#include "real_app.h"
#include "sidebar_row_menu.h"
#include "warehouse_project.h"

#include "accounts/model/auth_controller.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/desktop_shell_ports.h"
#include "app/model/router_names.h"
#include "app/model/sync_startup.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/desktop_shell.h"
#include "app/ui/nav_tabs_bar.h"
#include "app/ui/primary_button.h"
#include "app/ui/router_view.h"
#include "app/ui/snackbar_host.h"
#include "app/ui/touch_shells.h"
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/calculator_screen_touch.h"
#include "calculator/ui/calculator_table.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_processing_notifier.h"
#include "canvas/ui/canvas_bottom_toolbar_desktop.h"
#include "canvas/ui/canvas_header_top_bar.h"
#include "canvas/ui/canvas_measure_tool_panel.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_screen_tablet.h"
#include "canvas/ui/canvas_widget_desktop.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas/ui/save_measurement_side_panel_web.h"
#include "canvas/ui/save_measurement_view.h"
#include "cloud/cloud_app.h"
#include "domain/calculator_doc.h"
#include "projects/ui/project_detail_screen.h"
#include "projects/ui/project_grid_item_desktop.h"
#include "projects/ui/project_screen_desktop.h"
#include "shared/ui/measurement_list_item.h"
#include "shared/ui/measurement_row_layout.h"
#include "shared/ui/toolbar_button.h"
#include "storage/local_database.h"
#include "storage/outbox_task_entity.h"
#include "storage/page_entity.h"
#include "storage/record_mappers.h"
#include "sync/deleted_elsewhere.h"
#include "sync/firebase_paths.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

namespace tavrin::test {
namespace {

using namespace std::chrono_literals;

constexpr double kFeetPerUnit = 0.1;
// The canvas point at the view's top-left corner: at zoom 1 every widget pixel is a canvas unit.
const QPointF kOrigin(180, 180);
// Where the site counts two fixtures.
const std::vector<QPointF> kFixtures{{600, 250}, {680, 250}};

// How a device shows the application: a desktop window, or a tablet held upright.
enum class Form { desktop, tablet };

// One device: the application on its own data folder, signed in to the cloud at `url`.
struct Device {
  Device(const QString &url, Form form)
      : form(form), app({}, {"tavrin", "--cloud-url", url},
                        form == Form::tablet ? TargetPlatform::mobile : TargetPlatform::desktop) {
    app.window().resize(form == Form::tablet ? QSize(1024, 1366) : QSize(1440, 900));
    RealApp::settle();
  }
  bool tablet() const { return form == Form::tablet; }

  LocalDatabase &db() { return *app.container().get<AppSyncStartup>().database(); }
  CanvasSession &canvas() { return *app.container().userScope()->get<CanvasScope>().session(); }
  DesktopShell *shell() { return app.window().findChild<DesktopShell *>(); }
  CanvasScreenDesktop *screen() {
    auto *shown = app.window().findChild<CanvasScreenDesktop *>();
    return shown && shown->isVisible() ? shown : nullptr;
  }
  CanvasScreenTablet *tabletCanvas() { return app.findShown<CanvasScreenTablet>(); }
  // The canvas screen of the device's form, showing.
  QWidget *canvasScreen() {
    return tablet() ? static_cast<QWidget *>(tabletCanvas()) : static_cast<QWidget *>(screen());
  }
  // The pricing table of the device's form, showing.
  CalculatorTable *calculator() {
    if (tablet()) {
      auto *shown = app.findShown<CalculatorScreenTouch>();
      return shown ? shown->table() : nullptr;
    }
    auto *shown = app.window().findChild<CalculatorScreenDesktop *>();
    return shown && shown->isVisible() ? shown->table() : nullptr;
  }
  // Every write answered by the cloud: those queued, and those sent at once (their page waits;
  // a deleted page's deletion is queued).
  bool sent() {
    for (const OutboxTaskEntity &task : db().outboxTaskEntitys().query().findAll())
      if (task.status == OutboxTaskStatus::pending || task.status == OutboxTaskStatus::processing)
        return false;
    for (const PageEntity &page : db().pageEntitys().query().findAll())
      if (page.syncState == SyncState::pending && !page.isDeleted)
        return false;
    return true;
  }

  Form form;
  RealApp app;
  // Every message the window's snackbar showed, as the user read it.
  QStringList told;
  QTimer reading;
};

// Notes each message as it shows at the bottom of the device's window.
void readMessages(Device &device) {
  QObject::connect(&device.reading, &QTimer::timeout, &device.reading, [&device] {
    const SnackbarHost *host = SnackbarHost::of(&device.app.window());
    const SnackbarHost::Message *shown = host ? host->current() : nullptr;
    if (shown && (device.told.isEmpty() || device.told.back() != shown->text))
      device.told << shown->text;
  });
  device.reading.start(20);
}

// What a user reads of a measurement: its name and its area, length or dots.
QString reading(const CanvasMeasurement &measurement) {
  const double value = measurement.measurementType == CanvasMeasurmentType::areaMeasurement
                           ? measurement.area.value_or(-1)
                       : measurement.measurementType == CanvasMeasurmentType::countMarker
                           ? double(measurement.points.size())
                           : measurement.linearDistance.value_or(-1);
  return measurement.uid + " \"" + measurement.label + "\" " + QString::number(value, 'f', 2);
}

std::set<QString> readings(const std::vector<CanvasMeasurement> &measurements) {
  std::set<QString> all;
  for (const CanvasMeasurement &measurement : measurements)
    all.insert(reading(measurement));
  return all;
}

std::string text(const std::set<QString> &all) {
  return QStringList(all.begin(), all.end()).join("; ").toStdString();
}

// The page `pageId` as the cloud holds it, read through the device's own connection.
ProjectPage cloudPage(Device &device, const QString &uid, const QString &projectId,
                      const QString &pageId) {
  const CloudDocumentSnapshot stored =
      runTask(device.app.container().get<CloudApp>().documents().get(
          FirebasePaths::fileDoc(uid, projectId, pageId), Source::server));
  return ProjectPage::fromMap(stored.data);
}

// The page's pricing document as the cloud holds it.
CalculatorDocument<CalculatorRow> cloudPricing(Device &device, const QString &uid,
                                               const QString &projectId, const QString &pageId) {
  const CloudDocumentSnapshot stored =
      runTask(device.app.container().get<CloudApp>().documents().get(
          FirebasePaths::userProjectFileCalculatorMain(uid, projectId, pageId), Source::server));
  return CalculatorDocument<CalculatorRow>::fromMap(stored.data);
}

// The measurements of the page the device's canvas shows, and of its stored row.
std::vector<CanvasMeasurement> shownOn(Device &device) {
  const auto &open = device.canvas().providers().activePage.value();
  return open ? open->measurements : std::vector<CanvasMeasurement>{};
}
std::vector<CanvasMeasurement> storedOn(Device &device, const QString &pageId) {
  const auto row = device.db().pageEntitys().getByKey(pageId);
  return row ? PageEntityMapper::toRemote(*row).measurements : std::vector<CanvasMeasurement>{};
}

// The page the device's canvas shows.
QString pageIdOf(Device &device) {
  const auto &open = device.canvas().providers().activePage.value();
  return open ? open->uid : QString();
}

QPoint widgetPoint(QPointF canvasPoint) { return (canvasPoint - kOrigin).toPoint(); }

// The canvas shows `pageId` with its plan, fitted.
bool pageShows(Device &device, const QString &pageId) {
  return RealApp::pumpUntil([&] {
    if (!device.canvasScreen())
      return false;
    const auto &open = device.canvas().providers().activePage.value();
    const auto &files = device.canvas().fileProcessing().state();
    return open && open->uid == pageId && open->scale && files.background &&
           files.sourcePageId == pageId && !files.isLoading &&
           device.canvas().providers().isInitialTransformed.value();
  });
}

// Every screen of the window at rest: none sliding in or out.
bool screensAtRest(Device &device) {
  return RealApp::pumpUntil([&] {
    for (const RouterView *view : device.app.window().findChildren<RouterView *>())
      if (view->isAnimating())
        return false;
    return true;
  });
}

// Opens the project's canvas on `pageId`: on a desktop as the shell shows it, at zoom 1 from
// kOrigin; on a tablet from the page's row in the project's detail, fitted.
bool openCanvas(Device &device, const Project &project, const QString &pageId) {
  if (device.tablet()) {
    device.app.router().pushNamed("project_detail_shell", {}, project);
    return screensAtRest(device) && tapPageRow(device.app, pageId) && pageShows(device, pageId);
  }
  device.app.router().go(projectCanvasHomePath(project.uid), project);
  const bool shown = pageShows(device, pageId);
  if (shown)
    device.app.container().userScope()->get<CanvasCommands>().setViewMatrix(
        QTransform::fromTranslate(-kOrigin.x(), -kOrigin.y()));
  return shown;
}

// On a desktop: draws with `tool` by clicking `points` (canvas units) and ends the shape as a
// user does (an area by clicking its first corner again, a line or count by the right button's
// Done). False when the save panel did not show.
bool drawOnDesktop(Device &device, CanvasMeasurmentType tool, const std::vector<QPointF> &points) {
  CanvasScreenDesktop *screen = device.screen();
  if (!screen)
    return false;
  RealApp::click(screen->toolbar()->button(tool));
  if (!RealApp::pumpUntil([&] { return device.canvas().canvas().state().mode == tool; }))
    return false;
  InteractiveCanvas *view = screen->canvasWidget()->canvas();
  for (const QPointF &point : points)
    RealApp::click(view, widgetPoint(point));
  if (tool == CanvasMeasurmentType::areaMeasurement) {
    RealApp::click(view, widgetPoint(points.front()));
  } else {
    RealApp::click(view, widgetPoint(points.back() + QPointF(40, 60)), Qt::RightButton);
    auto *done = screen->canvasWidget()->doneMenu()->findChild<QPushButton *>("canvasDoneButton");
    if (!done || !RealApp::pumpUntil([&] { return done->isVisible(); }))
      return false;
    RealApp::click(done);
  }
  SaveMeasurementSidePanelWeb *panel = nullptr;
  if (!RealApp::pumpUntil([&] {
        panel = qobject_cast<SaveMeasurementSidePanelWeb *>(screen->floatingPanel());
        return panel != nullptr;
      }))
    return false;
  RealApp::click(panel->saveButton());
  return true;
}

// The points placed so far of the line or count being drawn.
std::size_t placed(Device &device, CanvasMeasurmentType tool) {
  const CanvasState &state = device.canvas().canvas().state();
  if (tool != CanvasMeasurmentType::countMarker)
    return state.currentLinePoints.size();
  return state.inProgressCounterMeasurement ? state.inProgressCounterMeasurement->points.size() : 0;
}

// On a tablet: chooses `tool` (a line or count) on the rail and, for each of `points` (canvas
// units), drags the plan until the point lies under the crosshair and taps Add Point; ends the
// shape with Done and taps Save in the save card. False when a step did not show.
bool drawOnTablet(Device &device, CanvasMeasurmentType tool, const std::vector<QPointF> &points) {
  CanvasScreenTablet *screen = device.tabletCanvas();
  if (!screen)
    return false;
  RealApp::tap(screen->rail()->button(tool));
  CanvasMeasureToolPanel *panel = nullptr;
  if (!RealApp::pumpUntil([&] {
        panel = nullptr;
        for (auto *shown : screen->findChildren<CanvasMeasureToolPanel *>())
          if (shown->isVisible() && shown->primaryButton()->isVisible())
            panel = shown;
        return device.canvas().canvas().state().mode == tool && panel &&
               device.canvas().canvas().state().crosshairCanvasPosition;
      }))
    return false;
  auto *view = screen->findChild<InteractiveCanvas *>();
  for (const QPointF &point : points) {
    // From the middle of the plan, drawn along by the way the point lies from the crosshair.
    const QPointF crosshair = *device.canvas().canvas().state().crosshairCanvasPosition;
    const QPoint middle = view->rect().center();
    drag(view, middle, middle + widgetPointOf(*view, crosshair) - widgetPointOf(*view, point));
    const std::size_t before = placed(device, tool);
    RealApp::tap(panel->primaryButton());
    if (!RealApp::pumpUntil([&] { return placed(device, tool) == before + 1; }))
      return false;
  }
  RealApp::tap(panel->doneButton());
  SaveMeasurementView *editor = nullptr;
  if (!RealApp::pumpUntil([&] {
        editor = screen->bottomCard()
                     ? qobject_cast<SaveMeasurementView *>(screen->bottomCard()->child())
                     : nullptr;
        return screen->bottomCardKind() == TabletBottomCard::saveMeasurement && editor &&
               editor->saveButton()->isVisible();
      }))
    return false;
  RealApp::tap(editor->saveButton());
  return true;
}

// Draws with `tool` through `points` on the device's form and saves it. Answers the new
// measurement's uid once it is stored and the save card or panel closed; empty when not.
QString draw(Device &device, const QString &pageId, CanvasMeasurmentType tool,
             const std::vector<QPointF> &points) {
  std::set<QString> before;
  for (const CanvasMeasurement &measurement : storedOn(device, pageId))
    before.insert(measurement.uid);
  if (!(device.tablet() ? drawOnTablet(device, tool, points) : drawOnDesktop(device, tool, points)))
    return {};
  QString added;
  RealApp::pumpUntil([&] {
    for (const CanvasMeasurement &measurement : storedOn(device, pageId))
      if (!before.contains(measurement.uid))
        added = measurement.uid;
    const bool closed =
        device.tablet()
            ? device.tabletCanvas() &&
                  device.tabletCanvas()->bottomCardKind() != TabletBottomCard::saveMeasurement
            : device.screen() && device.screen()->floatingPanelKind() == FloatingPanelKind::none;
    return !added.isEmpty() && closed;
  });
  return added;
}

// "Sync from cloud" on the canvas's tab bar; waits until the button is back, the pull over.
void pullOnDesktop(Device &device) {
  DesktopShell *shell = device.shell();
  ASSERT_NE(shell, nullptr);
  QPointer<QToolButton> button = shell->tabs()->findChild<QToolButton *>("syncButton");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  RealApp::click(button);
  // The bar shows a spinner in its place while the pull runs, and a new button after it.
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    auto *again = device.shell()->tabs()->findChild<QToolButton *>("syncButton");
    return !button && again && again->isVisible() && again->isEnabled();
  }));
}

// Close on the tablet canvas's header, back to the project's detail at rest.
void closeTabletCanvas(Device &device) {
  CanvasScreenTablet *screen = device.tabletCanvas();
  ASSERT_NE(screen, nullptr);
  RealApp::tap(screen->header()->closeButton());
  ASSERT_TRUE(RealApp::pumpUntil(
      [&] { return !device.tabletCanvas() && device.app.findShown<ProjectDetailScreenTablet>(); }));
  ASSERT_TRUE(screensAtRest(device));
}

// Notes whether a widget showed.
class ShowWatch : public QObject {
public:
  explicit ShowWatch(QWidget *watched) { watched->installEventFilter(this); }
  bool shown = false;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    shown = shown || event->type() == QEvent::Show;
    return QObject::eventFilter(watched, event);
  }
};

// On a tablet the open page is closed, the project's pages pulled down from their top until the
// spinner has come and gone, and the page opened again from its row.
void pullOnTablet(Device &device) {
  const QString pageId = pageIdOf(device);
  ASSERT_NO_FATAL_FAILURE(closeTabletCanvas(device));
  auto *detail = device.app.findShown<ProjectDetailScreenTablet>();
  ASSERT_NE(detail, nullptr);
  auto *spinner = detail->findChild<QWidget *>("refreshIndicator");
  ASSERT_NE(spinner, nullptr);
  ShowWatch spun(spinner);
  // From the project's name at the top of the list, a finger's length down.
  QWidget *name = detail->findChild<QWidget *>("projectName");
  ASSERT_NE(name, nullptr);
  drag(name, name->rect().center(), name->rect().center() + QPoint(0, 120));
  ASSERT_TRUE(RealApp::pumpUntil([&] { return spun.shown && !spinner->isVisible(); }));
  ASSERT_TRUE(tapPageRow(device.app, pageId));
  ASSERT_TRUE(pageShows(device, pageId));
}

// The device's own pull, as its form offers it.
void pull(Device &device) {
  if (device.tablet())
    pullOnTablet(device);
  else
    pullOnDesktop(device);
}

// Opens the section `label` ("Project", "Page", "Calculator"): on a desktop from the shell's tab
// bar; on a tablet the calculator from the canvas's rail, and the page by the calculator's Back.
void openTab(Device &device, const QString &label) {
  const auto opened = [&] {
    if (label == "Project")
      return device.app.findShown<ProjectScreenView>() != nullptr;
    return label == "Calculator" ? device.calculator() != nullptr
                                 : device.canvasScreen() != nullptr;
  };
  if (device.tablet()) {
    if (label == "Calculator") {
      ASSERT_NE(device.tabletCanvas(), nullptr);
      RealApp::tap(device.tabletCanvas()->rail()->calculatorButton());
    } else {
      RealApp::tap(device.app.await("calculatorBack"));
    }
    ASSERT_TRUE(RealApp::pumpUntil(opened)) << label.toStdString();
    ASSERT_TRUE(screensAtRest(device));
    return;
  }
  DesktopShell *shell = device.shell();
  ASSERT_NE(shell, nullptr);
  NavItem *tab = shell->tabs()->item(label);
  ASSERT_NE(tab, nullptr) << label.toStdString();
  RealApp::click(tab);
  ASSERT_TRUE(RealApp::pumpUntil(opened)) << label.toStdString();
}

// Clicks (on a tablet taps) the cell of row `rowId` in `column` of the calculator and types
// `typed` and Enter key by key, as a user prices a row.
void typeInCell(Device &device, const QString &rowId, CalculatorTableModel::Column column,
                const QString &typed) {
  CalculatorTable *table = device.calculator();
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(RealApp::pumpUntil([&] { return table->tableModel().rowOf(rowId) >= 0; }))
      << rowId.toStdString();
  const QModelIndex cell = table->tableModel().index(table->tableModel().rowOf(rowId), column);
  if (device.tablet())
    RealApp::tap(table->viewport(), table->visualRect(cell).center());
  else
    RealApp::click(table->viewport(), table->visualRect(cell).center());
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return field && table->isAncestorOf(field) && field->selectedText() == field->text();
  }));
  RealApp::type(typed, RealApp::Pace::person, true);
}

// The calculator's cell of row `rowId` in `column` as it reads.
QString cellText(Device &device, const QString &rowId, CalculatorTableModel::Column column) {
  CalculatorTable *table = device.calculator();
  if (!table)
    return {};
  const CalculatorTableModel &model = table->tableModel();
  const int row = model.rowOf(rowId);
  return row < 0 ? QString() : model.index(row, column).data().toString();
}

// Renames the measurement from its sidebar row's "Edit": the save panel's name field, its text
// selected and typed over key by key, and Save.
void rename(Device &device, const QString &uid, const QString &name) {
  CanvasScreenDesktop *screen = device.screen();
  ASSERT_NE(screen, nullptr);
  MeasurementListItem *row = rowOf(*screen, uid);
  ASSERT_NE(row, nullptr) << uid.toStdString();
  chooseFromRowMenu(*row, "Edit", Choice::pointer);
  SaveMeasurementSidePanelWeb *panel = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    panel = qobject_cast<SaveMeasurementSidePanelWeb *>(screen->floatingPanel());
    return panel && panel->nameField()->isVisible();
  }));
  RealApp::click(panel->nameField());
  QTest::keyClick(panel->nameField(), Qt::Key_A, Qt::ControlModifier);
  RealApp::type(name, RealApp::Pace::person);
  RealApp::click(panel->saveButton());
  // Stored with its task for the cloud, and shown.
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    const auto renamed = [&](const std::vector<CanvasMeasurement> &measurements) {
      for (const CanvasMeasurement &measurement : measurements)
        if (measurement.uid == uid)
          return measurement.label == name;
      return false;
    };
    return renamed(storedOn(device, pageIdOf(device))) && renamed(shownOn(device)) &&
           screen->floatingPanelKind() == FloatingPanelKind::none;
  }));
}

// Deletes the measurement from its sidebar row's "Delete", confirmed with "Yes, Delete".
void remove(Device &device, const QString &uid) {
  CanvasScreenDesktop *screen = device.screen();
  ASSERT_NE(screen, nullptr);
  MeasurementListItem *row = rowOf(*screen, uid);
  ASSERT_NE(row, nullptr) << uid.toStdString();
  chooseFromRowMenu(*row, "Delete", Choice::pointer);
  RealApp::clickShown([&]() -> QWidget * {
    for (auto *button : device.app.window().findChildren<QAbstractButton *>())
      if (button->isVisible() && button->text() == "Yes, Delete")
        return button;
    return nullptr;
  });
  // Gone from the stored page, with its task for the cloud, and from the canvas.
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    for (const auto &measurements : {storedOn(device, pageIdOf(device)), shownOn(device)})
      for (const CanvasMeasurement &measurement : measurements)
        if (measurement.uid == uid)
          return false;
    return true;
  }));
}

// The value the sidebar row of `uid` shows ("800.00 sq ft").
QString rowValue(Device &device, const QString &uid) {
  CanvasScreenDesktop *screen = device.screen();
  MeasurementListItem *row = screen ? rowOf(*screen, uid) : nullptr;
  if (!row)
    return {};
  for (const MeasurementRowContent *content : row->findChildren<MeasurementRowContent *>())
    if (content->isVisible())
      return content->value();
  return {};
}

// The project is in the device's project list.
bool listed(Device &device, const QString &projectId) {
  ProjectsSession *projects = sessionOf(device.app);
  if (!projects)
    return false;
  for (const Project &project : projects->list().state().projects)
    if (project.uid == projectId)
      return true;
  return false;
}

// On a desktop: the project's card's menu on the projects screen, "Delete", "Yes, Delete".
void deleteProject(Device &device, const QString &projectId) {
  ASSERT_NO_FATAL_FAILURE(openTab(device, "Project"));
  // The card on screen: the tab of another status lies beside it, out of sight.
  ProjectGridItemDesktop *card = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    for (auto *shown : device.app.window().findChildren<ProjectGridItemDesktop *>())
      if (shown->isVisible() && !shown->visibleRegion().isEmpty() &&
          shown->project().uid == projectId)
        card = shown;
    return card != nullptr;
  }));
  RealApp::click(card->menuButton());
  auto *menu = device.app.await<QMenu>("projectMenu");
  ASSERT_NE(menu, nullptr);
  QAction *entry = entryOf(*menu, "Delete");
  ASSERT_NE(entry, nullptr);
  RealApp::click(menu, menu->actionGeometry(entry).center());
  RealApp::clickShown([&] { return device.app.find("confirmButton"); });
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !listed(device, projectId); }));
}

// The office has imported the plans and calibrated the first page; the site has signed in to the
// same account; both show that page on the canvas.
class TwoDevices : public ::testing::Test {
protected:
  // The site's form; the office works at a desktop.
  virtual Form siteForm() const { return Form::desktop; }

  void SetUp() override {
    ASSERT_TRUE(m_cloudData.isValid());
    cloud.start();
    if (HasFatalFailure())
      return;
    office = std::make_unique<Device>(cloud.url(), Form::desktop);
    uid = office->app.signUp();
    ProjectsSession *projects = sessionOf(office->app);
    ASSERT_NE(projects, nullptr);
    QFile plan(QDir(TAVRIN_PLANS_DIR).filePath("plan-set-3.pdf"));
    ASSERT_TRUE(plan.open(QIODevice::ReadOnly));
    runTask(projects->repo().createProject("", MeasurementSystem::imperial, "Warehouse",
                                           plan.readAll(), "pdf", ProjectFileType::pdf,
                                           plan.fileName()));
    project = warehouseOf(*projects);
    ASSERT_FALSE(project.uid.isEmpty());
    pageId = projects->pageLists().of(project.uid).state().pages.front().uid;
    runTask(projects->repo().setProjectPageScale(
        pageId, project.uid, Scale{.uniformFactor = kFeetPerUnit}, std::nullopt));
    ASSERT_TRUE(RealApp::pumpUntil([&] { return office->sent(); }));

    site = std::make_unique<Device>(cloud.url(), siteForm());
    site->app.signIn("ann@example.com", "secret-pass");
    ProjectsSession *siteProjects = sessionOf(site->app);
    ASSERT_NE(siteProjects, nullptr);
    ASSERT_EQ(warehouseOf(*siteProjects).uid, project.uid);
    ASSERT_TRUE(openCanvas(*office, project, pageId));
    ASSERT_TRUE(openCanvas(*site, project, pageId));
    readMessages(*office);
    readMessages(*site);
  }

  std::set<QString> cloudReadings() {
    return readings(cloudPage(*office, uid, project.uid, pageId).measurements);
  }
  // Each device shows and stores what the cloud holds.
  void expectBothEqualTheCloud() {
    const std::set<QString> held = cloudReadings();
    for (Device *device : {office.get(), site.get()}) {
      const char *name = device == office.get() ? "office" : "site";
      EXPECT_EQ(readings(shownOn(*device)), held)
          << name << " shows " << text(readings(shownOn(*device))) << "; cloud " << text(held);
      EXPECT_EQ(readings(storedOn(*device, pageId)), held)
          << name << " stores " << text(readings(storedOn(*device, pageId))) << "; cloud "
          << text(held);
    }
  }
  bool bothSent() {
    return RealApp::pumpUntil([&] { return office->sent() && site->sent(); });
  }
  // The office draws a 30 ft line and sends it.
  QString lineFromTheOffice() {
    const QString line =
        draw(*office, pageId, CanvasMeasurmentType::linearMeasurement, {{200, 450}, {500, 450}});
    return !line.isEmpty() && RealApp::pumpUntil([&] { return office->sent(); }) ? line : QString();
  }
  // The site draws a 20 × 10 ft room, or two fixtures, and both have it after their pulls.
  QString roomFromTheSite() {
    return draw(*site, pageId, CanvasMeasurmentType::areaMeasurement,
                {{200, 200}, {400, 200}, {400, 300}, {200, 300}});
  }
  QString fixturesFromTheSite() {
    return draw(*site, pageId, CanvasMeasurmentType::countMarker, kFixtures);
  }
  void bothPull() {
    ASSERT_TRUE(bothSent());
    ASSERT_NO_FATAL_FAILURE(pull(*office));
    ASSERT_NO_FATAL_FAILURE(pull(*site));
  }

  // Each prices its own row, cost and markup, the office `officeRow` and the site `siteRow`,
  // neither pulling in between: both rows reach the cloud, and both show both after their pulls.
  void bothPrice(const QString &officeRow, const QString &siteRow) {
    ASSERT_NO_FATAL_FAILURE(openTab(*office, "Calculator"));
    ASSERT_NO_FATAL_FAILURE(openTab(*site, "Calculator"));
    ASSERT_NO_FATAL_FAILURE(typeInCell(*office, officeRow, CalculatorTableModel::cost, "12.5"));
    ASSERT_NO_FATAL_FAILURE(typeInCell(*site, siteRow, CalculatorTableModel::cost, "40"));
    ASSERT_NO_FATAL_FAILURE(typeInCell(*office, officeRow, CalculatorTableModel::markup, "3"));
    ASSERT_NO_FATAL_FAILURE(typeInCell(*site, siteRow, CalculatorTableModel::markup, "4"));
    const auto cloudRow = [&](const QString &rowId) {
      const CalculatorDocument<CalculatorRow> pricing =
          cloudPricing(*office, uid, project.uid, pageId);
      const CalculatorRow *row = pricing.entries.find(rowId);
      return row ? std::pair{row->cost, row->markup} : std::pair{-1.0, -1.0};
    };
    EXPECT_TRUE(RealApp::pumpUntil([&] {
      return cloudRow(officeRow) == std::pair{12.5, 3.0} &&
             cloudRow(siteRow) == std::pair{40.0, 4.0};
    })) << cloudRow(officeRow).first
        << " " << cloudRow(officeRow).second << " " << cloudRow(siteRow).first << " "
        << cloudRow(siteRow).second;
    ASSERT_TRUE(bothSent());
    for (Device *device : {office.get(), site.get()}) {
      ASSERT_NO_FATAL_FAILURE(openTab(*device, "Page"));
      ASSERT_NO_FATAL_FAILURE(pull(*device));
      ASSERT_NO_FATAL_FAILURE(openTab(*device, "Calculator"));
    }
    for (Device *device : {office.get(), site.get()}) {
      const auto cell = [&](const QString &rowId, CalculatorTableModel::Column column) {
        return cellText(*device, rowId, column);
      };
      EXPECT_TRUE(RealApp::pumpUntil([&] {
        return cell(officeRow, CalculatorTableModel::cost) == "12.50" &&
               cell(officeRow, CalculatorTableModel::markup) == "3.00" &&
               cell(siteRow, CalculatorTableModel::cost) == "40.00" &&
               cell(siteRow, CalculatorTableModel::markup) == "4.00";
      })) << (device == office.get() ? "office: " : "site: ")
          << cell(officeRow, CalculatorTableModel::cost).toStdString() << " "
          << cell(officeRow, CalculatorTableModel::markup).toStdString() << " "
          << cell(siteRow, CalculatorTableModel::cost).toStdString() << " "
          << cell(siteRow, CalculatorTableModel::markup).toStdString();
    }
  }

  QTemporaryDir m_cloudData;
  CloudProcess cloud{m_cloudData.path()};
  std::unique_ptr<Device> office, site;
  QString uid, pageId;
  Project project;
};

// Both measure and price one page, neither pulling in between: after each one's own pull both
// show all three measurements and both prices, and a rename made on one shows on the other.
TEST_F(TwoDevices, MeasurementsAndPricesOfBothAreKeptOnBothAfterTheirOwnPulls) {
  // The office a 30 ft line; the site, which has not pulled since, a room and two fixtures.
  const QString line = lineFromTheOffice();
  ASSERT_FALSE(line.isEmpty());
  const QString room = roomFromTheSite();
  ASSERT_FALSE(room.isEmpty());
  const QString fixtures = fixturesFromTheSite();
  ASSERT_FALSE(fixtures.isEmpty());
  ASSERT_TRUE(bothSent());
  ASSERT_NO_FATAL_FAILURE(pull(*site));
  ASSERT_NO_FATAL_FAILURE(pull(*office));
  EXPECT_EQ(cloudReadings(),
            (std::set<QString>{line + " \"Linear 1\" 30.00", room + " \"Area 1\" 200.00",
                               fixtures + " \"Count 1\" 2.00"}));
  expectBothEqualTheCloud();

  ASSERT_NO_FATAL_FAILURE(rename(*office, line, "Footing Desk"));
  ASSERT_TRUE(bothSent());
  ASSERT_NO_FATAL_FAILURE(pull(*site));
  EXPECT_TRUE(cloudReadings().contains(line + " \"Footing Desk\" 30.00"));
  expectBothEqualTheCloud();

  ASSERT_NO_FATAL_FAILURE(bothPrice(line, room));
}

// The office deletes the fixtures; the site, with the cloud stopped and not having pulled since,
// renames them. Once the cloud is back they stay deleted on both, and the site names them in
// its message.
TEST_F(TwoDevices, ADeletedMeasurementStaysDeletedAgainstAnOfflineRenameWhichIsTold) {
  const QString fixtures = fixturesFromTheSite();
  ASSERT_FALSE(fixtures.isEmpty());
  ASSERT_NO_FATAL_FAILURE(bothPull());
  ASSERT_NO_FATAL_FAILURE(remove(*office, fixtures));
  ASSERT_TRUE(RealApp::pumpUntil([&] { return office->sent(); }));
  ASSERT_TRUE(cloudReadings().empty()) << text(cloudReadings());
  cloud.stop();
  ASSERT_NO_FATAL_FAILURE(rename(*site, fixtures, "Fixtures Tab"));
  cloud.start();
  if (HasFatalFailure())
    return;
  ASSERT_NO_FATAL_FAILURE(bothPull());
  EXPECT_TRUE(cloudReadings().empty()) << text(cloudReadings());
  expectBothEqualTheCloud();
  const QString notKept = measurementsDeletedElsewhereText({"Fixtures Tab"});
  EXPECT_TRUE(RealApp::pumpUntil([&] { return site->told.contains(notKept); }, 10s))
      << site->told.join(" | ").toStdString();
  EXPECT_FALSE(office->told.contains(notKept));
}

// With the cloud stopped the office doubles the page's feet per unit while the site renames the
// room. Once the cloud is back both show the room under its new name at four times its area.
TEST_F(TwoDevices, AnOfflineRescaleAndAnOfflineRenameOfOneRoomBothShowOnBoth) {
  const QString room = roomFromTheSite();
  ASSERT_FALSE(room.isEmpty());
  ASSERT_NO_FATAL_FAILURE(bothPull());
  cloud.stop();
  office->canvas().canvas().applyDirectUniformScale(
      Scale{.uniformFactor = 2 * kFeetPerUnit, .unit = MeasurementUnit::feet}, std::nullopt,
      "1:240");
  ASSERT_TRUE(RealApp::pumpUntil([&] { return rowValue(*office, room) == "800.00 sq ft"; }));
  ASSERT_NO_FATAL_FAILURE(rename(*site, room, "Room Tab"));
  cloud.start();
  if (HasFatalFailure())
    return;
  ASSERT_NO_FATAL_FAILURE(bothPull());
  EXPECT_EQ(cloudReadings(), std::set<QString>{room + " \"Room Tab\" 800.00"});
  expectBothEqualTheCloud();
  for (Device *device : {office.get(), site.get()})
    EXPECT_TRUE(RealApp::pumpUntil([&] { return rowValue(*device, room) == "800.00 sq ft"; }))
        << (device == office.get() ? "office " : "site ") << rowValue(*device, room).toStdString();
}

// The same two devices, the site's a tablet held upright, used through its own screens.
class TwoDevicesWithATablet : public TwoDevices {
protected:
  Form siteForm() const override { return Form::tablet; }
};

// The office draws a line and the tablet, not having pulled since, counts two fixtures; each
// prices its own row. After each one's own pull both show, store and price what the cloud holds.
TEST_F(TwoDevicesWithATablet, MeasurementsAndPricesOfTheDeskAndTheTabletAreKeptOnBoth) {
  const QString line = lineFromTheOffice();
  ASSERT_FALSE(line.isEmpty());
  const QString fixtures = fixturesFromTheSite();
  ASSERT_FALSE(fixtures.isEmpty());
  ASSERT_NO_FATAL_FAILURE(bothPull());
  EXPECT_EQ(cloudReadings(),
            (std::set<QString>{line + " \"Linear 1\" 30.00", fixtures + " \"Count 1\" 2.00"}));
  expectBothEqualTheCloud();
  ASSERT_NO_FATAL_FAILURE(bothPrice(line, fixtures));
}

// The office deletes the project; the tablet, not having pulled since, saves a count on its page.
// The tablet says in words that the project was deleted on another device, closes the page and
// lists the project no more.
TEST_F(TwoDevicesWithATablet, ASaveIntoAProjectDeletedAtTheDeskIsToldAndTheProjectLeaves) {
  ASSERT_NO_FATAL_FAILURE(deleteProject(*office, project.uid));
  ASSERT_TRUE(RealApp::pumpUntil([&] { return office->sent(); }));
  ASSERT_TRUE(drawOnTablet(*site, CanvasMeasurmentType::countMarker, kFixtures));
  const QString deleted = DeletedElsewhere(DeletedElsewhere::Kind::project).message();
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    return site->told.contains(deleted) && !site->tabletCanvas() && !listed(*site, project.uid) &&
           !site->app.findShown<ProjectDetailScreenTablet>();
  })) << site->told.join(" | ").toStdString()
      << "; canvas " << (site->tabletCanvas() != nullptr) << ", listed "
      << listed(*site, project.uid) << ", at "
      << site->app.router().current().location.toStdString();
  for (const QString &message : site->told)
    EXPECT_FALSE(message.contains("xception") || message.contains("rror")) << message.toStdString();
}

// With the cloud stopped the tablet counts two fixtures and signs out from its account screen:
// the welcome screen shows at once, the count kept, and once the cloud is back and the same user
// signs in again the count reaches the cloud.
TEST_F(TwoDevicesWithATablet, SigningOutOfflineIsAtOnceAndTheWorkLeavesAtTheNextSignIn) {
  cloud.stop();
  const QString fixtures = fixturesFromTheSite();
  ASSERT_FALSE(fixtures.isEmpty());
  ASSERT_NO_FATAL_FAILURE(closeTabletCanvas(*site));
  auto *shell = site->app.findShown<TabletShell>();
  ASSERT_NE(shell, nullptr);
  RealApp::tap(shell->accountItem());
  // Once the account screen has loaded what it shows (its tutorials fail to, offline).
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    auto *account = site->app.find("accountScreen");
    if (!account)
      return false;
    for (auto *spinner : account->findChildren<AdaptiveIndicator *>())
      if (spinner->isVisible())
        return false;
    return true;
  }));
  RealApp::tap(site->app.await("logoutButton"));
  auto *confirm = site->app.await<QAbstractButton>("confirmButton");
  ASSERT_NE(confirm, nullptr);
  ASSERT_EQ(confirm->text(), "Yes, Logout");
  auto &auth = site->app.container().get<AuthController>();
  QElapsedTimer taken;
  taken.start();
  RealApp::tap(confirm);
  EXPECT_TRUE(RealApp::pumpUntil(
      [&] {
        return site->app.router().current().location.startsWith("/onboarding_screen") &&
               !site->app.findShown<ConfirmationDialog>() && !auth.cloudUserId() && !auth.busy();
      },
      3s))
      << taken.elapsed() << " ms, at " << site->app.router().current().location.toStdString();
  EXPECT_TRUE(RealApp::pumpUntil(
      [&] { return site->told.contains(AuthController::kUnsentWorkKeptText); }, 10s))
      << site->told.join(" | ").toStdString();

  cloud.start();
  if (HasFatalFailure())
    return;
  // Signed in again, the user is back where they signed out: the account screen.
  runTask(site->app.container().get<CloudApp>().auth().signIn("ann@example.com", "secret-pass"));
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    return auth.cloudUserId() == uid && !auth.busy() && site->app.find("accountScreen");
  })) << site->app.router().current().location.toStdString();
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    return cloudReadings().contains(fixtures + " \"Count 1\" 2.00");
  })) << text(cloudReadings());
}

} // namespace
} // namespace tavrin::test
