/*
 * Checks canvas drawing by painting into small in-memory images and reading pixels back, with no
 * reference pictures. A drawing test fills a CanvasPainterInputs, hands it with a view transform
 * to painted(), and examines the result through inked(), inkedInColumn() and inkedRunsInRow() or
 * by exact colour. Zoom reaches the painter twice, in the inputs and in the transform, and tests
 * of drawn sizes must give both the same value. The other tests call the helper's sizing and
 * predicate functions, or the painter's repaint and highlight checks, without drawing.
 */
#include "canvas/model/canvas_helper.h"
#include "canvas/model/canvas_painter_mobile.h"
#include "canvas/model/file_processing_notifier.h"
#include "measurement_fixtures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

constexpr QRgb kPaper = 0xFFFFFFFF;

// The painter run on a white image of `size` through `view`.
QImage painted(const CanvasPainterInputs &inputs, const QTransform &view,
               QSize size = QSize(200, 200)) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(kPaper);
  QPainter painter(&image);
  // The view goes in separately from `inputs`, so a caller that changes the zoom must set
  // `inputs.zoom` as well; nothing here keeps the two in step.
  CanvasPainterMobile(inputs).paint(painter, view);
  return image;
}

QTransform zoomed(double zoom, QPointF offset = {}) {
  return QTransform(zoom, 0, 0, zoom, offset.x(), offset.y());
}

// The comparison is exact, so a faint antialiased edge pixel counts as ink. Thickness checks built
// on this need a tolerance of a pixel or two.
bool inked(const QImage &image, int x, int y) { return image.pixel(x, y) != kPaper; }

// Inked pixels along column `x` between rows `from` and `to`.
int inkedInColumn(const QImage &image, int x, int from, int to) {
  int count = 0;
  // `to` is exclusive: rows 40 to 60 examine 20 pixels, 40 through 59.
  for (int y = from; y < to; ++y)
    count += inked(image, x, y) ? 1 : 0;
  return count;
}

// Runs of inked pixels along row `y`.
int inkedRunsInRow(const QImage &image, int y) {
  int runs = 0;
  bool inside = false;
  for (int x = 0; x < image.width(); ++x) {
    const bool now = inked(image, x, y);
    // A run is counted only at the step from paper to ink, so a solid line gives 1 whatever its
    // length, and ink at x = 0 counts because the row starts outside a run.
    runs += now && !inside ? 1 : 0;
    inside = now;
  }
  return runs;
}

CanvasMeasurement counter(std::vector<QPointF> points) {
  CanvasMeasurement m;
  // The uid is fixed, so two of these in one state would be duplicates, and duplicate uids are
  // drawn once.
  m.uid = "c1";
  m.measurementType = CanvasMeasurmentType::countMarker;
  m.points = std::move(points);
  m.outlineColor = QColor(Qt::black);
  return m;
}

} // namespace

// The cases fit base / zoom held between 0.4 and 8 canvas units: 2 / 10 = 0.2 is raised to 0.4, 2
// / 0.1 = 20 is cut to 8, and 32 / 10 = 3.2 passes unchanged.
TEST(CanvasHelper, ClampedRadiusKeepsScreenSizeWithinBounds) {
  const struct {
    double base, zoom, expected;
  } cases[] = {{2, 1, 2}, {2, 10, 0.4}, {2, 0.1, 8}, {32, 1, 8}, {32, 4, 8}, {32, 10, 3.2}};
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(CanvasHelper::clampedRadius(c.base, c.zoom), c.expected)
        << c.base << " at zoom " << c.zoom;
}

TEST(CanvasPainter, LineWidthFollowsTheZoomWithinBounds) {
  // A horizontal line of outline width 2 across y = 50: device thickness = corrected × zoom.
  const struct {
    double zoom;
    int pixels;
  } cases[] = {{1, 2}, {10, 4}};
  // At zoom 10 the corrected width is 0.4 units, which the view enlarges to 4 pixels; at zoom 1
  // the width of 2 stays as it is.
  for (const auto &c : cases) {
    CanvasPainterInputs in;
    in.zoom = c.zoom;
    // Dividing by the zoom keeps the line on device row 50 across the whole image: at zoom 10 it
    // runs from (0, 5) to (20, 5) in canvas units.
    auto line = linearRun({{0, 50 / c.zoom}, {200 / c.zoom, 50 / c.zoom}});
    line.outlineWidth = 2;
    line.outlineColor = QColor(Qt::black);
    in.state.allLinearLines = {line};
    const QImage image = painted(in, zoomed(c.zoom));
    EXPECT_NEAR(inkedInColumn(image, 100, 40, 60), c.pixels, 1) << "zoom " << c.zoom;
  }
}

