/*
 * Drives a canvas through a rig with a fake page store and checks its scale, view transform and
 * crosshair. Taps sent with addPointAt act according to the mode chosen before them, so each test
 * sets the mode first. Scale changes are followed into the canvas state, the open page and, for
 * calibration, the store's recorded writes. The crosshair is a canvas point tied to a screen
 * position: tests register a viewport, move the view and read which canvas point has come under
 * that position.
 */
#include "canvas_fakes.h"
#include "measurement_fixtures.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace {

ProjectPage pageNamed(const char *uid, std::optional<Scale> scale = std::nullopt) {
  ProjectPage page;
  page.uid = uid;
  page.projectUID = "p1";
  page.scale = scale;
  return page;
}

// The entered length is 10 feet and 6 + 0.5 inches, or 10.5416667 feet. With taps 200 units apart
// the factor becomes 10.5416667 / 200 = 0.0527083 feet per unit.
void calibrate(CanvasRig &rig, QPointF a, QPointF b) {
  rig.canvas.startUniformScaleMode(10, QStringLiteral("1/2"), 6, 0.5);
  rig.canvas.addPointAt(a);
  rig.canvas.addPointAt(b);
}

// The view moved so that the centre of an 800 × 600 viewport lies over `point`.
void centreOn(CanvasRig &rig, QPointF point) {
  // The viewport comes first, because the crosshair update at the end takes the centre from its
  // size.
  rig.useViewport();
  rig.canvas.transformationController().setValue(
      QTransform::fromTranslate(400 - point.x(), 300 - point.y()));
  rig.canvas.updateCrosshairPosition();
}

TEST(CanvasScale, TwoTapsCalibrateTheEnteredLength) {
  CanvasRig rig;
  rig.providers.openPage.open(pageNamed("A"));
  calibrate(rig, {0, 0}, {200, 0});
  const auto &state = rig.canvas.state();
  ASSERT_TRUE(state.scale);
  EXPECT_NEAR(*state.scale->uniformFactor, 0.0527083, 1e-7);
  // The second tap finishes the calibration by itself: the tool returns to idle and the draft
  // points are dropped, with no confirming call.
  EXPECT_EQ(state.mode, CanvasMeasurmentType::idle);
  EXPECT_TRUE(state.currentScalePoints.empty());
  EXPECT_EQ(rig.providers.activePage.value()->scale, state.scale);
  ASSERT_EQ(rig.pageStore.scaleWrites.size(), 1u);
  EXPECT_EQ(rig.pageStore.scaleWrites[0].scale, state.scale);
}

// Two equal points give no length to divide by. The draft therefore stays open with both points
// kept and a scale that has no factor yet.
TEST(CanvasScale, ASecondTapOnTheFirstPointKeepsWaiting) {
  CanvasRig rig;
  calibrate(rig, {5, 5}, {5, 5});
  EXPECT_EQ(rig.canvas.state().mode, CanvasMeasurmentType::setScale);
  EXPECT_EQ(rig.canvas.state().currentScalePoints.size(), 2u);
  EXPECT_FALSE(rig.canvas.state().scale->uniformFactor);
}

TEST(CanvasScale, ARefusedWritePutsThePreviousScaleBack) {
  CanvasRig rig;
  const Scale old{.uniformFactor = 0.1};
  // The old scale is given to both the page and the canvas, since a refusal has to restore it in
  // each.
  rig.providers.openPage.open(pageNamed("A", old));
  rig.canvas.applyProjectMeasurements({}, old, MeasurementSystem::imperial);
  // The failure is set before the scale is applied, so that this very write is the one refused.
  rig.pageStore.scaleFailure = std::make_exception_ptr(PageWriteRejected("refused", false));
  rig.canvas.applyDirectUniformScale(Scale{.uniformFactor = 0.2}, std::nullopt, "1:96");
  EXPECT_EQ(rig.canvas.state().scale, old);
  EXPECT_EQ(rig.providers.activePage.value()->scale, old);
}

