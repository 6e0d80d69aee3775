#include "canvas/model/canvas_painter_mobile.h"
#include "canvas/model/canvas_scene_cache.h"
#include "canvas/model/canvas_scene_layer.h"
#include "measurement_fixtures.h"

#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const QColor kFill(0xEE, 0xEF, 0xF1);
const QSize kSize(320, 240);

// Two lines, an area with a hole, a count and a note, spread over the view at zoom 1 so that no
// length text overlaps another shape (the layer draws them above all finished shapes).
CanvasState sceneState(bool areaLabel = false) {
  CanvasState state;
  state.scale = Scale{.uniformFactor = 0.05};
  auto first = linearRun({{10, 20}, {150, 20}, {150, 90}});
  first.uid = "l1";
  first.outlineColor = QColor(Qt::red);
  auto second = linearRun({{20, 200}, {300, 140}});
  second.uid = "l2";
  state.allLinearLines = {first, second};
  auto area = areaOfParts(
      {MeasurementPart::create({.points = {{180, 30}, {300, 30}, {300, 120}, {180, 120}},
                                .id = "main"}),
       MeasurementPart::create({.points = {{220, 60}, {260, 60}, {260, 90}, {220, 90}},
                                .relation = MeasurementRelation::subtract,
                                .id = "hole"})});
  area.uid = "a1";
  area.labelConfig.show = areaLabel;
  state.allAreaLines = {area};
  CanvasMeasurement count{.uid = "c1", .measurementType = CanvasMeasurmentType::countMarker,
                          .points = {{40, 120}, {70, 130}}};
  state.allCounterMarkers = {count};
  CanvasMeasurement note{.uid = "n1", .measurementType = CanvasMeasurmentType::note};
  note.noteConfig.content = "Check";
  note.noteConfig.position = QPointF(60, 215);
  note.noteConfig.size = QSizeF(100, 60);
  state.allNotes = {note};
  return state;
}

CanvasPainterInputs inputsFor(const CanvasState &state, const CanvasSceneCache *scene) {
  CanvasPainterInputs in;
  in.state = state;
  in.scene = scene;
  in.showMeasurementText = true;
  return in;
}

// The plain painter's frame: everything painted in order on the fill.
QImage plainFrame(const CanvasPainterInputs &in, const QTransform &view) {
  QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(kFill);
  QPainter painter(&image);
  CanvasPainterInputs plain = in;
  plain.scene = nullptr;
  CanvasPainterMobile(plain).paint(painter, view);
  return image;
}

// Pixels of `a` and `b` differing by more than a little in any channel.
int differing(const QImage &a, const QImage &b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
          std::abs(qBlue(p) - qBlue(q)) > 8)
        ++count;
    }
  return count;
}

TEST(CanvasScene, RebuildsOnlyWhatChanged) {
  CanvasState state = sceneState();
  CanvasSceneCache scene;
  ASSERT_TRUE(scene.update(state));
  const quint64 built = scene.revision();
  EXPECT_FALSE(scene.update(state));
  EXPECT_EQ(scene.revision(), built);

  state.allLinearLines[1].points[1] = QPointF(310, 150);
  ASSERT_TRUE(scene.update(state));
  EXPECT_EQ(scene.linear()[0].revision, built) << "the untouched line is kept";
  EXPECT_GT(scene.linear()[1].revision, built);
  EXPECT_EQ(scene.revisionApartFrom("l2"), built) << "only the edited line changed";
  EXPECT_GT(scene.revisionApartFrom(QString()), built);

  state.scale = Scale{.uniformFactor = 0.1};
  scene.update(state);
  EXPECT_GT(scene.linear()[0].revision, built) << "a new scale changes every length text";
  EXPECT_EQ(scene.revisionApartFrom("l2"), scene.revision());
}

TEST(CanvasScene, ShapesHoldTheirOutlinesTextsAndLabel) {
  CanvasSceneCache scene;
  scene.update(sceneState(true));
  const CanvasSceneShape &line = scene.linear()[0];
  EXPECT_EQ(line.runPaths.size(), 1u);
  EXPECT_EQ(line.texts.size(), 2u); // one per segment
  EXPECT_TRUE(line.bounds.contains(QPointF(150, 50)));
  const CanvasSceneShape &area = scene.areas()[0];
  EXPECT_EQ(area.texts.size(), 8u); // both rings' edges
  ASSERT_TRUE(area.label);
  EXPECT_TRUE(area.bounds.contains(area.label->rect));
  EXPECT_TRUE(area.outline.contains(QPointF(190, 40)));
  EXPECT_FALSE(area.outline.contains(QPointF(240, 75))) << "the hole";
}

