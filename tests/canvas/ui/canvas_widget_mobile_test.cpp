/*
 * Drives the phone and tablet canvas widget through synthetic mouse, touch, key and gesture
 * events, then checks the shared canvas state and some painted pixels. The fixture opens one page
 * in a session and shows a 390 × 844 widget on it. Events go to the inner canvas while keys go to
 * the widget, and results are read back through the session's canvas notifier. The view transform
 * links the two spaces: screen positions are mapped through its inverse to reach canvas units, and
 * canvas points through it to reach the screen. The last test saves screenshots and samples a few
 * pixels in them.
 */
#include "app/ui/app_theme.h"
#include "app/ui/logo_splash_view.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_session.h"
#include "canvas/ui/canvas_widget_mobile.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas_fakes.h"
#include "measurement_fixtures.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The touch canvas over plan-page.png (1800 × 1200) with one finished line, phone sized.
class CanvasWidgetMobileTest : public ::testing::Test, protected SessionRig {
protected:
  // The page is opened to completion before the widget is built, so each test starts with a plan
  // already in the session. Events are processed after show() so that the resize and show have
  // taken effect before a test reads the view; the centre is then (195, 422), half of 390 × 844,
  // which several tests use as a literal.
  CanvasWidgetMobileTest() {
    AppTheme::light().apply();
    LogoSplashView::logoPath(); // registers the application's icons (the glyphs), as start-up does
    auto line = linearRun({{400, 400}, {1400, 400}});
    line.outlineColor = QColor(Qt::red);
    runTask(session.openPage(Project{}, planPage("g1", {line}), {}, {}));
    widget = std::make_unique<CanvasWidgetMobile>(session, nullptr);
    widget->resize(390, 844);
    widget->show();
    QApplication::processEvents();
  }

  CanvasLocalNotifier &canvas() { return session.canvas(); }
  QTransform view() { return canvas().transformationController().value(); }
  QWidget *target() { return widget->canvas(); }

  // The position is local to the inner canvas and is also mapped to global, since a mouse event
  // carries both. sendEvent delivers it at once, so the state can be checked on the next line.
  void send(QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, target()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target(), &event);
  }
  // A touch from `at` dragged by `travel` and lifted there.
  void touch(QPointF at, QPointF travel = {}) {
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // A plain tap sends no move at all, only press and release at one point. With travel there is
    // a single move straight to the end, so the whole distance arrives in one step.
    if (!travel.isNull())
      send(QEvent::MouseMove, at + travel, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + travel, Qt::NoButton);
  }
  // Count dots placed at these screen positions.
  void placeDots(std::initializer_list<QPointF> screen) {
    // The mode is set first because the points go to whichever tool is current. Screen positions
    // are converted with the view as it stands now; a later pan or zoom moves the dots on screen
    // but not in canvas units.
    canvas().setMode(CanvasMeasurmentType::countMarker);
    for (const QPointF at : screen)
      canvas().addPointAt(view().inverted().map(at));
  }

  std::unique_ptr<CanvasWidgetMobile> widget;
};

} // namespace

TEST_F(CanvasWidgetMobileTest, TheCrosshairStaysAtTheCentreAsThePlanPans) {
  EXPECT_TRUE(widget->canvas()->panEnabled());
  canvas().setMode(CanvasMeasurmentType::linearMeasurement);
  touch({100, 100}, {60, 40}); // a drag pans, even in a drawing tool
  // Half of the 390 × 844 widget. The crosshair keeps this screen position while its canvas
  // position changes with the pan, so the canvas position mapped through the new view must land
  // here again.
  const QPointF centre(195, 422);
  ASSERT_TRUE(canvas().state().crosshairCanvasPosition);
  EXPECT_NEAR((view().map(*canvas().state().crosshairCanvasPosition) - centre).manhattanLength(), 0,
              1e-6);
  EXPECT_EQ(widget->crosshairPosition(), centre);
  EXPECT_TRUE(canvas().state().currentLinePoints.empty());
}