// A page opened while the write was pending keeps its own scale.
TEST(CanvasScale, ARefusedWriteLeavesAPageOpenedSinceAlone) {
  CanvasRig rig;
  rig.providers.openPage.open(pageNamed("A", Scale{.uniformFactor = 0.1}));
  // The closed gate holds the write pending, so page B can be opened between the request and its
  // refusal.
  rig.pageStore.scaleGate.closed = true;
  rig.pageStore.scaleFailure = std::make_exception_ptr(PageWriteRejected("refused", false));
  rig.canvas.applyDirectUniformScale(Scale{.uniformFactor = 0.2}, std::nullopt, "1:96");
  const Scale pageB{.uniformFactor = 0.3};
  rig.providers.openPage.open(pageNamed("B", pageB));
  rig.canvas.applyProjectMeasurements({}, pageB, MeasurementSystem::imperial);
  rig.pageStore.scaleGate.open();
  // Runs queued events so that a refusal delivered through the event loop has arrived before the
  // checks; without this they could pass too early.
  QCoreApplication::processEvents();
  EXPECT_EQ(rig.canvas.state().scale, pageB);
  EXPECT_EQ(rig.providers.activePage.value()->scale, pageB);
}

TEST(CanvasScale, CancellingADraftLeavesAFinishedScaleAlone) {
  CanvasRig rig;
  const Scale finished{.uniformFactor = 0.1};
  rig.canvas.applyProjectMeasurements({}, finished, MeasurementSystem::imperial);
  // Entering the mode with setMode starts no draft, and the scale already has its factor, so the
  // cancel below changes neither the mode nor the placed point.
  rig.canvas.setMode(CanvasMeasurmentType::setScale);
  rig.canvas.addPointAt({1, 1});
  rig.canvas.cancelScaleDraft();
  EXPECT_EQ(rig.canvas.state().mode, CanvasMeasurmentType::setScale);
  EXPECT_EQ(rig.canvas.state().currentScalePoints.size(), 1u);

  // This call does start a draft, replacing the finished scale's calibration, so the same cancel
  // now returns to idle and clears the points.
  rig.canvas.startUniformScaleMode(1, std::nullopt, 0, std::nullopt);
  rig.canvas.addPointAt({1, 1});
  rig.canvas.cancelScaleDraft();
  EXPECT_EQ(rig.canvas.state().mode, CanvasMeasurmentType::idle);
  EXPECT_TRUE(rig.canvas.state().currentScalePoints.empty());
}

// One pan step and the translation it should cause. A distance that is not in pixels is a real
// length, divided by the scale factor of the axis moved along, or used as canvas units when there
// is no scale.
struct PanCase {
  CanvasMeasurmentType mode;
  DpadDirection direction;
  double distance;
  bool distanceIsPixels;
  std::optional<Scale> scale;
  QPointF expected; // view translation, canvas units at zoom 1
};

TEST(CanvasView, DpadStepsMoveTheView) {
  using enum DpadDirection;
  const auto linear = CanvasMeasurmentType::linearMeasurement;
  // The view shifts against the direction pressed, so up gives a positive y and right a negative
  // x. With separate axis factors, 0.0328084 / 0.05 = 0.656168 sideways but 0.0328084 / 0.1 =
  // 0.328084 upwards. Idle and countMarker do not pan at all.
  const PanCase cases[] = {
      {linear, up, 10, true, std::nullopt, {0, 10}},
      {linear, down, 10, true, uniformScale(0.05), {0, -10}},
      {CanvasMeasurmentType::areaMeasurement, left, 0.0328084, false, uniformScale(0.05),
       {0.656168, 0}},
      {linear, left, 0.0328084, false, axisScale(0.05, 0.1), {0.656168, 0}},
      {linear, up, 0.0328084, false, axisScale(0.05, 0.1), {0, 0.328084}},
      {CanvasMeasurmentType::setScale, right, 4, false, std::nullopt, {-4, 0}},
      {CanvasMeasurmentType::idle, up, 10, true, std::nullopt, {0, 0}},
      {CanvasMeasurmentType::countMarker, up, 10, true, std::nullopt, {0, 0}},
  };
  for (const auto &c : cases) {
    // A fresh rig for each case keeps the translations from adding up.
    CanvasRig rig;
    if (c.scale)
      rig.canvas.applyProjectMeasurements({}, c.scale, MeasurementSystem::imperial);
    rig.canvas.setMode(c.mode);
    rig.canvas.panCanvas(c.direction, c.distance, c.distanceIsPixels);
    const QTransform &view = rig.canvas.transformationController().value();
    EXPECT_NEAR(view.dx(), c.expected.x(), 1e-6) << static_cast<int>(c.direction);
    EXPECT_NEAR(view.dy(), c.expected.y(), 1e-6) << static_cast<int>(c.direction);
  }
}