// The layer with the live layer over it shows what the plain painter shows, after a full paint,
// a pan and a change drawn live only; the pan and the live change paint little or nothing.
// A uid listed twice is drawn once, at its first place, whether the scene holds the shapes or not.
TEST(CanvasScene, ARepeatedUidIsDrawnOnce) {
  CanvasState state = sceneState();
  CanvasMeasurement line = state.allLinearLines[0];
  line.points = {{10, 230}, {300, 230}};
  state.allLinearLines.push_back(line);
  CanvasMeasurement area = areaOfParts(
      {MeasurementPart::create({.points = {{20, 150}, {90, 150}, {90, 190}}, .id = "main"})});
  area.uid = "a1";
  state.allAreaLines.push_back(area);
  CanvasSceneCache scene;
  scene.update(state);
  EXPECT_FALSE(scene.linear()[0].repeated);
  EXPECT_FALSE(scene.linear()[1].repeated);
  EXPECT_TRUE(scene.linear()[2].repeated);
  EXPECT_TRUE(scene.areas()[1].repeated);
  QImage drawn(kSize, QImage::Format_ARGB32_Premultiplied);
  drawn.fill(kFill);
  QPainter painter(&drawn);
  CanvasPainterMobile(inputsFor(state, &scene)).paint(painter, QTransform());
  painter.end();
  EXPECT_EQ(differing(drawn, plainFrame(inputsFor(sceneState(), nullptr), QTransform())), 0);
  EXPECT_EQ(differing(plainFrame(inputsFor(state, nullptr), QTransform()),
                      plainFrame(inputsFor(sceneState(), nullptr), QTransform())),
            0);
}

TEST(CanvasScene, LayerFramesMatchThePlainPainter) {
  CanvasState state = sceneState();
  CanvasSceneCache scene;
  CanvasSceneLayer layer;
  QTransform view;
  const auto frame = [&] {
    scene.update(state);
    const CanvasPainterInputs in = inputsFor(state, &scene);
    // Drawn as the canvas draws it; whatever the layer leaves out shows magenta.
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    layer.render(CanvasPainterMobile(in), view, kSize, 1.0, kFill, &painter);
    CanvasPainterMobile(in).paint(painter, view, CanvasLayer::live);
    painter.end();
    EXPECT_LE(differing(image, plainFrame(in, view)), 20);
  };
  const struct {
    const char *name;
    std::function<void()> change;
    qint64 maxPainted;
  } steps[] = {
      {"first frame", [] {}, qint64(kSize.width()) * kSize.height()},
      {"pan", [&] { view.translate(7, -3); }, 7 * 240 + 3 * 320},
      {"crosshair", [&] { state.crosshairCanvasPosition = QPointF(50, 50); }, 0},
      {"a point drawn",
       [&] {
         state.mode = CanvasMeasurmentType::linearMeasurement;
         state.currentLinePoints = {{30, 60}};
       },
       0},
      {"a finished line moved",
       [&] { state.allLinearLines[0].points[0] = QPointF(12, 24); },
       qint64(kSize.width()) * kSize.height()},
      {"zoom", [&] { view.scale(1.5, 1.5); }, qint64(kSize.width()) * kSize.height()},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    frame();
    EXPECT_LE(layer.lastPaintedPixels(), step.maxPainted);
  }
}

// The layer drawn on a target of any pixel ratio lands there whole and unchanged, band by band or
// after a pan.
TEST(CanvasScene, TheLayerIsCopiedExactlyAtAnyPixelRatio) {
  const CanvasState state = sceneState();
  CanvasSceneCache scene;
  scene.update(state);
  const CanvasPainterInputs in = inputsFor(state, &scene);
  for (const double ratio : {1.0, 1.25, 1.5, 2.0}) {
    SCOPED_TRACE(ratio);
    CanvasSceneLayer layer;
    QTransform view;
    for (const bool pan : {false, true}) {
      if (pan)
        view.translate(4, -4);
      QImage target(kSize * ratio, QImage::Format_ARGB32_Premultiplied);
      target.setDevicePixelRatio(ratio);
      target.fill(Qt::magenta);
      QPainter painter(&target);
      const QImage &below =
          layer.render(CanvasPainterMobile(in), view, kSize, ratio, kFill, &painter);
      painter.end();
      EXPECT_EQ(layer.lastPaintedPixels() < target.width() * target.height(), pan);
      EXPECT_TRUE(target == below);
    }
  }
}