TEST(CanvasPainter, CountDotRadiusIsCorrectedFromItsDefault) {
  const struct {
    double zoom;
    // Canvas radius times zoom: 8 × 1 = 8, 8 × 4 = 32 and 3.2 × 10 = 32, following the same bounds
    // as clampedRadius with a base of 32.
    double screenRadius;
  } cases[] = {{1, 8}, {4, 32}, {10, 32}};
  for (const auto &c : cases) {
    CanvasPainterInputs in;
    in.zoom = c.zoom;
    in.state.allCounterMarkers = {counter({{100 / c.zoom, 100 / c.zoom}})};
    const QImage image = painted(in, zoomed(c.zoom));
    // Column 100 passes through the dot's centre, so the ink in it is the diameter, 64 pixels at
    // zoom 4.
    EXPECT_NEAR(inkedInColumn(image, 100, 0, 200), 2 * c.screenRadius, 2) << "zoom " << c.zoom;
  }
}

TEST(CanvasPainter, SubtractRunIsDashedAndMainRunSolid) {
  CanvasPainterInputs in;
  // Both parts belong to one measurement and share its width and colour, so only their relation
  // can make the two rows differ.
  auto line = linearRun({{10, 40}, {190, 40}},
                        {part(MeasurementRelation::main, {{10, 40}, {190, 40}}, "a"),
                         part(MeasurementRelation::subtract, {{10, 120}, {190, 120}}, "b")});
  line.outlineWidth = 2;
  line.outlineColor = QColor(Qt::black);
  in.state.allLinearLines = {line};
  const QImage image = painted(in, zoomed(1));
  EXPECT_EQ(inkedRunsInRow(image, 40), 1);
  EXPECT_GT(inkedRunsInRow(image, 120), 5);
}

TEST(CanvasPainter, RemovedPartInsideTheOutlineIsAHole) {
  CanvasPainterInputs in;
  auto area = areaOfParts({part(MeasurementRelation::main, rectPoints(20, 20, 160, 160), "a"),
                           part(MeasurementRelation::subtract, rectPoints(80, 80, 40, 40), "b")});
  area.fillColor = QColor(Qt::blue);
  // Full opacity lets the fill be compared as an exact colour; a translucent one would blend with
  // the paper.
  area.fillColorOpacity = 1.0;
  in.state.allAreaLines = {area};
  const QImage image = painted(in, zoomed(1));
  // (50, 50) lies in the main part alone and (100, 100) in both, so the second pixel is paper only
  // if the subtract part is cut out of the fill.
  EXPECT_EQ(image.pixel(50, 50), QColor(Qt::blue).rgba());
  EXPECT_EQ(image.pixel(100, 100), kPaper);
}

TEST(CanvasPainter, ClosingHintShowsWithinThreeUnitsOfTheFirstPoint) {
  const struct {
    // The limit itself is included: a crosshair at x = 103 shows the hint, one at 103.01 does not.
    double distance;
    bool shown;
  } cases[] = {{3.0, true}, {3.01, false}};
  for (const auto &c : cases) {
    CanvasPainterInputs in;
    in.zoom = 0.1; // a large hint (8 units) so it shows beyond the placed dot
    int hints = 0;
    // Counting calls of the callback instead of pixels keeps the check independent of the hint's
    // look, and also catches a hint reported twice in one paint.
    in.onClosingHint = [&hints] { ++hints; };
    in.state.mode = CanvasMeasurmentType::areaMeasurement;
    in.state.currentAreaPoints = {{100, 100}, {150, 100}};
    in.state.crosshairCanvasPosition = QPointF(100 + c.distance, 100);
    painted(in, zoomed(1));
    EXPECT_EQ(hints, c.shown ? 1 : 0) << c.distance;
  }
}

