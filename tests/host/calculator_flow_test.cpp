// The calculator through the application's own wiring: a project imported from plan-set-3.pdf
// with a measured run, its calculator section priced in the table, and the price still there
// after a restart (embedded cloud); priced rows, a dropped build item and a wall exported to a
// file and shown alike on a second device (in-process cloud); phones and tablets pricing the
// open page.
#include "app_forms.h"
#include "app_walk.h"
#include "real_app.h"
#include "warehouse_project.h"

#include "accounts/model/onboarding.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/router_names.h"
#include "app/model/sync_startup.h"
#include "app/ui/app_theme.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/primary_button.h"
#include "app/ui/screen_registry.h"
#include "app/ui/snackbar_host.h"
#include "calculator/model/build_item_drag.h"
#include "calculator/model/calculator_providers.h"
#include "calculator/model/calculator_scope.h"
#include "calculator/ui/calculator_cells.h"
#include "calculator/ui/calculator_screen.h"
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/calculator_screen_touch.h"
#include "calculator/ui/calculator_table.h"
#include "calculator/ui/export_to_excel_view.h"
#include "calculator/ui/totals_bar.h"
#include "calculator/ui/volume_calculator_screen.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_processing_notifier.h"
#include "canvas/model/scale_form_rules.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas/ui/scale_sheets.h"
#include "domain/canvas_screen_args.h"
#include "domain/perimeter_pricing_doc.h"
#include "domain/wall_height.h"
#include "export/model/export_test_support.h"
#include "harness/cloud_harness.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/project_state.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_grid_item_desktop.h"
#include "shared/ui/measurement_list_item.h"
#include "storage/local_database.h"
#include "storage/local_queries.h"
#include "sync/project_repo.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// The calculator screen of `project` as the calculator route builds it.
std::unique_ptr<QWidget> buildCalculator(RealApp &app, const Project &project) {
  app.container().userScope()->get<ProjectActiveHolder>().set(project);
  const RouteContext context{"/calculator", {}, {}, &app.container(), &app.router()};
  return std::unique_ptr<QWidget>(
      app.container().get<ScreenRegistry>().build("CalculatorScreen", context, {}));
}

// The same, shown in a desktop-sized window.
std::unique_ptr<QWidget> calculatorOf(RealApp &app, const Project &project) {
  std::unique_ptr<QWidget> screen = buildCalculator(app, project);
  if (screen) {
    screen->resize(1280, 820);
    screen->show();
  }
  return screen;
}

// The desktop pricing screen inside a calculator screen; null without one.
CalculatorScreenDesktop *desktopOf(const std::unique_ptr<QWidget> &screen) {
  return screen ? screen->findChild<CalculatorScreenDesktop *>() : nullptr;
}

// Signs up and imports the warehouse; empty when either fails.
Project signUpWithWarehouse(RealApp &app) {
  app.signUp();
  ProjectsSession *projects = sessionOf(app);
  return projects ? importWarehouseWithARun(*projects) : Project{};
}

// The room "Hall" on `page`: its perimeter is 2000 units.
CanvasMeasurement hallOn(const ProjectPage &page) {
  CanvasMeasurement room;
  room.uid = "room-1";
  room.fileId = page.uid;
  room.label = "Hall";
  room.measurementType = CanvasMeasurmentType::areaMeasurement;
  room.points = {{300, 300}, {900, 300}, {900, 700}, {300, 700}};
  room.pointCount = 4;
  room.area = 175.6;
  return room;
}

// The project's first page, once its run shows, with "Hall" added beside the run (stored); an
// empty page when the run does not show.
ProjectPage addHallBesideTheRun(ProjectsSession &projects, const Project &project) {
  const auto pages = [&] { return projects.pageLists().of(project.uid).state().pages; };
  if (!RealApp::pumpUntil(
          [&] { return !pages().empty() && !pages().front().measurements.empty(); }))
    return {};
  ProjectPage page = pages().front();
  page.measurements.push_back(hallOn(page));
  page.measurementsCount = int(page.measurements.size());
  runTask(projects.repo().updateProjectPageMeasurements(page));
  return page;
}

// Drops a dragged build item on the row's quantity cell.
void dropBuildItem(CalculatorTable &table, int row, const BuildItem &item) {
  QMimeData data;
  data.setData(kBuildItemMimeType, encodeBuildItemDrag(item));
  const QPoint at =
      table.visualRect(table.tableModel().index(row, CalculatorTableModel::qty)).center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table.viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table.viewport(), &move);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table.viewport(), &drop);
}

TEST(CalculatorFlow, ARunIsPricedInTheTableAndKeepsItsPriceAfterARestart) {
  RealApp app;
  const Project project = signUpWithWarehouse(app);
  ASSERT_FALSE(project.uid.isEmpty());

  {
    std::unique_ptr<QWidget> screen = calculatorOf(app, project);
    CalculatorScreenDesktop *desktop = desktopOf(screen);
    ASSERT_NE(desktop, nullptr);
    CalculatorTable *table = desktop->table();
    ASSERT_TRUE(RealApp::pumpUntil([&] { return table->tableModel().rowOf("run-1") >= 0; }));
    const int row = table->tableModel().rowOf("run-1");
    EXPECT_EQ(table->tableModel().index(row, CalculatorTableModel::qty).data().toString(), "40.00");
    table->commitCell(table->tableModel().index(row, CalculatorTableModel::cost), "2.5");
    EXPECT_TRUE(
        RealApp::pumpUntil([&] { return desktop->totalsBar()->totals().grandTotal == 100; }));
  }

  app.restart();
  ProjectsSession *projects = sessionOf(app);
  ASSERT_NE(projects, nullptr);
  ASSERT_TRUE(RealApp::pumpUntil(
      [&] { return projects->pageLists().of(project.uid).state().pages.size() == 3; }));
  std::unique_ptr<QWidget> screen = calculatorOf(app, project);
  CalculatorScreenDesktop *desktop = desktopOf(screen);
  ASSERT_NE(desktop, nullptr);
  EXPECT_TRUE(RealApp::pumpUntil([&] { return desktop->totalsBar()->totals().grandTotal == 100; }));
}