// A length text reaching into the view from beyond an edge is drawn: each view shows what the
// same spot of a larger view shows.
TEST(CanvasScene, TextsReachingInFromBeyondTheViewAreDrawn) {
  CanvasState state;
  state.scale = Scale{.uniformFactor = 0.05};
  state.allLinearLines = {linearRun({{0, 300}, {720, 300}})}; // its text above (360, 300)
  CanvasSceneCache scene;
  scene.update(state);
  const CanvasPainterInputs in = inputsFor(state, &scene);
  const auto paintAt = [&](QPoint corner, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kFill);
    QPainter painter(&image);
    CanvasPainterMobile(in).paint(painter, QTransform::fromTranslate(-corner.x(), -corner.y()));
    return image;
  };
  const QImage whole = paintAt(QPoint(0, 0), QSize(800, 600));
  // Views whose bottom, right and left edges cut through the text, its midpoint past the edge.
  for (const QPoint corner : {QPoint(200, 45), QPoint(24, 150), QPoint(376, 150)}) {
    SCOPED_TRACE(QString("%1,%2").arg(corner.x()).arg(corner.y()).toStdString());
    EXPECT_EQ(differing(paintAt(corner, kSize), whole.copy(QRect(corner, kSize))), 0);
  }
}

// A kept shape's outline is stroked once per frame and filled; it matches the painter's own
// stroke, dashed and curved runs included, at zooms where the pens are wide.
TEST(CanvasScene, KeptStrokesMatchThePaintersOwn) {
  CanvasState state;
  auto curved = linearRun(
      {{20, 40}, {140, 40}, {200, 150}},
      {MeasurementPart::create({.points = {{20, 40}, {140, 40}, {200, 150}}, .id = "main"}),
       MeasurementPart::create({.points = {{40, 200}, {280, 180}},
                                .relation = MeasurementRelation::subtract,
                                .id = "cut"})});
  curved.segments = CanvasMeasurementSegment::chain(3, false);
  curved.segments[0] = CanvasMeasurementSegment::arc(0, 1, QPointF(80, 10));
  state.allLinearLines = {curved};
  state.allAreaLines = {plainArea({{200, 30}, {300, 60}, {260, 120}})};
  CanvasSceneCache scene;
  scene.update(state);
  for (const double zoom : {1.0, 0.5, 2.5}) {
    SCOPED_TRACE(zoom);
    CanvasPainterInputs in = inputsFor(state, &scene);
    in.zoom = zoom;
    const QTransform view = QTransform::fromScale(zoom, zoom);
    QImage kept(kSize, QImage::Format_ARGB32_Premultiplied);
    kept.fill(kFill);
    QPainter painter(&kept);
    CanvasPainterMobile(in).paint(painter, view);
    painter.end();
    EXPECT_LE(differing(kept, plainFrame(in, view)), 4);
  }
}

// With every thread of its pool busy elsewhere the calling thread paints the bands itself.
TEST(CanvasScene, ABusyThreadPoolLeavesTheBandsToTheCaller) {
  const CanvasState state = sceneState();
  CanvasSceneCache scene;
  scene.update(state);
  const CanvasPainterInputs in = inputsFor(state, &scene);
  QThreadPool pool;
  pool.setMaxThreadCount(2);
  QSemaphore gate;
  for (int i = 0; i < pool.maxThreadCount(); ++i)
    pool.start([&gate] { gate.acquire(); });
  CanvasSceneLayer layer(&pool);
  QImage image = layer.render(CanvasPainterMobile(in), QTransform(), kSize, 1.0, kFill).copy();
  gate.release(pool.maxThreadCount());
  pool.waitForDone();
  QPainter painter(&image);
  CanvasPainterMobile(in).paint(painter, QTransform(), CanvasLayer::live);
  painter.end();
  EXPECT_LE(differing(image, plainFrame(in, QTransform())), 20);
}

// The measurement being edited is drawn live, above the finished ones: moving it repaints
// nothing of the layer.
TEST(CanvasScene, TheEditedMeasurementIsDrawnLive) {
  CanvasState state = sceneState();
  CanvasSceneCache scene;
  CanvasSceneLayer layer;
  scene.update(state);
  CanvasPainterInputs in = inputsFor(state, &scene);
  in.editingMeasurement = state.allLinearLines[1];
  layer.render(CanvasPainterMobile(in), QTransform(), kSize, 1.0, kFill);
  state.allLinearLines[1].points[0] = QPointF(30, 160);
  scene.update(state);
  in.state = state;
  const QImage below = layer.render(CanvasPainterMobile(in), QTransform(), kSize, 1.0, kFill).copy();
  EXPECT_EQ(layer.lastPaintedPixels(), 0);
  EXPECT_EQ(below.pixel(160, 170), kFill.rgba()) << "the line as it was is not in the layer";
  QImage image = below;
  QPainter painter(&image);
  CanvasPainterMobile(in).paint(painter, QTransform(), CanvasLayer::live);
  painter.end();
  EXPECT_LE(differing(image, plainFrame(in, QTransform())), 20);
}

} // namespace
