// Canvas frames on 1920 × 1080: 400 linear runs of 5 points with an arc, 400 areas of 6 (50 with
// a hole), 100 counts of 10 and 100 notes, length texts on. Each fast figure has the plain
// painter's frame of the same scene beside it (the Plain* benchmarks).
#include "app/model/desktop_section.h"
#include "canvas/model/canvas_helper.h"
#include "canvas/model/canvas_scene_cache.h"
#include "canvas/model/canvas_scene_layer.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/plan_image_pyramid.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas_fakes.h"
#include "test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const QSize kView(1920, 1080);
constexpr double kPageWidth = 5184;
constexpr double kPageHeight = 6912;
const QColor kFill(0xEE, 0xEF, 0xF1);

CanvasState scene() {
  CanvasState state;
  state.scale = Scale{.uniformFactor = 0.05};
  const auto cell = [](int i, int columns, int rows) {
    return QPointF(200 + (i % columns) * kPageWidth / columns,
                   200 + (i / columns % rows) * kPageHeight / rows);
  };
  for (int i = 0; i < 400; ++i) {
    const QPointF o = cell(i, 20, 20) + QPointF(20, 20);
    CanvasMeasurement line{.uid = QString("l%1").arg(i),
                           .measurementType = CanvasMeasurmentType::linearMeasurement,
                           .points = {o, o + QPointF(60, 0), o + QPointF(120, 40),
                                      o + QPointF(160, 120), o + QPointF(60, 150)},
                           .pointCount = 5};
    line.segments = CanvasMeasurementSegment::chain(5, false);
    line.segments[1] = CanvasMeasurementSegment::arc(1, 2, o + QPointF(100, 5));
    state.allLinearLines.push_back(line);
  }
  for (int i = 0; i < 400; ++i) {
    const QPointF o = cell(i + 7, 20, 20) + QPointF(120, 150);
    std::vector<QPointF> ring{o, o + QPointF(80, -40), o + QPointF(160, 0), o + QPointF(160, 90),
                              o + QPointF(80, 130), o + QPointF(0, 90)};
    std::vector<MeasurementPart> parts{MeasurementPart::create({.points = ring, .id = "main"})};
    if (i % 8 == 0)
      parts.push_back(MeasurementPart::create(
          {.points = {o + QPointF(50, 20), o + QPointF(110, 20), o + QPointF(110, 70),
                      o + QPointF(50, 70)},
           .relation = MeasurementRelation::subtract,
           .id = "hole"}));
    CanvasMeasurement area{.uid = QString("a%1").arg(i),
                           .parts = std::move(parts),
                           .measurementType = CanvasMeasurmentType::areaMeasurement,
                           .points = ring,
                           .pointCount = 6};
    area.outlineColor = QColor::fromHsv(i % 360, 200, 200);
    state.allAreaLines.push_back(area);
  }
  for (int i = 0; i < 100; ++i) {
    const QPointF o = cell(i, 10, 10) + QPointF(300, 40);
    CanvasMeasurement count{.uid = QString("c%1").arg(i),
                            .measurementType = CanvasMeasurmentType::countMarker};
    for (int k = 0; k < 10; ++k)
      count.points.push_back(o + QPointF(k % 5 * 30, k / 5 * 30));
    count.pointCount = 10;
    state.allCounterMarkers.push_back(count);
  }
  for (int i = 0; i < 100; ++i) {
    CanvasMeasurement note{.uid = QString("n%1").arg(i),
                           .measurementType = CanvasMeasurmentType::note};
    note.noteConfig.content = QString("Note %1: check the footing here").arg(i);
    note.noteConfig.position = cell(i + 3, 10, 10) + QPointF(250, 400);
    state.allNotes.push_back(note);
  }
  return state;
}

