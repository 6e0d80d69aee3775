// Each form through the real application, end to end, as a user takes it: signing up on the
// welcome screens gives the account the sample project; on phones and tablets its guided tour runs
// from the projects list through the page on the canvas into the calculator. Then the sample's
// page is opened, its scale set by two points 10 ft apart, a line, an area and two counts drawn and
// saved; the calculator lists and prices them and exports its table to a CSV file that is read
// back; the full page is shared with its measurements card; the canvas comes back at the zoom it
// had, and closing it leads back to the project.
#include "app_forms.h"
#include "app_walk.h"
#include "host/root_window.h"
#include "real_app.h"
#include "warehouse_project.h"

#include "accounts/model/onboarding.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/desktop_section.h"
#include "app/ui/app_theme.h"
#include "app/ui/desktop_shell.h"
#include "app/ui/desktop_toolbars.h"
#include "app/ui/modals.h"
#include "app/ui/nav_tabs_bar.h"
#include "app/ui/primary_button.h"
#include "calculator/model/calculator_table_model.h"
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/calculator_screen_touch.h"
#include "calculator/ui/calculator_table.h"
#include "calculator/ui/totals_bar.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_processing_notifier.h"
#include "canvas/model/scale_form_rules.h"
#include "canvas/ui/canvas_measure_tool_panel.h"
#include "canvas/ui/canvas_measure_tool_panel_desktop.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_screen_mobile.h"
#include "canvas/ui/canvas_touch_screen_core.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas/ui/measurement_editor_host.h"
#include "canvas/ui/phone_bottom_sheet.h"
#include "export/ui/plan_pdf_export_panel.h"
#include "export/ui/plan_pdf_export_preview.h"
#include "export/ui/share_preview_close_button.h"
#include "export/ui/share_preview_screen.h"
#include "projects/ui/page_list_tile.h"
#include "projects/ui/page_sheets.h"
#include "projects/ui/project_detail_screen.h"
#include "projects/ui/project_grid_item_desktop.h"
#include "projects/ui/project_screen_desktop.h"
#include "projects/ui/project_slidable_item.h"
#include "projects/ui/projects_grid_view_desktop.h"
#include "shared/ui/onboarding_overlay.h"
#include "widget_grab.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>

namespace tavrin::test {
namespace {

// Between the two points of the scale, and the sides of the line and the area, in window pixels.
constexpr int kStep = 100;
constexpr double kScaleFeet = 10;

// Drives the open page's canvas on one form: tools, points, saving, the calculator and sharing.
class CanvasWalk {
public:
  CanvasWalk(RealApp &app, const Form &form)
      : m_app(app), m_form(form), m_session(canvasSessionOf(app)) {}

  CanvasSession &session() { return m_session; }
  const CanvasState &state() { return m_session.canvas().state(); }
  InteractiveCanvas *view() { return m_app.findShown<InteractiveCanvas>(); }
  QTransform zoom() { return m_session.canvas().transformationController().value(); }
  // Points of the drawing under way.
  std::size_t placed() {
    const CanvasState &now = state();
    return now.currentLinePoints.size() + now.currentAreaPoints.size() +
           now.currentScalePoints.size() +
           (now.inProgressCounterMeasurement ? now.inProgressCounterMeasurement->points.size() : 0);
  }
  // Clicks `button` at `at` and waits until `done` holds; false when it does not.
  bool tapAndAwait(QWidget *button, QPoint at, const std::function<bool()> &done) {
    RealApp::click(button, at);
    return RealApp::pumpUntil(done);
  }
  std::size_t saved() {
    const auto &open = m_session.providers().activePage.value();
    return open ? open->measurements.size() : 0;
  }

  // Waits until `pageId` shows, its plan loaded and fitted.
  bool shows(const QString &pageId) {
    return RealApp::pumpUntil([&] {
      const auto &open = m_session.providers().activePage.value();
      const auto &file = m_session.fileProcessing().state();
      return open && open->uid == pageId && file.sourcePageId == pageId && !file.isLoading &&
             file.background && m_session.providers().isInitialTransformed.value() && view();
    });
  }