// Turning the device or a tablet's canvas taking over from the phone's keeps the plan where
// the user was looking, instead of leaving it in a corner at the old centre.
TEST_F(CanvasWidgetMobileTest, ThePlanPointAtTheCentreStaysThereAcrossSizesAndForms) {
  // Taken in canvas units before anything is resized, so it names a point of the plan and not of
  // the screen. Both later sizes are compared with this one value.
  const QPointF looked = view().inverted().map(QPointF(195, 422));
  const auto expectAtCentre = [&](QSize size) {
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    EXPECT_NEAR((view().map(looked) - centre).manhattanLength(), 0, 1e-6) << size.width();
    // A failed ASSERT here leaves only the lambda, not the test; it guards the dereference below
    // it.
    ASSERT_TRUE(canvas().state().crosshairCanvasPosition);
    EXPECT_NEAR((*canvas().state().crosshairCanvasPosition - looked).manhattanLength(), 0, 1e-6);
  };
  widget->resize(844, 390);
  QApplication::processEvents();
  expectAtCentre({844, 390});
  // The new widget is fully constructed before the assignment destroys the old one, so for a
  // moment two widgets share the session. The plan point must survive both the takeover and the
  // old widget's destruction.
  widget = std::make_unique<CanvasWidgetMobile>(session, nullptr);
  widget->resize(1024, 1366);
  widget->show();
  QApplication::processEvents();
  expectAtCentre({1024, 1366});
}

TEST_F(CanvasWidgetMobileTest, TheCentreMarkerShowsOnlyWhileAToolDraws) {
  // Grabs the marker layer by itself, without the plan under it, so alpha tells whether the marker
  // painted anything there. The grabbed image is in device pixels, hence the ratio: at a ratio of
  // 2 the centre (195, 422) is read at (390, 844).
  const auto centrePixel = [this] {
    const QImage image = widget->centerMarker()->grab().toImage();
    return QColor::fromRgba(image.pixel((QPointF(195, 422) * image.devicePixelRatio()).toPoint()));
  };
  EXPECT_EQ(centrePixel().alpha(), 0); // idle: the plan alone
  canvas().setMode(CanvasMeasurmentType::countMarker);
  EXPECT_GT(centrePixel().alpha(), 0);
}

// The tap moves 5 px between press and release, so the note belongs at (125, 300) and not at the
// press. Placing it also returns the tool to idle and fills the note editor provider. A note
// without a position falls back to the canvas origin and fails the distance check.
TEST_F(CanvasWidgetMobileTest, ATapInTheNoteToolPlacesANoteWhereItLands) {
  canvas().setMode(CanvasMeasurmentType::note);
  const QPointF at(120, 300);
  touch(at, {5, 0}); // within the tap slop: lands at the release
  ASSERT_EQ(canvas().state().allNotes.size(), 1u);
  const CanvasMeasurement &note = canvas().state().allNotes[0];
  EXPECT_TRUE(note.uid.isEmpty());
  EXPECT_EQ(canvas().state().mode, CanvasMeasurmentType::idle);
  ASSERT_TRUE(providers.measurementNoteEditor.value());
  const QPointF expected = view().inverted().map(at + QPointF(5, 0));
  const QPointF placed = note.noteConfig.position.value_or(QPointF());
  EXPECT_NEAR((placed - expected).manhattanLength(), 0, 1e-6);
}

// A travel of 40 px is a pan, so the release adds no note and the tool stays armed for a later
// tap.
TEST_F(CanvasWidgetMobileTest, APanThatEndsInTheNoteToolPlacesNothing) {
  canvas().setMode(CanvasMeasurmentType::note);
  touch({120, 300}, {0, 40});
  EXPECT_TRUE(canvas().state().allNotes.empty());
  EXPECT_EQ(canvas().state().mode, CanvasMeasurmentType::note);
}

