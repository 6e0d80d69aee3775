// Two devices of one account on one standalone cloud process, each with its own data folder, as
// an office and a site estimator share a job: both measure one page and price their own rows; one
// deletes or rescales what the other renames with the cloud stopped. After each device's own
// pull ("Sync from cloud", no restart) both show and store what the cloud holds.
#include "cloud_process.h"
#include "real_app.h"
#include "sidebar_row_menu.h"
#include "warehouse_project.h"

#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/desktop_shell_ports.h"
#include "app/model/router_names.h"
#include "app/model/sync_startup.h"
#include "app/ui/desktop_shell.h"
#include "app/ui/nav_tabs_bar.h"
#include "app/ui/primary_button.h"
#include "app/ui/snackbar_host.h"
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/calculator_table.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_processing_notifier.h"
#include "canvas/ui/canvas_bottom_toolbar_desktop.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_widget_desktop.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas/ui/save_measurement_side_panel_web.h"
#include "cloud/cloud_app.h"
#include "domain/calculator_doc.h"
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
#include <QLineEdit>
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

// One device: the application on its own data folder, signed in to the cloud at `url`.
struct Device {
  explicit Device(const QString &url) : app({}, {"tavrin", "--cloud-url", url}) {
    app.window().resize(1440, 900);
    RealApp::settle();
  }

  LocalDatabase &db() { return *app.container().get<AppSyncStartup>().database(); }
  CanvasSession &canvas() { return *app.container().userScope()->get<CanvasScope>().session(); }
  DesktopShell *shell() { return app.window().findChild<DesktopShell *>(); }
  CanvasScreenDesktop *screen() {
    auto *shown = app.window().findChild<CanvasScreenDesktop *>();
    return shown && shown->isVisible() ? shown : nullptr;
  }
  CalculatorScreenDesktop *calculator() {
    auto *shown = app.window().findChild<CalculatorScreenDesktop *>();
    return shown && shown->isVisible() ? shown : nullptr;
  }
  // Every write answered by the cloud: those queued, and those sent at once (their page waits).
  bool sent() {
    for (const OutboxTaskEntity &task : db().outboxTaskEntitys().query().findAll())
      if (task.status == OutboxTaskStatus::pending || task.status == OutboxTaskStatus::processing)
        return false;
    for (const PageEntity &page : db().pageEntitys().query().findAll())
      if (page.syncState == SyncState::pending)
        return false;
    return true;
  }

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
  const double value =
      measurement.measurementType == CanvasMeasurmentType::areaMeasurement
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

// Opens the project's canvas as the shell shows it, at zoom 1 from kOrigin, once `pageId` shows.
bool openCanvas(Device &device, const Project &project, const QString &pageId) {
  device.app.router().go(projectCanvasHomePath(project.uid), project);
  const bool shown = RealApp::pumpUntil([&] {
    if (!device.screen())
      return false;
    const auto &open = device.canvas().providers().activePage.value();
    const auto &files = device.canvas().fileProcessing().state();
    return open && open->uid == pageId && open->scale && files.background &&
           files.sourcePageId == pageId && !files.isLoading &&
           device.canvas().providers().isInitialTransformed.value();
  });
  if (shown)
    device.app.container().userScope()->get<CanvasCommands>().setViewMatrix(
        QTransform::fromTranslate(-kOrigin.x(), -kOrigin.y()));
  return shown;
}

// Draws with `tool` by clicking `points` (canvas units), ends the shape as a user does (an area
// by clicking its first corner again, a line or count by the right button's Done) and saves it
// from the save panel. Answers the new measurement's uid; empty when none was stored.
QString draw(Device &device, const QString &pageId, CanvasMeasurmentType tool,
             const std::vector<QPointF> &points) {
  CanvasScreenDesktop *screen = device.screen();
  if (!screen)
    return {};
  std::set<QString> before;
  for (const CanvasMeasurement &measurement : storedOn(device, pageId))
    before.insert(measurement.uid);
  RealApp::click(screen->toolbar()->button(tool));
  if (!RealApp::pumpUntil([&] { return device.canvas().canvas().state().mode == tool; }))
    return {};
  InteractiveCanvas *view = screen->canvasWidget()->canvas();
  for (const QPointF &point : points)
    RealApp::click(view, widgetPoint(point));
  if (tool == CanvasMeasurmentType::areaMeasurement) {
    RealApp::click(view, widgetPoint(points.front()));
  } else {
    RealApp::click(view, widgetPoint(points.back() + QPointF(40, 60)), Qt::RightButton);
    auto *done = screen->canvasWidget()->doneMenu()->findChild<QPushButton *>("canvasDoneButton");
    if (!done || !RealApp::pumpUntil([&] { return done->isVisible(); }))
      return {};
    RealApp::click(done);
  }
  SaveMeasurementSidePanelWeb *panel = nullptr;
  if (!RealApp::pumpUntil([&] {
        panel = qobject_cast<SaveMeasurementSidePanelWeb *>(screen->floatingPanel());
        return panel != nullptr;
      }))
    return {};
  RealApp::click(panel->saveButton());
  QString added;
  RealApp::pumpUntil([&] {
    for (const CanvasMeasurement &measurement : storedOn(device, pageId))
      if (!before.contains(measurement.uid))
        added = measurement.uid;
    return !added.isEmpty() && screen->floatingPanelKind() == FloatingPanelKind::none;
  });
  return added;
}

// "Sync from cloud" on the canvas's tab bar; waits until the button is back, the pull over.
void pull(Device &device) {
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

// Opens the section `label` ("Page", "Calculator") from the shell's tab bar.
void openTab(Device &device, const QString &label) {
  DesktopShell *shell = device.shell();
  ASSERT_NE(shell, nullptr);
  NavItem *tab = shell->tabs()->item(label);
  ASSERT_NE(tab, nullptr) << label.toStdString();
  RealApp::click(tab);
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return label == "Calculator" ? device.calculator() != nullptr : device.screen() != nullptr;
  })) << label.toStdString();
}

