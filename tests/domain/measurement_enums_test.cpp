/*
 * Checks how measurement enums turn into text and back, first for the canvas measurement type
 * through a table, then for relations, systems, units and segment types through single calls. The
 * lookups differ in how they treat unknown text: some fall back to a fixed value, while others
 * return an empty optional.
 */
#include "domain/measurement_enums.h"

#include <gtest/gtest.h>

using namespace tavrin;

// Each row is run in both directions, so a type's two texts must stay distinct from those of the
// other types for the reverse lookups to find it again.
TEST(MeasurementEnums, TypeNamesAndDisplayNames) {
  const struct {
    CanvasMeasurmentType type;
    const char *name;
    const char *display;
  } cases[] = {
      {CanvasMeasurmentType::setScale, "setScale", "Set Scale"},
      {CanvasMeasurmentType::linearMeasurement, "linearMeasurement", "Linear"},
      {CanvasMeasurmentType::areaMeasurement, "areaMeasurement", "Area"},
      {CanvasMeasurmentType::addAreaMeasurement, "addAreaMeasurement", "Add Area"},
      {CanvasMeasurmentType::removeAreaMeasurement, "removeAreaMeasurement", "Remove Area"},
      {CanvasMeasurmentType::countMarker, "countMarker", "Count Marker"},
      {CanvasMeasurmentType::note, "note", "Note"},
      {CanvasMeasurmentType::idle, "idle", "Idle"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(canvasMeasurmentTypeName(c.type), c.name);
    EXPECT_EQ(canvasOperationModeName(c.type), c.display);
    // Upper-casing the name first shows that this lookup ignores case: "SETSCALE" still gives
    // setScale.
    EXPECT_EQ(canvasOperationModeFromString(QString(c.name).toUpper()), c.type) << c.name;
    EXPECT_EQ(canvasOperationModeByDisplayName(c.display), c.type) << c.display;
  }
  // Unknown text becomes idle. "area" is only the start of "areaMeasurement", so partial names do
  // not match, and "Linear" is a display name, which this lookup does not accept.
  EXPECT_EQ(canvasOperationModeFromString("area"), CanvasMeasurmentType::idle);
  EXPECT_EQ(canvasOperationModeFromString("Linear"), CanvasMeasurmentType::idle);
  // Display names are matched with exact case, and a miss gives no value instead of idle.
  EXPECT_FALSE(canvasOperationModeByDisplayName("linear").has_value());
}

TEST(MeasurementEnums, ExactNamesWithDefaults) {
  EXPECT_EQ(parseRelation(QString("subtract")), MeasurementRelation::subtract);
  EXPECT_EQ(parseRelation(QString("none")), MeasurementRelation::none);
  // Case matters here, unlike in the canvas type lookup, so "Subtract" falls back to main just as
  // an absent value does.
  EXPECT_EQ(parseRelation(QString("Subtract")), MeasurementRelation::main);
  EXPECT_EQ(parseRelation(std::nullopt), MeasurementRelation::main);
  EXPECT_FALSE(measurementRelationByName("Main").has_value());

  EXPECT_EQ(measurementSystemFromString("metric"), MeasurementSystem::metric);
  // A miss on the capital letter falls back to imperial; the unit and segment lookups below
  // likewise fall back to feet and line.
  EXPECT_EQ(measurementSystemFromString("Metric"), MeasurementSystem::imperial);
  EXPECT_EQ(measurementSystemName(MeasurementSystem::metric), "metric");

  EXPECT_EQ(measurementUnitFromString("centimeters"), MeasurementUnit::centimeters);
  EXPECT_EQ(measurementUnitFromString("Meters"), MeasurementUnit::feet);
  EXPECT_FALSE(measurementUnitByName("cm").has_value());
  EXPECT_EQ(measurementUnitName(MeasurementUnit::inches), "inches");

  EXPECT_EQ(canvasMeasurementSegmentTypeFromString("arc"), CanvasMeasurementSegmentType::arc);
  EXPECT_EQ(canvasMeasurementSegmentTypeFromString("Arc"), CanvasMeasurementSegmentType::line);
  EXPECT_EQ(canvasMeasurementSegmentTypeName(CanvasMeasurementSegmentType::arc), "arc");
}
