// The canvas's input through the application's own wiring: a sub-area started from a row's menu
// takes every following click as a corner, however the menu entry was chosen; Undo and Redo
// follow the tool that is active on the desktop's keys and the touch header alike.
#include "app_walk.h"
#include "real_app.h"
#include "sidebar_row_menu.h"
#include "warehouse_project.h"

#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/desktop_shell_ports.h"
#include "app/model/router_names.h"
#include "app/ui/desktop_header_bars.h"
#include "app/ui/desktop_shell.h"
#include "app/ui/primary_button.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/model/file_processing_notifier.h"
#include "canvas/model/measurement_chip.h"
#include "canvas/model/undo_redo_measurements_notifier.h"
#include "canvas/ui/canvas_bottom_toolbar_desktop.h"
#include "canvas/ui/canvas_header_top_bar.h"
#include "canvas/ui/canvas_measure_tool_panel.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_screen_mobile.h"
#include "canvas/ui/canvas_sidebar_desktop.h"
#include "canvas/ui/canvas_widget_desktop.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas/ui/save_measurement_side_panel_web.h"
#include "canvas/ui/scale_toolbar_row.h"
#include "domain/canvas_screen_args.h"
#include "host/root_window.h"
#include "shared/ui/measurement_list_item.h"
#include "shared/ui/measurement_row_layout.h"
#include "shared/ui/toolbar_button.h"
#include "test_support.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

constexpr double kFeetPerUnit = 0.1;

// A w × h ft rectangle with its top-left corner at canvas point `at`, clockwise.
std::vector<QPointF> rectangle(QPointF at, double w, double h) {
  const double dx = w / kFeetPerUnit, dy = h / kFeetPerUnit;
  return {at, at + QPointF(dx, 0), at + QPointF(dx, dy), at + QPointF(0, dy)};
}

CanvasMeasurement areaOf(const QString &uid, const QString &pageId, std::vector<QPointF> points,
                         double squareFeet) {
  CanvasMeasurement area;
  area.uid = uid;
  area.fileId = pageId;
  area.label = uid;
  area.measurementType = CanvasMeasurmentType::areaMeasurement;
  area.pointCount = int(points.size());
  area.area = squareFeet;
  area.parts = {MeasurementPart::create({.points = points, .metric = squareFeet})};
  area.points = std::move(points);
  area.outlineColor = QColor(0xFF0F83FF);
  area.fillColor = QColor(0xFF0F83FF);
  area.fillColorOpacity = 0.3;
  return area;
}

// Imports the warehouse with a scale of 0.1 ft per canvas unit and `measurements` on its first
// page; answers the project and that page.
std::pair<Project, ProjectPage>
warehouseWith(RealApp &app,
              std::function<std::vector<CanvasMeasurement>(const QString &pageId)> measurements) {
  ProjectsSession *projects = sessionOf(app);
  if (!projects)
    return {};
  QFile file(QDir(TAVRIN_PLANS_DIR).filePath("plan-set-3.pdf"));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  runTask(projects->repo().createProject("", MeasurementSystem::imperial, "Warehouse",
                                         file.readAll(), "pdf", ProjectFileType::pdf,
                                         file.fileName()));
  const Project project = warehouseOf(*projects);
  if (project.uid.isEmpty())
    return {};
  ProjectPage page = projects->pageLists().of(project.uid).state().pages.front();
  page.measurements = measurements(page.uid);
  page.measurementsCount = int(page.measurements.size());
  runTask(projects->repo().updateProjectPageMeasurements(page));
  runTask(projects->repo().setProjectPageScale(page.uid, project.uid,
                                               Scale{.uniformFactor = kFeetPerUnit}, std::nullopt));
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    for (const ProjectPage &shown : projects->pageLists().of(project.uid).state().pages)
      if (shown.uid == page.uid && shown.scale)
        return true;
    return false;
  }));
  return {project, page};
}

