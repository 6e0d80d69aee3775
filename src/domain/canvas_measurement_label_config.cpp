/*
 * Converts label settings to and from maps and makes changed copies of them. Reading a measurement
 * looks first for a nested settings map and passes it to the general reader; without one, the flat
 * keys are read directly. Writing produces only the nested form's keys, so settings read from flat
 * keys come out under the other names.
 */
#include "domain/canvas_measurement_label_config.h"

#include "domain/map_values.h"
#include "support/map_read.h"

namespace tavrin {

namespace {

// Strict test: a missing value, the number 1 and the text "true" all count as false.
bool isTrue(const Map *value) { return value && value->is_boolean() && value->get<bool>(); }

} // namespace

CanvasMeasurementLabelConfig CanvasMeasurementLabelConfig::fromMap(const Map &map) {
  const Map *scale = valueAt(map, "scale");
  // Keeps the factor above 0: a scale of -2, 0 or "2" becomes 1.0, while 0.5 stays 0.5.
  const bool usableScale = scale && scale->is_number() && scale->get<double>() > 0;
  return {
      .show = isTrue(valueAt(map, "show")),
      .position = pointFromValue(valueAt(map, "position")),
      .scale = usableScale ? scale->get<double>() : 1.0,
      .fontSize = readOptionalDouble(map, "fontSize"),
      .textColor = colorFromNumber(valueAt(map, "textColor")),
      .backgroundColor = colorFromNumber(valueAt(map, "backgroundColor")),
      .borderColor = colorFromNumber(valueAt(map, "borderColor")),
      .backgroundOpacity = readOptionalDouble(map, "backgroundOpacity"),
      .hidePerimeter = isTrue(valueAt(map, "hidePerimeter")),
  };
}

CanvasMeasurementLabelConfig
CanvasMeasurementLabelConfig::fromMeasurementMap(const Map &measurement) {
  const Map *nested = valueAt(measurement, "labelConfig");
  // The nested map wins as a whole; flat keys are not consulted for entries it lacks.
  if (nested && nested->is_object())
    return fromMap(*nested);
  // No flat key is read for the scale or the perimeter flag, so both keep their defaults, 1.0 and
  // false.
  return {
      .show = isTrue(valueAt(measurement, "showLabel")),
      .position = pointFromValue(valueAt(measurement, "labelPosition")),
      .fontSize = readOptionalDouble(measurement, "labelFontSize"),
      .textColor = colorFromNumber(valueAt(measurement, "labelTextColor")),
      .backgroundColor = colorFromNumber(valueAt(measurement, "labelBackgroundColor")),
      .borderColor = colorFromNumber(valueAt(measurement, "labelBorderColor")),
      .backgroundOpacity = readOptionalDouble(measurement, "labelBackgroundOpacity"),
  };
}

Map CanvasMeasurementLabelConfig::toMap() const {
  Map map = {{"show", show},
             {"position", optionalPointToMap(position)},
             {"scale", scale},
             {"fontSize", optionalNumberToMap(fontSize)},
             {"textColor", optionalColorToMap(textColor)},
             {"backgroundColor", optionalColorToMap(backgroundColor)},
             {"borderColor", optionalColorToMap(borderColor)},
             {"backgroundOpacity", optionalNumberToMap(backgroundOpacity)}};
  // Written only when true; fromMap reads the missing key as false, so the flag survives a round
  // trip.
  if (hidePerimeter)
    map["hidePerimeter"] = true;
  return map;
}

// An empty change keeps the current value, so a font size, colour or opacity once set cannot be
// cleared here. Only the position can: its outer optional must hold an empty inner one, since a
// plain nullopt means "keep". The scale is not checked again, so pass one above 0.
CanvasMeasurementLabelConfig CanvasMeasurementLabelConfig::copyWith(const Changes &changes) const {
  return {
      .show = changes.show.value_or(show),
      .position = changes.position.value_or(position),
      .scale = changes.scale.value_or(scale),
      .fontSize = changes.fontSize ? changes.fontSize : fontSize,
      .textColor = changes.textColor ? changes.textColor : textColor,
      .backgroundColor = changes.backgroundColor ? changes.backgroundColor : backgroundColor,
      .borderColor = changes.borderColor ? changes.borderColor : borderColor,
      .backgroundOpacity =
          changes.backgroundOpacity ? changes.backgroundOpacity : backgroundOpacity,
      .hidePerimeter = changes.hidePerimeter.value_or(hidePerimeter),
  };
}

} // namespace tavrin