TEST(CalculatorFlow, PricedRowsExportToAFileAndShowTheSameTotalsOnASecondDevice) {
  CloudHarness cloud;
  const QStringList arguments{"tavrin", "--cloud-url",
                              QString::fromStdString(cloud.server().baseUrl())};
  QTemporaryDir exports;
  ASSERT_TRUE(exports.isValid());
  CalculatorTotals priced;
  Project project;
  {
    RealApp app({}, arguments);
    project = signUpWithWarehouse(app);
    ASSERT_FALSE(project.uid.isEmpty());
    std::unique_ptr<QWidget> screen = calculatorOf(app, project);
    CalculatorScreenDesktop *desktop = desktopOf(screen);
    ASSERT_NE(desktop, nullptr);
    CalculatorTable *table = desktop->table();
    CalculatorTableModel &model = table->tableModel();
    ASSERT_TRUE(RealApp::pumpUntil([&] { return model.rowOf("run-1") >= 0; }));

    // The run at 2.50 a foot, with primer dropped on it.
    table->commitCell(model.index(model.rowOf("run-1"), CalculatorTableModel::cost), "2.5");
    ASSERT_TRUE(
        RealApp::pumpUntil([&] { return desktop->totalsBar()->totals().grandTotal == 100; }));
    dropBuildItem(*table, model.rowOf("run-1"),
                  {.id = "bi1", .name = "Primer", .cost = 2, .markup = 0.5});
    ASSERT_TRUE(
        RealApp::pumpUntil([&] { return desktop->totalsBar()->totals().grandTotal == 200; }));
    // Said on the window's dark strip.
    const SnackbarHost *strip = SnackbarHost::of(&app.window());
    ASSERT_TRUE(strip && strip->current());
    EXPECT_EQ(strip->current()->text, "Build item added to Footing.");
    EXPECT_EQ(strip->current()->background, QColor::fromRgba(0xDD000000));

    // An 8 ft wall on the run, its area at 1.25. A height is refused until the page's perimeter
    // pricing has loaded.
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      return !app.container().userScope()->get<CalculatorScope>().providers()->pricingIncomplete();
    }));
    PerimeterNameCell *height = table->wallHeightCell("run-1");
    ASSERT_NE(height, nullptr);
    height->input()->setFocus();
    QTest::keyClicks(height->input(), "8");
    QTest::keyClick(table->wallHeightCell("run-1")->input(), Qt::Key_Return);
    const QString wallRow =
        WallTarget{model.itemAt(model.rowOf("run-1"))->pageUid, "run-1"}.rowId();
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      const int row = model.rowOf(wallRow);
      return row >= 0 &&
             (model.index(row, CalculatorTableModel::cost).flags() & Qt::ItemIsEditable);
    }));
    EXPECT_EQ(model.index(model.rowOf(wallRow), CalculatorTableModel::qty).data().toString(),
              "320.00");
    table->commitCell(model.index(model.rowOf(wallRow), CalculatorTableModel::cost), "1.25");
    ASSERT_TRUE(
        RealApp::pumpUntil([&] { return desktop->totalsBar()->totals().grandTotal == 600; }));

    // Every page's pricing has loaded.
    CalculatorProviders &providers =
        *app.container().userScope()->get<CalculatorScope>().providers();
    ASSERT_TRUE(RealApp::pumpUntil([&] { return !providers.pricingIncomplete(); }));
    ASSERT_TRUE(RealApp::pumpUntil([&] { return !desktop->totalsBar()->totals().incomplete; }));
    priced = desktop->totalsBar()->totals();

    // The shell's export, to a file of our choosing.
    const QString path = exports.filePath("warehouse.csv");
    auto dialog = std::make_shared<FakeSaveDialog>(path);
    ExportToExcelView view(shellExportInputs(*app.container().userScope()), dialog, true);
    view.show();
    QTest::mouseClick(view.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(RealApp::pumpUntil([&] { return QFile::exists(path) && !view.isExporting(); }));
    ASSERT_EQ(dialog->requests.size(), 1u);
    EXPECT_EQ(dialog->requests[0].suggestedName, "calculator_export.csv");
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)),
              QStringList({"Item,Qty,Units,Cost,Markup,Total Price", "Page 1,,,,,",
                           "Footing,40.00,FT,2.50,0.00,100.00",
                           "\"  - Primer\",40.00,FT,2.00,0.50,100.00",
                           "\"  └─ Wall area (40 ft × 8 ft)\",320.00,sq ft,1.25,0.00,400.00",
                           "Footing — Subtotal,,,,,600.00",
                           "Total,40.00 ft / 320.00 sq ft wall area,,580.00,20.00,600.00"})
                  .join("\r\n"));

    // Everything queued has reached the cloud.
    LocalDatabase &db = *app.container().get<AppSyncStartup>().database();
    EXPECT_TRUE(RealApp::pumpUntil([&] {
      return db.outboxTaskEntitys().count() ==
             outboxTasksWithStatus(db, OutboxTaskStatus::done).count();
    }));
  }

  // Another device signs in to the same cloud and prices the same.
  RealApp other({}, arguments);
  other.signIn("ann@example.com", "secret-pass");
  ProjectsSession *projects = sessionOf(other);
  ASSERT_NE(projects, nullptr);
  ASSERT_EQ(warehouseOf(*projects).uid, project.uid);
  std::unique_ptr<QWidget> screen = calculatorOf(other, project);
  CalculatorScreenDesktop *desktop = desktopOf(screen);
  ASSERT_NE(desktop, nullptr);
  EXPECT_TRUE(RealApp::pumpUntil([&] { return desktop->totalsBar()->totals() == priced; }));
}