bool pageShown(RealApp &app, const QString &pageId) {
  return RealApp::pumpUntil([&] {
    CanvasSession &session = *app.container().userScope()->get<CanvasScope>().session();
    const auto &open = session.providers().activePage.value();
    const auto &files = session.fileProcessing().state();
    return open && open->uid == pageId && open->scale && files.background &&
           files.sourcePageId == pageId && !files.isLoading &&
           session.providers().isInitialTransformed.value();
  });
}

// The desktop canvas of `project` as the shell shows it, its first page open; null when it
// does not show.
CanvasScreenDesktop *openOnDesktop(RealApp &app, const Project &project, const QString &pageId) {
  app.router().go(projectCanvasHomePath(project.uid), project);
  CanvasScreenDesktop *screen = nullptr;
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    screen = app.findShown<CanvasScreenDesktop>();
    return screen != nullptr;
  }));
  EXPECT_TRUE(pageShown(app, pageId));
  return screen;
}

CanvasSession &sessionIn(RealApp &app) {
  return *app.container().userScope()->get<CanvasScope>().session();
}

// --- Sub-areas started from a row's menu -------------------------------------------------------

// Six 20 × 10 ft areas, one for each entry and way of choosing it; a removed 10 × 5 ft rectangle
// lies inside its area, an added one below it, apart from it. All lie clear of the tool panel
// at the canvas's right.
struct SubAreaCase {
  QString entry;
  Choice choice;
  QString uid;
  QPointF corner; // the area's top-left, canvas units
  QString net, perimeter;
};

QPointF drawnCorner(const SubAreaCase &c) {
  return c.entry == "Remove Area" ? c.corner + QPointF(50, 25) : c.corner + QPointF(0, 110);
}