TEST(CanvasPainter, EditedLineShowsWhiteHandlesOnItsVertices) {
  CanvasPainterInputs in;
  auto line = linearRun({{40, 100}, {160, 100}});
  line.outlineColor = QColor(Qt::black);
  line.outlineWidth = 2;
  in.state.allLinearLines = {line};
  const QImage plain = painted(in, zoomed(1));
  EXPECT_TRUE(inked(plain, 40, 100));
  EXPECT_EQ(plain.pixel(40, 105), kPaper); // no handle: only the 2-unit line
  // The line stays in allLinearLines while it is edited, so the white centres asserted below also
  // prove that the handles are painted over the line.
  in.editingMeasurement = line;
  const QImage image = painted(in, zoomed(1));
  EXPECT_EQ(image.pixel(40, 105), QColor(Qt::black).rgba()); // the handle's ring
  EXPECT_EQ(image.pixel(40, 100), kPaper);                   // its white centre
  EXPECT_EQ(image.pixel(100, 100), kPaper);                  // the midpoint handle's
}

TEST(CanvasPainter, CloseScalePointsDrawOnlyTheirDots) {
  CanvasPainterInputs in;
  Scale scale = uniformScale(0.1);
  scale.feet = 10;
  in.state.scale = scale;
  in.state.mode = CanvasMeasurmentType::setScale;
  // The points are 0.0005 units apart, so their dots merge into a single run of ink. Row 120 is
  // checked for anything drawn beyond them.
  in.state.currentScalePoints = {{100, 100}, {100.0005, 100}};
  const QImage close = painted(in, zoomed(1));
  EXPECT_TRUE(inked(close, 100, 100));
  EXPECT_FALSE(inked(close, 100, 120));
  EXPECT_EQ(inkedRunsInRow(close, 100), 1);
  in.state.currentScalePoints = {{20, 100}, {180, 100}};
  EXPECT_TRUE(inked(painted(in, zoomed(1)), 60, 100)); // the guide line between them
}

TEST(CanvasPainter, DuplicateUidsAreDrawnOnce) {
  CanvasPainterInputs in;
  auto line = linearRun({{10, 100}, {190, 100}});
  // The colour must be translucent for a second drawing to show. Over white, alpha 100 leaves 155
  // in each channel where the line covers the pixel; drawn twice it would leave about 94.
  line.outlineColor = QColor(0, 0, 0, 100);
  in.state.allLinearLines = {line, line};
  const QRgb once = painted(in, zoomed(1)).pixel(100, 100);
  in.state.allLinearLines = {line};
  EXPECT_EQ(painted(in, zoomed(1)).pixel(100, 100), once);
}

// Length texts of 14 units come out 14 × zoom pixels tall; below 4 they cannot be read and
// are left out. The text sits just above the line's midpoint at (100, 100).
TEST(CanvasPainter, LengthTextsTooSmallToReadAreLeftOut) {
  const struct {
    // The limit falls between the two middle cases: 14 × 0.3 = 4.2 pixels is still drawn, 14 ×
    // 0.25 = 3.5 is not.
    double zoom;
    bool shown;
  } cases[] = {{1, true}, {0.3, true}, {0.25, false}, {0.1, false}};
  for (const auto &c : cases) {
    CanvasPainterInputs in;
    in.zoom = c.zoom;
    in.showMeasurementText = true;
    in.state.scale = Scale{.uniformFactor = 0.05};
    auto line = linearRun({{0, 100 / c.zoom}, {200 / c.zoom, 100 / c.zoom}});
    line.outlineColor = QColor(Qt::black);
    in.state.allLinearLines = {line};
    const QImage image = painted(in, zoomed(c.zoom));
    int ink = 0;
    for (int x = 80; x < 120; ++x)
      ink += inkedInColumn(image, x, 80, 97);
    EXPECT_EQ(ink > 0, c.shown) << "zoom " << c.zoom;
  }
}

