/*
 * Parses typed lengths into feet or drawing inches, and turns feet and stored scale factors back
 * into text. The functions hold no state and can be called in any order. The length parsers answer
 * 0 for unreadable text instead of failing, so a wrong entry is reported separately by
 * requiredNumber or inchesRollupWarning. Real lengths travel as feet in both systems: metric input
 * is converted while parsing and converted back when a text is built. The field table names the
 * check and the accepted characters of each field, and filterScaleInput applies such character
 * flags.
 */
#include "canvas/model/scale_form_rules.h"

#include "geometry/measurement_utils.h"
#include "geometry/page_orientation.h"

#include <QStringList>

#include <cmath>

namespace tavrin {

namespace {

constexpr double kFeetPerMetre = 3.28084;
constexpr double kFeetPerCentimetre = 0.0328084;
constexpr double kInchesPerCentimetre = 0.3937008;
// The order must match kValues in parseFraction, which is looked up by position here. A character
// added at the end without a value would read past that array. filterScaleInput also lets exactly
// these characters through.
const QString kFractionCharacters = QStringLiteral("¼½¾⅛⅜⅝⅞");

// A trimmed text as a number; 0 when it is none.
double parseNumber(const QString &text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(value) ? value : 0;
}

} // namespace

bool isScaleSet(const std::optional<Scale> &scale) {
  return ScaleFactors::of(scale).isCalibrated();
}

// "1/8" gives 0.125. "3" has no slash and "1/2/4" has two, so both give 0; so does "1 1/2",
// because "1 1" is not a number.
double parseFraction(const QString &text) {
  const QString trimmed = text.trimmed();
  static const double kValues[] = {0.25, 0.5, 0.75, 0.125, 0.375, 0.625, 0.875};
  // The size test matters: an empty text counts as contained in any string, and a run such as "¼½"
  // would match as well.
  if (trimmed.size() == 1 && kFractionCharacters.contains(trimmed))
    return kValues[kFractionCharacters.indexOf(trimmed)];
  const QStringList parts = trimmed.split('/');
  if (parts.size() != 2)
    return 0;
  bool ok = false;
  const double numerator = parts[0].trimmed().toDouble(&ok);
  const double top = ok && std::isfinite(numerator) ? numerator : 0;
  const double denominator = parts[1].trimmed().toDouble(&ok);
  // An unreadable denominator counts as 1, so "3/" gives 3. A typed 0 stays 0 and is caught below,
  // before the division.
  const double bottom = ok && std::isfinite(denominator) ? denominator : 1;
  return bottom == 0 ? 0 : top / bottom;
}

// A blank part counts as 0. Imperial 36 and 6 give 36.5 feet; metric 2 and 50 give 6.56168 +
// 1.64042 = 8.2021 feet.
double parseMajorMinorToFeet(const QString &major, const QString &minor, bool imperial) {
  const double a = parseNumber(major);
  const double b = parseNumber(minor);
  return imperial ? a + b / 12 : a * kFeetPerMetre + b * kFeetPerCentimetre;
}

double byPointsTotalFeet(const QString &major, const QString &minor, const QString &fraction,
                         bool imperial) {
  const double feet = parseMajorMinorToFeet(major, minor, imperial);
  // The fraction is of an inch, so it is divided by 12 too: 36, 6 and "1/2" give 36 + 6.5 / 12,
  // about 36.5417. Metric ignores the fraction text.
  return imperial ? feet + parseFraction(fraction) / 12 : feet;
}

double parseDrawingInches(const QString &text, bool imperial) {
  bool ok = false;
  // The plain number is tried first because parseFraction would turn "0.25" into 0. The unit
  // conversion comes after either route, so "1/2" cm becomes 0.1968504 inches.
  double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value))
    value = parseFraction(text);
  return imperial ? value : value * kInchesPerCentimetre;
}

FeetSplit splitFeet(double totalFeet) {
  if (!std::isfinite(totalFeet) || !(totalFeet > 0))
    return {};
  // The total is rounded before it is split, so a tiny binary error can still carry into the feet:
  // 5.9999999 ft is 71.9999988 in, rounds to 72 and splits into 6 ft 0 in, not 5 ft 11 in and a
  // fraction.
  const double totalInches = std::round(totalFeet * 12 * 10000) / 10000;
  const int feet = int(std::trunc(totalInches / 12));
  const double rest = totalInches - 12.0 * feet;
  const int inches = int(std::floor(rest));
  return {feet, inches, rest - inches};
}