TEST(UndoAndSubAreaFlow, EveryClickAfterAddOrRemoveAreaIsACornerHoweverTheEntryIsChosen) {
  const SubAreaCase cases[] = {
      {"Remove Area", Choice::pointer, "area-1", {200, 200}, "150.00 sq ft", "60.00 ft"},
      {"Remove Area", Choice::keyboard, "area-2", {420, 200}, "150.00 sq ft", "60.00 ft"},
      {"Remove Area", Choice::accessible, "area-3", {640, 200}, "150.00 sq ft", "60.00 ft"},
      {"Add Area", Choice::pointer, "area-4", {200, 380}, "250.00 sq ft", "90.00 ft"},
      {"Add Area", Choice::keyboard, "area-5", {420, 380}, "250.00 sq ft", "90.00 ft"},
      {"Add Area", Choice::accessible, "area-6", {640, 380}, "250.00 sq ft", "90.00 ft"},
  };
  RealApp app;
  app.window().resize(1440, 900);
  RealApp::settle();
  app.signUp();
  const auto [project, page] = warehouseWith(app, [&](const QString &pageId) {
    std::vector<CanvasMeasurement> areas;
    for (const SubAreaCase &c : cases)
      areas.push_back(areaOf(c.uid, pageId, rectangle(c.corner, 20, 10), 200));
    return areas;
  });
  ASSERT_FALSE(project.uid.isEmpty());
  CanvasScreenDesktop *screen = openOnDesktop(app, project, page.uid);
  ASSERT_NE(screen, nullptr);
  CanvasSession &session = sessionIn(app);
  CanvasLocalNotifier &canvas = session.canvas();
  InteractiveCanvas *view = screen->canvasWidget()->canvas();
  // At zoom 1 every widget pixel is a whole canvas unit, so four clicks draw an exact rectangle.
  const QPointF origin(180, 180);
  app.container().userScope()->get<CanvasCommands>().setViewMatrix(
      QTransform::fromTranslate(-origin.x(), -origin.y()));
  const auto widgetPoint = [&](QPointF p) { return (p - origin).toPoint(); };
  ASSERT_GE(view->height(), widgetPoint({0, 560}).y());

  for (const SubAreaCase &c : cases) {
    SCOPED_TRACE(c.uid.toStdString() + " " + c.entry.toStdString());
    MeasurementListItem *row = rowOf(*screen, c.uid);
    ASSERT_NE(row, nullptr);
    chooseFromRowMenu(*row, c.entry, c.choice);
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      return canvas.state().mode == CanvasMeasurmentType::areaMeasurement &&
             canvas.state().extraParentUid == c.uid;
    }));

    const std::vector<QPointF> corners = rectangle(drawnCorner(c), 10, 5);
    for (const QPointF &corner : corners)
      RealApp::click(view, widgetPoint(corner));
    EXPECT_EQ(canvas.state().currentAreaPoints, corners);
    const MeasurementChipData chip = MeasurementChipCalculator::fromInProgressDrawing(
        canvas.state(), MeasurementSystem::imperial);
    EXPECT_EQ(chip.secondaryText.value_or(QString()), "50.00 ft²");

    // A click on the first corner closes the ring; the save panel stores the area.
    RealApp::click(view, widgetPoint(corners.front()));
    SaveMeasurementSidePanelWeb *panel = nullptr;
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      panel = qobject_cast<SaveMeasurementSidePanelWeb *>(screen->floatingPanel());
      return panel != nullptr;
    }));
    RealApp::click(panel->saveButton());
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      return screen->floatingPanelKind() == FloatingPanelKind::none &&
             session.providers().draggableSheetMode.value() == MeasurementSheetMode::viewing;
    }));

    // The row reads the net area and the outline of the whole shape.
    const auto rowReads = [&] {
      MeasurementListItem *after = rowOf(*screen, c.uid);
      if (!after)
        return QString();
      for (const MeasurementRowContent *content : after->findChildren<MeasurementRowContent *>())
        if (content->title() == c.uid)
          return content->value() + " | " +
                 (content->secondary() ? content->secondary()->text : QString());
      return QString();
    };
    const QString expected = c.net + " | Total perimeter " + c.perimeter;
    EXPECT_TRUE(
        RealApp::pumpUntil([&] { return rowReads() == expected; }, std::chrono::seconds(20)))
        << rowReads().toStdString();
  }
}

// --- Undo and Redo in every tool ----------------------------------------------------------------

// How a user works one form: picks a tool, places a point, presses Undo or Redo, and sees
// whether Undo and Redo are offered.
struct Surface {
  std::function<void(CanvasMeasurmentType)> pickTool;
  std::function<void(int index)> place;
  std::function<void(bool undo)> press;
  std::function<std::pair<bool, bool>()> offered;
};

enum class Press { none, undo, redo };

struct HistoryStep {
  Press press;
  int placed; // points of the shape being drawn; with no tool, the page's saved measurements
  bool undo, redo;
};

struct HistoryCase {
  const char *name;
  CanvasMeasurmentType tool;
  int points;
  std::vector<HistoryStep> steps;
};

// The page holds two saved lines, each a step of its history, before every case.
const HistoryCase kHistoryCases[] = {
    {"count dots",
     CanvasMeasurmentType::countMarker,
     2,
     {{Press::none, 2, true, false},
      {Press::undo, 1, true, true},
      {Press::undo, 0, false, true},
      {Press::undo, 0, false, true},
      {Press::redo, 1, true, true},
      {Press::redo, 2, true, false}}},
    {"line points all undone then redone",
     CanvasMeasurmentType::linearMeasurement,
     3,
     {{Press::none, 3, true, false},
      {Press::undo, 2, true, true},
      {Press::undo, 1, true, true},
      {Press::undo, 0, false, true},
      {Press::undo, 0, false, true},
      {Press::redo, 1, true, true},
      {Press::redo, 2, true, true},
      {Press::redo, 3, true, false}}},
    // A calibration tap is no step of the drawing's history: nothing to undo while calibrating.
    {"scale points",
     CanvasMeasurmentType::setScale,
     1,
     {{Press::none, 1, false, false},
      {Press::undo, 1, false, false},
      {Press::redo, 1, false, false}}},
    {"no tool",
     CanvasMeasurmentType::idle,
     0,
     {{Press::none, 2, true, false}, {Press::undo, 1, true, true}, {Press::redo, 2, true, false}}},
};