TEST_F(CanvasWidgetMobileTest, ATapRemovesTheFirstCountDotWithinReach) {
  struct Case {
    QPointF tap;
    std::vector<QPointF> left; // the dots that stay, on screen
  };
  // On screen, a and b are 30 px apart, so one tap can reach both. A tap at (131, 500) is 31 px
  // from a and only 1 px from b, yet a is removed: the order of the list decides, not the
  // distance.
  const QPointF a(100, 500), b(130, 500), c(300, 500);
  const Case cases[] = {
      {a + QPointF(31, 0), {b, c}},    // both a and b within 32 px: a goes, first by index
      {c + QPointF(0, 32), {a, b}},    // at the reach itself
      {c + QPointF(0, 33), {a, b, c}}, // beyond it
  };
  for (const Case &test : cases) {
    // Drops what the previous case left, so each case begins with exactly three dots.
    canvas().cancelCurrentDrawing();
    placeDots({a, b, c});
    ASSERT_EQ(canvas().state().inProgressCounterMeasurement->points.size(), 3u);
    touch(test.tap);
    const auto &points = canvas().state().inProgressCounterMeasurement->points;
    ASSERT_EQ(points.size(), test.left.size()) << test.tap.x() << "," << test.tap.y();
    for (std::size_t i = 0; i < points.size(); ++i)
      EXPECT_NEAR((view().map(points[i]) - test.left[i]).manhattanLength(), 0, 1e-6);
  }
}

// Two separate taps are made per tool, and each tool's own list of points must stay empty. The
// count tool may have no measurement in progress at all, which passes as well.
TEST_F(CanvasWidgetMobileTest, TapsNeverAddPoints) {
  for (const auto mode :
       {CanvasMeasurmentType::linearMeasurement, CanvasMeasurmentType::areaMeasurement,
        CanvasMeasurmentType::setScale, CanvasMeasurmentType::countMarker}) {
    canvas().setMode(mode);
    touch({150, 200});
    touch({250, 260});
    const CanvasState &state = canvas().state();
    EXPECT_TRUE(state.currentLinePoints.empty());
    EXPECT_TRUE(state.currentAreaPoints.empty());
    EXPECT_TRUE(state.currentScalePoints.empty());
    EXPECT_TRUE(!state.inProgressCounterMeasurement ||
                state.inProgressCounterMeasurement->points.empty());
  }
}

// Focus is cleared first so that only the tap can have given it back. The magnifier lasts while M
// is down and closes on release; Escape closes it even though M has not been released.
TEST_F(CanvasWidgetMobileTest, ATapTakesTheKeysAndMHoldsTheMagnifier) {
  widget->clearFocus();
  touch({200, 200});
  EXPECT_TRUE(widget->hasFocus());
  QTest::keyPress(widget.get(), Qt::Key_M);
  EXPECT_TRUE(widget->showsMagnifier());
  QTest::keyRelease(widget.get(), Qt::Key_M);
  EXPECT_FALSE(widget->showsMagnifier());
  QTest::keyPress(widget.get(), Qt::Key_M);
  QTest::keyPress(widget.get(), Qt::Key_Escape);
  EXPECT_FALSE(widget->showsMagnifier());

  canvas().applyProjectMeasurements(canvas().state().allLinearLines, uniformScale(0.05),
                                    MeasurementSystem::imperial);
  canvas().setMode(CanvasMeasurmentType::linearMeasurement);
  canvas().onFabPressed();
  QTest::keyClick(widget.get(), Qt::Key_A);
  EXPECT_EQ(canvas().state().arcDraft.stage, ArcDrawingStage::awaitingMiddlePoint);
}

// The gesture's value is a change relative to the current zoom: 0.5 multiplies the scale by 1 +
// 0.5 = 1.5. The canvas point under (100, 300) is recorded beforehand and must still be there
// afterwards.
TEST_F(CanvasWidgetMobileTest, TrackpadZoomScalesAboutThePointer) {
  const QPointF pointer(100, 300);
  const QPointF under = view().inverted().map(pointer);
  const double before = view().m11();
  QNativeGestureEvent zoom(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                           pointer, pointer, target()->mapToGlobal(pointer), 0.5, QPointF(), 0);
  QApplication::sendEvent(target(), &zoom);
  EXPECT_NEAR(view().m11(), before * 1.5, 1e-9);
  EXPECT_NEAR((view().map(under) - pointer).manhattanLength(), 0, 1e-6);
}

