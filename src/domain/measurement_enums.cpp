/*
 * Converts the measurement enums to and from text through one constant table per set of names. An
 * enumerator's number is its index in the table, so nameOf reads the entry at that index and
 * lookUp scans for the text and casts the index back. The ByName functions and the display-name
 * lookup report unknown text as no value, while the FromString functions and parseRelation replace
 * it with a default.
 */
#include "domain/measurement_enums.h"

#include <array>
#include <cstddef>

namespace tavrin {

namespace {

// Entries must stand in the order of the enumerators. Index 2 is "areaMeasurement" because
// areaMeasurement has the value 2; an enumerator inserted without its entry would shift the names
// after it.
constexpr std::array kTypeNames{"setScale",
                                "linearMeasurement",
                                "areaMeasurement",
                                "addAreaMeasurement",
                                "removeAreaMeasurement",
                                "countMarker",
                                "note",
                                "idle"};
constexpr std::array kTypeDisplayNames{"Set Scale",   "Linear",       "Area", "Add Area",
                                       "Remove Area", "Count Marker", "Note", "Idle"};
constexpr std::array kRelationNames{"none", "main", "add", "subtract"};
constexpr std::array kSystemNames{"imperial", "metric"};
constexpr std::array kUnitNames{"feet", "meters", "inches", "centimeters"};
constexpr std::array kSegmentTypeNames{"line", "arc"};

// The first value whose text in `names` matches; values are the array's indexes.
template <typename E, std::size_t N>
std::optional<E> lookUp(const std::array<const char *, N> &names, const QString &text,
                        Qt::CaseSensitivity cs = Qt::CaseSensitive) {
  for (std::size_t i = 0; i < N; ++i) {
    if (text.compare(QLatin1String(names[i]), cs) == 0)
      return static_cast<E>(i);
  }
  return std::nullopt;
}

// The table is indexed with at(), so a value past its end throws std::out_of_range instead of
// reading beyond the array.
template <typename E, std::size_t N>
QString nameOf(const std::array<const char *, N> &names, E value) {
  return QString::fromLatin1(names.at(static_cast<std::size_t>(value)));
}

} // namespace

QString canvasMeasurmentTypeName(CanvasMeasurmentType type) { return nameOf(kTypeNames, type); }

std::optional<CanvasMeasurmentType> canvasMeasurmentTypeByName(const QString &text) {
  // Case is ignored here, unlike in the other lookups: "AREAMEASUREMENT" still gives
  // areaMeasurement.
  return lookUp<CanvasMeasurmentType>(kTypeNames, text, Qt::CaseInsensitive);
}

QString canvasOperationModeName(CanvasMeasurmentType type) {
  return nameOf(kTypeDisplayNames, type);
}

std::optional<CanvasMeasurmentType> canvasOperationModeByDisplayName(const QString &text) {
  // Case counts: "Area" gives areaMeasurement, "area" gives no value.
  return lookUp<CanvasMeasurmentType>(kTypeDisplayNames, text);
}

CanvasMeasurmentType canvasOperationModeFromString(const QString &text) {
  return canvasMeasurmentTypeByName(text).value_or(CanvasMeasurmentType::idle);
}

QString measurementRelationName(MeasurementRelation relation) {
  return nameOf(kRelationNames, relation);
}

std::optional<MeasurementRelation> measurementRelationByName(const QString &text) {
  return lookUp<MeasurementRelation>(kRelationNames, text);
}

MeasurementRelation parseRelation(const std::optional<QString> &text) {
  if (!text)
    return MeasurementRelation::main;
  // The text "none" is a known name and gives MeasurementRelation::none; main stands in for
  // unknown text.
  return measurementRelationByName(*text).value_or(MeasurementRelation::main);
}

QString measurementSystemName(MeasurementSystem system) { return nameOf(kSystemNames, system); }

MeasurementSystem measurementSystemFromString(const QString &text) {
  // The match is case-sensitive, so "Metric" falls back to imperial while "metric" does not.
  return lookUp<MeasurementSystem>(kSystemNames, text).value_or(MeasurementSystem::imperial);
}

QString measurementUnitName(MeasurementUnit unit) { return nameOf(kUnitNames, unit); }

std::optional<MeasurementUnit> measurementUnitByName(const QString &text) {
  return lookUp<MeasurementUnit>(kUnitNames, text);
}

MeasurementUnit measurementUnitFromString(const QString &text) {
  return measurementUnitByName(text).value_or(MeasurementUnit::feet);
}

QString canvasMeasurementSegmentTypeName(CanvasMeasurementSegmentType type) {
  return nameOf(kSegmentTypeNames, type);
}

CanvasMeasurementSegmentType canvasMeasurementSegmentTypeFromString(const QString &text) {
  return lookUp<CanvasMeasurementSegmentType>(kSegmentTypeNames, text)
      .value_or(CanvasMeasurementSegmentType::line);
}

} // namespace tavrin
