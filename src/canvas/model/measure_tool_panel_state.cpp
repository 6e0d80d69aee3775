/*
 * Builds the contents of a measure-tool panel from a fixed table of texts per mode and the live
 * canvas state. The table decides whether a mode has a panel at all; the state then supplies the
 * caption, the Done flag and the chip, while the caller decides whether the shape can be closed.
 */
#include "canvas/model/measure_tool_panel_state.h"

#include "canvas/model/canvas_helper.h"
#include "canvas/model/canvas_input_rules.h"

namespace tavrin {

namespace {

// Must stay above the table: objects in one source file are initialised in order of definition,
// and the table copies this string.
const QString kAddIcon = QStringLiteral("assets/svgs/shared/add.svg");

} // namespace

const std::map<CanvasMeasurmentType, CanvasModeConfig> kCanvasMeasureModeConfigs = {
    {CanvasMeasurmentType::setScale,
     {"Set Scale", "Move the canvas and add points to set the scale factors", "Add Point",
      kAddIcon}},
    {CanvasMeasurmentType::linearMeasurement,
     {"Linear", "Move the canvas and add points to measure distance", "Add Point", kAddIcon}},
    {CanvasMeasurmentType::areaMeasurement,
     {"Area", "Move the canvas and add points to measure the area", "Add Point", kAddIcon}},
    {CanvasMeasurmentType::countMarker,
     {"Count", "Count dots or objects on the canvas", "Add Count", kAddIcon}},
    {CanvasMeasurmentType::idle, {"Idle", "No active operation", "Start", kAddIcon}},
};

std::optional<MeasureToolPanelState>
MeasureToolPanelState::of(const CanvasState &state, CanvasMeasurmentType mode, bool canCloseArea) {
  const auto config = kCanvasMeasureModeConfigs.find(mode);
  if (config == kCanvasMeasureModeConfigs.end())
    return std::nullopt;
  MeasureToolPanelState panel;
  panel.title = config->second.title;
  // A caption for an extra linear run, when the helper gives one, replaces the table's
  // description.
  panel.description =
      CanvasHelper::extraLinearRunCaption(state).value_or(config->second.description);
  // A panel built for a mode other than the canvas's current one never enables Done.
  panel.doneEnabled = mode == state.mode && canShowDone(state);
  panel.showsDpad = mode == CanvasMeasurmentType::setScale ||
                    mode == CanvasMeasurmentType::linearMeasurement ||
                    mode == CanvasMeasurmentType::areaMeasurement;
  // The chip follows state.mode, not the `mode` argument, so the two can differ when the panel is
  // built for another mode.
  panel.chip = MeasurementChipCalculator::fromInProgressDrawing(state, state.measurementSystem);
  panel.closesShape = canCloseArea;
  panel.primaryLabel = canCloseArea ? QStringLiteral("Close Shape") : config->second.actionLabel;
  return panel;
}

} // namespace tavrin
