/*
 * Drives a canvas through its tools and checks what the tool panel derives from the resulting
 * state: title, description, primary button, D-pad, Done and the measurement chip. The panel keeps
 * nothing itself; MeasureToolPanelState::of computes it from the canvas state, the mode and
 * whether the area can close, so it has to be asked again after every canvas call. The last test
 * checks that leaving a calibration early restores the page's scale.
 */
#include "canvas/model/measure_tool_panel_state.h"
#include "canvas/model/scale_form_rules.h"
#include "canvas_fakes.h"
#include "measurement_fixtures.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A fatal ASSERT can't be used in a function that returns a value, so a missing panel is recorded
// as a failure and a default one is returned to let the test go on.
MeasureToolPanelState panelOf(const CanvasNotifierMobile &canvas) {
  const auto panel =
      MeasureToolPanelState::of(canvas.state(), canvas.state().mode, canvas.canCloseArea());
  EXPECT_TRUE(panel);
  return panel.value_or(MeasureToolPanelState{});
}

} // namespace

// Idle still gets a panel with a description, unlike the three modes in the loop, which give no
// value.
TEST(MeasureToolPanelState, OnlyTheFiveConfiguredModesHaveAPanel) {
  EXPECT_EQ(kCanvasMeasureModeConfigs.size(), 5u);
  const CanvasState state;
  for (const auto mode : {CanvasMeasurmentType::note, CanvasMeasurmentType::addAreaMeasurement,
                          CanvasMeasurmentType::removeAreaMeasurement})
    EXPECT_FALSE(MeasureToolPanelState::of(state, mode, false));
  EXPECT_EQ(MeasureToolPanelState::of(state, CanvasMeasurmentType::idle, false)->description,
            "No active operation");
}

TEST(MeasureToolPanelState, DoneDpadAndPrimaryFollowTheDrawing) {
  CanvasRig rig;
  rig.canvas.applyProjectMeasurements({}, uniformScale(0.1), MeasurementSystem::imperial);

  rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
  rig.canvas.addPointAt({0, 0});
  MeasureToolPanelState panel = panelOf(rig.canvas);
  // One point makes no run yet, so Done waits for the second. The count tool below is ready after
  // a single marker.
  EXPECT_FALSE(panel.doneEnabled);
  EXPECT_TRUE(panel.showsDpad);
  EXPECT_EQ(panel.title, "Linear");
  EXPECT_EQ(panel.description, "Move the canvas and add points to measure distance");
  EXPECT_EQ(panel.primaryLabel, "Add Point");
  rig.canvas.addPointAt({100, 0});
  EXPECT_TRUE(panelOf(rig.canvas).doneEnabled);

  rig.canvas.setMode(CanvasMeasurmentType::countMarker);
  // The earlier value is a snapshot of the linear tool, so it is fetched again after the mode
  // change.
  panel = panelOf(rig.canvas);
  EXPECT_FALSE(panel.doneEnabled);
  EXPECT_FALSE(panel.showsDpad);
  EXPECT_EQ(panel.primaryLabel, "Add Count");
  rig.canvas.addPointAt({5, 5});
  EXPECT_TRUE(panelOf(rig.canvas).doneEnabled);

  rig.canvas.setMode(CanvasMeasurmentType::areaMeasurement);
  for (const QPointF at : {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100)})
    rig.canvas.addPointAt(at);
  rig.useViewport();
  // The crosshair's canvas position follows from the viewport and this transform, so both are set
  // before it is updated. With three points placed and the crosshair on the first, the primary
  // action turns from adding a point into closing the outline.
  rig.canvas.transformationController().setValue(QTransform::fromTranslate(400, 300));
  rig.canvas.updateCrosshairPosition(); // over the first point: the outline can close
  panel = panelOf(rig.canvas);
  EXPECT_TRUE(panel.closesShape);
  EXPECT_EQ(panel.primaryLabel, "Close Shape");
  EXPECT_TRUE(panel.doneEnabled);
  EXPECT_TRUE(panel.chip.visible);

  rig.canvas.startUniformScaleMode(14, std::nullopt, 0, std::nullopt);
  rig.canvas.addPointAt({0, 0});
  panel = panelOf(rig.canvas);
  EXPECT_EQ(panel.title, "Set Scale");
  // A calibration line needs more than its first point before Done is offered.
  EXPECT_FALSE(panel.doneEnabled);
  EXPECT_TRUE(panel.showsDpad);
}

TEST(MeasureToolPanelState, AnAddRunNamesItsMeasurement) {
  CanvasRig rig;
  rig.canvas.applyProjectMeasurements({linearRun({{0, 0}, {10, 0}})}, uniformScale(0.1),
                                      MeasurementSystem::imperial);
  rig.canvas.startExtraLinear(rig.canvas.state().allLinearLines[0]);
  EXPECT_EQ(panelOf(rig.canvas).description, "Drawing a run to add to this measurement.");
  CanvasMeasurement named = linearRun({{0, 0}, {10, 0}});
  // The padding shows that the label is trimmed before it goes into the sentence. Without a label
  // the text falls back to "this measurement".
  named.label = "  North wall ";
  rig.canvas.applyProjectMeasurements({named}, std::nullopt, MeasurementSystem::imperial);
  // The run is started again from the reloaded line, because the description has to come from the
  // measurement that now carries the label.
  rig.canvas.startExtraLinear(rig.canvas.state().allLinearLines[0]);
  EXPECT_EQ(panelOf(rig.canvas).description, "Drawing a run to add to North wall.");
}

// Closing the tool or picking another one mid-calibration leaves the page's own scale, or
// none; nothing is written.
TEST(CanvasScale, AnUnfinishedCalibrationPutsThePageScaleBack) {
  // Two ways of leaving times a page with and without a scale gives four cases. The page without
  // one matters because restoring must also be able to put back "no scale".
  for (const bool closeTool : {true, false}) {
    for (const std::optional<Scale> &stored :
         {std::optional<Scale>(uniformScale(0.05)), std::optional<Scale>()}) {
      CanvasRig rig;
      ProjectPage page;
      page.uid = "A";
      page.projectUID = "p1";
      page.scale = stored;
      rig.providers.openPage.open(page);
      rig.canvas.applyProjectMeasurements({}, stored, MeasurementSystem::imperial);
      rig.canvas.startUniformScaleMode(14, std::nullopt, 0, std::nullopt);
      rig.canvas.addPointAt({0, 0});
      if (closeTool) {
        // Closing the tool drops the draft explicitly and then goes idle, whereas picking another
        // tool below relies on setMode alone to do the same.
        rig.canvas.cancelScaleDraft();
        rig.canvas.setMode(CanvasMeasurmentType::idle, {}, true);
      } else {
        rig.canvas.setMode(CanvasMeasurmentType::countMarker);
      }
      EXPECT_EQ(rig.canvas.state().scale, stored) << closeTool;
      EXPECT_EQ(isScaleSet(rig.canvas.state().scale), stored.has_value());
      EXPECT_TRUE(rig.pageStore.scaleWrites.empty());
    }
  }
}