  // Presses the tool's button.
  void choose(const char *toolButton, CanvasMeasurmentType tool) {
    QWidget *button = m_app.await(toolButton);
    ASSERT_NE(button, nullptr) << toolButton;
    // Once nothing lies over it (a sheet settling, a passing message).
    QWidget *top = button->window();
    QWidget *there = nullptr;
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      there = top->childAt(button->mapTo(top, button->rect().center()));
      return there == button || button->isAncestorOf(there);
    })) << toolButton
        << " lies under " << (there ? there->metaObject()->className() : "nothing") << " "
        << (there ? there->objectName().toStdString() : std::string());
    ASSERT_TRUE(tapAndAwait(button, QPoint(-1, -1), [&] { return state().mode == tool; }))
        << toolButton << " left the tool " << int(state().mode);
  }

  // Places points `offsets` (window pixels from the first) as the form does: taps on a desktop;
  // on a touch canvas, Add Point at the crosshair with the plan dragged beneath it between them.
  void place(const std::vector<QPoint> &offsets, QPoint desktopOrigin) {
    QPoint at;
    for (const QPoint offset : offsets) {
      const std::size_t before = placed();
      // One more point, or the shape complete (a scale's second point applies it).
      const auto landed = [&] { return placed() != before; };
      if (!m_form.touch) {
        ASSERT_TRUE(tapAndAwait(view(), view()->rect().center() + desktopOrigin + offset, landed))
            << "no point placed";
        continue;
      }
      // Dragging the plan by -d brings the point d away under the crosshair; the drag starts
      // away from the drawing, whose labels would move instead.
      const QPoint move = offset - at;
      at = offset;
      if (!move.isNull()) {
        const QPoint from(view()->width() / 5, view()->height() / 4);
        const QTransform before = zoom();
        drag(view(), from, from - move);
        ASSERT_TRUE(RealApp::pumpUntil([&] { return zoom() != before; })) << "the plan stayed";
      }
      CanvasMeasureToolPanel *panel = nullptr;
      ASSERT_TRUE(RealApp::pumpUntil([&] {
        panel = m_app.findShown<CanvasMeasureToolPanel>();
        return panel && panel->primaryButton()->isVisible();
      })) << "mode "
          << int(state().mode) << " fab " << m_session.canvas().shouldShowFAB() << " panel "
          << (panel != nullptr);
      ASSERT_TRUE(tapAndAwait(panel->primaryButton(), QPoint(-1, -1), landed)) << "no point placed";
    }
  }

  // Ends the drawing with the tool panel's Done and saves it from the editor that opens.
  void finishAndSave() {
    const std::size_t before = saved();
    if (m_form.touch) {
      auto *panel = m_app.findShown<CanvasMeasureToolPanel>();
      ASSERT_NE(panel, nullptr);
      RealApp::click(panel->doneButton());
    } else {
      auto *panel = m_app.findShown<CanvasMeasureToolPanelDesktop>();
      ASSERT_NE(panel, nullptr);
      RealApp::click(panel->doneButton());
    }
    MeasurementEditorHost *editor = nullptr;
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      editor = m_app.findShown<MeasurementEditorHost>();
      return editor && editor->saveButton()->isVisible();
    }));
    // On a phone the sheet opens tall enough to show Save.
    if (auto *sheet = m_app.findShown<PhoneBottomSheet>()) {
      QWidget *save = editor->saveButton();
      const auto inWindow = [&] {
        const QRect shown(save->mapTo(&m_app.window(), QPoint(0, 0)), save->size());
        return m_app.window().rect().contains(shown) &&
               save->visibleRegion().boundingRect() == save->rect();
      };
      ASSERT_TRUE(RealApp::pumpUntil([&] { return !sheet->isAnimating() && inWindow(); }))
          << "Save at " << save->mapTo(&m_app.window(), QPoint(0, 0)).y() << " in a sheet "
          << sheet->height() << " high";
    }
    RealApp::click(editor->saveButton());
    // The page holds the measurement before the editor closes; until then a press on the canvas
    // is the editor's (its handles), so the next tool waits for the canvas to be viewing again.
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      return saved() == before + 1 &&
             m_session.providers().draggableSheetMode.value() == MeasurementSheetMode::viewing;
    })) << "saved "
        << saved();
  }

  // Sets the scale by two points 10 ft apart, kStep pixels apart.
  void setScaleByPoints() {
    QWidget *scaleTool = m_app.await("canvas_scale");
    ASSERT_NE(scaleTool, nullptr);
    RealApp::click(scaleTool);
    QWidget *byPoints = m_app.await("scale_points_option");
    ASSERT_NE(byPoints, nullptr);
    RealApp::click(byPoints);
    auto *feet = m_app.await<QLineEdit>("Feet");
    ASSERT_NE(feet, nullptr);
    RealApp::click(feet);
    RealApp::type(QString::number(kScaleFeet), RealApp::Pace::normal);
    auto *apply = m_app.await<QPushButton>("Set Scale");
    ASSERT_NE(apply, nullptr);
    ASSERT_TRUE(RealApp::pumpUntil([&] { return apply->isEnabled(); }));
    RealApp::click(apply);
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      return state().mode == CanvasMeasurmentType::setScale &&
             !m_app.find("setCanvasScaleFormView");
    }));
    place({{0, 0}, {kStep, 0}}, {-kStep / 2, -2 * kStep});
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      const auto &open = m_session.providers().activePage.value();
      return isScaleSet(state().scale) && open && isScaleSet(open->scale);
    })) << state().currentScalePoints.size()
        << " points";
  }

  RealApp &m_app;
  const Form &m_form;
  CanvasSession &m_session;
};