QImage plan() {
  QImage image(int(kPageWidth), int(kPageHeight), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(QPen(Qt::darkGray, 3));
  for (int x = 0; x < image.width(); x += 97)
    painter.drawLine(x, 0, x, image.height());
  for (int y = 0; y < image.height(); y += 89)
    painter.drawLine(0, y, image.width(), y);
  return image;
}

// 0: the whole page fitted; else that zoom about the page's centre.
QTransform viewAt(int zoom) {
  if (zoom == 0)
    return CanvasHelper::initialTransform(QSizeF(kPageWidth + 400, kPageHeight + 400),
                                          QSizeF(kView));
  const QPointF centre(200 + kPageWidth / 2, 200 + kPageHeight / 2);
  return QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform::fromScale(zoom, zoom) *
         QTransform::fromTranslate(kView.width() / 2.0, kView.height() / 2.0);
}

struct Scene {
  CanvasSceneCache cache;
  CanvasSceneLayer layer;
  PlanImagePyramid pyramid;
  ImageBackground background;
  CanvasState state; // drawn uncopied, as the canvas draws its notifier's
  CanvasPainterInputs inputs;
  QImage target{kView, QImage::Format_ARGB32_Premultiplied};
  QTransform view;

  explicit Scene(int zoom, bool withPlan = false) {
    state = scene();
    inputs.showMeasurementText = true;
    if (withPlan) {
      background.image = plan();
      background.width = kPageWidth;
      background.height = kPageHeight;
      pyramid.setImage(background.image);
      pyramid.building().waitForFinished();
      QCoreApplication::processEvents();
      inputs.background = &background;
      inputs.pyramid = &pyramid;
    }
    setView(viewAt(zoom));
  }
  void setView(const QTransform &to) {
    view = to;
    inputs.zoom = viewScaleOf(view);
  }
  // The plain painter: everything, every frame, nothing kept.
  void plainFrame() {
    target.fill(kFill);
    QPainter painter(&target);
    CanvasPainterInputs plain = inputs;
    plain.state = state;
    plain.scene = nullptr;
    CanvasPainterMobile(plain).paint(painter, view);
  }
  // The canvas's frame: the kept layer, repainted where due, and the live layer over it.
  // No frame here changes a finished measurement, so the scene is derived once, as the canvas
  // does until they change.
  void frame() {
    if (!inputs.scene)
      cache.update(state);
    inputs.scene = &cache;
    const CanvasPainterMobile scenePainter(inputs, state);
    QPainter painter(&target);
    layer.render(scenePainter, view, kView, 1.0, kFill, &painter);
    scenePainter.paint(painter, view, CanvasLayer::live);
  }
};

void BM_PlainFrame(benchmark::State &state) {
  Scene s(int(state.range(0)));
  for (auto _ : state)
    s.plainFrame();
}
BENCHMARK(BM_PlainFrame)->ArgName("zoom")->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Everything painted again (the bands), as after a change to a finished measurement.
void BM_FullFrame(benchmark::State &state) {
  Scene s(int(state.range(0)));
  for (auto _ : state) {
    s.layer.invalidate();
    s.frame();
  }
}
BENCHMARK(BM_FullFrame)->ArgName("zoom")->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A line being drawn: the crosshair moves and the preview follows it.
void BM_CrosshairMove(benchmark::State &state) {
  Scene s(1);
  s.state.mode = CanvasMeasurmentType::linearMeasurement;
  const QPointF centre = s.view.inverted().map(QPointF(960, 540));
  s.state.currentLinePoints = {centre, centre + QPointF(200, 0)};
  s.frame();
  int step = 0;
  for (auto _ : state) {
    s.state.crosshairCanvasPosition = centre + QPointF(step++ % 300, 100);
    s.frame();
  }
}
BENCHMARK(BM_CrosshairMove)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFrameWithPlan(benchmark::State &state) {
  Scene s(1, true);
  for (auto _ : state)
    s.plainFrame();
}
BENCHMARK(BM_PlainFrameWithPlan)->Unit(benchmark::kMillisecond)->UseRealTime();

// A drag of the plan by a few pixels a frame.
void BM_PanFrameWithPlan(benchmark::State &state) {
  Scene s(1, true);
  s.frame();
  int step = 0;
  for (auto _ : state) {
    const int sign = step++ / 50 % 2 ? -1 : 1;
    s.setView(s.view * QTransform::fromTranslate(sign * 7, sign * 3));
    s.frame();
  }
}
BENCHMARK(BM_PanFrameWithPlan)->Unit(benchmark::kMillisecond)->UseRealTime();

// Wheel notches in and out about a point: each frame paints everything.
void BM_ZoomFrameWithPlan(benchmark::State &state) {
  Scene s(1, true);
  int step = 0;
  for (auto _ : state) {
    const double factor = step++ / 10 % 2 ? 1 / 1.1 : 1.1;
    s.setView(*zoomedViewMatrixAbout(s.view, QPointF(700, 400), factor));
    s.frame();
  }
}
BENCHMARK(BM_ZoomFrameWithPlan)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the pyramid keeps the UI thread for when a page's picture arrives.
void BM_PyramidBlocksTheUi(benchmark::State &state) {
  const QImage image = plan();
  PlanImagePyramid pyramid;
  for (auto _ : state) {
    pyramid.setImage(image);
    state.PauseTiming();
    pyramid.building().waitForFinished();
    QCoreApplication::processEvents();
    pyramid.setImage(QImage());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PyramidBlocksTheUi)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The bench scene opened as a page in a session, shown on a canvas of the view's size.
struct OpenScene {
  SessionRig rig;
  InteractiveCanvas canvas{rig.session, nullptr, rig.clock};

  OpenScene() {
    const CanvasState shapes = scene();
    std::vector<CanvasMeasurement> all = shapes.allLinearLines;
    all.insert(all.end(), shapes.allAreaLines.begin(), shapes.allAreaLines.end());
    all.insert(all.end(), shapes.allCounterMarkers.begin(), shapes.allCounterMarkers.end());
    all.insert(all.end(), shapes.allNotes.begin(), shapes.allNotes.end());
    runTask(rig.session.openPage(Project{}, SessionRig::planPage("g1", all), {}, {}));
    canvas.resize(kView);
    canvas.show();
    QCoreApplication::processEvents();
  }
};

// What a floating panel dragged over the canvas costs the canvas: the strip it uncovers
// repainted from the kept layer, nothing else changed.
void BM_RepaintUnderMovingPanel(benchmark::State &state) {
  OpenScene open;
  InteractiveCanvas &canvas = open.canvas;
  int step = 0;
  for (auto _ : state) {
    const int x = 1200 - (++step % 40) * 10;
    canvas.repaint(QRect(x, 200, 300, 420));
  }
}
BENCHMARK(BM_RepaintUnderMovingPanel)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A press and release in editing mode on an empty spot, so every hit test runs to the end.
void BM_PressDispatch(benchmark::State &state) {
  OpenScene open;
  InteractiveCanvas &canvas = open.canvas;
  SessionRig &rig = open.rig;
  rig.providers.draggableSheetMode.set(MeasurementSheetMode::editing);
  canvas.setPanEnabled(false);
  const QPointF at(3, 3);
  for (auto _ : state) {
    QMouseEvent press(QEvent::MouseButtonPress, at, canvas.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, canvas.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &release);
  }
}
BENCHMARK(BM_PressDispatch)->Unit(benchmark::kMicrosecond);

} // namespace
