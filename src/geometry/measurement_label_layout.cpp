/*
 * Turns a measurement into a placed label: its texts, its box and a painter that has already
 * measured the lines. The texts are composed first and handed to the painter, whose size plus
 * margins gives the box, which is then centred on the configured or default position. One clamped
 * scale multiplies both font size and margins, so the label grows evenly. An area computed for
 * lack of a cached total and the default position use the same choice of outline.
 */
#include "geometry/measurement_label_layout.h"

#include "geometry/area_perimeter_geometry.h"
#include "geometry/measurement_segment_geometry.h"
#include "geometry/measurement_utils.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tavrin {

namespace {

constexpr double kMetresPerFoot = MeasurementUtils::kMetresPerFoot;
constexpr double kSquareMetresPerSquareFoot = MeasurementUtils::kSquareMetresPerSquareFoot;
// Text is shaped at this pixel size without hinting and scaled to the label's size, so widths
// are exact fractions of the font size on every paint device.
constexpr int kShapingPixelSize = 256;

// Refers to the measurement's own vectors without copying them, so an Outline must not outlive the
// measurement it came from.
struct Outline {
  const std::vector<QPointF> &points;
  const std::vector<CanvasMeasurementSegment> &segments;
};

bool isArea(const CanvasMeasurement &measurement) {
  return measurement.measurementType == CanvasMeasurmentType::areaMeasurement;
}

// The outline a label belongs to: an area's main part (or first part) of at least 3 points.
Outline primaryOutline(const CanvasMeasurement &measurement) {
  if (isArea(measurement)) {
    const auto &parts = measurement.parts;
    const auto hasRing = [](const MeasurementPart &part) { return part.points.size() >= 3; };
    // A main part with too few points does not end the search: with a two-point main part and a
    // four-point added one, the label belongs to the added part. If no part qualifies, the
    // measurement's own points serve.
    auto part = std::find_if(parts.begin(), parts.end(), [&](const MeasurementPart &p) {
      return p.relation == MeasurementRelation::main && hasRing(p);
    });
    if (part == parts.end())
      part = std::find_if(parts.begin(), parts.end(), hasRing);
    if (part != parts.end())
      return {part->points, part->segments};
  }
  return {measurement.points, measurement.segments};
}

} // namespace

// Keeps each line's width so that paint can centre lines without measuring again. The body reads
// m_lines because `lines` has been moved from. At font size 16 the factor is 16 / 256 = 0.0625, so
// an advance of 1280 counts as 80 units, and two lines are 2 × 1.15 × 16 = 36.8 high.
MeasurementLabelTextPainter::MeasurementLabelTextPainter(std::vector<Line> lines, double fontSize,
                                                         QColor color)
    : m_lines(std::move(lines)), m_fontSize(fontSize), m_color(color) {
  const double toCanvas = m_fontSize / kShapingPixelSize;
  double width = 0;
  for (const Line &line : m_lines) {
    const double lineWidth = QFontMetricsF(fontFor(line)).horizontalAdvance(line.text) * toCanvas;
    m_lineWidths.push_back(lineWidth);
    width = std::max(width, lineWidth);
  }
  m_size = QSizeF(width, m_lines.size() * MeasurementLabelLayout::kLineHeight * m_fontSize);
}

// Measuring and painting both take their font from here; a setting applied to only one of them
// would make the drawn text differ from its measured width.
QFont MeasurementLabelTextPainter::fontFor(const Line &line) const {
  QFont font;
  font.setPixelSize(kShapingPixelSize);
  font.setWeight(static_cast<QFont::Weight>(line.weight));
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(true);
  return font;
}

void MeasurementLabelTextPainter::paint(QPainter &painter, QPointF topLeft) const {
  // A font size of zero would make toCanvas zero, and the centring below divides by it.
  if (m_fontSize <= 0)
    return;
  const double toCanvas = m_fontSize / kShapingPixelSize;
  const double lineHeight = MeasurementLabelLayout::kLineHeight * kShapingPixelSize;
  // Saving and restoring keeps the caller's transform, pen and font. Translating before scaling
  // leaves `topLeft` in canvas units; in the other order it would be multiplied by toCanvas too.
  painter.save();
  painter.translate(topLeft);
  painter.scale(toCanvas, toCanvas);
  painter.setPen(m_color);
  for (size_t i = 0; i < m_lines.size(); ++i) {
    const QFont font = fontFor(m_lines[i]);
    const QFontMetricsF metrics(font);
    // The extra line height is shared above and below the glyphs in their own proportion.
    const double glyphHeight = metrics.ascent() + metrics.descent();
    // With an ascent of 200 and a descent of 50, the line height of 294.4 puts the first baseline
    // at 200 × 294.4 / 250 = 235.52. The check avoids dividing by a zero glyph height.
    const double baseline =
        i * lineHeight + (glyphHeight > 0 ? metrics.ascent() * lineHeight / glyphHeight : 0);
    const double x = (m_size.width() - m_lineWidths[i]) / 2 / toCanvas;
    painter.setFont(font);
    painter.drawText(QPointF(x, baseline), m_lines[i].text);
  }
  painter.restore();
}

// Halving the slack between box and text gives back the margins without needing the label scale: a
// 100 × 48.8 box around 80 × 36.8 text gives an offset of 10 and 6.
QPointF MeasurementLabelGeometry::textOrigin() const {
  return rect.topLeft() + QPointF((size.width() - textPainter.size().width()) / 2,
                                  (size.height() - textPainter.size().height()) / 2);
}

