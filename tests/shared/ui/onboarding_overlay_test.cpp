// The tour overlay over a small screen: dimming by theme, the hole, taps, and the controller's
// newest-request rule.
#include "shared/ui/onboarding_overlay.h"

#include "app/ui/app_theme.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// Puts a screen with one button into a shown window and lays the tour overlay over it. The window
// has no margins, so a point has the same coordinates in the window and in the screen. Clicks that
// reach the button are counted, which tells a tap the overlay kept from one it let through.
class OnboardingOverlayTest : public ::testing::Test {
protected:
  OnboardingOverlayTest() {
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    screen = new QWidget;
    screen->setAutoFillBackground(true);
    auto *inner = new QVBoxLayout(screen);
    // The top margin and the fixed height put the button at y 300 to 380, so taps at y 5 and y 840
    // land on the dimmed area.
    inner->setContentsMargins(20, 300, 20, 20);
    target = new QPushButton("Sample project");
    target->setFixedHeight(80);
    connect(target);
    inner->addWidget(target);
    inner->addStretch(1);
    column->addWidget(screen);
    window.resize(390, 844);
    window.show();
    overlay = new OnboardingOverlay(screen);
  }
  // The theme outlives the fixture, so light is put back here, even when a failed ASSERT leaves a
  // test while dark is applied.
  ~OnboardingOverlayTest() override { AppTheme::light().apply(); }

  void connect(QPushButton *button) {
    QObject::connect(button, &QPushButton::clicked, [this] { ++targetClicks; });
  }
  // Mouse positions are given in the overlay's own coordinates, so points chosen in the window are
  // mapped first.
  QPoint inOverlay(QPoint point) const { return overlay->mapFrom(&window, point); }

  QWidget window;
  QWidget *screen;
  QPushButton *target;
  OnboardingOverlay *overlay;
  int targetClicks = 0;
};

TEST_F(OnboardingOverlayTest, DimsTheScreenButTheHoleByTheme) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    overlay->showWithSteps(0, {projectsSteps(target, 12, {}, {})});
    // The pixel checks below need the full dimming, which is reached only when the fade has ended.
    ASSERT_TRUE(waitUntil([&] { return overlay->revealed() == 1.0; }));
    EXPECT_DOUBLE_EQ(overlay->dimAlpha(), dark ? 0.65 : 0.55);
    // The screen's own grab serves as the undimmed reference, and the window's grab shows the same
    // pixels with the overlay on top.
    const QImage plain = screen->grab().toImage();
    const QImage shown = window.grab().toImage();
    // A corner far from the bubble: the screen under black at the theme's opacity.
    const QColor under = plain.pixelColor(2, 840);
    const QColor dimmed = shown.pixelColor(2, 840);
    // Black at opacity a leaves 1 - a of a channel: in the light theme a red of 0.8 becomes 0.8 *
    // 0.45 = 0.36. The tolerance of 0.02 takes up rounding to 8-bit colour.
    const double expected = under.redF() * (1 - overlay->dimAlpha());
    EXPECT_NEAR(dimmed.redF(), expected, 0.02);
    // Inside the hole the target shows as it is.
    const QPoint inside = target->mapTo(&window, target->rect().center());
    EXPECT_EQ(shown.pixelColor(inside), plain.pixelColor(inside));
    EXPECT_EQ(overlay->holeRect(),
              QRectF(overlay->mapFrom(&window, target->mapTo(&window, QPoint(0, 0))),
                     QSizeF(target->size())));
    // The mark atop the bubble is drawn in the theme's text colour alone.
    auto *logo = overlay->bubble()->findChild<QLabel *>("onboardingLogo");
    ASSERT_NE(logo, nullptr);
    const QImage mark = logo->pixmap().toImage();
    int inked = 0;
    for (int y = 0; y < mark.height(); ++y)
      for (int x = 0; x < mark.width(); ++x)
        if (const QColor pixel = mark.pixelColor(x, y); pixel.alpha() == 255) {
          ++inked;
          EXPECT_EQ(pixel.rgb(), AppTheme::current().onSurface.rgb()) << x << "," << y;
        }
    // Without this an empty or fully translucent mark would pass, as the loop would compare
    // nothing.
    EXPECT_GT(inked, 0);
    grabToPng(window, dark ? "onboarding_overlay_dark" : "onboarding_overlay_light");
    // Ends the tour so that the dark round starts a new one; a step still showing would stay as it
    // is when handed over again.
    overlay->dismiss();
  }
}

