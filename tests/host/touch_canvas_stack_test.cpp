// The touch canvas as a user meets it on a phone and a tablet, through the real start-up: a page
// tapped in the project detail opens over it (no bottom bar on the phone); the calculator and
// the share preview open over the canvas, price and list its measurements, and going back finds
// the page at the same zoom; a resize across 600 px keeps the page shown with its scale and its
// unsaved drawing, and Add Point still places, also with Linear first chosen after the resize; a
// double tap on a label opens no label editor on the phone; Close comes back to the project
// detail.
#include "app_walk.h"
#include "real_app.h"
#include "warehouse_project.h"

#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/route_table.h"
#include "calculator/ui/calculator_screen_touch.h"
#include "calculator/ui/calculator_table.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/scale_form_rules.h"
#include "canvas/ui/canvas_measure_tool_panel.h"
#include "canvas/ui/canvas_screen_mobile.h"
#include "canvas/ui/canvas_screen_tablet.h"
#include "canvas/ui/interactive_canvas.h"
#include "export/ui/share_preview_screen.h"
#include "host/root_window.h"
#include "projects/ui/page_list_tile.h"
#include "widget_grab.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

struct TouchForm {
  const char *name;
  QSize size;
  bool phone;
};

const TouchForm kForms[] = {
    {"Phone", {390, 844}, true},
    {"Tablet", {1024, 1366}, false},
};

class TouchCanvasStack : public ::testing::TestWithParam<TouchForm> {};