bool MeasurementLabelLayout::isVisible(const CanvasMeasurement &measurement) {
  return measurement.labelConfig.show &&
         (isArea(measurement) ||
          measurement.measurementType == CanvasMeasurmentType::linearMeasurement);
}

double MeasurementLabelLayout::scaleFor(const CanvasMeasurement &measurement) {
  return std::clamp(measurement.labelConfig.scale, kMinScale, kMaxScale);
}

QString MeasurementLabelLayout::titleFor(const CanvasMeasurement &measurement) {
  const QString title = measurement.label.trimmed();
  if (!title.isEmpty())
    return title;
  return isArea(measurement) ? QStringLiteral("Area") : QStringLiteral("Linear");
}

QString MeasurementLabelLayout::valueFor(const CanvasMeasurement &measurement,
                                         MeasurementSystem system,
                                         const std::optional<Scale> &scale) {
  const bool metric = system == MeasurementSystem::metric;
  if (isArea(measurement)) {
    const Outline outline = primaryOutline(measurement);
    const double squareFeet = measurement.area.has_value()
                                  ? *measurement.area
                                  : MeasurementSegmentGeometry::calculateAreaSqFt(
                                        outline.points, scale, outline.segments);
    return metric ? twoDecimals(squareFeet * kSquareMetresPerSquareFoot) + QStringLiteral(" SQ M")
                  : twoDecimals(squareFeet) + QStringLiteral(" SQ FT");
  }
  const double feet = measurement.linearDistance.has_value()
                          ? *measurement.linearDistance
                          : MeasurementSegmentGeometry::calculateDistanceInFeet(
                                false, measurement.points, scale, measurement.segments);
  return metric ? twoDecimals(feet * kMetresPerFoot) + QStringLiteral(" M")
                : twoDecimals(feet) + QStringLiteral(" FT");
}

std::optional<QString> MeasurementLabelLayout::perimeterFor(const CanvasMeasurement &measurement,
                                                            MeasurementSystem system,
                                                            const std::optional<Scale> &scale) {
  if (!isArea(measurement) || measurement.labelConfig.hidePerimeter)
    return std::nullopt;
  // Passes the whole measurement, not the primary outline. Without a value the line is left out,
  // and the label becomes one line shorter.
  const AreaPerimeter perimeter = AreaPerimeterGeometry::calculate(measurement, scale);
  if (!perimeter.value)
    return std::nullopt;
  if (system == MeasurementSystem::metric)
    return QStringLiteral("P ") + twoDecimals(*perimeter.value * kMetresPerFoot) +
           QStringLiteral(" M");
  return QStringLiteral("P ") + twoDecimals(*perimeter.value) + QStringLiteral(" FT");
}

MeasurementLabelTextPainter
MeasurementLabelLayout::textPainterFor(const CanvasMeasurement &measurement,
                                       const std::optional<QString> &perimeter,
                                       const QString &title, const QString &value) {
  const CanvasMeasurementLabelConfig &config = measurement.labelConfig;
  std::vector<MeasurementLabelTextPainter::Line> lines{{title, kTitleWeight},
                                                       {value, kValueWeight}};
  if (perimeter)
    lines.push_back({*perimeter, kValueWeight});
  // The clamped scale goes into the font size: the default 16 with a configured scale of 3 becomes
  // 16 × 2.5 = 40.
  return MeasurementLabelTextPainter(
      std::move(lines), config.fontSize.value_or(kDefaultFontSize) * scaleFor(measurement),
      config.textColor.value_or(QColor(Qt::black)));
}

QPointF MeasurementLabelLayout::defaultPositionFor(const CanvasMeasurement &measurement) {
  return boundsFor(primaryOutline(measurement).points).center();
}

QRectF MeasurementLabelLayout::boundsFor(const std::vector<QPointF> &points) {
  if (points.empty())
    return {};
  // Starts from the first point, not from zero, which would stretch the bounds to the origin when
  // the points all lie to one side of it.
  double left = points.front().x(), right = left;
  double top = points.front().y(), bottom = top;
  for (const QPointF &p : points) {
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    top = std::min(top, p.y());
    bottom = std::max(bottom, p.y());
  }
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

MeasurementLabelGeometry MeasurementLabelLayout::geometryFor(const CanvasMeasurement &measurement,
                                                             MeasurementSystem system,
                                                             const std::optional<Scale> &scale) {
  QString title = titleFor(measurement);
  QString value = valueFor(measurement, system, scale);
  std::optional<QString> perimeter = perimeterFor(measurement, system, scale);
  // The painter takes copies of the texts, so it has to be built before they are moved into the
  // result below.
  MeasurementLabelTextPainter painter = textPainterFor(measurement, perimeter, title, value);
  const double labelScale = scaleFor(measurement);
  const QSizeF size =
      painter.size() + QSizeF(2 * kHorizontalMargin * labelScale, 2 * kVerticalMargin * labelScale);
  const QPointF center = measurement.labelConfig.position.value_or(defaultPositionFor(measurement));
  const QRectF rect(center - QPointF(size.width() / 2, size.height() / 2), size);
  return {center,
          rect,
          size,
          std::move(title),
          std::move(value),
          std::move(perimeter),
          std::move(painter)};
}

} // namespace tavrin