QString feetInchesLabel(double totalFeet) {
  FeetSplit split = splitFeet(totalFeet);
  int sixteenths = int(std::lround(split.fraction * 16));
  // Rounding up to a full inch has to carry, perhaps twice: 35 ft 11.99 in has 15.84 sixteenths,
  // which round to 16, so the inches become 12 and the label reads 36′ 0″.
  if (sixteenths == 16) {
    sixteenths = 0;
    if (++split.inches == 12) {
      split.inches = 0;
      ++split.feet;
    }
  }
  QString text = QString::number(split.feet) + "′ " + QString::number(split.inches);
  if (sixteenths > 0) {
    int numerator = sixteenths, denominator = 16;
    // Ends because sixteenths is 1 to 15 here; a zero would stay even forever. 4/16 goes to 2/8
    // and then 1/4.
    while (numerator % 2 == 0) {
      numerator /= 2;
      denominator /= 2;
    }
    text += " " + QString::number(numerator) + "/" + QString::number(denominator);
  }
  return text + "″";
}

QString trimZeros(double value) {
  QString text = QString::number(value, 'f', 2);
  if (text.contains('.')) {
    while (text.endsWith('0'))
      text.chop(1);
    if (text.endsWith('.'))
      text.chop(1);
  }
  return text;
}

QString referencePreviewText(double totalFeet, bool imperial) {
  if (imperial)
    return feetInchesLabel(totalFeet) + "  ·  " + trimZeros(totalFeet) + " ft";
  return QString::number(totalFeet * MeasurementUtils::kMetresPerFoot, 'f', 2) + " m";
}

// Feet 36 with inches 85 make 36 + 7 ft 1 in, so the warning says it reads as 43′ 1″ and offers
// 36.85 ft instead. Inches without feet give no warning.
std::optional<QString> inchesRollupWarning(const QString &feetText, const QString &inchesText,
                                           const QString &fractionText) {
  const double feet = parseNumber(feetText);
  const double inches = parseNumber(inchesText);
  if (!(feet > 0) || inches < 12)
    return std::nullopt;
  QString text = "Inches over 12 roll into feet — this reads as " +
                 feetInchesLabel(byPointsTotalFeet(feetText, inchesText, fractionText, true)) + ".";
  // Feet that already hold a decimal point get no suggestion, as joining the texts would give
  // something like "36.5.85".
  if (!feetText.contains('.'))
    text += " If the plan says " + feetText.trimmed() + "." + inchesText.trimmed() +
            " ft, enter that in Feet.";
  return text;
}

std::optional<QString> requiredNumber(const QString &text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty())
    return QStringLiteral("Required");
  bool ok = false;
  const double value = trimmed.toDouble(&ok);
  if (!ok || !std::isfinite(value))
    return QStringLiteral("Enter a valid number");
  return std::nullopt;
}

// By points, only the major length is checked, since a blank minor length or fraction simply
// parses as 0. The drawing length asks for requiredText because it may be "1/4", which
// requiredNumber would refuse.
std::vector<ScaleFormField> scaleFormFields(ScaleFormMode mode, bool imperial) {
  if (mode == ScaleFormMode::calibrateByPoints) {
    if (imperial)
      return {
          {ScaleField::major, "Feet", "enter feet, e.g. 36 or 36.85", "ft", true, false,
           ScaleFieldCheck::requiredNumber},
          {ScaleField::minor, "Inches", "enter inches", "in", true, false, ScaleFieldCheck::none},
          {ScaleField::fraction, "Fraction", "¼, ½ or 1/8", "", false, true,
           ScaleFieldCheck::none}};
    return {
        {ScaleField::major, "Meters", "enter meters", "m", true, false,
         ScaleFieldCheck::requiredNumber},
        {ScaleField::minor, "Centimeters", "enter cm", "cm", true, false, ScaleFieldCheck::none}};
  }
  const QString small = imperial ? "in" : "cm";
  const QString big = imperial ? "ft" : "m";
  // Every length takes a decimal point: a dropped one would make 0.25 read as 25.
  return {{ScaleField::drawing, imperial ? "Drawing Inches" : "Drawing Centimeters", small, small,
           true, true, ScaleFieldCheck::requiredText},
          {ScaleField::realMajor, QString("Real ") + (imperial ? "Feet" : "Meters"),
           imperial ? "feet" : "meters", big, true, false, ScaleFieldCheck::majorOrMinor},
          {ScaleField::realMinor, QString("Real ") + (imperial ? "Inches" : "Centimeters"),
           imperial ? "inches" : "cm", small, true, false, ScaleFieldCheck::none}};
}