// Opens the project's first page on the desktop canvas from its card and sets its scale there by
// typing a direct ratio, `drawingInches` on paper to `realFeet`, at full speed; answers the scale
// the page got, none when it did not open or take one.
std::optional<double> typeDirectRatio(RealApp &app, const Project &project,
                                      const QString &drawingInches, const QString &realFeet) {
  ProjectGridItemDesktop *card = nullptr;
  if (!RealApp::pumpUntil([&] {
        for (auto *shown : app.window().findChildren<ProjectGridItemDesktop *>())
          if (!shown->visibleRegion().isEmpty() && shown->project().uid == project.uid)
            card = shown;
        return card != nullptr;
      }))
    return std::nullopt;
  RealApp::click(card);
  CanvasSession &session = canvasSessionOf(app);
  const auto &open = session.providers().activePage.value();
  if (!RealApp::pumpUntil([&] {
        const FileConversionState &file = session.fileProcessing().state();
        return open && open->projectUID == project.uid && file.sourcePageId == open->uid &&
               file.background && !file.isLoading && app.find("canvas_scale");
      }))
    return std::nullopt;
  const auto shown = [&app](const QString &name) {
    QWidget *widget = nullptr;
    RealApp::pumpUntil([&] { return (widget = app.find(name)) != nullptr; });
    return widget;
  };
  RealApp::click(shown("canvas_scale"));
  RealApp::click(shown("scale_ratio_option"));
  // The drawing's field starts at 1.
  RealApp::click(shown("Drawing Inches"));
  RealApp::type("\b" + drawingInches, RealApp::Pace::full);
  RealApp::click(shown("Real Feet"));
  RealApp::type(realFeet, RealApp::Pace::full);
  auto *apply = app.find<QPushButton>("Set Scale");
  if (!apply || !RealApp::pumpUntil([&] { return apply->isEnabled(); }))
    return std::nullopt;
  RealApp::click(apply);
  if (!RealApp::pumpUntil([&] {
        const auto &scale = session.canvas().state().scale;
        return !app.find("setCanvasScaleFormView") && isScaleSet(scale) && open &&
               open->scale == scale;
      }))
    return std::nullopt;
  return session.canvas().state().scale->uniformFactor;
}