int placedIn(const CanvasState &state, CanvasMeasurmentType tool) {
  switch (tool) {
  case CanvasMeasurmentType::countMarker:
    return state.inProgressCounterMeasurement
               ? int(state.inProgressCounterMeasurement->points.size())
               : 0;
  case CanvasMeasurmentType::linearMeasurement:
    return int(state.currentLinePoints.size());
  case CanvasMeasurmentType::setScale:
    return int(state.currentScalePoints.size());
  default:
    return int(state.allLinearLines.size());
  }
}

CanvasMeasurement savedLine(const QString &pageId, int index) {
  CanvasMeasurement line;
  line.fileId = pageId;
  line.label = QString("Run %1").arg(index);
  line.measurementType = CanvasMeasurmentType::linearMeasurement;
  line.points = {{300, 300.0 + 40 * index}, {700, 300.0 + 40 * index}};
  line.pointCount = 2;
  line.linearDistance = 40;
  line.outlineColor = QColor(0xFF00B51E);
  return line;
}

// Runs every case on the open page of `app` through `surface`.
void runHistoryCases(RealApp &app, const Surface &surface, const QString &pageId) {
  CanvasSession &session = sessionIn(app);
  CanvasLocalNotifier &canvas = session.canvas();
  for (int i = 0; i < 2; ++i)
    runTask(session.pageMeasurements().addMeasurement(savedLine(pageId, i)));
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return canvas.state().allLinearLines.size() == 2 &&
           session.history().state().undoStack.size() == 2;
  }));
  const auto quiet = [&] {
    RealApp::settle();
    return RealApp::pumpUntil([&] {
      return canvas.state().mode == CanvasMeasurmentType::idle &&
             canvas.state().allLinearLines.size() == 2 &&
             session.history().state().undoStack.size() == 2 &&
             session.history().state().redoStack.empty();
    });
  };

  for (const HistoryCase &c : kHistoryCases) {
    SCOPED_TRACE(c.name);
    if (c.tool == CanvasMeasurmentType::setScale)
      canvas.startUniformScaleMode(10, std::nullopt, 0, std::nullopt); // the scale form's end
    else if (c.tool != CanvasMeasurmentType::idle)
      surface.pickTool(c.tool);
    ASSERT_TRUE(RealApp::pumpUntil([&] { return canvas.state().mode == c.tool; }));
    for (int i = 0; i < c.points; ++i)
      surface.place(i);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const HistoryStep &step = c.steps[i];
      if (step.press != Press::none)
        surface.press(step.press == Press::undo);
      const auto reached = [&] {
        return placedIn(canvas.state(), c.tool) == step.placed &&
               surface.offered() == std::pair{step.undo, step.redo};
      };
      EXPECT_TRUE(RealApp::pumpUntil(reached, std::chrono::seconds(10)))
          << "step " << i << ": placed " << placedIn(canvas.state(), c.tool) << ", undo "
          << surface.offered().first << ", redo " << surface.offered().second;
    }
    // Leaving the tool without keeping the shape; the page's history is as it was.
    if (c.tool == CanvasMeasurmentType::setScale)
      canvas.cancelScaleDraft();
    else if (c.tool != CanvasMeasurmentType::idle) {
      canvas.cancelCurrentDrawing();
      canvas.setMode(CanvasMeasurmentType::idle, std::nullopt, true);
    }
    EXPECT_TRUE(quiet());
  }
}