// Looks at single characters, not at the whole number: "1.2.3" passes here and is left to
// requiredNumber. A minus sign is dropped, so "-5" becomes "5".
QString filterScaleInput(const QString &text, bool acceptsDecimal, bool acceptsFraction) {
  QString kept;
  for (const QChar c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool takes = digit || (acceptsDecimal && c == '.') ||
                       (acceptsFraction && (c == '/' || kFractionCharacters.contains(c)));
    if (takes)
      kept += c;
  }
  return kept;
}

QString scaleFormTitle(ScaleFormMode mode) {
  return QString("Set Scale – ") +
         (mode == ScaleFormMode::calibrateByPoints ? "By Points" : "Direct Ratio");
}

QString scaleFormHint(ScaleFormMode mode) {
  return mode == ScaleFormMode::calibrateByPoints
             ? QStringLiteral("Tap the two endpoints on the plan.")
             : QStringLiteral("Uses stored raster DPI. Toggle Dual-Axis below.");
}

QString directRatioLabel(const QString &drawingText, double realFeet, bool imperial) {
  const double real = imperial ? realFeet : realFeet * MeasurementUtils::kMetresPerFoot;
  return drawingText.trimmed() + "″ → " + QString::number(real, 'f', 2) + " " +
         (imperial ? "ft" : "m");
}

QString directRatioText(double feetPerDrawingInch, bool imperial) {
  const auto number = [](double value) {
    QString text = QString::number(value, 'f', 4);
    while (text.endsWith('0'))
      text.chop(1);
    if (text.endsWith('.'))
      text.chop(1);
    return text;
  };
  // Metric needs both sides converted: feet to metres, and per inch to per centimetre.
  const double real =
      imperial ? feetPerDrawingInch
               : feetPerDrawingInch * MeasurementUtils::kMetresPerFoot * kInchesPerCentimetre;
  const QString small = imperial ? QStringLiteral("″") : QStringLiteral(" cm");
  const QString big = imperial ? QStringLiteral(" ft") : QStringLiteral(" m");
  // Above 1 the ratio is turned over so that the real side is 1: 4 feet per inch reads 0.25″ = 1
  // ft. At 1 or below the drawing side is 1, so 0.5 reads 1″ = 0.5 ft.
  if (real > 1)
    return number(1 / real) + small + " = 1" + big;
  return "1" + small + " = " + number(real) + big;
}

std::vector<ScalePill> currentScalePills(const std::optional<Scale> &scale,
                                         std::optional<double> feetPerUnitAtOneToOne,
                                         bool imperial) {
  if (!isScaleSet(scale))
    return {};
  std::vector<ScalePill> pills;
  // Dividing by the one-inch-to-one-foot factor leaves feet per drawing inch: 0.2084 / 0.0521 = 4,
  // shown as 0.25″ = 1 ft. The test above 0 also rules out a division by zero.
  if (isDirectRatioScale(scale) && feetPerUnitAtOneToOne && *feetPerUnitAtOneToOne > 0)
    pills.push_back(
        {"Ratio", directRatioText(*scale->uniformFactor / *feetPerUnitAtOneToOne, imperial)});
  const auto value = [](double factor) {
    return "1px = " + QString::number(factor, 'f', 4) + " ft";
  };
  if (scale->uniformFactor && *scale->uniformFactor > 0) {
    pills.push_back({"Uniform", value(*scale->uniformFactor)});
    return pills;
  }
  // The scale is set but has no uniform factor above 0, so it must be the per-axis kind, and both
  // factors can be read.
  return {{"Horizontal", value(*scale->horizontalFactor)},
          {"Vertical", value(*scale->verticalFactor)}};
}

} // namespace tavrin