// The scale typed as a direct ratio with a decimal point comes out as typed. A wall height typed
// into an empty field inserts the wall's row at the first key; every key still reaches the
// field, whether typed at once or with the table redrawing between keys. A price typed with a
// slip keeps the last price.
TEST(CalculatorFlow, NumbersTypedAtAnyPaceAreStoredWholeOrNotAtAll) {
  RealApp app;
  const Project project = signUpWithWarehouse(app);
  ASSERT_FALSE(project.uid.isEmpty());
  // A room beside the run: its perimeter is 2000 units.
  ProjectsSession *projects = sessionOf(app);
  ASSERT_NE(projects, nullptr);
  const ProjectPage page = addHallBesideTheRun(*projects, project);
  ASSERT_FALSE(page.uid.isEmpty());

  // A quarter drawing inch to the foot, typed on the page's canvas; the scale sheet reads it back.
  const std::optional<double> feetPerUnit = typeDirectRatio(app, project, "0.25", "1");
  ASSERT_TRUE(feetPerUnit) << app.router().current().location.toStdString();
  RealApp::click(app.find("canvas_scale"));
  CurrentSetScaleSheet *current = nullptr;
  ASSERT_TRUE(
      RealApp::pumpUntil([&] { return (current = app.findShown<CurrentSetScaleSheet>()); }));
  EXPECT_TRUE(current->pillTexts().contains("Ratio 0.25″ = 1 ft"))
      << current->pillTexts().join(" | ").toStdString();
  QAbstractButton *back = nullptr;
  for (auto *button : current->findChildren<QAbstractButton *>())
    if (button->accessibleName() == "Back")
      back = button;
  ASSERT_NE(back, nullptr);
  RealApp::click(back);
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !app.findShown<CurrentSetScaleSheet>(); }));

  std::unique_ptr<QWidget> screen = calculatorOf(app, project);
  CalculatorScreenDesktop *desktop = desktopOf(screen);
  ASSERT_NE(desktop, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
  CalculatorTable *table = desktop->table();
  CalculatorTableModel &model = table->tableModel();
  const QString perimeterRow = PerimeterTarget{page.uid, "room-1"}.rowId();
  const auto quantityOf = [&](const QString &rowId) {
    const int row = model.rowOf(rowId);
    return row < 0 ? QString() : model.index(row, CalculatorTableModel::qty).data().toString();
  };
  // Priced, and measured at the page's new scale (set after the room): the room's perimeter and
  // the 600-unit run, whose stored length follows the scale a moment later.
  const QString perimeter = QString::number(2000 * *feetPerUnit, 'f', 2);
  const QString run = QString::number(600 * *feetPerUnit, 'f', 2);
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return quantityOf("run-1") == run && quantityOf(perimeterRow) == perimeter &&
           !app.container().userScope()->get<CalculatorScope>().providers()->pricingIncomplete();
  })) << quantityOf("run-1").toStdString()
      << " " << quantityOf(perimeterRow).toStdString();

  const struct {
    QString fieldRow;    // the row carrying the wall-height field
    QString measurement; // the measurement under the wall
  } walls[] = {{"run-1", "run-1"}, {perimeterRow, "room-1"}};
  for (const auto &wall : walls) {
    const QString wallRow = WallTarget{page.uid, wall.measurement}.rowId();
    // The wall's area at 10 ft 2 in.
    const QString area =
        QString::number(model.itemAt(model.rowOf(wall.fieldRow))->qty * (10 + 2.0 / 12), 'f', 2);
    const auto wallArea = [&] { return quantityOf(wallRow); };
    const auto savedHeight = [&] { return model.itemAt(model.rowOf(wall.fieldRow))->wallHeightFt; };
    for (const RealApp::Pace pace : {RealApp::Pace::full, RealApp::Pace::normal}) {
      SCOPED_TRACE(
          (wall.measurement + (pace == RealApp::Pace::full ? " full" : " normal")).toStdString());
      RealApp::click(table->wallHeightCell(wall.fieldRow)->input());
      RealApp::type("10ft 2in", pace, true);
      ASSERT_TRUE(RealApp::pumpUntil([&] { return savedHeight().has_value(); }));
      RealApp::settle();
      EXPECT_NEAR(savedHeight().value_or(0), 10 + 2.0 / 12, 1e-9);
      EXPECT_EQ(wallArea(), area);

      // Emptied, the wall goes again.
      RealApp::click(table->wallHeightCell(wall.fieldRow)->input());
      table->wallHeightCell(wall.fieldRow)->input()->selectAll();
      RealApp::type("\b", pace, true);
      ASSERT_TRUE(RealApp::pumpUntil([&] { return !savedHeight() && wallArea().isEmpty(); }));
    }
  }

  // A price with a slip in it is refused where it was typed and the last price stays; a plain
  // one is taken.
  const auto costCell = [&] {
    return table->visualRect(model.index(model.rowOf("run-1"), CalculatorTableModel::cost));
  };
  // The run at 2.50 a foot of its length at the page's scale (the total of cents).
  const auto pricedAt250 = [&] {
    return std::abs(desktop->totalsBar()->totals().grandTotal -
                    model.itemAt(model.rowOf("run-1"))->qty * 2.5) < 0.01;
  };
  RealApp::click(table->viewport(), costCell().center());
  RealApp::type("2.5", RealApp::Pace::full, true);
  ASSERT_TRUE(RealApp::pumpUntil(pricedAt250))
      << desktop->totalsBar()->totals().grandTotal << " for "
      << model.itemAt(model.rowOf("run-1"))->qty << " ft";
  RealApp::type("3.5x0", RealApp::Pace::full, true); // the table opens the cell at the first key
  auto *editor = qobject_cast<CalculatorEditCell *>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isInvalid());
  RealApp::type("\t", RealApp::Pace::normal);
  RealApp::settle();
  EXPECT_EQ(model.index(model.rowOf("run-1"), CalculatorTableModel::cost).data().toString(),
            "2.50");
  EXPECT_TRUE(pricedAt250());
}

// Tab and Shift+Tab leave a wall-height field as they leave any field, and commit what was typed
// as Return does: the cloud has the height at once, with no click anywhere else.
TEST(CalculatorFlow, TabAndShiftTabLeaveAWallHeightAndItReachesTheCloud) {
  CloudHarness cloud;
  RealApp app({}, {"tavrin", "--cloud-url", QString::fromStdString(cloud.server().baseUrl())});
  const QString uid = app.signUp();
  ProjectsSession *projects = sessionOf(app);
  ASSERT_NE(projects, nullptr);
  const Project project = importWarehouseWithARun(*projects);
  ASSERT_FALSE(project.uid.isEmpty());
  const ProjectPage page = addHallBesideTheRun(*projects, project);
  ASSERT_FALSE(page.uid.isEmpty());

  std::unique_ptr<QWidget> screen = calculatorOf(app, project);
  CalculatorScreenDesktop *desktop = desktopOf(screen);
  ASSERT_NE(desktop, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
  CalculatorTable *table = desktop->table();
  const QString perimeterRow = PerimeterTarget{page.uid, "room-1"}.rowId();
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return table->tableModel().rowOf(perimeterRow) >= 0 &&
           !app.container().userScope()->get<CalculatorScope>().providers()->pricingIncomplete();
  }));
  const QString path =
      QString("users/%1/projects/%2/files/%3/calculator/perimeter").arg(uid, project.uid, page.uid);
  const auto cloudHeight = [&](const QString &measurement) {
    const Map stored = cloud.serverDocument(path);
    const auto wall =
        perimeterPricingFromMap(stored.is_null() ? nullptr : &stored).activeWall(measurement);
    return wall ? std::optional(wall->heightFt) : std::nullopt;
  };
  const struct {
    QString row;
    QString measurement;
    QString typed;
    double feet;
    bool forward;
  } walls[] = {{"run-1", "run-1", "9'6\"", 9.5, true}, {perimeterRow, "room-1", "10", 10, false}};
  for (const auto &wall : walls) {
    SCOPED_TRACE(wall.measurement.toStdString());
    QLineEdit *field = table->wallHeightCell(wall.row)->input();
    RealApp::click(field);
    RealApp::type(wall.typed, RealApp::Pace::person);
    if (wall.forward)
      RealApp::type("\t", RealApp::Pace::person);
    else
      QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Backtab, Qt::ShiftModifier);
    RealApp::settle();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_TRUE(table->hasFocus() || table->isAncestorOf(QApplication::focusWidget()));
    EXPECT_TRUE(RealApp::pumpUntil([&] {
      const std::optional<double> height = cloudHeight(wall.measurement);
      return height && std::abs(*height - wall.feet) < 1e-9;
    })) << cloudHeight(wall.measurement).value_or(0);
  }
}

