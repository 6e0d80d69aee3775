// A linear or area measurement made of several parts, as ordered components with their kinds,
// magnitudes and (for areas) perimeters, and the texts that show components and quantities.
#pragma once

#include "domain/area_perimeter.h"
#include "domain/canvas_measurement.h"
#include "domain/measurement_enums.h"
#include "domain/scale.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

// A part's kind follows its relation: main, add, subtract, none.
enum class MeasurementComponentKind { original, addition, deduction, other };

struct MeasurementComponent {
  QString partId;
  MeasurementComponentKind kind = MeasurementComponentKind::other;
  int number = 0;       // 1-based position in the breakdown
  double magnitude = 0; // unsigned: feet for a linear measurement, square feet for an area
  std::optional<QString> name;
  std::optional<AreaPerimeter> perimeter; // the part alone, areas only
  // The measurement's part ids are all non-empty and unique; the same for every component.
  bool idsStable = false;

  bool canDelete() const { return idsStable && kind != MeasurementComponentKind::original; }

  bool operator==(const MeasurementComponent &) const = default;
};

struct MeasurementBreakdown {
  std::vector<MeasurementComponent> components; // main part first, others in list order
  // The components add up to the stored total within max(0.01, 1e-6 × |total|).
  bool consistent = false;

  bool operator==(const MeasurementBreakdown &) const = default;
};

// None unless a linear or area measurement has at least 2 parts, exactly one of them main.
std::optional<MeasurementBreakdown> measurementBreakdownFor(const CanvasMeasurement &measurement,
                                                            const std::optional<Scale> &scale);
// The part's name, else the default label.
QString measurementComponentLabel(const MeasurementComponent &component, CanvasMeasurmentType type);
// "Area-2" or "Linear-2".
QString measurementComponentDefaultLabel(const MeasurementComponent &component,
                                         CanvasMeasurmentType type);
// The plain quantity for the original component, else signed ("+", or "−" for a deduction).
QString measurementComponentValue(const MeasurementComponent &component, CanvasMeasurmentType type,
                                  MeasurementSystem system);
// |value| as area text (areas) or length text, after "−" when negative, else "+".
QString measurementSignedQuantity(CanvasMeasurmentType type, MeasurementSystem system,
                                  double value);
// "12.50 sq ft" or, metric, formatArea's "1.16 m²".
QString measurementAreaText(MeasurementSystem system, double squareFeet);
// Length, area or "7 dots" by type; empty for types without a quantity.
QString measurementQuantityText(const CanvasMeasurement &measurement, MeasurementSystem system);
// "1 part" or "<n> parts".
QString measurementPartsCountLabel(const MeasurementBreakdown &breakdown);

} // namespace tavrin