// The pricing table and its totals of the calculator showing, on any form.
struct ShownCalculator {
  CalculatorTable *table = nullptr;
  std::function<QString()> grandTotal;
};

ShownCalculator shownCalculator(RealApp &app) {
  if (auto *desktop = app.findShown<CalculatorScreenDesktop>())
    return {desktop->table(), [desktop] {
              return QString::number(desktop->totalsBar()->totals().grandTotal, 'f', 2);
            }};
  for (auto *touch :
       {static_cast<CalculatorScreenTouch *>(app.findShown<CalculatorScreenMobile>()),
        static_cast<CalculatorScreenTouch *>(app.findShown<CalculatorScreenTablet>())})
    if (touch)
      return {touch->table(), [touch] {
                const auto &lines = touch->totalsBar()->lines();
                return lines.empty() ? QString() : lines.front().second;
              }};
  return {};
}

class FormWalk : public ::testing::TestWithParam<Form> {};

TEST_P(FormWalk, SignUpTourMeasurePriceExportShareAndClose) {
  const Form &form = GetParam();
  std::optional<MobileTarget> target;
  if (form.touch)
    target.emplace();
  RealApp app;
  app.window().resize(form.size);
  RealApp::settle();
  const QString shot = QString("form_walk_%1_").arg(form.name);

  // A new account, signed up on the welcome screens, gets the sample project.
  signUpOnScreens(app, "Ann Builder", "ann@example.com", "secret-pass");
  ProjectsSession *projects = sessionOf(app);
  ASSERT_NE(projects, nullptr);
  Project sample;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    for (const Project &project : projects->list().state().projects)
      if (project.isDemo)
        sample = project;
    return !sample.uid.isEmpty() && !projects->pageLists().of(sample.uid).state().pages.empty();
  }));
  const ProjectPage page = projects->pageLists().of(sample.uid).state().pages.front();
  grabToPng(app.window(), shot + "projects");

  // Phones and tablets: the tour from the projects list through the canvas into the calculator,
  // then back to the project's pages. Desktops have none: the sample's card opens its page.
  if (form.touch) {
    ASSERT_TRUE(followTour(app)) << app.router().current().location.toStdString();
    // On a phone, whose projects list stays beneath, the finished tour offers the tutorial
    // video; the user declines. A tablet's list offers it when it shows again.
    if (QString(form.name) == kPhone.name) {
      QWidget *decline = app.await("dismissButton");
      ASSERT_NE(decline, nullptr);
      RealApp::click(decline);
      ASSERT_TRUE(RealApp::pumpUntil([&] { return !app.find("tutorialPromptCard"); }));
    }
    // The tour's last steps are the calculator's.
    if (app.router().current().location.startsWith("/calculator")) {
      QWidget *back = app.await("calculatorBack");
      ASSERT_NE(back, nullptr);
      RealApp::click(back);
    }
    QWidget *close = app.await("canvasCloseButton");
    ASSERT_NE(close, nullptr) << app.router().current().location.toStdString();
    RealApp::click(close);
    ASSERT_TRUE(tapPageRow(app, page.uid)) << app.router().current().location.toStdString();
  } else {
    ProjectGridItemDesktop *card = nullptr;
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      for (auto *shown : app.window().findChildren<ProjectGridItemDesktop *>())
        if (!shown->visibleRegion().isEmpty() && shown->project().isDemo)
          card = shown;
      return card != nullptr;
    }));
    RealApp::click(card);
  }
  CanvasWalk walk(app, form);
  ASSERT_TRUE(walk.shows(page.uid)) << app.router().current().location.toStdString();
  grabToPng(app.window(), shot + "canvas");

  // The scale, then a 10 ft line, a right triangle of 10 ft sides and two counts, each saved.
  ASSERT_NO_FATAL_FAILURE(walk.setScaleByPoints());
  ASSERT_NO_FATAL_FAILURE(walk.choose("canvas_linear", CanvasMeasurmentType::linearMeasurement));
  ASSERT_NO_FATAL_FAILURE(walk.place({{0, 0}, {kStep, 0}}, {-kStep / 2, -kStep - kStep / 3}));
  ASSERT_NO_FATAL_FAILURE(walk.finishAndSave());
  ASSERT_NO_FATAL_FAILURE(walk.choose("canvas_area", CanvasMeasurmentType::areaMeasurement));
  ASSERT_NO_FATAL_FAILURE(walk.place({{0, 0}, {kStep, 0}, {0, kStep}}, {-kStep / 2, -kStep / 2}));
  ASSERT_NO_FATAL_FAILURE(walk.finishAndSave());
  ASSERT_NO_FATAL_FAILURE(walk.choose("canvas_count", CanvasMeasurmentType::countMarker));
  ASSERT_NO_FATAL_FAILURE(
      walk.place({{0, 0}, {kStep / 2, kStep / 2}}, {-2 * kStep - kStep / 2, 0}));
  ASSERT_NO_FATAL_FAILURE(walk.finishAndSave());
  RealApp::settle(); // the layouts the save asked for, as the screen shows them
  grabToPng(app.window(), shot + "measured");
  const auto kinds = [&] {
    std::string text;
    for (const CanvasMeasurement &saved :
         walk.session().providers().activePage.value()->measurements)
      text += std::to_string(int(saved.measurementType)) + " " + saved.label.toStdString() + "; ";
    return text;
  };
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return walk.state().allLinearLines.size() == 1 && walk.state().allAreaLines.size() == 1 &&
           walk.state().allCounterMarkers.size() == 1;
  })) << walk.state().allLinearLines.size()
      << " " << walk.state().allAreaLines.size() << " " << walk.state().allCounterMarkers.size()
      << " saved: " << kinds();
  const CanvasMeasurement line = walk.state().allLinearLines.front();
  const CanvasMeasurement area = walk.state().allAreaLines.front();
  const CanvasMeasurement counts = walk.state().allCounterMarkers.front();
  EXPECT_NEAR(line.linearDistance.value_or(0), kScaleFeet, 0.05);
  EXPECT_NEAR(area.area.value_or(0), kScaleFeet * kScaleFeet / 2, 0.5);
  EXPECT_EQ(counts.points.size(), 2u);

  // The calculator lists the three and prices the line at 2.50 a foot.
  if (form.touch) {
    QWidget *entry = app.await("canvas_calculator_pill");
    ASSERT_NE(entry, nullptr);
    RealApp::click(entry);
  } else {
    auto *shell = app.findShown<DesktopShell>();
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(RealApp::pumpUntil([&] { return shell->tabs()->item("Calculator")->isEnabled(); }));
    RealApp::click(shell->tabs()->item("Calculator"));
  }
  ShownCalculator calculator;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    calculator = shownCalculator(app);
    if (!calculator.table)
      return false;
    const CalculatorTableModel &model = calculator.table->tableModel();
    return model.rowOf(line.uid) >= 0 && model.rowOf(area.uid) >= 0 && model.rowOf(counts.uid) >= 0;
  })) << app.router().current().location.toStdString();
  CalculatorTableModel &model = calculator.table->tableModel();
  EXPECT_EQ(model.index(model.rowOf(line.uid), CalculatorTableModel::qty).data().toString(),
            "10.00");
  // A price is taken once the page's pricing has loaded.
  const auto cost = [&] { return model.index(model.rowOf(line.uid), CalculatorTableModel::cost); };
  ASSERT_TRUE(RealApp::pumpUntil([&] { return bool(cost().flags() & Qt::ItemIsEditable); }));
  calculator.table->scrollTo(cost()); // the column may lie past a phone's edge
  RealApp::settle();                  // the columns take their widths
  RealApp::click(calculator.table->viewport(), calculator.table->visualRect(cost()).center());
  ASSERT_EQ(calculator.table->currentIndex(), cost());
  RealApp::type("2.5", RealApp::Pace::full, true);
  ASSERT_TRUE(RealApp::pumpUntil([&] { return calculator.grandTotal() == "25.00"; }))
      << calculator.grandTotal().toStdString();
  grabToPng(app.window(), shot + "calculator");

  // Its table leaves as a CSV file, read back here.
  QWidget *exportEntry = form.touch ? app.await("calculatorShareButton")
                                    : app.await<DesktopToolbarButton>("Export to Excel");
  ASSERT_NE(exportEntry, nullptr);
  RealApp::click(exportEntry);
  QWidget *exportButton = app.await("exportButton");
  ASSERT_NE(exportButton, nullptr);
  RealApp::click(exportButton);
  QTemporaryDir out;
  const QString csv = out.filePath("walk.csv");
  QFileDialog *saveDialog = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] { return (saveDialog = app.findShown<QFileDialog>()); }));
  // Within the window, as a phone shows it.
  EXPECT_TRUE(QRect(app.window().mapToGlobal(QPoint(0, 0)), app.window().size())
                  .contains(saveDialog->frameGeometry()))
      << saveDialog->frameGeometry().width() << " × " << saveDialog->frameGeometry().height();
  ASSERT_TRUE(answerFileDialog(app, csv));
  ASSERT_TRUE(RealApp::pumpUntil([&] { return QFile::exists(csv) && !app.find("exportButton"); }));
  QFile written(csv);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  const QStringList rows = QString::fromUtf8(bytes.mid(3)).split("\r\n");
  ASSERT_GE(rows.size(), 5) << bytes.toStdString();
  EXPECT_EQ(rows.front(), "Item,Qty,Units,Cost,Markup,Total Price");
  const auto rowOf = [&](const QString &label) {
    for (const QString &row : rows)
      if (row.startsWith(label + ","))
        return row;
    return QString();
  };
  EXPECT_TRUE(rowOf(line.label).startsWith(line.label + ",10.00,FT,2.50,")) << bytes.toStdString();
  EXPECT_FALSE(rowOf(area.label).isEmpty()) << bytes.toStdString();
  EXPECT_FALSE(rowOf(counts.label).isEmpty()) << bytes.toStdString();
  EXPECT_TRUE(rows.back().startsWith("Total,")) << rows.back().toStdString();
  EXPECT_TRUE(rows.back().endsWith(",25.00")) << rows.back().toStdString();

  // Back on the canvas, a zoom of the user's own.
  if (form.touch) {
    QWidget *back = app.await("calculatorBack");
    ASSERT_NE(back, nullptr);
    RealApp::click(back);
  } else {
    RealApp::click(app.findShown<DesktopShell>()->tabs()->item("Home"));
  }
  ASSERT_TRUE(walk.shows(page.uid));
  if (form.touch) {
    // A pinch cannot be made offscreen: the wheel zooms the touch canvas as it does the desktop's.
    const QPointF centre = walk.view()->rect().center();
    QWheelEvent wheel(centre, walk.view()->mapToGlobal(centre), {}, {0, 240}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(walk.view(), &wheel);
  } else {
    QWidget *zoomIn = app.await("Zoom In");
    ASSERT_NE(zoomIn, nullptr);
    RealApp::click(zoomIn);
  }
  const QTransform zoomed = walk.zoom();
  ASSERT_NE(zoomed, QTransform());

  // The full page shared with its measurements card.
  if (form.touch) {
    RealApp::click(app.await("canvas_share_button"));
    QWidget *fullPage = app.await("shareFullPageTile");
    ASSERT_NE(fullPage, nullptr);
    RealApp::click(fullPage);
    SharePreviewScreen *preview = nullptr;
    ASSERT_TRUE(
        RealApp::pumpUntil([&] { return (preview = app.findShown<SharePreviewScreen>()); }));
    EXPECT_NE(preview->card(), nullptr);
    grabToPng(app.window(), shot + "share_preview");
    RealApp::click(preview->findChild<QWidget *>("backButton"));
    ASSERT_TRUE(walk.shows(page.uid));
    QWidget *sheet = app.await("shareBottomSheet");
    ASSERT_NE(sheet, nullptr);
    RealApp::click(sheet->findChild<QWidget *>("closeButton"));
    ASSERT_TRUE(RealApp::pumpUntil([&] { return !app.find("shareBottomSheet"); }));
  } else {
    QWidget *share = nullptr;
    ASSERT_TRUE(RealApp::pumpUntil(
        [&] { return (share = app.find("shareButton")) && share->isEnabled(); }));
    RealApp::click(share);
    QWidget *open = app.await("Preview " + page.name);
    ASSERT_NE(open, nullptr);
    RealApp::click(open);
    PlanPageExportPreview *preview = nullptr;
    ASSERT_TRUE(RealApp::pumpUntil(
        [&] { return (preview = app.findShown<PlanPageExportPreview>()) && preview->card(); }));
    grabToPng(app.window(), shot + "share_preview");
    RealApp::click(app.await("Back to pages"));
    auto *panel = app.findShown<PlanPdfExportPanel>();
    ASSERT_NE(panel, nullptr);
    RealApp::click(panel->findChild<SharePreviewCloseButton *>());
    ASSERT_TRUE(RealApp::pumpUntil([&] { return !app.findShown<PlanPdfExportPanel>(); }));
    ASSERT_TRUE(walk.shows(page.uid));
  }
  EXPECT_EQ(walk.zoom(), zoomed);

  // Closing the canvas leads back to the project: its pages on phones and tablets, the projects
  // on desktops, whose shell has no page list of its own.
  if (form.touch) {
    RealApp::click(app.await("canvasCloseButton"));
    ASSERT_TRUE(RealApp::pumpUntil([&] { return !shownTouchCanvas(app); }));
    EXPECT_TRUE(RealApp::pumpUntil([&] {
      for (PageListTile *shown : app.window().findChildren<PageListTile *>())
        if (shown->isVisible() && shown->page().uid == page.uid)
          return true;
      return false;
    })) << app.router().current().location.toStdString();
  } else {
    RealApp::click(app.findShown<DesktopShell>()->tabs()->item("Project"));
    ASSERT_TRUE(RealApp::pumpUntil([&] { return app.router().current().location == "/project"; }));
  }
  grabToPng(app.window(), shot + "closed");
}