// A wall height typed at a person's pace, in the calculator opened over the page's canvas, into an
// empty field on a row below the first (a second run) and on a room's perimeter row: the draft's
// preview row is inserted at the first key, stores and sync answer between keys, and the field
// keeps every key, its focus and its place. Back on the canvas beneath, it is shown and used again;
// leaving for another page and another project and coming back finds both heights stored and
// shown whole.
// The application on the form a test is given, touch forms under the mobile target.
class OnForm : public ::testing::TestWithParam<const Form *> {
protected:
  // Signs up in a window of the form's size and imports the warehouse, as an estimator who has
  // been through the tour (on touch forms declining the tutorial video it then offers over
  // everything); an empty project when a step fails.
  Project estimatorWithWarehouse() {
    app.window().resize(GetParam()->size);
    RealApp::settle();
    const Project project = signUpWithWarehouse(app);
    if (project.uid.isEmpty())
      return {};
    runTask(app.container().userScope()->get<OnboardingController>().complete());
    if (GetParam()->touch) {
      QWidget *decline = app.await("dismissButton");
      if (!decline)
        return {};
      RealApp::click(decline);
      if (!RealApp::pumpUntil([&] { return !app.find("tutorialPromptCard"); }))
        return {};
    }
    return project;
  }

  std::optional<MobileTarget> target{GetParam()->touch ? std::make_optional<MobileTarget>()
                                                       : std::nullopt};
  RealApp app;
};

class CalculatorHeightTyping : public OnForm {};