TEST_F(CanvasWidgetMobileTest, APinchZoomsAndIsNoTap) {
  // The dot lies midway between the fingers, 20 px from each at the press. That is within the 32
  // px tap reach, so a finger taken for a tap could remove it.
  placeDots({{195, 300}});
  // The test owns the device it makes.
  const std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
  const double before = view().m11();
  // Each touchEvent statement sends one event for both fingers when its temporary ends. The
  // fingers go from 40 px apart to 80 and then 120, three times the start, and the check asks only
  // for more than 1.5 times.
  QTest::touchEvent(target(), screen.get()).press(0, {175, 300}).press(1, {215, 300});
  QTest::touchEvent(target(), screen.get()).move(0, {155, 300}).move(1, {235, 300});
  QTest::touchEvent(target(), screen.get()).move(0, {135, 300}).move(1, {255, 300});
  QTest::touchEvent(target(), screen.get()).release(0, {135, 300}).release(1, {255, 300});
  QApplication::processEvents();
  EXPECT_GT(view().m11(), before * 1.5);
  ASSERT_TRUE(canvas().state().inProgressCounterMeasurement);
  EXPECT_EQ(canvas().state().inProgressCounterMeasurement->points.size(), 1u);
}

using CanvasWidgetMobileLook = CanvasWidgetMobileTest;

TEST_F(CanvasWidgetMobileLook, ScreenshotsAtPhoneAndTabletSizesInBothThemes) {
  canvas().applyProjectMeasurements(canvas().state().allLinearLines, uniformScale(0.05),
                                    MeasurementSystem::imperial);
  for (const QSize size : {QSize(390, 844), QSize(1024, 1366)}) {
    widget->resize(size);
    QApplication::processEvents();
    canvas().setMode(CanvasMeasurmentType::linearMeasurement);
    canvas().onFabPressed();
    canvas().panCanvas(DpadDirection::right, 60, true);
    canvas().panCanvas(DpadDirection::down, 30, true);
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      const QString name =
          QString("canvas_mobile_%1_%2")
              .arg(size.width() < 600 ? "phone" : "tablet", dark ? "dark" : "light");
      const Grab grab = grabToPng(*widget, name);
      ASSERT_FALSE(grab.path.isEmpty());
      EXPECT_GT(grab.colours, 50);
      const QImage image = grab.image.convertToFormat(QImage::Format_RGB32);
      const qreal ratio = image.devicePixelRatio();
      const QPoint chip = ((centre + QPointF(0, CenterMarker::kChipOffset + 4)) * ratio).toPoint();
      EXPECT_EQ(QColor(image.pixel(chip)), QColor(0xFF, 0xBB, 0x00)); // the value chip
    }
    // Clears the tool and the unfinished line so that the tablet pass starts its own line and does
    // not extend the phone's.
    canvas().setMode(CanvasMeasurmentType::idle, {}, true);
    canvas().cancelCurrentDrawing();
  }
  AppTheme::light().apply();

  // The first point's prompt under the crosshair, and the loupe held by M.
  widget->resize(390, 844);
  QApplication::processEvents();
  canvas().setMode(CanvasMeasurmentType::areaMeasurement);
  QTest::keyPress(widget.get(), Qt::Key_M);
  const Grab grab = grabToPng(*widget, "canvas_mobile_phone_prompt_magnifier_light");
  QTest::keyRelease(widget.get(), Qt::Key_M);
  const QImage image = grab.image.convertToFormat(QImage::Format_RGB32);
  // Samples 40 px right of the centre and 6 px below the prompt's offset, scaled to device pixels.
  // No area point has been placed, so the first-point prompt is the one showing.
  const QPoint prompt =
      (QPointF(195 + 40, 422 + CenterMarker::kPromptOffset + 6) * image.devicePixelRatio())
          .toPoint();
  EXPECT_EQ(image.pixel(prompt), QColor::fromRgba(AppColors::selectedStartingPoint).rgb());
}