// Clicks the cell of row `rowId` in `column` of the calculator and types `typed` and Enter key by
// key, as a user prices a row.
void typeInCell(Device &device, const QString &rowId, CalculatorTableModel::Column column,
                const QString &typed) {
  CalculatorScreenDesktop *calculator = device.calculator();
  ASSERT_NE(calculator, nullptr);
  CalculatorTable *table = calculator->table();
  ASSERT_TRUE(RealApp::pumpUntil([&] { return table->tableModel().rowOf(rowId) >= 0; }))
      << rowId.toStdString();
  const QModelIndex cell = table->tableModel().index(table->tableModel().rowOf(rowId), column);
  RealApp::click(table->viewport(), table->visualRect(cell).center());
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return field && table->isAncestorOf(field) && field->selectedText() == field->text();
  }));
  RealApp::type(typed, RealApp::Pace::person, true);
}

// The calculator's cell of row `rowId` in `column` as it reads.
QString cellText(Device &device, const QString &rowId, CalculatorTableModel::Column column) {
  CalculatorScreenDesktop *calculator = device.calculator();
  if (!calculator)
    return {};
  const CalculatorTableModel &model = calculator->table()->tableModel();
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

// The office has imported the plans and calibrated the first page; the site has signed in to the
// same account; both show that page on the canvas.
class TwoDevices : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_cloudData.isValid());
    cloud.start();
    if (HasFatalFailure())
      return;
    office = std::make_unique<Device>(cloud.url());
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

    site = std::make_unique<Device>(cloud.url());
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
  // The site draws a 20 × 10 ft room, or two fixtures, and both have it after their pulls.
  QString roomFromTheSite() {
    return draw(*site, pageId, CanvasMeasurmentType::areaMeasurement,
                {{200, 200}, {400, 200}, {400, 300}, {200, 300}});
  }
  QString fixturesFromTheSite() {
    return draw(*site, pageId, CanvasMeasurmentType::countMarker, {{600, 250}, {680, 250}});
  }
  void bothPull() {
    ASSERT_TRUE(bothSent());
    ASSERT_NO_FATAL_FAILURE(pull(*office));
    ASSERT_NO_FATAL_FAILURE(pull(*site));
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
  const QString line = draw(*office, pageId, CanvasMeasurmentType::linearMeasurement,
                            {{200, 450}, {500, 450}});
  ASSERT_FALSE(line.isEmpty());
  ASSERT_TRUE(RealApp::pumpUntil([&] { return office->sent(); }));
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

  // Each prices its own row, cost and markup.
  ASSERT_NO_FATAL_FAILURE(openTab(*office, "Calculator"));
  ASSERT_NO_FATAL_FAILURE(openTab(*site, "Calculator"));
  ASSERT_NO_FATAL_FAILURE(typeInCell(*office, line, CalculatorTableModel::cost, "12.5"));
  ASSERT_NO_FATAL_FAILURE(typeInCell(*site, room, CalculatorTableModel::cost, "40"));
  ASSERT_NO_FATAL_FAILURE(typeInCell(*office, line, CalculatorTableModel::markup, "3"));
  ASSERT_NO_FATAL_FAILURE(typeInCell(*site, room, CalculatorTableModel::markup, "4"));
  // Both rows reach the cloud, each with its cost and markup.
  const auto cloudRow = [&](const QString &rowId) {
    const CalculatorDocument<CalculatorRow> pricing =
        cloudPricing(*office, uid, project.uid, pageId);
    const CalculatorRow *row = pricing.entries.find(rowId);
    return row ? std::pair{row->cost, row->markup} : std::pair{-1.0, -1.0};
  };
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    return cloudRow(line) == std::pair{12.5, 3.0} && cloudRow(room) == std::pair{40.0, 4.0};
  })) << cloudRow(line).first << " " << cloudRow(line).second << " " << cloudRow(room).first
      << " " << cloudRow(room).second;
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
      return cell(line, CalculatorTableModel::cost) == "12.50" &&
             cell(line, CalculatorTableModel::markup) == "3.00" &&
             cell(room, CalculatorTableModel::cost) == "40.00" &&
             cell(room, CalculatorTableModel::markup) == "4.00";
    })) << (device == office.get() ? "office: " : "site: ")
        << cell(line, CalculatorTableModel::cost).toStdString() << " "
        << cell(line, CalculatorTableModel::markup).toStdString() << " "
        << cell(room, CalculatorTableModel::cost).toStdString() << " "
        << cell(room, CalculatorTableModel::markup).toStdString();
  }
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

} // namespace
} // namespace tavrin::test
