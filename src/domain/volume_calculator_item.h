// One row of the volume table, built for each calculator measurement of a page; never stored.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/measurement_enums.h"

#include <QString>

namespace tavrin {

struct VolumeCalculatorItem {
  // The measurement's uid.
  QString id;
  QString pageUid;
  QString pageName;
  CanvasMeasurement measurement;
  MeasurementSystem system = MeasurementSystem::imperial;
  QString name;
  // Length or area in display units (resolveQty).
  double qty = 0;
  // resolveUnit.
  QString unit;

  // "FT"/"M", "SQ FT"/"SQ M" (also for added and removed areas), "EA"; empty otherwise.
  static QString resolveUnit(const CanvasMeasurement &measurement, MeasurementSystem system);
  static double resolveQty(const CanvasMeasurement &measurement, MeasurementSystem system);

  bool operator==(const VolumeCalculatorItem &) const = default;
};

} // namespace tavrin
