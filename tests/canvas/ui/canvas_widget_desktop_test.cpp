/*
 * Sends mouse, wheel and key events to the desktop canvas and checks the view, the shapes and the
 * painted pixels that result. The fixture opens a page with one red line and lets the widget fit
 * it. Tests then aim in widget pixels, or turn canvas coordinates into pixels with view(). The
 * notifier holds the mode, the points and the transformation, while the providers carry the fit
 * flag and what is being edited. Some tests put the widget into a window of their own and must
 * take it out again before they end.
 */
#include "app/ui/app_theme.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_session.h"
#include "canvas/ui/canvas_widget_desktop.h"
#include "canvas/ui/canvas_widget_parts.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas_fakes.h"
#include "measurement_fixtures.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The desktop canvas over plan-page.png (1800 × 1200) with one finished line.
class CanvasWidgetTest : public ::testing::Test, protected SessionRig {
protected:
  CanvasWidgetTest() {
    AppTheme::light().apply();
    auto line = linearRun({{400, 400}, {1400, 400}});
    line.outlineColor = QColor(Qt::red);
    runTask(session.openPage(Project{}, planPage("g1", {line}), {}, {}));
    widget = std::make_unique<CanvasWidgetDesktop>(session, nullptr);
    widget->resize(1000, 700);
    widget->show();
    // Lets the first layout and fit happen before a test reads view(), as all later positions
    // depend on that transformation.
    QApplication::processEvents();
  }

  CanvasLocalNotifier &canvas() { return session.canvas(); }
  QTransform view() { return canvas().transformationController().value(); }
  QWidget *target() { return widget->canvas(); }

  // `button` is the one that caused the event and `held` those down after it, as Qt reports them:
  // a press names the button in both, a release has it only in `button`, and a move has it only in
  // `held`. The event is delivered at once, so the result can be checked on the next line.
  void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, target()->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target(), &event);
  }
  void click(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    send(QEvent::MouseButtonPress, at, button, button);
    send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
  }
  void move(QPointF at, Qt::MouseButtons held = Qt::NoButton) {
    send(QEvent::MouseMove, at, Qt::NoButton, held);
  }
  // A right-button press, a move by `travel` pixels, and the release there.
  void rightDrag(QPointF at, double travel) {
    send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    move(at + QPointF(travel, 0), Qt::RightButton);
    send(QEvent::MouseButtonRelease, at + QPointF(travel, 0), Qt::RightButton, Qt::NoButton);
  }
  void drawTwoPoints() {
    canvas().setMode(CanvasMeasurmentType::linearMeasurement);
    click({300, 300});
    click({600, 320});
  }

  std::unique_ptr<CanvasWidgetDesktop> widget;
};

} // namespace

TEST_F(CanvasWidgetTest, FitsThePageOnceItsPictureIsThere) {
  EXPECT_TRUE(providers.isInitialTransformed.value());
  // 1800 × 1200 at ratio 1 in 1000 × 700: scale 0.5556, the page centred.
  const QPointF topLeft = view().map(QPointF(200, 200));
  const QPointF bottomRight = view().map(QPointF(2000, 1400));
  // The page's corner lies at (200, 200) on the canvas, hence (2000, 1400) for the opposite one.
  // The width decides the scale, since 1000 / 1800 = 0.556 is less than 700 / 1200 = 0.583, and so
  // the page touches both sides of the view.
  EXPECT_NEAR(topLeft.x(), 0, 0.5);
  EXPECT_NEAR(bottomRight.x(), 1000, 0.5);
  // The page is about 667 pixels high, which leaves some 17 above and below. Equal gaps make the
  // two y values add up to the view's height.
  EXPECT_NEAR(topLeft.y() + bottomRight.y(), 700, 0.5);
}

// A page of another size opened after the first (an image after a plan sheet, as the sidebar
// switches them) is fitted as it is, not as the page before it was.
TEST_F(CanvasWidgetTest, APageOpenedNextIsFittedToItsOwnSize) {
  ProjectPage next = planPage("g2", {});
  next.localPath = QDir(TAVRIN_PLANS_DIR).filePath("plan-page.tif"); // 720 × 480
  runTask(session.openPage(Project{}, next, {}, {}));
  // Waits for the flag instead of assuming that the fit is done once openPage() has finished.
  ASSERT_TRUE(waitUntil([&] { return providers.isInitialTransformed.value(); }));
  const QPointF topLeft = view().map(QPointF(200, 200));
  // The corner is 200 + 720 = 920 and 200 + 480 = 680. With the first page's size these points
  // would not reach the edges of the view.
  const QPointF bottomRight = view().map(QPointF(920, 680));
  EXPECT_NEAR(topLeft.x(), 0, 0.5);
  EXPECT_NEAR(bottomRight.x(), 1000, 0.5);
  EXPECT_NEAR(topLeft.y() + bottomRight.y(), 700, 0.5);
}