TEST(CanvasPainter, RepaintsOnlyWhenWhatIsDrawnChanged) {
  CanvasPainterInputs in;
  // `first` has to keep the inputs as they are now, because `in` is changed afterwards and each
  // new painter is compared with it.
  const CanvasPainterMobile first(in);
  EXPECT_FALSE(CanvasPainterMobile(in).shouldRepaint(first));
  in.zoom = 2;
  EXPECT_TRUE(CanvasPainterMobile(in).shouldRepaint(first));
  // Zoom goes back to its first value so that the fill flag is the only difference in the next
  // comparison.
  in.zoom = 1;
  in.showFillAreaColor = false; // not compared
  EXPECT_FALSE(CanvasPainterMobile(in).shouldRepaint(first));
  in.state.mode = CanvasMeasurmentType::linearMeasurement;
  EXPECT_TRUE(CanvasPainterMobile(in).shouldRepaint(first));
}

// A part id is returned only if the reference carries the line's uid, \"l1\", and a non-empty
// part; otherwise the result is nullopt and not an empty string.
TEST(CanvasPainter, HighlightedPartIdNamesOnlyThatMeasurement) {
  const auto line = linearRun({{0, 0}, {1, 1}});
  EXPECT_EQ(CanvasPainterMobile::highlightedPartIdFor(MeasurementPartRef{"l1", "p2"}, line),
            QString("p2"));
  EXPECT_EQ(CanvasPainterMobile::highlightedPartIdFor(MeasurementPartRef{"other", "p2"}, line),
            std::nullopt);
  EXPECT_EQ(CanvasPainterMobile::highlightedPartIdFor(MeasurementPartRef{"l1", ""}, line),
            std::nullopt);
}

TEST(CanvasHelper, FitsThePageAndKeepsTheMarginOutside) {
  FileConversionState state;
  // The page counts as 1000 × 500, not as the 2000 × 1000 pixels of its image. The canvas comes
  // out 400 larger each way, 1400 × 900.
  state.background = ImageBackground{1000, 500, QImage(2000, 1000, QImage::Format_RGB32), 2.0};
  const QSizeF canvas = CanvasHelper::determineBackgroundSize(state, QSizeF(1000, 800), 1.0);
  EXPECT_EQ(canvas, QSizeF(1400, 900));
  const QTransform fit = CanvasHelper::initialTransform(canvas, QSizeF(1000, 800));
  // The scale stays 1 and the canvas is centred: (1000 - 1400) / 2 = -200 and (800 - 900) / 2 =
  // -50, which leaves the margin outside the viewport.
  EXPECT_EQ(fit, QTransform(1, 0, 0, 1, -200, -50));
  // Without a background the canvas takes the viewport's size.
  EXPECT_EQ(CanvasHelper::determineBackgroundSize({}, QSizeF(300, 200), 1.0), QSizeF(300, 200));
}

// Each tool looks at its own data: setScale at whether a scale exists, the line tool at its
// points, the area tool at its own. An area needs three points for the second predicate, despite
// its name, and countMarker answers false to both whatever the state holds.
TEST(CanvasHelper, DrawingPredicatesByTool) {
  const struct {
    CanvasMeasurmentType mode;
    int linePoints, areaPoints;
    bool scale;
    bool noCurrentLines, atLeastTwo;
  } cases[] = {
      {CanvasMeasurmentType::setScale, 0, 0, false, true, false},
      {CanvasMeasurmentType::setScale, 0, 0, true, false, true},
      {CanvasMeasurmentType::linearMeasurement, 0, 0, false, true, false},
      {CanvasMeasurmentType::linearMeasurement, 1, 0, false, false, false},
      {CanvasMeasurmentType::linearMeasurement, 2, 0, false, false, true},
      {CanvasMeasurmentType::areaMeasurement, 0, 2, false, false, false},
      {CanvasMeasurmentType::areaMeasurement, 0, 3, false, false, true},
      {CanvasMeasurmentType::countMarker, 3, 3, true, false, false},
  };
  for (const auto &c : cases) {
    CanvasState state;
    state.mode = c.mode;
    state.currentLinePoints.resize(std::size_t(c.linePoints));
    state.currentAreaPoints.resize(std::size_t(c.areaPoints));
    if (c.scale)
      state.scale = uniformScale(1);
    EXPECT_EQ(CanvasHelper::canvasHasNoCurrentLines(state), c.noCurrentLines);
    EXPECT_EQ(CanvasHelper::canvasCurrentLineHaveAtLeastTwoPoints(state), c.atLeastTwo);
  }
}