// Signs up on the welcome screens, skips the tour at its first bubble and declines the tutorial
// video offered in plain sight then; `shot` names the prompt's screenshot. Fails fatally when a
// step does not take.
void signUpAndSkipTheTour(RealApp &app, const QString &shot) {
  signUpOnScreens(app, "Ann Builder", "ann@example.com", "secret-pass");
  // The first bubble, once shown in full.
  RealApp::clickShown([&]() -> QWidget * {
    auto *overlay = app.findShown<OnboardingOverlay>();
    return overlay && overlay->revealed() == 1.0 ? app.find<QPushButton>("onboardingSkip")
                                                 : nullptr;
  });
  auto &onboarding = app.container().userScope()->get<OnboardingController>();
  ASSERT_TRUE(RealApp::pumpUntil([&] { return onboarding.state().completed; }));

  // The prompt that follows shows on top of everything while it takes taps.
  QWidget *card = app.await("tutorialPromptCard");
  ASSERT_NE(card, nullptr);
  QWidget *decline = card->findChild<QWidget *>("dismissButton");
  ASSERT_NE(decline, nullptr);
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    QWidget *top = app.window().childAt(decline->mapTo(&app.window(), decline->rect().center()));
    return top == decline || decline->isAncestorOf(top);
  }));
  grabToPng(app.window(), shot);
  RealApp::click(decline);
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !app.find("tutorialPromptCard"); }));
  RealApp::settle();
}