TEST_F(CanvasWidgetTest, WheelZoomsAboutThePointerWithinTheBounds) {
  const QPointF pointer(250, 400);
  const QPointF under = view().inverted().map(pointer);
  // Going from the fitted 0.556 to the limit of 100 is a zoom of 180 times, so 60 notches suffice
  // if each gives about 9 per cent or more. The point under the pointer must stay put on every
  // notch, including those at the limit.
  for (int i = 0; i < 60; ++i) {
    QWheelEvent wheel(pointer, target()->mapToGlobal(pointer), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target(), &wheel);
    EXPECT_NEAR((view().map(under) - pointer).manhattanLength(), 0, 1e-6);
  }
  EXPECT_DOUBLE_EQ(view().m11(), 100.0);
}

TEST_F(CanvasWidgetTest, TouchpadScrollPansByTheFingersTravelOnScreen) {
  canvas().setMode(CanvasMeasurmentType::linearMeasurement);
  // At four times the fitted scale, about 2.22, a pan applied in canvas units would be noticed: 12
  // would show as nearly 27 pixels instead of 12.
  QTransform zoomed = view();
  zoomed.scale(4, 4);
  canvas().transformationController().setValue(zoomed);
  const QPointF before = view().map(QPointF(500, 500));
  // A pixel delta with a zero angle delta is what tells this scroll from the wheel notches of the
  // zoom test.
  QWheelEvent scroll(QPointF(300, 300), target()->mapToGlobal(QPointF(300, 300)), QPoint(12, -7),
                     QPoint(0, 0), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
  QApplication::sendEvent(target(), &scroll);
  EXPECT_EQ(view().map(QPointF(500, 500)) - before, QPointF(12, -7));
}

TEST_F(CanvasWidgetTest, PrimaryClicksAddPointsInADrawingToolAndPanOtherwise) {
  drawTwoPoints();
  ASSERT_EQ(canvas().state().currentLinePoints.size(), 2u);
  EXPECT_EQ(view().map(canvas().state().currentLinePoints[1]), QPointF(600, 320));

  canvas().setMode(CanvasMeasurmentType::idle); // finishes and saves the line
  const QTransform before = view();
  send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
  move({130, 110}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {130, 110}, Qt::LeftButton, Qt::NoButton);
  // The view moves by the pointer's own travel, 130 − 100 = 30 and 110 − 100 = 10.
  EXPECT_EQ(view().map(QPointF(0, 0)) - before.map(QPointF(0, 0)), QPointF(30, 10));
  // The two lines are the fixture's and the one just saved; the drag in idle mode added none.
  EXPECT_EQ(canvas().state().allLinearLines.size(), 2u);
}

TEST_F(CanvasWidgetTest, RightClickOpensTheMenuOnlyWithoutADragAndWhenDoneIsOffered) {
  // A travel of 3 pixels still counts as a click, so here it is only the missing shape that keeps
  // the menu shut. The 5 pixels further down count as a drag.
  rightDrag({500, 300}, 3);
  EXPECT_FALSE(widget->isDoneMenuOpen()); // nothing to finish yet
  drawTwoPoints();
  rightDrag({500, 300}, 5);
  EXPECT_FALSE(widget->isDoneMenuOpen());
  rightDrag({990, 690}, 3);
  ASSERT_TRUE(widget->isDoneMenuOpen());
  const QRect menu = widget->doneMenu()->geometry();
  // QRect::right() is left + width − 1, here 832 + 168 − 1 = 999, so one is added to get the real
  // edge.
  EXPECT_EQ(menu.right() + 1, 1000 - 0); // kept inside: left = width − 168
  EXPECT_EQ(menu.topLeft(), QPoint(1000 - 168, 700 - 120));

  widget->doneMenu()->findChild<QPushButton *>("canvasDoneButton")->click();
  EXPECT_FALSE(widget->isDoneMenuOpen());
  ASSERT_TRUE(providers.editingMeasurement.value());
  EXPECT_EQ(providers.editingMeasurement.value()->points.size(), 2u);
  EXPECT_EQ(providers.draggableSheetMode.value(), MeasurementSheetMode::editing);
}

TEST_F(CanvasWidgetTest, CloseDropsTheShapeAndLeavesTheTool) {
  drawTwoPoints();
  rightDrag({500, 300}, 0);
  widget->doneMenu()->findChild<QPushButton *>("canvasCloseButton")->click();
  EXPECT_TRUE(canvas().state().currentLinePoints.empty());
  EXPECT_EQ(canvas().state().mode, CanvasMeasurmentType::idle);
}

TEST_F(CanvasWidgetTest, MagnifierShowsWhileMIsHeldOrUntilEscape) {
  QTest::keyPress(widget.get(), Qt::Key_M);
  EXPECT_TRUE(widget->showsMagnifier());
  QTest::keyRelease(widget.get(), Qt::Key_M);
  EXPECT_FALSE(widget->showsMagnifier());
  QTest::keyPress(widget.get(), Qt::Key_M);
  // M is still down here, so Escape alone has to end the magnifier.
  QTest::keyPress(widget.get(), Qt::Key_Escape);
  EXPECT_FALSE(widget->showsMagnifier());
}

TEST_F(CanvasWidgetTest, KeyAStartsAndCancelsAnArc) {
  drawTwoPoints();
  QTest::keyClick(widget.get(), Qt::Key_A);
  EXPECT_EQ(canvas().state().arcDraft.stage, ArcDrawingStage::awaitingMiddlePoint);
  QTest::keyClick(widget.get(), Qt::Key_A);
  EXPECT_EQ(canvas().state().arcDraft.stage, ArcDrawingStage::off);
}

TEST_F(CanvasWidgetTest, HoverLeavesTheKeysWithATextFieldBeingTypedIn) {
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  auto *field = new QLineEdit;
  layout->addWidget(field);
  widget->setParent(&window);
  layout->addWidget(widget.get());
  window.resize(1000, 800);
  window.show();
  window.activateWindow();
  field->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(field->hasFocus());
  // A mere move must leave the focus in the field, while the click that follows takes it over to
  // the canvas.
  move({400, 300});
  EXPECT_TRUE(field->hasFocus());
  click({400, 300});
  EXPECT_TRUE(widget->hasFocus());
  // Takes the widget back before `window` goes out of scope. The window deletes its children, and
  // the fixture's unique_ptr would then delete the widget a second time.
  widget->setParent(nullptr);
}

using CanvasWidgetLook = CanvasWidgetTest;

TEST_F(CanvasWidgetLook, ScreenshotsInBothThemes) {
  // The current lines are handed back together with the scale, because the red one is looked for
  // in the picture.
  canvas().applyProjectMeasurements(canvas().state().allLinearLines, uniformScale(0.05),
                                    MeasurementSystem::imperial);
  canvas().setMode(CanvasMeasurmentType::linearMeasurement);
  click({300, 300});
  move({650, 420});
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    widget->update();
    const Grab grab = grabToPng(*widget, dark ? "canvas_desktop_dark" : "canvas_desktop_light");
    ASSERT_FALSE(grab.path.isEmpty());
    EXPECT_GT(grab.colours, 50);
    const QImage image = grab.image.convertToFormat(QImage::Format_RGB32);
    // The image is in device pixels while the positions are logical, so each sample point is
    // multiplied by this ratio.
    const qreal ratio = image.devicePixelRatio();
    const QPointF lineMid = view().map(QPointF(900, 400)) * ratio;
    EXPECT_EQ(QColor(image.pixel(lineMid.toPoint())), QColor(Qt::red)); // the saved line
    // The line runs from (300, 300) to (650, 420), so its middle is (475, 360); the sample is
    // taken two pixels lower.
    EXPECT_EQ(QColor(image.pixel(QPoint(int(475 * ratio), int(362 * ratio)))).lightness() < 200,
              true); // the preview line from the point to the crosshair
    // The chip's top edge is 42 below the crosshair, and the sample lies 4 further down, just
    // inside the chip.
    const QPoint chip = (QPointF(650, 420 + 42 + 4) * ratio).toPoint();
    EXPECT_EQ(QColor(image.pixel(chip)), QColor(0xFF, 0xBB, 0x00)); // the value chip
  }
  AppTheme::light().apply();
}

