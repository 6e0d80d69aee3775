/*
 * Turns typed wall heights into feet and feet back into display text. Parsing trims the text,
 * unifies quote marks and case, refuses a minus or a comma with its own message, then tries four
 * whole-text patterns in turn; the result must still be finite and positive. Formatting prefers
 * whole feet and inches and falls back to decimals.
 */
#include "domain/wall_height.h"

#include "support/number_format.h"

#include <QRegularExpression>

#include <cmath>

namespace tavrin {

namespace {

// A number is digits with an optional fraction, or a dot and digits; only ASCII digits.
const QString kNumber = QStringLiteral(R"(([0-9]+(?:\.[0-9]+)?|\.[0-9]+))");
// The short "in" comes first, yet "6 inches" still matches: the closing anchor forces the engine
// on to the longer alternatives.
const QString kInchMark = QStringLiteral(R"((?:"|in|inch|inches))");

// Each pattern must match the whole (lower-cased) text. `\s` takes any Unicode space (a
// no-break space between number and unit), as trimming does at the ends.
QRegularExpression whole(const QString &pattern) {
  // The pattern is not wrapped in a group, so an alternation at its top level would escape the
  // anchors; keep alternatives inside parentheses.
  return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'),
                            QRegularExpression::UseUnicodePropertiesOption);
}

// These constants are built from kNumber and kInchMark, so they must stay below them:
// initialisation within a file runs from top to bottom.
const QRegularExpression kMetric = whole(kNumber + QStringLiteral(R"(\s*(m|cm))"));
// kNumber brings its own capture group, so feet are group 1 and inches group 2. The inch mark is
// optional: 8'6 reads like 8'6".
const QRegularExpression kFeetInches =
    whole(kNumber + QStringLiteral(R"(\s*(?:'|ft|feet|foot)\s*(?:)") + kNumber +
          QStringLiteral(R"(\s*)") + kInchMark + QStringLiteral("?)?"));
const QRegularExpression kInchesOnly = whole(kNumber + QStringLiteral(R"(\s*)") + kInchMark);
const QRegularExpression kBare = whole(kNumber);

QString normalised(QString text) {
  for (const QChar apostrophe :
       {QChar(0x2019), QChar(0x2018), QChar(0x2032), QChar(0x0060), QChar(0x00B4)})
    text.replace(apostrophe, QLatin1Char('\''));
  for (const QChar quote : {QChar(0x201D), QChar(0x201C), QChar(0x2033)})
    text.replace(quote, QLatin1Char('"'));
  // Must follow the apostrophe replacements, so that two curly or prime marks also become one inch
  // mark.
  text.replace(QStringLiteral("''"), QStringLiteral("\""));
  return text.toLower();
}

double numberIn(const QRegularExpressionMatch &match, int group) {
  return match.captured(group).toDouble();
}

// Feet from the text, or the reason it is unusable.
std::variant<double, WallHeightInvalid> heightOf(const QString &text, MeasurementSystem system) {
  // A written unit beats the system: "240 cm" is 2.4 m, about 7.87 ft, even in an imperial
  // project.
  if (const auto m = kMetric.match(text); m.hasMatch()) {
    const double metres =
        m.captured(2) == QLatin1String("cm") ? numberIn(m, 1) / 100 : numberIn(m, 1);
    return metres / kMetersPerFoot;
  }
  if (const auto m = kFeetInches.match(text); m.hasMatch()) {
    // 8'6" gives 8 + 6 / 12 = 8.5. The limit of 12 holds only beside feet; "102 in" alone is
    // accepted below and also gives 8.5.
    const double inches = m.hasCaptured(2) ? numberIn(m, 2) : 0;
    if (inches >= 12)
      return WallHeightInvalid::inchesTooLarge();
    return numberIn(m, 1) + inches / 12;
  }
  if (const auto m = kInchesOnly.match(text); m.hasMatch())
    return numberIn(m, 1) / 12;
  if (const auto m = kBare.match(text); m.hasMatch())
    return system == MeasurementSystem::metric ? numberIn(m, 1) / kMetersPerFoot : numberIn(m, 1);
  return WallHeightInvalid{system == MeasurementSystem::metric
                               ? QStringLiteral("Enter a height like 2.4 or 240 cm")
                               : QStringLiteral("Enter a height like 8, 8.5 or 8'6\"")};
}