TEST_P(TouchCanvasStack, TheCanvasStaysBeneathWhatItOpensAndKeepsItsPageAcrossForms) {
  const TouchForm &form = GetParam();
  MobileTarget target;
  RealApp app;
  const auto [projects, project] = signUpWithWarehouse(app, form.size);
  ASSERT_FALSE(project.uid.isEmpty());
  // The run's label shows; the second page has a scale.
  const auto pages = [&] { return projects->pageLists().of(project.uid).state().pages; };
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !pages().front().measurements.empty(); }));
  ProjectPage first = pages().front();
  first.measurements.front().labelConfig.show = true;
  runTask(projects->repo().updateProjectPageMeasurements(first));
  Scale scale;
  scale.uniformFactor = 0.05;
  const ProjectPage second = pages()[1];
  runTask(projects->repo().setProjectPageScale(second.uid, project.uid, scale, std::nullopt));
  ASSERT_TRUE(RealApp::pumpUntil(
      [&] { return pages().front().measurements.front().labelConfig.show && pages()[1].scale; }));

  // A page tapped in the project detail opens the canvas over the detail.
  app.router().pushNamed(form.phone ? "/project_detail" : "project_detail_shell", {}, project);
  const QString detailLocation = app.router().current().location;
  ASSERT_TRUE(tapPageRow(app, first.uid));
  CanvasSession &session = canvasSessionOf(app);
  CanvasProviders &providers = session.providers();
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return shownTouchCanvas(app) && providers.isInitialTransformed.value() &&
           session.canvas().state().allLinearLines.size() == 1;
  })) << app.router().current().location.toStdString();
  EXPECT_EQ(app.router().current().location, "/canvas_top");
  // The screen beneath shows until the canvas has slid over it.
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    return !app.find<QWidget>("Projects") && !app.find<QWidget>("Profile");
  })) << "no bottom bar over the canvas";

  // A zoom of the user's own.
  QTransform zoomed = session.canvas().transformationController().value();
  zoomed.scale(1.7, 1.7);
  session.canvas().transformationController().setValue(zoomed);

  // The calculator over the canvas prices the open page's run.
  shownTouchCanvas(app)->openCalculator();
  CalculatorScreenTouch *calculator = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    calculator = app.findShown<CalculatorScreenTouch>();
    return calculator && calculator->table()->tableModel().rowOf("run-1") >= 0;
  }));
  grabToPng(app.window(), QString("touch_canvas_stack_calculator_%1").arg(form.name));
  app.router().pop();
  ASSERT_TRUE(RealApp::pumpUntil([&] { return shownTouchCanvas(app) != nullptr; }));
  EXPECT_EQ(session.canvas().transformationController().value(), zoomed);
  ASSERT_TRUE(providers.activePage.value());
  EXPECT_EQ(providers.activePage.value()->uid, first.uid);

  // The full page's preview carries the measurements card; back from it, the zoom is kept.
  shownTouchCanvas(app)->showShareOptions();
  QWidget *fullPage = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] { return (fullPage = app.find("shareFullPageTile")); }));
  RealApp::click(fullPage);
  SharePreviewScreen *preview = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] { return (preview = app.findShown<SharePreviewScreen>()); }));
  EXPECT_NE(preview->card(), nullptr);
  grabToPng(app.window(), QString("touch_canvas_stack_preview_%1").arg(form.name));
  app.router().pop();
  ASSERT_TRUE(RealApp::pumpUntil([&] { return shownTouchCanvas(app) != nullptr; }));
  EXPECT_EQ(session.canvas().transformationController().value(), zoomed);
  // Opening the preview left the share sheet open for another capture: its Close closes it.
  QWidget *sheet = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] { return (sheet = app.find("shareBottomSheet")); }));
  RealApp::click(sheet->findChild<QWidget *>("closeButton"));
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !app.find("shareBottomSheet"); }));

  // On the phone a double tap on a label selects it and opens no editor.
  if (form.phone) {
    auto *canvas = app.findShown<InteractiveCanvas>();
    ASSERT_NE(canvas, nullptr);
    const auto &label = canvas->scene().linear().front().label;
    ASSERT_TRUE(label);
    const QPoint at = widgetPointOf(*canvas, label->rect.center());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    RealApp::settle();
    ASSERT_TRUE(providers.editingMeasurement.value());
    EXPECT_EQ(providers.editingMeasurement.value()->uid, "run-1");
    EXPECT_FALSE(providers.measurementLabelEditor.value());
    providers.editingMeasurement.set(std::nullopt);
  }

  // The second page and a point of a run not yet saved; on the phone, a resize to a tablet and
  // back (a tablet window goes no narrower than its tool card and rail need: it stays a tablet).
  runTask(shownTouchCanvas(app)->goToPage(pages()[1]));
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return providers.activePage.value() && providers.activePage.value()->uid == second.uid &&
           isScaleSet(session.canvas().state().scale) &&
           session.fileProcessing().state().sourcePageId == second.uid &&
           !session.fileProcessing().state().isLoading;
  }));
  shownTouchCanvas(app)->selectTool(CanvasMeasurmentType::linearMeasurement);
  std::size_t points = 0;
  const auto addPoint = [&] {
    CanvasMeasureToolPanel *panel = nullptr;
    ASSERT_TRUE(
        RealApp::pumpUntil([&] { return (panel = app.findShown<CanvasMeasureToolPanel>()); }));
    panel->primaryButton()->click();
    ++points;
    EXPECT_TRUE(RealApp::pumpUntil(
        [&] { return session.canvas().state().currentLinePoints.size() == points; }));
  };
  addPoint();
  const auto pageAndDrawingKept = [&](const char *where) {
    ASSERT_TRUE(providers.activePage.value()) << where;
    EXPECT_EQ(providers.activePage.value()->uid, second.uid) << where;
    EXPECT_TRUE(isScaleSet(session.canvas().state().scale)) << where;
    EXPECT_EQ(session.canvas().state().mode, CanvasMeasurmentType::linearMeasurement) << where;
    EXPECT_EQ(session.canvas().state().currentLinePoints.size(), points) << where;
    addPoint();
  };
  if (form.phone) {
    app.window().resize(kForms[1].size);
    ASSERT_TRUE(RealApp::pumpUntil([&] { return app.findShown<CanvasScreenTablet>(); }));
    pageAndDrawingKept("as a tablet");
    grabToPng(app.window(), "touch_canvas_stack_widened");
    app.window().resize(form.size);
    ASSERT_TRUE(RealApp::pumpUntil([&] { return app.findShown<CanvasScreenMobile>(); }));
    pageAndDrawingKept("back on the phone");
  }

  // Close comes back to the project detail.
  shownTouchCanvas(app)->close();
  ASSERT_TRUE(RealApp::pumpUntil([&] { return shownTouchCanvas(app) == nullptr; }));
  EXPECT_EQ(app.router().current().location, detailLocation);
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    for (PageListTile *shown : app.window().findChildren<PageListTile *>())
      if (shown->isVisible())
        return true;
    return false;
  }));
}