TEST(CrosshairValueChip, TakesTheFirstPlaceClearOfWhatCoversThePlan) {
  const QPointF at(500, 400);
  const QSizeF pill(120, 30);
  // Each place is the middle of the pill's top edge, 42 clear of the crosshair. Below is 400 + 42
  // = 442 and above is 400 − 42 − 30 = 328. At the sides x is 500 ± (42 + 60), and y is 400 − 15 =
  // 385 to centre the pill on the crosshair.
  const QPointF below(500, 442), above(500, 328), right(602, 385), left(398, 385);
  // The covers rule out the places one after another, in the order below, above, right, left. With
  // the two bands, the pill at the right spans y 385 to 415 and fits between 370 and 430; the
  // third rectangle starts at x 520 and covers it, while the left pill ends at 458.
  struct Case {
    std::vector<QRectF> covers;
    QPointF place;
  } cases[] = {
      {{}, below},
      {{QRectF(0, 0, 100, 100)}, below},                             // far away
      {{QRectF(450, 450, 300, 200)}, above},                         // a panel under the crosshair
      {{QRectF(0, 430, 1000, 300), QRectF(0, 0, 1000, 370)}, right}, // bands above and below
      {{QRectF(0, 430, 1000, 300), QRectF(0, 0, 1000, 370), QRectF(520, 0, 500, 1000)}, left},
      {{QRectF(0, 0, 1000, 1000)}, below}, // nowhere is clear: where it always goes
  };
  for (const Case &c : cases)
    EXPECT_EQ(chipTopCentre(at, 42, pill, c.covers), c.place) << c.covers.size();
}