TEST_P(CalculatorHeightTyping, AHeightTypedKeyByKeyOnAnyRowIsStoredAndShownWhole) {
  const Project project = estimatorWithWarehouse();
  ASSERT_FALSE(project.uid.isEmpty());
  ProjectsSession *projects = sessionOf(app);
  ASSERT_NE(projects, nullptr);
  const auto pagesOf = [&](const QString &projectId) {
    return projects->pageLists().of(projectId).state().pages;
  };
  ASSERT_TRUE(
      RealApp::pumpUntil([&] { return !pagesOf(project.uid).front().measurements.empty(); }));
  // Below the warehouse's run: a room, then a second run.
  ProjectPage page = pagesOf(project.uid).front();
  const CanvasMeasurement room = hallOn(page);
  CanvasMeasurement run = page.measurements.front();
  run.uid = "run-2";
  run.label = "Curb";
  run.points = {{300, 800}, {900, 800}};
  page.measurements.push_back(room);
  page.measurements.push_back(run);
  page.measurementsCount = int(page.measurements.size());
  runTask(projects->repo().updateProjectPageMeasurements(page));
  // A second project to switch to.
  QFile letter(QDir(TAVRIN_PLANS_DIR).filePath("letter-1.pdf"));
  ASSERT_TRUE(letter.open(QIODevice::ReadOnly));
  runTask(projects->repo().createProject("", MeasurementSystem::imperial, "Annex", letter.readAll(),
                                         "pdf", ProjectFileType::pdf, letter.fileName()));
  Project annex;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    for (const Project &shown : projects->list().state().projects)
      if (shown.name == "Annex")
        annex = shown;
    return !annex.uid.isEmpty() && !pagesOf(annex.uid).empty();
  }));

  CanvasProviders &canvas = app.container().userScope()->get<CanvasProviders>();
  CalculatorProviders &pricing = *app.container().userScope()->get<CalculatorScope>().providers();
  const auto openCanvas = [&](const Project &of, const ProjectPage &shown) {
    app.container().userScope()->get<ProjectActiveHolder>().set(of);
    canvas.openPage.open(shown);
    app.router().go(projectCanvasHomePath(of.uid), CanvasScreenArgs{of.name, shown});
    RealApp::settle();
  };
  const QString perimeterRow = PerimeterTarget{page.uid, "room-1"}.rowId();
  const QString rows[] = {"run-2", perimeterRow};
  CalculatorTable *table = nullptr;
  const auto openCalculator = [&] {
    // The project's pages list again once another project has been open.
    if (!RealApp::pumpUntil([&] { return !pagesOf(project.uid).empty(); }))
      return false;
    openCanvas(project, pagesOf(project.uid).front());
    app.router().push(calculatorNativePath(project.uid, page.uid));
    return RealApp::pumpUntil([&] {
      table = app.findShown<CalculatorTable>();
      return table && table->tableModel().rowOf(perimeterRow) >= 0 &&
             table->tableModel().rowOf("run-2") >= 0 && !pricing.pricingIncomplete();
    });
  };
  ASSERT_TRUE(openCalculator()) << app.router().current().location.toStdString();
  // The field of a row, scrolled into view as a person would.
  const auto fieldOf = [&](const QString &rowId) -> QLineEdit * {
    const int row = table->tableModel().rowOf(rowId);
    if (row < 0)
      return nullptr;
    table->scrollTo(table->tableModel().index(row, 0));
    RealApp::settle();
    PerimeterNameCell *cell = table->wallHeightCell(rowId);
    return cell ? cell->input() : nullptr;
  };
  for (const QString &rowId : rows) {
    SCOPED_TRACE(rowId.toStdString());
    QLineEdit *field = fieldOf(rowId);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->text().isEmpty());
    RealApp::click(field);
    RealApp::type("9'6\"", RealApp::Pace::person);
    // The table redrew around the field; the field is the same one, with every key and the focus.
    EXPECT_EQ(table->wallHeightCell(rowId)->input(), field);
    EXPECT_EQ(field->text(), "9'6\"");
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(field->isVisible());
  }

  // Back on the canvas that lay under the calculator, which takes a click again.
  app.router().pop();
  RealApp::settle();
  ASSERT_EQ(app.router().current().location, projectCanvasHomePath(project.uid));
  auto *shownCanvas = app.findShown<InteractiveCanvas>();
  ASSERT_NE(shownCanvas, nullptr);
  RealApp::click(shownCanvas);
  RealApp::settle();
  // Another page, another project, and back.
  openCanvas(project, pagesOf(project.uid).at(1));
  openCanvas(annex, pagesOf(annex.uid).front());
  ASSERT_TRUE(openCalculator());
  for (const QString &rowId : rows) {
    SCOPED_TRACE(rowId.toStdString());
    const auto saved = [&] {
      const int row = table->tableModel().rowOf(rowId);
      return row < 0 ? std::nullopt : table->tableModel().itemAt(row)->wallHeightFt;
    };
    ASSERT_TRUE(RealApp::pumpUntil([&] { return saved().has_value(); }));
    EXPECT_NEAR(saved().value_or(0), 9.5, 1e-9);
    QLineEdit *field = fieldOf(rowId);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), formatWallHeight(MeasurementSystem::imperial, 9.5));
    // Whole: the text fits inside the field's border, padding and margin, and starts at its
    // start.
    const int room = field->width() - PerimeterNameCell::kFieldChrome;
    EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), room);
    EXPECT_EQ(field->cursorPosition(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, CalculatorHeightTyping,
                         ::testing::Values(&kDesktop, &kPhone, &kTabletPortrait),
                         [](const auto &info) { return std::string(info.param->name); });

// Whether a field shows all it holds: its text fits the room its style and margins leave.
bool showsWhole(const QLineEdit &field) {
  QStyleOptionFrame option;
  option.initFrom(&field);
  option.rect = field.rect();
  const QRect room = field.style()
                         ->subElementRect(QStyle::SE_LineEditContents, &option, &field)
                         .marginsRemoved(field.textMargins());
  // The cursor takes a pixel.
  return field.fontMetrics().horizontalAdvance(field.text()) < room.width();
}

// Whether a widget shows all of itself, uncut by its cell, the table or the window.
bool shownWhole(const QWidget &widget) {
  return widget.isVisible() && widget.visibleRegion().boundingRect() == widget.rect();
}

// The phone and tablet calculator as an estimator meets it, on each form: a price typed key by
// key shows as it is typed; every name reads whole or on a long press; a part's row shows its
// name beside its menu; the pricing-mode chip shows its words; figures show whole (shrinking
// before they would be cut), also after the Item column is widened; wall-height fields show whole
// beside the scroll bar.
class TouchCalculatorLook : public OnForm {};

TEST_P(TouchCalculatorLook, WhatIsTypedNamesAndFiguresShowWhole) {
  const Project project = estimatorWithWarehouse();
  ASSERT_FALSE(project.uid.isEmpty());
  ProjectsSession *projects = sessionOf(app);
  ASSERT_NE(projects, nullptr);
  const auto pages = [&] { return projects->pageLists().of(project.uid).state().pages; };
  const auto firstPage = [&] { return pages().front(); };
  ASSERT_TRUE(
      RealApp::pumpUntil([&] { return !pages().empty() && !firstPage().measurements.empty(); }));
  // The names estimators give: a footing, a slab with a garage apron added to it, and runs enough
  // that the table scrolls.
  ProjectPage page = firstPage();
  page.measurements.front().label = "Footing wall";
  const std::vector<QPointF> slab{{300, 300}, {900, 300}, {900, 700}, {300, 700}};
  const std::vector<QPointF> apron{{900, 300}, {1100, 300}, {1100, 500}, {900, 500}};
  page.measurements.push_back(CanvasMeasurement::create(
      {.uid = "slab-1",
       .fileId = page.uid,
       .label = "Slab on grade",
       .measurementType = CanvasMeasurmentType::areaMeasurement,
       .pointCount = 4,
       .points = slab,
       .parts =
           std::vector<MeasurementPart>{
               MeasurementPart::create({.points = slab, .metric = 240, .id = QString("slab")}),
               MeasurementPart::create({.points = apron,
                                        .relation = MeasurementRelation::add,
                                        .metric = 40,
                                        .id = QString("apron"),
                                        .name = QString("Garage apron")})},
       .fillColor = QColor(0x96E637),
       .area = 280}));
  for (const QString &name : {"Curb and gutter", "Retaining wall north", "Sidewalk edge"}) {
    CanvasMeasurement run = page.measurements.front();
    run.uid = "run-" + name.left(4);
    run.label = name;
    run.points = {{300, 900}, {1300, 900}};
    page.measurements.push_back(run);
  }
  page.measurementsCount = int(page.measurements.size());
  runTask(projects->repo().updateProjectPageMeasurements(page));
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return !pages().empty() && firstPage().measurements.size() == page.measurements.size();
  }));
  const ProjectPage stored = firstPage();
  CanvasProviders &canvas = app.container().userScope()->get<CanvasProviders>();
  app.container().userScope()->get<ProjectActiveHolder>().set(project);
  canvas.openPage.open(stored);
  app.router().go(projectCanvasHomePath(project.uid), CanvasScreenArgs{project.name, stored});
  RealApp::settle();
  app.router().push(calculatorNativePath(project.uid, page.uid));
  CalculatorTable *table = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    table = app.findShown<CalculatorTable>();
    return table && table->tableModel().rowOf("slab-1") >= 0 &&
           table->tableModel().rowOf("run-Reta") >= 0 &&
           !app.container().userScope()->get<CalculatorScope>().providers()->pricingIncomplete();
  }));
  CalculatorTableModel &model = table->tableModel();
  const auto cellOf = [&](const QString &rowId, int column) {
    const QModelIndex index = model.index(model.rowOf(rowId), column);
    table->scrollTo(index); // as a person scrolls to it
    RealApp::settle();
    return index;
  };

  // A price typed key by key shows whole at every key, and is stored as typed.
  RealApp::click(table->viewport(),
                 table->visualRect(cellOf("run-1", CalculatorTableModel::cost)).center());
  QString typed;
  for (const QChar key : QString("4500.50")) {
    typed += key;
    RealApp::type(QString(key), RealApp::Pace::person);
    auto *editor = qobject_cast<CalculatorEditCell *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), typed);
    EXPECT_TRUE(showsWhole(*editor)) << typed.toStdString() << " in " << editor->width();
  }
  RealApp::type({}, RealApp::Pace::person, true);
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return model.index(model.rowOf("run-1"), CalculatorTableModel::cost).data().toString() ==
           "4500.50";
  }));
  // The slab priced by part, its main part high enough for a five-figure room subtotal.
  cellOf("slab-1", CalculatorTableModel::item);
  auto *chip = table->findChild<PricingModeSwitch *>();
  ASSERT_NE(chip, nullptr);
  // The chip's menu runs in a loop of its own: "By part" is tapped from inside that loop.
  QTimer chooser;
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    if (!chip->menu()->isVisible())
      return;
    chooser.stop();
    QMenu *modes = chip->menu();
    RealApp::click(modes, modes->actionGeometry(modes->actions().at(1)).center());
  });
  chooser.start(0);
  RealApp::click(chip);
  const QString partRow = PartTarget{PartSlot::qty, page.uid, "slab-1", "slab"}.rowId();
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    const int row = model.rowOf(partRow);
    return row >= 0 && (model.index(row, CalculatorTableModel::cost).flags() & Qt::ItemIsEditable);
  }));
  table->commitCell(model.index(model.rowOf(partRow), CalculatorTableModel::cost), "101.45");
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    const QModelIndex total = model.index(model.rowOf("slab-1"), CalculatorTableModel::total);
    return !total.data(CalculatorTableModel::CaptionRole).toString().isEmpty() &&
           total.data().toString().size() >= 8;
  }));

  const auto checkTable = [&](const QString &when) {
    SCOPED_TRACE(when.toStdString());
    for (int row = 0; row < model.rowCount(); ++row) {
      if (!model.itemAt(row))
        continue;
      const QString id = model.itemAt(row)->id;
      const QModelIndex name = cellOf(id, CalculatorTableModel::item);
      const QString whole = model.index(row, CalculatorTableModel::item).data().toString();
      // Figures whole.
      for (int column = 1; column < CalculatorTableModel::kColumnCount; ++column) {
        const QModelIndex index = model.index(row, column);
        bool number = false;
        index.data().toString().toDouble(&number);
        if (number && !table->indexWidget(index))
          EXPECT_EQ(table->shownText(index), index.data().toString())
              << whole.toStdString() << " in " << table->columnWidth(column) << " of "
              << table->viewport()->width();
      }
      // A cut name shows whole where a finger rests on it.
      if (table->nameIsCut(row)) {
        QWidget *top = table->window();
        const QRect cell = table->visualRect(name);
        const QPoint at = table->viewport()->mapTo(top, QPoint(cell.left() + 6, cell.top() + 12));
        QTest::mousePress(top->windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(
            RealApp::pumpUntil([&] { return QToolTip::isVisible() && QToolTip::text() == whole; },
                               std::chrono::seconds(5)))
            << whole.toStdString();
        QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, {}, at);
        QToolTip::hideText();
      }
      // A part's row shows the start of its name beside its menu.
      if (MeasurementComponentMenu *menu = table->partMenu(id)) {
        EXPECT_TRUE(shownWhole(*menu)) << whole.toStdString();
        if (!model.index(row, 0).data(CalculatorTableModel::WallHeightRole).toBool())
          EXPECT_GE(table->shownText(name).remove(QChar(0x2026)).size(), 1)
              << table->shownText(name).toStdString() << " in " << table->columnWidth(0) << " of "
              << table->viewport()->width();
      }
      if (PerimeterNameCell *wall = table->wallHeightCell(id))
        EXPECT_TRUE(shownWhole(*wall->input())) << whole.toStdString();
    }
    for (PricingModeSwitch *chip : table->findChildren<PricingModeSwitch *>()) {
      table->scrollTo(table->indexAt(chip->parentWidget()->geometry().center()));
      RealApp::settle();
      EXPECT_TRUE(shownWhole(*chip));
      EXPECT_GE(chip->width(), chip->sizeHint().width());
    }
  };
  checkTable("as opened");

  // The Item column widened by a drag of its border.
  auto *overlay = app.findShown<ColumnDragOverlay>();
  ASSERT_NE(overlay, nullptr);
  const QPoint handle = overlay->handleRect(0).center();
  QTest::mousePress(overlay, Qt::LeftButton, {}, handle);
  for (int step = 1; step <= 6; ++step)
    QTest::mouseMove(overlay, handle + QPoint(10 * step, 0));
  QTest::mouseRelease(overlay, Qt::LeftButton, {}, handle + QPoint(60, 0));
  RealApp::settle();
  checkTable("with the Item column widened");

  table->scrollToTop();
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    RealApp::settle();
    grabToPng(app.window(),
              QString("calculator_touch_%1_%2").arg(GetParam()->name, dark ? "dark" : "light"));
  }
  AppTheme::light().apply();
}