TEST_F(OnboardingOverlayTest, ProjectsStepClosesAndRunsItsActionOnAHoleTap) {
  int taps = 0, skips = 0;
  overlay->showWithSteps(0, {projectsSteps(
                                target, 14, [&] { ++taps; }, [&] { ++skips; })});
  ASSERT_TRUE(overlay->isTourVisible());
  EXPECT_EQ(overlay->bubble()->accessibleName(), "Explore your sample project");
  auto *skip = overlay->bubble()->findChild<QPushButton *>("onboardingSkip");
  ASSERT_NE(skip, nullptr);
  EXPECT_EQ(skip->accessibleName(), "Skip tutorial");

  // The dimmed area takes taps and does nothing.
  QTest::mouseClick(overlay, Qt::LeftButton, {}, inOverlay(QPoint(5, 5)));
  EXPECT_TRUE(overlay->isTourVisible());
  EXPECT_EQ(taps, 0);

  QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->holeRect().center().toPoint());
  EXPECT_FALSE(overlay->isTourVisible());
  EXPECT_EQ(taps, 1);
  // The tap lies over the button, yet only the step's action ran.
  EXPECT_EQ(targetClicks, 0); // the step took the tap

  // Reopens the tour from the steps handed over earlier, which closing it did not discard.
  overlay->showFromIndex(0);
  // The button is looked up again rather than reusing the pointer found during the first showing.
  QTest::mouseClick(skip = overlay->bubble()->findChild<QPushButton *>("onboardingSkip"),
                    Qt::LeftButton);
  EXPECT_EQ(skips, 1);
}

TEST_F(OnboardingOverlayTest, CanvasStepsLetHoleTapsThroughAndAdvanceOnTheDim) {
  int nexts = 0;
  // The two steps differ in what a tap on the dim does: the first asks for it to count as Next,
  // the second leaves that off.
  overlay->showWithSteps(
      0, {canvasToolStep(true, "Pick the scale tool.", "3/12", target, "Set the scale",
                         {.onNext = [&] { ++nexts; }, .triggerOnNextOnOverlayTap = true}),
          canvasToolStep(false, "Draw a line.", "4/12", target, "Draw", {.showNext = true})});
  // The button's own click handler must run here, while the unchanged index shows that a tap in
  // the hole does not advance the tour.
  QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->holeRect().center().toPoint());
  EXPECT_EQ(targetClicks, 1);
  EXPECT_EQ(overlay->currentIndex(), 0);

  QTest::mouseClick(overlay, Qt::LeftButton, {}, inOverlay(QPoint(5, 840)));
  EXPECT_EQ(overlay->currentIndex(), 1);
  EXPECT_EQ(nexts, 1);
  auto *next = overlay->bubble()->findChild<QPushButton *>("onboardingNext");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->accessibleName(), "Next");
  // Without advancing, a dim tap keeps the step.
  QTest::mouseClick(overlay, Qt::LeftButton, {}, inOverlay(QPoint(5, 840)));
  EXPECT_EQ(overlay->currentIndex(), 1);
  // Index 1 is the last of two steps, so going on from it ends the tour.
  overlay->next();
  EXPECT_FALSE(overlay->isTourVisible());
}