// The first row on screen whose project `matches`; null when none shows.
ProjectSlidableItem *shownRow(RealApp &app, const std::function<bool(const Project &)> &matches) {
  for (auto *shown : app.window().findChildren<ProjectSlidableItem *>())
    if (!shown->visibleRegion().isEmpty() && matches(shown->project()))
      return shown;
  return nullptr;
}

// Its card, where a tap opens the project.
QWidget *rowCard(ProjectSlidableItem *row) {
  return row ? row->findChild<QWidget *>("projectRowCard") : nullptr;
}

// A person's wheel turned down once over the middle of `widget`.
void wheelDownOver(QWidget *widget) {
  const QPointF at = QRectF(widget->rect()).center();
  QWheelEvent wheel(at, widget->mapToGlobal(at), {}, {0, -480}, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
  RealApp::settle();
}

// The sample's row once it shows, after a person's wheel turned down once over its list, as
// they bring rows the screen shows only in part into view (a list showing all its rows stays
// put); null when it never shows.
ProjectSlidableItem *sampleRowInView(RealApp &app) {
  ProjectSlidableItem *sample = nullptr;
  if (!RealApp::pumpUntil(
          [&] { return (sample = shownRow(app, [](const Project &p) { return p.isDemo; })); }))
    return nullptr;
  QWidget *list = sample;
  while (!qobject_cast<ProjectsCollectionView *>(list))
    list = list->parentWidget();
  wheelDownOver(static_cast<ProjectsCollectionView *>(list)->scrollArea()->viewport());
  return sample;
}

// A user on a form who signed up and skipped the tour on the projects list, declining the
// tutorial video then offered in plain sight.
class TourSkipWalk : public ::testing::TestWithParam<Form> {
protected:
  void SetUp() override {
    app.window().resize(GetParam().size);
    RealApp::settle();
    signUpAndSkipTheTour(app, QString("tour_skip_%1_prompt").arg(GetParam().name));
  }

  MobileTarget target;
  RealApp app;
};

// The sample project opens with one tap on its row.
TEST_P(TourSkipWalk, SkippingTheTourLeavesEveryTapToWhatShows) {
  const Form &form = GetParam();
  ProjectSlidableItem *sample = sampleRowInView(app);
  ASSERT_NE(sample, nullptr);
  RealApp::click(rowCard(sample));
  EXPECT_TRUE(RealApp::pumpUntil([&] { return app.findShown<ProjectDetailScreenView>(); }))
      << app.router().current().location.toStdString();
  grabToPng(app.window(), QString("tour_skip_%1_detail").arg(form.name));
}

// A project made through the New Project sheet from a three-page plan set opens with one tap on
// its row made once its pages, upload and sync have changed it: the row the user saw is the one
// that takes the tap, however often its project changed meanwhile.
TEST_P(TourSkipWalk, ANewProjectsRowTakesTheFirstTapAfterItsUpdates) {
  const Form &form = GetParam();
  // The list in view first, where the new row will show.
  ASSERT_NE(sampleRowInView(app), nullptr);
  RealApp::click(app.await("fab-projects"));
  QWidget *sheet = app.await("createProjectSheet");
  ASSERT_NE(sheet, nullptr);
  QWidget *nameField = app.await("projectNameField");
  ASSERT_NE(nameField, nullptr);
  RealApp::click(nameField->findChild<QLineEdit *>());
  RealApp::type("Depot", RealApp::Pace::person);
  // Down to the file options, which the sheet holding them scrolls into view in a short window.
  wheelDownOver(sheet->parentWidget());
  RealApp::click(app.await("uploadPdfOption"));
  ASSERT_TRUE(answerFileDialog(app, QString(TAVRIN_PLANS_DIR) + "/plan-set-3.pdf"));
  ASSERT_NE(app.await("pickedFileName"), nullptr);
  QPushButton *create = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    create = app.find<QPushButton>("progressButtonAction");
    return create && create->isEnabled();
  }));
  RealApp::click(create);

  // The row, as soon as it shows; from here on it is never searched for again.
  const auto isDepot = [](const Project &p) { return p.name == "Depot"; };
  QPointer<ProjectSlidableItem> row;
  ASSERT_TRUE(RealApp::pumpUntil([&] { return (row = shownRow(app, isDepot)) != nullptr; }));
  const Project first = row->project();
  // Its updates: its three pages counted and previewed, the plan set and each page uploaded, and
  // the sheet gone.
  ProjectsSession *projects = sessionOf(app);
  ASSERT_NE(projects, nullptr);
  std::optional<Project> listed;
  const auto uploaded = [](const Project &p) {
    if (p.totalPages != 3 || p.pagesPreview.size() != 3u || !p.originalSourceUrl)
      return false;
    for (const ProjectPage &page : p.pagesPreview)
      if (page.serverPath.isEmpty())
        return false;
    return true;
  };
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    listed.reset();
    for (const Project &p : projects->list().state().projects)
      if (p.uid == first.uid)
        listed = p;
    return listed && uploaded(*listed) && !app.find("createProjectSheet") &&
           !app.findShown<ModalOverlay>();
  })) << (listed ? listed->toString().toStdString() : "not listed");
  ASSERT_NE(*listed, first) << "the project changed after its row showed";
  grabToPng(app.window(), QString("new_project_tap_%1_list").arg(form.name));

  ASSERT_TRUE(row) << "the row seen was replaced: a tap on it would have been lost";
  EXPECT_EQ(row->project(), *listed);
  // On its name, which shows on every form (a narrow phone's New Project button covers the
  // row's middle).
  QWidget *card = rowCard(row);
  RealApp::tap(card, QPoint(80, card->height() / 3));
  ProjectDetailScreenView *detail = nullptr;
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    return (detail = app.findShown<ProjectDetailScreenView>()) &&
           detail->project().uid == first.uid;
  })) << app.router().current().location.toStdString();
  grabToPng(app.window(), QString("new_project_tap_%1_detail").arg(form.name));
}