INSTANTIATE_TEST_SUITE_P(Forms, TouchCalculatorLook,
                         ::testing::Values(&kPhone, &kPhoneNarrow, &kPhoneLandscape,
                                           &kTabletPortrait),
                         [](const auto &info) { return std::string(info.param->name); });

// Phones and tablets price the open page: a price edit keeps the single-page table, and the
// volume calculator shows the run.
TEST(CalculatorFlow, PhonesAndTabletsPriceTheOpenPageOnOneTable) {
  MobileTarget target;
  RealApp app;
  const Project project = signUpWithWarehouse(app);
  ASSERT_FALSE(project.uid.isEmpty());
  ProjectsSession *projects = sessionOf(app);
  ASSERT_NE(projects, nullptr);
  const auto firstPage = [&] {
    return projects->pageLists().of(project.uid).state().pages.front();
  };
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !firstPage().measurements.empty(); }));
  CanvasProviders &canvas = app.container().userScope()->get<CanvasProviders>();
  canvas.openPage.open(firstPage());

  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  std::unique_ptr<QWidget> built = buildCalculator(app, project);
  ASSERT_NE(built, nullptr);
  layout->addWidget(new LayoutSpecScope(built.release()));
  window.resize(390, 844);
  window.show();
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    auto *phone = window.findChild<CalculatorScreenMobile *>();
    return phone && phone->table()->tableModel().rowOf("run-1") >= 0;
  }));
  CalculatorTable *table = window.findChild<CalculatorScreenMobile *>()->table();
  const int row = table->tableModel().rowOf("run-1");
  table->commitCell(table->tableModel().index(row, CalculatorTableModel::cost), "2.5");
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    const auto &lines = window.findChild<CalculatorScreenMobile *>()->totalsBar()->lines();
    return !lines.empty() && lines.front().second == "100.00";
  }));
  RealApp::settle();
  EXPECT_FALSE(table->tableModel().grouped());
  for (const CalculatorTableRow &line : table->tableModel().rows())
    EXPECT_NE(line.kind, CalculatorTableRow::Kind::pageHeader);

  const struct {
    QSize size;
    const char *name;
  } sizes[] = {{{390, 844}, "phone"}, {{1024, 1366}, "tablet"}};
  for (const auto &size : sizes) {
    window.resize(size.size);
    canvas.calculatorMode.set(CalculatorMode::pricing);
    RealApp::settle();
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      const QString suffix = QString("%1_%2").arg(size.name, dark ? "dark" : "light");
      canvas.calculatorMode.set(CalculatorMode::pricing);
      RealApp::settle();
      EXPECT_GT(grabToPng(window, "calculator_flow_pricing_" + suffix).colours, 8);
      canvas.calculatorMode.set(CalculatorMode::volume);
      ASSERT_TRUE(RealApp::pumpUntil([&] {
        auto *volume = window.findChild<VolumeCalculatorScreenTouch *>();
        return volume && !volume->showsEmptyState();
      }));
      RealApp::settle();
      EXPECT_GT(grabToPng(window, "calculator_flow_volume_" + suffix).colours, 8);
    }
    AppTheme::light().apply();
  }
  EXPECT_NE(window.findChild<VolumeCalculatorScreenTablet *>(), nullptr);
}

} // namespace
} // namespace tavrin::test
