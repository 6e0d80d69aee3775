/*
 * Paints takeoffs through a real QPainter onto a device that records instead of drawing, then
 * checks sizes and positions in device pixels. The device owns the engine; the engine remembers
 * the latest pen, brush and transform and uses them to turn each path or ellipse into a stroke or
 * dot. Tests can thus compare exact widths and centres without reading anti-aliased pixels. The
 * remaining tests check the page size and the drawing order directly.
 */
#include "export/model/thumbnail_takeoff_painter.h"

#include "export_test_support.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::exportMeasurement;

namespace {

// Records what is drawn in device pixels: stroke widths and dot radii and centres.
class RecordingEngine final : public QPaintEngine {
public:
  struct Stroke {
    double width;
  };
  struct Dot {
    QPointF centre;
    double radius;
    bool filled;
  };

  // Claiming all features makes QPainter pass paths and transforms on unchanged instead of
  // emulating them, which would hide the values to be recorded.
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice *) override { return true; }
  bool end() override { return true; }
  Type type() const override { return User; }
  // Only the parts marked dirty are taken over, so the members keep their last value between
  // calls.
  void updateState(const QPaintEngineState &state) override {
    if (state.state() & DirtyPen)
      m_pen = state.pen();
    if (state.state() & DirtyBrush)
      m_brush = state.brush();
    if (state.state() & DirtyTransform)
      m_transform = state.transform();
  }
  // A path filled without a pen is not a stroke and is left out, so an area adds one entry for its
  // outline.
  void drawPath(const QPainterPath &) override {
    if (m_pen.style() != Qt::NoPen)
      strokes.push_back({m_pen.widthF() * scale()});
  }
  void drawEllipse(const QRectF &rect) override {
    dots.push_back({m_transform.map(rect.center()), rect.width() / 2 * scale(),
                    m_brush.style() != Qt::NoBrush});
  }
  // Has to be overridden because it is pure virtual in QPaintEngine.
  void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
  void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}

  std::vector<Stroke> strokes;
  std::vector<Dot> dots;

private:
  // The determinant is the factor for areas, so its root is the one for lengths: a scale of 0.5
  // gives 0.25 and back 0.5. This holds for uniform scaling; abs covers mirrored transforms.
  double scale() const { return std::sqrt(std::abs(m_transform.determinant())); }
  QPen m_pen;
  QBrush m_brush;
  QTransform m_transform;
};

class RecordingDevice final : public QPaintDevice {
public:
  explicit RecordingDevice(QSize size) : m_size(size) {}
  QPaintEngine *paintEngine() const override { return &engine; }
  // Mutable because paintEngine is const but must return a pointer the painter can write through.
  mutable RecordingEngine engine;

protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
    case PdmWidth:
      return m_size.width();
    case PdmHeight:
      return m_size.height();
    case PdmDevicePixelRatioScaled:
      // Qt divides this metric by the same constant, so the result is a ratio of 1. The plain 1 of
      // the default branch would give almost zero.
      return int(devicePixelRatioFScale());
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return 96;
    default:
      return 1;
    }
  }

private:
  QSize m_size;
};

CanvasMeasurement takeoff(CanvasMeasurmentType type, std::vector<QPointF> points) {
  CanvasMeasurement m = exportMeasurement("m", type);
  m.points = std::move(points);
  m.pointCount = int(m.points.size());
  m.outlineWidth = 1.0;
  m.counterDotRadius = 2.0;
  return m;
}

// The result refers to the engine inside the device, so the device must outlive it.
RecordingEngine &paintInto(RecordingDevice &device, const ProjectPage &page, QSizeF imageSize) {
  const ThumbnailTakeoffPainter painter(page, orderedThumbnailTakeoffs(page.measurements),
                                        imageSize);
  QPainter p(&device);
  painter.paint(p, QSizeF(device.width(), device.height()));
  return device.engine;
}