// The sample's page renamed from its actions sheet, which a long press on its row opens, the name
// typed key by key: the sheet then shows the new name, and a second Edit starts from it. The row
// the user held, never searched for again, takes a tap after the page list changed under it.
TEST_P(TourSkipWalk, APageRenamedFromItsActionsSheetKeepsItsSheetAndRowCurrent) {
  const Form &form = GetParam();
  ProjectSlidableItem *sample = sampleRowInView(app);
  ASSERT_NE(sample, nullptr);
  RealApp::click(rowCard(sample));
  QPointer<PageListTile> row;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    auto *detail = app.findShown<ProjectDetailScreenView>();
    const QList<QWidget *> rows = detail ? detail->pageRows() : QList<QWidget *>();
    return !rows.isEmpty() && rows.front()->isVisible() &&
           (row = qobject_cast<PageListTile *>(rows.front()));
  }));
  const QString pageId = row->page().uid;
  RealApp::longPress(row->findChild<QWidget *>("pageCard"));
  auto *sheet = app.await<PageActionsSheet>("pageActionsSheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->title()->text(), row->page().name);

  const auto renameTo = [&](const QString &name) {
    RealApp::click(app.await("editPageTile"));
    QLineEdit *field = nullptr;
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      auto *edit = app.find("pageNameField");
      return edit && (field = edit->findChild<QLineEdit *>()) && field->isVisible();
    }));
    RealApp::click(field);
    // To the end of the old name, which a person clears back to the start.
    RealApp::type(QString(field->text().size(), '\b') + name, RealApp::Pace::person);
    ASSERT_EQ(field->text(), name);
    RealApp::click(app.await("updatePageButton"));
    ASSERT_TRUE(RealApp::pumpUntil([&] { return !app.find("editPageView"); }));
  };
  renameTo("Ground floor");
  ASSERT_EQ(app.find<PageActionsSheet>("pageActionsSheet"), sheet);
  EXPECT_EQ(sheet->title()->text(), "Ground floor");
  grabToPng(app.window(), QString("page_rename_%1_actions").arg(form.name));
  renameTo("Level 1");
  EXPECT_EQ(sheet->title()->text(), "Level 1");
  RealApp::click(sheet->findChild<QWidget *>("closeButton"));
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !app.find("pageActionsSheet"); }));

  ASSERT_TRUE(row) << "the row held was replaced: a tap on it would have been lost";
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    return row && row->page().name == "Level 1" &&
           row->findChild<QLabel *>("pageName")->text() == "Level 1";
  }));
  ASSERT_TRUE(row);
  grabToPng(app.window(), QString("page_rename_%1_detail").arg(form.name));
  RealApp::tap(row->findChild<QWidget *>("pageCard"));
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    const auto &open = canvasSessionOf(app).providers().activePage.value();
    return shownTouchCanvas(app) && open && open->uid == pageId;
  })) << app.router().current().location.toStdString();
}

