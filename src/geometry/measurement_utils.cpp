/*
 * Turns canvas coordinates into feet and square feet under a page scale, and lengths and areas
 * into display text. Each calculation first reduces the optional scale to ScaleFactors, whose kind
 * then selects zero, one shared factor or one factor per axis. Lengths and areas draw on the same
 * factors, so they agree on what counts as calibrated. The formatters take imperial values and
 * convert to metric only while building the text.
 */
#include "geometry/measurement_utils.h"

#include "support/number_format.h"

#include <cmath>

namespace tavrin {

namespace {

// In canvas units: a displacement smaller than this along one axis is treated as parallel to the
// other.
constexpr double kTolerance = 1e-6;

bool counts(const std::optional<double> &factor) { return factor && *factor > 0; }

} // namespace

ScaleFactors ScaleFactors::of(const std::optional<Scale> &scale) {
  ScaleFactors factors;
  if (!scale)
    return factors;
  // A positive uniform factor wins even when axis factors are also set. One axis factor without
  // the other leaves the result uncalibrated.
  if (counts(scale->uniformFactor)) {
    factors.m_kind = Kind::uniform;
    factors.m_horizontal = factors.m_vertical = *scale->uniformFactor;
  } else if (counts(scale->horizontalFactor) && counts(scale->verticalFactor)) {
    factors.m_kind = Kind::axes;
    factors.m_horizontal = *scale->horizontalFactor;
    factors.m_vertical = *scale->verticalFactor;
  }
  return factors;
}

double ScaleFactors::distance(QPointF a, QPointF b) const {
  return length(b.x() - a.x(), b.y() - a.y());
}

double ScaleFactors::length(double dx, double dy) const {
  dx = std::fabs(dx);
  dy = std::fabs(dy);
  switch (m_kind) {
  case Kind::uncalibrated:
    return 0;
  case Kind::uniform:
    return std::sqrt(dx * dx + dy * dy) * m_horizontal;
  case Kind::axes:
    break;
  }
  // Reached only with separate axis factors. A displacement along one axis needs just that axis's
  // factor; otherwise each leg is scaled before the root, so (3, 4) with factors 2 and 0.5 gives
  // √(6² + 2²) ≈ 6.32.
  if (dy < kTolerance)
    return m_horizontal * dx;
  if (dx < kTolerance)
    return m_vertical * dy;
  return std::sqrt(m_horizontal * dx * m_horizontal * dx + m_vertical * dy * m_vertical * dy);
}

double ScaleFactors::areaFactor() const {
  return m_kind == Kind::uncalibrated ? 0 : m_horizontal * m_vertical;
}

double MeasurementUtils::calculateDistanceInFeet(QPointF a, QPointF b,
                                                 const std::optional<Scale> &scale) {
  return ScaleFactors::of(scale).distance(a, b);
}

double MeasurementUtils::calculatePolygonAreaSqFt(const std::vector<QPointF> &polygon,
                                                  const std::optional<Scale> &scale) {
  const ScaleFactors factors = ScaleFactors::of(scale);
  const size_t n = polygon.size();
  if (n < 3 || !factors.isCalibrated())
    return 0;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const QPointF &p = polygon[i];
    const QPointF &q = polygon[(i + 1) % n];
    // Shoelace term of one edge; the modulo supplies the closing edge. The sum is twice the area,
    // signed by winding direction, hence the later fabs and halving: a 10 × 5 rectangle sums to
    // ±100, giving 50 square units.
    sum += p.x() * q.y() - q.x() * p.y();
  }
  return std::fabs(sum) / 2 * factors.areaFactor();
}

QString MeasurementUtils::formatDistance(MeasurementSystem system, double feet) {
  if (system == MeasurementSystem::metric) {
    const double metres = feet * MeasurementUtils::kMetresPerFoot;
    // The threshold is tested before rounding: 0.99996 m reads "100.0 cm".
    if (metres >= 1)
      return QString::fromStdString(toStringAsFixed(metres, 2)) + QStringLiteral(" m");
    return QString::fromStdString(toStringAsFixed(metres * 100, 1)) + QStringLiteral(" cm");
  }
  // Rounding total inches before splitting carries into the feet: 5.99 ft is 71.88 in, rounds to
  // 72 and reads 6 feet 0, never 5 feet 12.
  const auto inches = static_cast<long long>(std::round(feet * 12));
  const long long wholeFeet = inches / 12;
  const long long remainder = ((inches % 12) + 12) % 12;
  return QString::number(wholeFeet) + QStringLiteral("\u2019") + QString::number(remainder) +
         QStringLiteral("\u2019\u2019");
}

QString MeasurementUtils::formatArea(MeasurementSystem system, double squareFeet) {
  if (system == MeasurementSystem::metric)
    return QString::fromStdString(
               toStringAsFixed(squareFeet * MeasurementUtils::kSquareMetresPerSquareFoot, 2)) +
           QStringLiteral(" m\u00B2");
  return QString::fromStdString(toStringAsFixed(squareFeet, 2)) + QStringLiteral(" ft\u00B2");
}

QString twoDecimals(double value) {
  // A cut-out priced at nothing costs (0 + 0) × −qty, a negative zero.
  const std::string text = toStringAsFixed(value, 2);
  // Comparing the text also catches small negatives such as -0.004, which become zero only by
  // rounding.
  return QString::fromStdString(text == "-0.00" ? std::string("0.00") : text);
}

} // namespace tavrin
