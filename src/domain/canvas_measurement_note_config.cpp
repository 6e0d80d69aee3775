/*
 * Converts a measurement's note box to and from maps and makes changed copies of it. Reading goes
 * through small helpers that each check one kind of value and replace a missing or unsuitable one
 * with a default. The limits on size, opacity, font size and the named choices are applied on that
 * reading path only; copying and writing take values as they are.
 */
#include "domain/canvas_measurement_note_config.h"

#include "domain/map_values.h"
#include "support/map_read.h"

#include <QStringList>

#include <algorithm>

namespace tavrin {

namespace {

std::optional<double> numberAt(const Map &map, std::string_view key) {
  const Map *value = valueAt(map, key);
  return value && value->is_number() ? std::optional(value->get<double>()) : std::nullopt;
}

// The text under `key` when it is one of `allowed`, else `fallback`.
QString choiceAt(const Map &map, std::string_view key, const QStringList &allowed,
                 const QString &fallback) {
  // The match is exact and case-sensitive: "Large" is not "large" and gives the fallback.
  const Map *value = valueAt(map, key);
  if (!value || !value->is_string())
    return fallback;
  const QString text = textValue(*value);
  return allowed.contains(text) ? text : fallback;
}

// Only a real boolean false turns a flag off; a missing value, 0 or the text "false" leaves it on,
// matching the defaults of the flags read with it.
bool isNotFalse(const Map *value) { return !(value && value->is_boolean() && !value->get<bool>()); }

QSizeF sizeAt(const Map &map, const QSizeF &fallback) {
  const Map *size = valueAt(map, "size");
  if (!size || !size->is_object())
    return fallback;
  const auto width = numberAt(*size, "width");
  const auto height = numberAt(*size, "height");
  // Width and height count only as a pair: with one missing or not a number, the other is dropped
  // too and the whole fallback is used.
  if (!width || !height)
    return fallback;
  // Each side is raised to its minimum separately: 50 x 200 becomes 96 x 200.
  return {std::max(*width, CanvasMeasurementNoteConfig::kMinWidth),
          std::max(*height, CanvasMeasurementNoteConfig::kMinHeight)};
}

double opacityAt(const Map &map, std::string_view key) {
  // A missing or non-numeric opacity means fully opaque; 1.7 becomes 1.0 and -0.2 becomes 0.0.
  return std::clamp(numberAt(map, key).value_or(1.0), 0.0, 1.0);
}

} // namespace

CanvasMeasurementNoteConfig CanvasMeasurementNoteConfig::fromMap(const Map &map) {
  // A default-built note supplies most fallbacks, so changing those defaults in the struct also
  // changes what incomplete maps read as.
  const CanvasMeasurementNoteConfig defaults;
  const auto fontSize = numberAt(map, "fontSize");
  return {
      .content = readText(map, "content"),
      .position = pointFromValue(valueAt(map, "position")),
      .size = sizeAt(map, defaults.size),
      .backgroundColor =
          colorFromNumber(valueAt(map, "backgroundColor")).value_or(defaults.backgroundColor),
      .backgroundOpacity = opacityAt(map, "backgroundOpacity"),
      .textColor = colorFromNumber(valueAt(map, "textColor")).value_or(defaults.textColor),
      .textOpacity = opacityAt(map, "textOpacity"),
      .fontSize = fontSize && *fontSize > 0 ? *fontSize : defaults.fontSize,
      .textSizePreset =
          choiceAt(map, "textSizePreset", {"small", "medium", "large"}, defaults.textSizePreset),
      .textAlign = choiceAt(map, "textAlign", {"left", "center", "right"}, defaults.textAlign),
      .showContent = isNotFalse(valueAt(map, "showContent")),
      .showBackground = isNotFalse(valueAt(map, "showBackground")),
  };
}

CanvasMeasurementNoteConfig
CanvasMeasurementNoteConfig::fromMeasurementMap(const Map &measurement) {
  const Map *nested = valueAt(measurement, "noteConfig");
  return nested && nested->is_object() ? fromMap(*nested) : CanvasMeasurementNoteConfig{};
}

// An absent position is written as null. The size is written unclamped, so a 50 x 50 box set
// through copyWith reads back as 96 x 72.
Map CanvasMeasurementNoteConfig::toMap() const {
  return {{"content", toStd(content)},
          {"position", optionalPointToMap(position)},
          {"size", {{"width", size.width()}, {"height", size.height()}}},
          {"backgroundColor", colorToMap(backgroundColor)},
          {"backgroundOpacity", backgroundOpacity},
          {"textColor", colorToMap(textColor)},
          {"textOpacity", textOpacity},
          {"fontSize", fontSize},
          {"textSizePreset", toStd(textSizePreset)},
          {"textAlign", toStd(textAlign)},
          {"showContent", showContent},
          {"showBackground", showBackground}};
}

// Values are stored unchecked: callers must keep opacities in [0, 1], the font size above 0 and
// the two choices among their allowed words.
CanvasMeasurementNoteConfig CanvasMeasurementNoteConfig::copyWith(const Changes &changes) const {
  return {
      .content = changes.content.value_or(content),
      .position = changes.position.value_or(position),
      .size = changes.size.value_or(size),
      .backgroundColor = changes.backgroundColor.value_or(backgroundColor),
      .backgroundOpacity = changes.backgroundOpacity.value_or(backgroundOpacity),
      .textColor = changes.textColor.value_or(textColor),
      .textOpacity = changes.textOpacity.value_or(textOpacity),
      .fontSize = changes.fontSize.value_or(fontSize),
      .textSizePreset = changes.textSizePreset.value_or(textSizePreset),
      .textAlign = changes.textAlign.value_or(textAlign),
      .showContent = changes.showContent.value_or(showContent),
      .showBackground = changes.showBackground.value_or(showBackground),
  };
}

} // namespace tavrin