TEST(CanvasView, StraighteningSnapsTheLastSegmentToTheNearestRightAngle) {
  struct Case {
    double degrees;
    double snapped;
  };
  // 44 and 46 degrees lie on either side of the 45 degree limit. -135 is exactly halfway between
  // two right angles and goes to -180, away from zero.
  for (const auto c : {Case{44, 0}, Case{46, 90}, Case{-135, -180}, Case{-30, 0}}) {
    CanvasRig rig;
    rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
    rig.canvas.addPointAt({100, 100});
    const double radians = c.degrees * M_PI / 180;
    // Puts the crosshair, the free end of the segment, 50 units from the placed point; snapping
    // must turn the segment and keep that length.
    centreOn(rig, QPointF(100, 100) + 50 * QPointF(std::cos(radians), std::sin(radians)));
    rig.canvas.straightenLastSegmentToNearest90();
    const double snapped = c.snapped * M_PI / 180;
    const QPointF target = QPointF(100, 100) + 50 * QPointF(std::cos(snapped), std::sin(snapped));
    const QPointF crosshair = *rig.canvas.state().crosshairCanvasPosition;
    EXPECT_NEAR(crosshair.x(), target.x(), 1e-6) << c.degrees;
    EXPECT_NEAR(crosshair.y(), target.y(), 1e-6) << c.degrees;
  }
}

TEST(CanvasView, PanningAndStraighteningKeepTheCrosshairUnderThePointer) {
  CanvasRig rig;
  rig.useViewport();
  rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
  rig.canvas.addPointAt({100, 100});
  // The pointer is away from the viewport's centre, so falling back to the centre would show up as
  // a wrong position.
  const QPointF pointer(120, 90);
  const double radians = 46 * M_PI / 180;
  const QPointF aimed = QPointF(100, 100) + 50 * QPointF(std::cos(radians), std::sin(radians));
  // Translates the view so that the aimed canvas point lies under the pointer. The segment then
  // stands at 46 degrees, which snaps to 90 and ends at (100, 150).
  rig.canvas.transformationController().setValue(QTransform::fromTranslate(
      pointer.x() - aimed.x(), pointer.y() - aimed.y()));
  rig.canvas.updateCrosshairPositionFromLocal(pointer);
  rig.canvas.straightenLastSegmentToNearest90();
  const QPointF crosshair = *rig.canvas.state().crosshairCanvasPosition;
  EXPECT_NEAR(crosshair.x(), 100, 1e-6);
  EXPECT_NEAR(crosshair.y(), 150, 1e-6);
  // Snapping moves the view and not the pointer: the crosshair gets a new canvas point while its
  // screen position stays the same.
  EXPECT_EQ(rig.canvas.state().crosshairScreenPosition, pointer);
  rig.canvas.panCanvas(DpadDirection::left, 5, true);
  EXPECT_EQ(rig.canvas.transformationController().value().map(
                *rig.canvas.state().crosshairCanvasPosition),
            pointer);
}