// Counts the times a widget shows.
class ShowCounter : public QObject {
public:
  explicit ShowCounter(QWidget *widget) { widget->installEventFilter(this); }
  int count = 0;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Show)
      ++count;
    return false;
  }
};

// A finger on the projects list of a phone on its side, where the phone-number card and the hint
// scroll away with the list. Dragged up over the rows it scrolls the card and the hint away, then
// the list, and opens nothing; dragged down it brings the list's top and then the card and the
// hint back without refreshing; dragged down from there it refreshes the list.
class FingerOnTheListWalk : public TourSkipWalk {};

TEST_P(FingerOnTheListWalk, AFingerScrollsTheListAndPullsItAtTheTop) {
  const Form &form = GetParam();
  ProjectsSession *projects = sessionOf(app);
  ASSERT_NE(projects, nullptr);
  QFile plan(QDir(TAVRIN_PLANS_DIR).filePath("plan-page.png"));
  ASSERT_TRUE(plan.open(QIODevice::ReadOnly));
  const QByteArray picture = plan.readAll();
  for (int site = 1; site <= 5; ++site)
    runTask(projects->repo().createProject("", MeasurementSystem::imperial,
                                           QString("Site %1").arg(site), picture, "png",
                                           ProjectFileType::image, plan.fileName()));
  auto *screen = app.findShown<ProjectScreenView>();
  ASSERT_NE(screen, nullptr);
  ProjectsListView *list = screen->grid<ProjectsListView>(0);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(RealApp::pumpUntil(
      [&] { return list->rows().size() == 6u && !app.findShown<ModalOverlay>(); }));
  RealApp::settle();
  QWidget *viewport = list->scrollArea()->viewport();
  const QScrollBar *bar = list->scrollArea()->verticalScrollBar();
  const CollapsingHeader *header = screen->listHeader();
  ShowCounter refreshes(list->findChild<QWidget *>("refreshIndicator"));
  const QString location = app.router().current().location;
  ASSERT_EQ(bar->value(), 0);
  ASSERT_EQ(header->collapsedBy(), 0);
  const auto middle = [&] { return viewport->rect().center(); };
  const auto nearTop = [&] { return QPoint(viewport->width() / 2, 10); };

  drag(viewport, middle(), middle() - QPoint(0, 250));
  EXPECT_TRUE(header->isWhollyCollapsed()) << header->collapsedBy();
  EXPECT_GT(bar->value(), 0);
  for (const ProjectSlidableItem *row : list->rows())
    EXPECT_EQ(row->slideRatio(), 0) << row->project().name.toStdString();
  RealApp::settle();
  EXPECT_EQ(app.router().current().location, location);
  EXPECT_EQ(app.findShown<ModalOverlay>(), nullptr);
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    RealApp::settle();
    grabToPng(app.window(), QString("finger_scroll_%1_%2").arg(form.name, dark ? "dark" : "light"));
  }
  AppTheme::light().apply();

  for (int again = 0; again < 4 && (bar->value() > 0 || header->collapsedBy() > 0); ++again)
    drag(viewport, nearTop(), nearTop() + QPoint(0, 150));
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(header->collapsedBy(), 0);
  EXPECT_EQ(refreshes.count, 0);

  drag(viewport, nearTop(), nearTop() + QPoint(0, 80));
  EXPECT_EQ(refreshes.count, 1);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(header->collapsedBy(), 0);
  EXPECT_TRUE(RealApp::pumpUntil([&] { return !list->isRefreshing(); }));
}

INSTANTIATE_TEST_SUITE_P(Forms, FingerOnTheListWalk, ::testing::Values(kPhoneLandscape),
                         [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Forms, TourSkipWalk,
                         ::testing::Values(kPhone, kPhoneNarrow, kPhoneLandscape, kTabletPortrait,
                                           kTabletLandscape),
                         [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Forms, FormWalk,
                         ::testing::Values(kDesktop, kPhone, kTabletPortrait, kTabletLandscape),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace tavrin::test