// The chip moves above the crosshair when the tool panel sits under it.
TEST_F(CanvasWidgetTest, TheValueChipSitsClearOfAPanelOverThePlan) {
  canvas().applyProjectMeasurements(canvas().state().allLinearLines, uniformScale(0.05),
                                    MeasurementSystem::imperial);
  QWidget area;
  area.resize(1000, 700);
  widget->setParent(&area);
  widget->setGeometry(0, 0, 1000, 700);
  auto *panel = new QFrame(&area);
  panel->setObjectName("toolPanel");
  panel->setAutoFillBackground(true);
  // The panel spans x 450 to 850 and y 440 to 640. It covers the usual place of the chip, whose
  // top would be at 420 + 42 = 462 below x 650.
  panel->setGeometry(450, 440, 400, 200);
  area.show();
  canvas().setMode(CanvasMeasurmentType::linearMeasurement);
  click({300, 300});
  move({650, 420});
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    widget->update();
    const Grab grab = grabToPng(area, dark ? "canvas_desktop_chip_clear_of_panel_dark"
                                           : "canvas_desktop_chip_clear_of_panel_light");
    const QImage image = grab.image.convertToFormat(QImage::Format_RGB32);
    const qreal ratio = image.devicePixelRatio();
    // The chip's bottom edge is 42 above the crosshair.
    const QPoint chip = (QPointF(650, 420 - 42 - 3) * ratio).toPoint();
    EXPECT_EQ(QColor(image.pixel(chip)), QColor(0xFF, 0xBB, 0x00));
  }
  AppTheme::light().apply();
  // The widget has to leave `area` before that is destroyed, as the fixture still owns it.
  widget->setParent(nullptr);
}

TEST_F(CanvasWidgetTest, InEditingModeAPressOnAVertexDragsIt) {
  providers.draggableSheetMode.set(MeasurementSheetMode::editing);
  const QPointF end = view().map(QPointF(400, 400));
  // The press is 3 pixels beside the vertex and still has to grab it.
  send(QEvent::MouseButtonPress, end + QPointF(3, 0), Qt::LeftButton, Qt::LeftButton);
  ASSERT_TRUE(canvas().state().isDragging);
  ASSERT_TRUE(providers.editingMeasurement.value());
  move(end + QPointF(0, 50), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, end + QPointF(0, 50), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(canvas().state().isDragging);
  const QPointF moved = canvas().state().allLinearLines.at(0).points.at(0);
  // The vertex ends exactly under the pointer. The 3 pixels by which the press missed it are not
  // carried along as an offset.
  EXPECT_NEAR((view().map(moved) - (end + QPointF(0, 50))).manhattanLength(), 0, 1e-6);
}

TEST_F(CanvasWidgetTest, HoveringALabelMarksIt) {
  auto line = canvas().state().allLinearLines.at(0);
  line.labelConfig.show = true;
  // The label is put 200 canvas units below the line, about 111 pixels in this view, so the hover
  // can only be hitting the label.
  line.labelConfig.position = QPointF(900, 600);
  canvas().applyProjectMeasurements({line}, std::nullopt, MeasurementSystem::imperial);
  move(view().map(QPointF(900, 600)));
  ASSERT_TRUE(widget->canvas()->hoveredLabel());
  EXPECT_TRUE(widget->canvas()->hoveredLabel()->isLabel);
  EXPECT_EQ(widget->canvas()->cursor().shape(), Qt::SizeAllCursor);
}