// A canvas widget replaced by a newer one goes after the newer one registered: its going
// leaves the newer one's viewport, and the crosshair follows the view while any is registered.
TEST(CanvasView, AViewportGoingRemovesOnlyItsOwnRegistration) {
  CanvasRig rig;
  auto older = std::make_unique<ViewportRegistration>(
      rig.canvas.registerViewport([] { return QSizeF(400, 300); }));
  auto newer = std::make_unique<ViewportRegistration>(
      rig.canvas.registerViewport([] { return QSizeF(800, 600); }));
  older.reset();
  rig.canvas.updateCrosshairPosition();
  // (400, 300) is the centre of the newer 800 × 600 viewport; the older one would give (200, 150).
  EXPECT_EQ(rig.canvas.state().crosshairCanvasPosition, QPointF(400, 300));
  rig.canvas.updateCrosshairPositionFromLocal({100, 100});
  // Changing the view alone must update the crosshair: at scale 2 the screen point (100, 100) lies
  // over canvas point (50, 50).
  rig.canvas.transformationController().setValue(QTransform::fromScale(2, 2));
  EXPECT_EQ(rig.canvas.state().crosshairCanvasPosition, QPointF(50, 50));

  newer.reset();
  // With no viewport registered the update is refused, and the view change below leaves the
  // crosshair where it was.
  EXPECT_FALSE(rig.canvas.updateCrosshairPositionFromLocal({1, 1}));
  rig.canvas.transformationController().setValue(QTransform());
  EXPECT_EQ(rig.canvas.state().crosshairCanvasPosition, QPointF(50, 50));

  // A registration that outlives the canvas lets go of nothing.
  auto canvasGone = std::make_unique<CanvasRig>();
  ViewportRegistration late = canvasGone->canvas.registerViewport([] { return QSizeF(1, 1); });
  canvasGone.reset();
  // There is nothing to assert here; the test passes if releasing the registration after its
  // canvas is destroyed does no harm.
  late.reset();
}

// Another page opened clears the canvas; the crosshair is then the shown viewport's centre
// again, and a point added while none was shown at the clear still lands there.
TEST(CanvasView, AClearedCanvasStillPlacesAtTheCentre) {
  CanvasRig rig;
  bool shown = false;
  // The size is asked for through this callback, so a registered viewport can still have none.
  // Clearing then leaves the crosshair unset.
  rig.viewport = rig.canvas.registerViewport([&]() -> std::optional<QSizeF> {
    return shown ? std::optional<QSizeF>(QSizeF(800, 600)) : std::nullopt;
  });
  rig.canvas.clearCanvas();
  EXPECT_FALSE(rig.canvas.state().crosshairCanvasPosition);
  // Nothing tells the canvas about this change, so the button press below has to ask for the size
  // again to find the centre.
  shown = true;
  rig.canvas.setMode(CanvasMeasurmentType::countMarker);
  rig.canvas.onFabPressed();
  ASSERT_TRUE(rig.canvas.state().inProgressCounterMeasurement);
  EXPECT_EQ(rig.canvas.state().inProgressCounterMeasurement->points,
            std::vector<QPointF>{QPointF(400, 300)});

  rig.canvas.clearCanvas();
  EXPECT_EQ(rig.canvas.state().crosshairCanvasPosition, QPointF(400, 300));
}

// Views keep what they derive from the finished measurements while the revision stays.
TEST(CanvasView, TheFinishedRevisionMovesOnlyWithFinishedMeasurementsOrScale) {
  CanvasRig rig;
  rig.useViewport();
  rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
  // The steps run in order on one canvas, so later ones build on earlier ones: the second
  // crosshair move happens with two points already drawn.
  const struct {
    const char *name;
    std::function<void()> step;
    bool moves;
  } steps[] = {
      {"crosshair", [&] { rig.canvas.updateCrosshairPositionFromLocal({100, 100}); }, false},
      {"point drawn",
       [&] {
         rig.canvas.addPointAt({10, 10});
         rig.canvas.addPointAt({40, 10});
       },
       false},
      {"crosshair while drawing", [&] { rig.canvas.updateCrosshairPositionFromLocal({90, 70}); },
       false},
      {"calibrated", [&] { calibrate(rig, {0, 0}, {200, 0}); }, true},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.name);
    // Read again before each step, so a change made by one step is not counted against the next.
    const quint64 before = rig.canvas.finishedRevision();
    s.step();
    EXPECT_EQ(rig.canvas.finishedRevision() != before, s.moves);
  }
}

} // namespace
