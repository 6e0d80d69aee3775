/*
 * Computes the edits of the label and note editors as new values, leaving the measurement or
 * config passed in untouched. Label key edits go through LabelEditRules::edited, which forces the
 * label to be shown. Note edits first change a config, by step or preset, and withConfig then puts
 * that config on the note. Both editors share the same font size limits.
 */
#include "canvas/model/measurement_annotation_rules.h"

#include "geometry/measurement_label_layout.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace LabelEditRules {

CanvasMeasurement edited(const CanvasMeasurement &measurement,
                         CanvasMeasurement::Changes changes) {
  // Set after the caller's changes, so it overrides a showLabel among them.
  changes.showLabel = true;
  return measurement.copyWith(changes);
}

std::optional<CanvasMeasurement> afterKey(const CanvasMeasurement &measurement, int key,
                                          Qt::KeyboardModifiers modifiers) {
  const double step = modifiers.testFlag(Qt::ShiftModifier) ? 10.0 : 1.0;
  // The starting place is resolved even when unset, so the first arrow press stores an explicit
  // position next to the default one.
  const QPointF position = measurement.labelConfig.position.value_or(
      MeasurementLabelLayout::defaultPositionFor(measurement));
  QPointF offset;
  double scaleDelta = 0;
  switch (key) {
  case Qt::Key_Left:
    offset = {-step, 0};
    break;
  case Qt::Key_Right:
    offset = {step, 0};
    break;
  case Qt::Key_Up:
    offset = {0, -step};
    break;
  case Qt::Key_Down:
    offset = {0, step};
    break;
  // Both keys count because "+" arrives as Key_Equal without Shift on layouts where the two share
  // a key.
  case Qt::Key_Equal:
  case Qt::Key_Plus:
    scaleDelta = kScaleStep;
    break;
  case Qt::Key_Minus:
    scaleDelta = -kScaleStep;
    break;
  default:
    return std::nullopt;
  }
  if (scaleDelta != 0) {
    // At a limit the scale stays put but an edited measurement is still returned, so the key is
    // not reported as unknown. The position is left out of this change, and a label at its default
    // place keeps following it.
    const double scale =
        std::clamp(MeasurementLabelLayout::scaleFor(measurement) + scaleDelta,
                   MeasurementLabelLayout::kMinScale, MeasurementLabelLayout::kMaxScale);
    return edited(measurement, {.labelScale = scale});
  }
  return edited(measurement, {.labelPosition = position + offset});
}

std::optional<double> fontSizeFromText(const QString &text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value))
    return std::nullopt;
  return std::clamp(value, kMinFontSize, kMaxFontSize);
}

double fontSizeFor(const CanvasMeasurement &measurement) {
  return measurement.labelConfig.fontSize.value_or(MeasurementLabelLayout::kDefaultFontSize);
}

bool showsPerimeterSwitch(const CanvasMeasurement &measurement) {
  return measurement.measurementType == CanvasMeasurmentType::areaMeasurement;
}

} // namespace LabelEditRules

namespace NoteEditRules {

CanvasMeasurement withConfig(const CanvasMeasurement &note,
                             const CanvasMeasurementNoteConfig &config) {
  // The note's own outline, fill and opacity are copies of the config's background, so a new
  // config has to be applied here to keep them in step.
  return note.copyWith({.outlineColor = config.backgroundColor,
                        .fillColor = config.backgroundColor,
                        .fillColorOpacity = config.backgroundOpacity,
                        .noteConfig = config});
}

CanvasMeasurementNoteConfig steppedFontSize(const CanvasMeasurementNoteConfig &config, int delta) {
  // The sum is clamped, not the step: 70 with a delta of 5 gives 72.
  return config.copyWith({.fontSize = std::clamp(config.fontSize + delta,
                                                 LabelEditRules::kMinFontSize,
                                                 LabelEditRules::kMaxFontSize)});
}

CanvasMeasurementNoteConfig withPreset(const CanvasMeasurementNoteConfig &config,
                                       const QString &preset) {
  // An unknown preset name is still stored as given, with size 14.
  const double size = preset == QLatin1String("small")   ? 12.0
                      : preset == QLatin1String("large") ? 18.0
                                                         : 14.0;
  return config.copyWith({.fontSize = size, .textSizePreset = preset});
}

} // namespace NoteEditRules

} // namespace tavrin
