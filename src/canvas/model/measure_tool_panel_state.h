// What a measure-tool panel shows for the canvas state: the tool's texts, whether "Done" is
// enabled, the directional pad, the live chip and the primary button.
#pragma once

#include "canvas/model/canvas_state.h"
#include "canvas/model/measurement_chip.h"

#include <QString>

#include <map>
#include <optional>

namespace tavrin {

struct CanvasModeConfig {
  QString title;
  QString description;
  QString actionLabel; // the add button's text
  QString icon;        // asset path
};

// The five modes that have a panel.
extern const std::map<CanvasMeasurmentType, CanvasModeConfig> kCanvasMeasureModeConfigs;

struct MeasureToolPanelState {
  QString title;
  QString description;
  bool doneEnabled = false;
  bool showsDpad = false;
  MeasurementChipData chip;
  bool closesShape = false; // the primary button reads "Close Shape" and has no icon
  QString primaryLabel;

  // None for a mode without a panel. `canCloseArea`: the notifier's answer for this state.
  static std::optional<MeasureToolPanelState> of(const CanvasState &state,
                                                 CanvasMeasurmentType mode, bool canCloseArea);
  bool operator==(const MeasureToolPanelState &) const = default;
};

} // namespace tavrin