INSTANTIATE_TEST_SUITE_P(Forms, TouchCanvasStack, ::testing::ValuesIn(kForms),
                         [](const auto &info) { return std::string(info.param.name); });

// A page other than the first, opened from its row on a phone with its scale stored before or
// set while it shows: across 600 px to a tablet and back the page shows with its scale, and
// Linear chosen after the switch places points.
class ScaledPageAcrossForms : public ::testing::TestWithParam<bool> {};

TEST_P(ScaledPageAcrossForms, KeepsItsScaleAndLinearPlaces) {
  const bool scaledInCanvas = GetParam();
  MobileTarget target;
  RealApp app;
  const auto [projects, project] = signUpWithWarehouse(app, kForms[0].size);
  ASSERT_FALSE(project.uid.isEmpty());
  const auto pages = [&] { return projects->pageLists().of(project.uid).state().pages; };
  const QString second = pages()[1].uid;
  Scale scale;
  scale.uniformFactor = 0.05;
  if (!scaledInCanvas) {
    runTask(projects->repo().setProjectPageScale(second, project.uid, scale, std::nullopt));
    ASSERT_TRUE(RealApp::pumpUntil([&] { return pages()[1].scale.has_value(); }));
  }

  app.router().pushNamed("/project_detail", {}, project);
  ASSERT_TRUE(tapPageRow(app, second));
  CanvasSession &session = canvasSessionOf(app);
  CanvasProviders &providers = session.providers();
  const auto secondShown = [&] {
    return shownTouchCanvas(app) && providers.activePage.value() &&
           providers.activePage.value()->uid == second &&
           session.fileProcessing().state().sourcePageId == second &&
           !session.fileProcessing().state().isLoading;
  };
  ASSERT_TRUE(RealApp::pumpUntil(secondShown));
  if (scaledInCanvas)
    session.canvas().applyDirectUniformScale(scale, std::nullopt, "1:20");
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return isScaleSet(session.canvas().state().scale) && providers.activePage.value()->scale;
  }));

  std::size_t points = 0;
  for (const TouchForm &form : {kForms[1], kForms[0]}) {
    SCOPED_TRACE(form.name);
    app.window().resize(form.size);
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      return form.phone ? app.findShown<CanvasScreenMobile>() != nullptr
                        : app.findShown<CanvasScreenTablet>() != nullptr;
    }));
    ASSERT_TRUE(RealApp::pumpUntil(secondShown));
    EXPECT_TRUE(isScaleSet(session.canvas().state().scale));
    EXPECT_TRUE(providers.activePage.value()->scale);
    if (session.canvas().state().mode != CanvasMeasurmentType::linearMeasurement) {
      QWidget *linear = nullptr;
      ASSERT_TRUE(RealApp::pumpUntil([&] { return (linear = app.find("canvas_linear")); }));
      RealApp::click(linear);
      ASSERT_TRUE(RealApp::pumpUntil([&] {
        return session.canvas().state().mode == CanvasMeasurmentType::linearMeasurement;
      }));
    }
    CanvasMeasureToolPanel *panel = nullptr;
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      panel = app.findShown<CanvasMeasureToolPanel>();
      return panel && panel->primaryButton()->isVisible();
    }));
    RealApp::click(panel->primaryButton());
    ++points;
    EXPECT_TRUE(RealApp::pumpUntil([&] {
      return session.canvas().state().currentLinePoints.size() == points;
    })) << "no point placed";
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledPageAcrossForms, ::testing::Bool(), [](const auto &info) {
  return std::string(info.param ? "SetInTheCanvas" : "Stored");
});

} // namespace
} // namespace tavrin::test
