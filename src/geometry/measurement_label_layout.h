// Placement, text and size of measurement labels in canvas units: the one source that the canvas
// painter, hit testing, dragging and the label previews share.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/measurement_enums.h"
#include "domain/scale.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace tavrin {

// The lines of a label laid out without a width limit: centred, left-to-right, each line
// 1.15 × the font size high. Measures in canvas units and paints exactly what it measured,
// whatever the paint device's resolution.
class MeasurementLabelTextPainter {
public:
  struct Line {
    QString text;
    int weight = 500; // CSS-style weight
  };

  MeasurementLabelTextPainter(std::vector<Line> lines, double fontSize, QColor color);

  const std::vector<Line> &lines() const { return m_lines; }
  double fontSize() const { return m_fontSize; }
  QColor color() const { return m_color; }
  // Width of the widest line by the height of all lines.
  QSizeF size() const { return m_size; }
  // Draws the lines with their box's top-left corner at `topLeft` (canvas units).
  void paint(QPainter &painter, QPointF topLeft) const;

private:
  QFont fontFor(const Line &line) const;

  std::vector<Line> m_lines;
  double m_fontSize;
  QColor m_color;
  std::vector<double> m_lineWidths; // canvas units
  QSizeF m_size;
};

struct MeasurementLabelGeometry {
  QPointF center; // the configured position, else the default position
  QRectF rect;    // `size` centred on `center`; hit testing and dragging use it
  QSizeF size;    // text size plus the inner margins
  QString title;
  QString value;
  std::optional<QString> perimeter;
  MeasurementLabelTextPainter textPainter;

  // Where the painter puts the text: the box's corner inside the inner margin.
  QPointF textOrigin() const;
};

class MeasurementLabelLayout {
public:
  MeasurementLabelLayout() = delete;

  static constexpr double kMinScale = 0.5;
  static constexpr double kMaxScale = 2.5;
  static constexpr double kDefaultFontSize = 16;
  static constexpr double kLineHeight = 1.15; // × font size
  static constexpr int kTitleWeight = 600;
  static constexpr int kValueWeight = 500;
  static constexpr double kHorizontalMargin = 10; // each side, × label scale
  static constexpr double kVerticalMargin = 6;    // each side, × label scale

  // Shown, and the measurement is an area or linear.
  static bool isVisible(const CanvasMeasurement &measurement);
  // The configured label scale clamped to 0.5…2.5.
  static double scaleFor(const CanvasMeasurement &measurement);
  // The trimmed label, else "Area" or "Linear".
  static QString titleFor(const CanvasMeasurement &measurement);
  // "92.90 SQ M", "1000.00 SQ FT", "3.05 M" or "10.00 FT" from the cached total (computed from
  // the main outline when absent).
  static QString valueFor(const CanvasMeasurement &measurement, MeasurementSystem system,
                          const std::optional<Scale> &scale);
  // "P 40.00 FT" for an area whose label shows its perimeter and whose perimeter has a length.
  static std::optional<QString> perimeterFor(const CanvasMeasurement &measurement,
                                             MeasurementSystem system,
                                             const std::optional<Scale> &scale);
  static MeasurementLabelTextPainter textPainterFor(const CanvasMeasurement &measurement,
                                                    const std::optional<QString> &perimeter,
                                                    const QString &title, const QString &value);
  // The centre of the main outline's bounds; the origin without points.
  static QPointF defaultPositionFor(const CanvasMeasurement &measurement);
  // Axis-aligned bounds; the empty rectangle at the origin for no points.
  static QRectF boundsFor(const std::vector<QPointF> &points);
  static MeasurementLabelGeometry geometryFor(const CanvasMeasurement &measurement,
                                              MeasurementSystem system,
                                              const std::optional<Scale> &scale);
};

} // namespace tavrin