TEST(UndoAndSubAreaFlow, UndoAndRedoFollowTheActiveToolOnTheDesktopKeys) {
  RealApp app;
  app.window().resize(1440, 900);
  RealApp::settle();
  app.signUp();
  const auto [project, page] =
      warehouseWith(app, [](const QString &) { return std::vector<CanvasMeasurement>{}; });
  ASSERT_FALSE(project.uid.isEmpty());
  CanvasScreenDesktop *screen = openOnDesktop(app, project, page.uid);
  ASSERT_NE(screen, nullptr);
  auto *shell = app.findShown<DesktopShell>();
  ASSERT_NE(shell, nullptr);
  InteractiveCanvas *view = screen->canvasWidget()->canvas();
  const Surface desktop{
      .pickTool =
          [&](CanvasMeasurmentType tool) { RealApp::click(screen->toolbar()->button(tool)); },
      // Apart by more than a count dot's reach, so a dot is never clicked off again.
      .place = [&](int index) { RealApp::click(view, QPoint(200 + 80 * index, 200)); },
      .press =
          [&](bool undo) {
            QTest::keyClick(view, Qt::Key_Z,
                            undo ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
          },
      .offered =
          [&] {
            return std::pair{shell->canvasHeader()->undoButton()->isEnabled(),
                             shell->canvasHeader()->redoButton()->isEnabled()};
          },
  };
  runHistoryCases(app, desktop, page.uid);
}

TEST(UndoAndSubAreaFlow, UndoAndRedoFollowTheActiveToolOnThePhoneHeader) {
  MobileTarget target;
  RealApp app;
  app.window().resize(390, 844);
  RealApp::settle();
  app.signUp();
  const auto [project, page] =
      warehouseWith(app, [](const QString &) { return std::vector<CanvasMeasurement>{}; });
  ASSERT_FALSE(project.uid.isEmpty());
  // As the project screens do: the page is the open page before the canvas shows.
  ProjectPage opened = page;
  opened.scale = Scale{.uniformFactor = kFeetPerUnit};
  app.container().userScope()->get<CanvasProviders>().openPage.open(opened);
  app.router().go(projectCanvasHomePath(project.uid), CanvasScreenArgs{project.name, opened});
  CanvasScreenMobile *screen = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    screen = app.findShown<CanvasScreenMobile>();
    return screen != nullptr;
  }));
  ASSERT_TRUE(pageShown(app, page.uid));
  CanvasHeaderTopBar *header = screen->header();
  const Surface phone{
      .pickTool =
          [&](CanvasMeasurmentType tool) { RealApp::click(screen->toolRow()->button(tool)); },
      .place =
          [&](int index) {
            // Each point in its own place: the plan dragged beneath the crosshair in between,
            // away from the drawing.
            if (index > 0) {
              auto *view = app.findShown<InteractiveCanvas>();
              ASSERT_NE(view, nullptr);
              const QPoint from(view->width() / 5, view->height() / 4);
              const QTransform before = sessionIn(app).canvas().transformationController().value();
              drag(view, from, from - QPoint(60, 0));
              ASSERT_TRUE(RealApp::pumpUntil([&] {
                return sessionIn(app).canvas().transformationController().value() != before;
              })) << "the plan stayed";
            }
            CanvasMeasureToolPanel *panel = nullptr;
            ASSERT_TRUE(RealApp::pumpUntil([&] {
              panel = qobject_cast<CanvasMeasureToolPanel *>(screen->sheetContentWidget());
              return panel && panel->primaryButton()->isVisible();
            }));
            RealApp::click(panel->primaryButton());
          },
      .press =
          [&](bool undo) { RealApp::click(undo ? header->undoButton() : header->redoButton()); },
      .offered =
          [&] {
            return std::pair{header->undoButton()->isEnabled(), header->redoButton()->isEnabled()};
          },
  };
  runHistoryCases(app, phone, page.uid);
}

} // namespace
} // namespace tavrin::test