TEST(ThumbnailTakeoffPainter, TinyThumbnailOfALargePageKeepsStrokesAndDotsLegible) {
  ProjectPage page;
  page.measurements = {
      takeoff(CanvasMeasurmentType::linearMeasurement, {{300, 300}, {4000, 300}}),
      takeoff(CanvasMeasurmentType::areaMeasurement, {{400, 400}, {3000, 400}, {3000, 2000}}),
      takeoff(CanvasMeasurmentType::countMarker, {{1000, 1000}, {2000, 2000}})};
  // At 72 pixels for 8000 the scale is about 0.009, so a width of 1 and a radius of 2 would vanish
  // without the minimum sizes.
  RecordingDevice device({72, 92});
  const RecordingEngine &drawn = paintInto(device, page, {8000, 6000});

  ASSERT_EQ(drawn.strokes.size(), 2u); // the line, the area's outline (its fill has no pen)
  EXPECT_NEAR(drawn.strokes[0].width, ThumbnailTakeoffPainter::kMinLineWidth, 1e-6);
  EXPECT_NEAR(drawn.strokes[1].width, ThumbnailTakeoffPainter::kMinAreaOutline, 1e-6);
  ASSERT_EQ(drawn.dots.size(), 4u); // a filled dot and a ring for each point
  for (const auto &dot : drawn.dots)
    EXPECT_NEAR(dot.radius, ThumbnailTakeoffPainter::kMinDotRadius, 1e-6);
}

TEST(ThumbnailTakeoffPainter, PageRasterisedAtTwoPixelsPerPointDrawsInPoints) {
  ProjectPage page;
  // 2000 by 1000 image pixels make 1000 by 500 points, with the middle at 500, 250. The marker's
  // canvas position lies 200 further along each axis, and it must land in the middle of the 200 by
  // 100 device.
  page.pxPerPdfPoint = 2;
  // The middle of a 1000 × 500 pt page, in canvas units.
  page.measurements = {takeoff(CanvasMeasurmentType::countMarker, {{700, 450}})};
  RecordingDevice device({200, 100});
  const RecordingEngine &drawn = paintInto(device, page, {2000, 1000});
  ASSERT_FALSE(drawn.dots.empty());
  EXPECT_NEAR(drawn.dots[0].centre.x(), 100, 1e-6);
  EXPECT_NEAR(drawn.dots[0].centre.y(), 50, 1e-6);
}

TEST(ThumbnailTakeoffPainter, PageSizeFallsBackFromRatioToPointsToPixels) {
  ProjectPage page;
  EXPECT_EQ(ThumbnailTakeoffPainter(page, {}, {800, 600}).pageSize(), QSizeF(800, 600));
  page.pdfPageWidthPts = 400;
  page.pdfPageHeightPts = 300;
  EXPECT_EQ(ThumbnailTakeoffPainter(page, {}, {800, 600}).pageSize(), QSizeF(400, 300));
  // The ratio wins although the points are still set: 800 / 4 = 200 and 600 / 4 = 150.
  page.pxPerPdfPoint = 4;
  EXPECT_EQ(ThumbnailTakeoffPainter(page, {}, {800, 600}).pageSize(), QSizeF(200, 150));
}

TEST(ThumbnailTakeoffPainter, DrawsLinesThenAreasThenCountsAndLeavesTheRestOut) {
  using enum CanvasMeasurmentType;
  std::vector<CanvasMeasurement> list;
  int i = 0;
  // The uid is the position in this list. The two lines, 4 and 8, come first in their given order,
  // then area 2 and count 1; the added and removed areas are left out as well as notes, scale and
  // idle.
  for (const auto type : {note, countMarker, areaMeasurement, setScale, linearMeasurement,
                          addAreaMeasurement, removeAreaMeasurement, idle, linearMeasurement})
    list.push_back(exportMeasurement(QString::number(i++), type));
  std::vector<QString> order;
  for (const auto &m : orderedThumbnailTakeoffs(list))
    order.push_back(m.uid);
  EXPECT_EQ(order, (std::vector<QString>{"4", "8", "2", "1"}));
}

} // namespace