// Two decimals without trailing zeros: 8, 8.5, 2.44, 100.
QString trimmed(double value) {
  QString text = QString::fromStdString(toStringAsFixed(value, 2));
  // Only text with a dot is stripped, otherwise "100" would shrink to "1". "8.50" becomes "8.5"
  // and "8.00" becomes "8".
  if (text.contains(QLatin1Char('.'))) {
    static const QRegularExpression trailingZeros(R"(\.?0+$)");
    text.replace(trailingZeros, QString());
  }
  return text;
}

} // namespace

WallHeightInvalid WallHeightInvalid::notAboveZero() {
  return {QStringLiteral("Height must be above 0")};
}

WallHeightInvalid WallHeightInvalid::decimalComma() {
  return {QStringLiteral("Use a dot for decimals, e.g. 8.5")};
}

WallHeightInvalid WallHeightInvalid::inchesTooLarge() {
  return {QStringLiteral("Inches must be less than 12")};
}

WallHeightInput parseWallHeight(const QString &text, MeasurementSystem system) {
  const QString input = text.trimmed();
  if (input.isEmpty())
    return WallHeightEmpty{};
  const QString t = normalised(input);
  // No pattern accepts a sign, so without this early test "-8" would get the general format hint.
  if (t.startsWith(QLatin1Char('-')))
    return WallHeightInvalid::notAboveZero();
  if (t.contains(QLatin1Char(',')))
    return WallHeightInvalid::decimalComma();
  const auto height = heightOf(t, system);
  if (const auto *invalid = std::get_if<WallHeightInvalid>(&height))
    return *invalid;
  const double feet = std::get<double>(height);
  // Catches "0" and digit runs so long that they overflow to infinity, both of which match the
  // patterns.
  if (!std::isfinite(feet) || !(feet > 0))
    return WallHeightInvalid::notAboveZero();
  return WallHeightValid{feet};
}

QString formatWallHeight(MeasurementSystem system, double heightFt) {
  if (system == MeasurementSystem::metric)
    return trimmed(heightFt * kMetersPerFoot) + QStringLiteral(" m");
  const double inches = heightFt * 12;
  // The tolerance absorbs floating-point error from dividing by 12. 8.5 ft is 102 inches, hence 8
  // ft 6 in; 8.12 ft is 97.44 inches and stays decimal.
  const double rounded = std::round(inches);
  // Beyond 2^53 inches every value is whole; the integer form would overflow.
  if (std::fabs(inches - rounded) >= 1e-6 || std::fabs(rounded) >= 0x1p53)
    return trimmed(heightFt) + QStringLiteral(" ft");
  const auto total = static_cast<int64_t>(rounded);
  // Below one foot the zero is kept: 0.5 ft shows as "0 ft 6 in".
  const QString feet = QString::number(total / 12);
  const int64_t rest = total % 12;
  if (rest == 0)
    return feet + QStringLiteral(" ft");
  return feet + QStringLiteral(" ft ") + QString::number(rest) + QStringLiteral(" in");
}

QString wallAreaSides(MeasurementSystem system, double perimeterFt, double heightFt) {
  const QString perimeter = system == MeasurementSystem::metric
                                ? trimmed(perimeterFt * kMetersPerFoot) + QStringLiteral(" m")
                                : trimmed(perimeterFt) + QStringLiteral(" ft");
  return perimeter + QStringLiteral(" \u00D7 ") + formatWallHeight(system, heightFt);
}

} // namespace tavrin