TEST_F(OnboardingOverlayTest, ControllerShowsOnlyTheNewestRequest) {
  overlay->setSteps({projectsSteps(target, 12, {}, {}), projectDetailSteps(target, 12, {})});
  OnboardingOverlayController controller(overlay);
  QSignalSpy shown(overlay, &OnboardingOverlay::shown);
  controller.showFromIndex(0);
  // Asked for while the first request still waits out its default delay, this one takes its place
  // and shows step 1 after 10 ms.
  controller.showFromIndex(1, 10);
  EXPECT_TRUE(test::waitUntil([&] { return shown.count() > 0; }));
  // Waits past the moment the first request would have fired; a count still at 1 proves that it
  // was dropped and not merely late.
  QTest::qWait(OnboardingOverlayController::kDefaultDelayMs + 50);
  ASSERT_EQ(shown.count(), 1);
  EXPECT_EQ(shown.front().front().toInt(), 1);
  EXPECT_TRUE(controller.isVisible());
  controller.hide();
  EXPECT_FALSE(controller.isVisible());

  // Nothing shows without the step asked for, nor once the overlay is gone; the request says why.
  QString why;
  const auto failed = [&](const QString &reason) { why = reason; };
  // Two steps are set, so 0 and 1 are the valid indexes and 2 is the first one refused.
  controller.showFromIndex(2, 0, failed);
  EXPECT_TRUE(waitUntil([&] { return !why.isEmpty(); }));
  EXPECT_EQ(why, "no tour step 2 of 2");
  // Cleared before each new request, because the wait ends on any text and would accept the
  // previous reason.
  why.clear();
  overlay->setSteps({});
  controller.showFromIndex(0, 0, failed);
  EXPECT_TRUE(waitUntil([&] { return !why.isEmpty(); }));
  EXPECT_EQ(why, "no tour step 0 of 0");
  EXPECT_FALSE(controller.isVisible());
  why.clear();
  // The controller outlives the overlay here and must still answer both calls below. The fixture's
  // pointer dangles from now on, so nothing may use it after this.
  delete overlay;
  controller.showFromIndex(0, 0, failed);
  EXPECT_TRUE(waitUntil([&] { return !why.isEmpty(); }));
  EXPECT_EQ(why, "the tour overlay is gone");
  EXPECT_FALSE(controller.isVisible());
}

TEST_F(OnboardingOverlayTest, EachStepFadesInOverTheTransition) {
  overlay->showWithSteps(0,
                         {projectsSteps(target, 12, {}, {}), projectDetailSteps(target, 12, {})});
  // Read before the event loop runs again, so the fade has had no chance to finish.
  EXPECT_LT(overlay->revealed(), 1.0);
  // The clock starts a little after the fade does, hence the 20 ms allowed off its length below.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitUntil([&] { return overlay->revealed() == 1.0; }));
  EXPECT_GE(std::chrono::steady_clock::now() - started,
            std::chrono::milliseconds(OnboardingOverlay::kTransitionMs - 20));
  // The step showing, handed its steps again, stays as it is.
  overlay->showWithSteps(0,
                         {projectsSteps(target, 12, {}, {}), projectDetailSteps(target, 12, {})});
  // Checked without waiting, since a restarted fade would show here as a value below 1.0.
  EXPECT_EQ(overlay->revealed(), 1.0);
  // The next one fades in afresh.
  overlay->next();
  EXPECT_LT(overlay->revealed(), 1.0);
  EXPECT_TRUE(waitUntil([&] { return overlay->revealed() == 1.0; }));
}

TEST_F(OnboardingOverlayTest, TheTourHidesAboveAWidgetOrWithItsScreen) {
  overlay->showWithSteps(0, {projectsSteps(target, 12, {}, {})});
  // The button is part of the screen, not of the overlay, so the tour has to be found from a
  // widget beneath it.
  OnboardingOverlayController::hideAny(target);
  EXPECT_FALSE(overlay->isTourVisible());
  OnboardingOverlayController::hideAny(nullptr); // nothing above: nothing happens

  // A screen hidden under another takes its tour along.
  overlay->showFromIndex(0);
  screen->hide();
  EXPECT_TRUE(test::waitUntil([&] { return !overlay->isTourVisible(); }, std::chrono::seconds(1)));
  // The screen is still hidden, so this request must leave both the tour and the overlay widget
  // unshown.
  overlay->showFromIndex(0);
  EXPECT_FALSE(overlay->isTourVisible());
  EXPECT_FALSE(overlay->isVisible());
}

} // namespace
} // namespace tavrin::test
