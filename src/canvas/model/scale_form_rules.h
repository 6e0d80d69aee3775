// The scale form's arithmetic and texts: parsing what the user typed into feet, splitting feet
// into feet, inches and a fraction, the reference preview, the inches roll-over warning, the
// field table by mode and measurement system, and the pills of the current-scale sheet.
#pragma once

#include "domain/scale.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

enum class ScaleFormMode { calibrateByPoints, directRatio };

// One scale set the same way everywhere: a uniform factor above 0, or both axis factors.
bool isScaleSet(const std::optional<Scale> &scale);

// ¼ ½ ¾ ⅛ ⅜ ⅝ ⅞ or "n/d" in inches; anything else (and a zero denominator) is 0.
double parseFraction(const QString &text);
// Feet of a major and minor length: feet and inches, or (metric) metres and centimetres.
double parseMajorMinorToFeet(const QString &major, const QString &minor, bool imperial);
// Feet of the by-points form; the fraction text adds inches in imperial.
double byPointsTotalFeet(const QString &major, const QString &minor, const QString &fraction,
                         bool imperial);
// Inches of the drawing length: a number or a fraction; metric pages type centimetres.
double parseDrawingInches(const QString &text, bool imperial);

struct FeetSplit {
  int feet = 0;
  int inches = 0;
  double fraction = 0; // of an inch
  bool operator==(const FeetSplit &) const = default;
};
// (0, 0, 0) for a total that is not finite or not above 0; inches are rounded to four decimals.
FeetSplit splitFeet(double totalFeet);
// "36′ 6 1/8″": to the nearest sixteenth, reduced.
QString feetInchesLabel(double totalFeet);
// Two decimals without trailing zeros: 36.5, 36.
QString trimZeros(double value);
// The preview's value: "36′ 6″  ·  36.5 ft", or "2.50 m".
QString referencePreviewText(double totalFeet, bool imperial);
// The imperial by-points warning when whole feet come with 12 inches or more.
std::optional<QString> inchesRollupWarning(const QString &feetText, const QString &inchesText,
                                           const QString &fractionText);
// "Required" for an empty or blank text, "Enter a valid number" for one that is no number.
std::optional<QString> requiredNumber(const QString &text);

// Which of the form's six texts a field edits.
enum class ScaleField { major, minor, fraction, drawing, realMajor, realMinor };
enum class ScaleFieldCheck { none, requiredNumber, requiredText, majorOrMinor };

struct ScaleFormField {
  ScaleField field;
  QString label;
  QString hint;
  QString suffix;               // empty when none
  bool acceptsDecimal = false;  // "." besides digits
  bool acceptsFraction = false; // "/" and the fraction characters besides digits
  ScaleFieldCheck check = ScaleFieldCheck::none;
};
// The form's fields, top to bottom.
std::vector<ScaleFormField> scaleFormFields(ScaleFormMode mode, bool imperial);
// The text with every character the field does not take dropped.
QString filterScaleInput(const QString &text, bool acceptsDecimal, bool acceptsFraction);
// The form's title and hint line.
QString scaleFormTitle(ScaleFormMode mode);
QString scaleFormHint(ScaleFormMode mode);
// The direct-ratio log label: "1/4″ → 1.00 ft".
QString directRatioLabel(const QString &drawingText, double realFeet, bool imperial);

struct ScalePill {
  QString label;
  QString value; // "1px = 0.0521 ft"
  bool operator==(const ScalePill &) const = default;
};
// One "Uniform" pill or "Horizontal" and "Vertical"; none when no scale is set. A direct ratio
// comes first as a "Ratio" pill when `feetPerUnitAtOneToOne` (the factor that one drawing inch
// to one foot gives on this page) is known.
std::vector<ScalePill> currentScalePills(const std::optional<Scale> &scale,
                                         std::optional<double> feetPerUnitAtOneToOne = {},
                                         bool imperial = true);
// A direct ratio as the form takes it: "0.25″ = 1 ft" (a foot takes less than an inch) or
// "1″ = 0.5 ft"; metric "1 cm = 2 m" or "0.5 cm = 1 m".
QString directRatioText(double feetPerDrawingInch, bool imperial);

} // namespace tavrin
