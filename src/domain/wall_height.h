// Wall heights as users type them (8, 8.5, 8'6", 8 ft 6 in, 102 in, 2.4 m, 240 cm) and as
// they are shown again. Heights are kept in feet; the system decides how a bare number reads.
#pragma once

#include "domain/measurement_enums.h"

#include <QString>

#include <variant>

namespace tavrin {

// The text is empty or only white space.
struct WallHeightEmpty {
  bool operator==(const WallHeightEmpty &) const = default;
};

struct WallHeightValid {
  // Finite and above 0.
  double heightFt = 0;
  bool operator==(const WallHeightValid &) const = default;
};

struct WallHeightInvalid {
  // Shown to the user.
  QString message;

  static WallHeightInvalid notAboveZero();
  static WallHeightInvalid decimalComma();
  static WallHeightInvalid inchesTooLarge();

  bool operator==(const WallHeightInvalid &) const = default;
};

using WallHeightInput = std::variant<WallHeightEmpty, WallHeightValid, WallHeightInvalid>;

// Never throws: every unusable text gives WallHeightInvalid with its reason.
WallHeightInput parseWallHeight(const QString &text, MeasurementSystem system);
// "8 ft 6 in" when the height is a whole number of inches, else "8.12 ft"; "2.44 m" in metric.
QString formatWallHeight(MeasurementSystem system, double heightFt);
// "40 ft × 8 ft 6 in": the perimeter in decimal feet (or metres), then the height.
QString wallAreaSides(MeasurementSystem system, double perimeterFt, double heightFt);

} // namespace tavrin
