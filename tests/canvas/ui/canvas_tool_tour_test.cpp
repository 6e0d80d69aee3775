// The tour's canvas steps over a stand-in tablet or phone canvas screen: its anchors are plain
// buttons named as the real screens name theirs.
#include "accounts/model/onboarding.h"
#include "app/ui/app_theme.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/modals.h"
#include "canvas/ui/canvas_tool_tour.h"
#include "screen_checks.h"
#include "shared/ui/onboarding_overlay.h"
#include "support/virtual_time.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

constexpr QSize kPhone(390, 844);
constexpr QSize kTablet(1024, 1366);

// The object name is what anchor() and the tests look the button up by. The button is returned
// without a parent, so the caller has to put it into a layout that gives it one.
QPushButton *anchorButton(const QString &name, const QString &text) {
  auto *button = new QPushButton(text);
  button->setObjectName(name);
  button->setAccessibleName(text);
  button->setMinimumHeight(44);
  return button;
}

// The scale sheet's two choices, as the option sheet names them.
QWidget *scaleSheet(bool ratio) {
  auto *sheet = new QWidget;
  sheet->setObjectName("setScaleOptionSheet");
  auto *column = new QVBoxLayout(sheet);
  column->addWidget(new QLabel("Set Scale"));
  column->addWidget(anchorButton("scale_points_option", "Calibrate by Points"));
  // Without the ratio choice the sheet has a single option, which is how the test without PDF
  // geometry sets it up.
  if (ratio)
    column->addWidget(anchorButton("scale_ratio_option", "Direct Ratio"));
  return sheet;
}

class CanvasTourTest : public ::testing::Test {
protected:
  // Takes the widgets down first, while the onboarding controller, the clock, the timer factory
  // and `ratioChoice`, which the tour or its sheet callback use, still exist.
  ~CanvasTourTest() override { window.reset(); }

  // A screen with a share button on top, the tool row at the bottom and the calculator pill.
  void open(DeviceFormFactor form, QSize size, CanvasToolTour::ScreenState state) {
    window = std::make_unique<QWidget>();
    screen = new QWidget;
    screen->setObjectName("canvasScreen");
    auto *column = new QVBoxLayout(screen);
    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(anchorButton("canvas_share_button", "Share"));
    column->addLayout(top);
    column->addStretch();
    column->addWidget(anchorButton("canvas_calculator_pill", "Calculator"), 0, Qt::AlignRight);
    auto *tools = new QHBoxLayout;
    for (const auto &[name, text] :
         {std::pair{"canvas_scale", "Scale"}, std::pair{"canvas_linear", "Linear"},
          std::pair{"canvas_area", "Area"}, std::pair{"canvas_count", "Count"}})
      tools->addWidget(anchorButton(name, text));
    column->addLayout(tools);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LayoutSpecScope(screen));
    // The callback stands in for the screen opening its scale sheet. It reads `ratioChoice` when
    // it runs and not when the tour is built, so a test may set that flag at any time before the
    // sheet opens.
    tour = new CanvasToolTour(*screen, form, onboarding, timers, [this] {
      QWidget *sheet = scaleSheet(ratioChoice);
      Methods::openAdaptiveModal(screen, sheet);
      return sheet;
    });
    window->resize(size);
    window->show();
    // The screen is laid out at its final size before the tour hears its state, so the anchors
    // already have real geometry when the tour starts looking for them.
    settleScreen();
    tour->setScreenState(state);
  }
  // Starts the onboarding and then jumps to `step`. The tests call this before open(), so the tour
  // is created with its step already set.
  void startAt(int64_t step) {
    runTask(onboarding.maybeStart());
    runTask(onboarding.goTo(step));
  }
  // Lets `ms` of the tour's time pass, the event loop running between its ticks.
  void pass(int ms) {
    // Moving in ticks of 10 ms lets a timer that was started by an earlier one fire within the
    // same call. An `ms` that is no multiple of 10 is rounded up: pass(25) makes three ticks and
    // advances 30 ms.
    for (int done = 0; done < ms; done += 10) {
      clock.advance(std::chrono::milliseconds(10));
      QCoreApplication::processEvents();
    }
  }
  // Passes the tour's time until a bubble with `counter` shows (at most 5 s of it).
  bool showsBubble(const QString &counter) {
    QElapsedTimer real;
    // Two limits apply. The loop makes at most 500 ticks of 10 ms, which is the 5 s of virtual
    // time, and the real timer stops it early when handling the events is slow.
    real.start();
    const qint64 limit = test::scaled(std::chrono::seconds(5)).count();
    for (int tick = 0; tick < 500 && real.elapsed() < limit; ++tick) {
      if (counter == shownCounter())
        return true;
      pass(10);
    }
    // Looks once more, because the last pass(10) may have brought the bubble up after the loop's
    // own check.
    return counter == shownCounter();
  }
  // Gives an empty string while the tour is hidden, so text left in the label by an earlier bubble
  // can't satisfy a wait.
  QString shownCounter() const {
    OnboardingOverlay *overlay = tour->overlay();
    if (!overlay->isTourVisible())
      return {};
    return overlay->bubble()->findChild<QLabel *>("onboardingCounter")->text();
  }
  QWidget *anchor(const QString &name) const { return screen->findChild<QWidget *>(name); }
  void tapOverlay() {
    OnboardingOverlay *overlay = tour->overlay();
    // The top-left corner: dimmed, away from the bubble and the anchors.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(4, 4));
  }
  void pressNext() {
    tour->overlay()->bubble()->findChild<QPushButton *>("onboardingNext")->click();
  }

  MobileTarget target;
  // The order of these members matters: the controller is built from the storage and the timer
  // factory from the clock, so each has to be declared after what it is given.
  MemoryOnboardingStorage storage;
  OnboardingController onboarding{storage};
  VirtualClock clock;
  VirtualTimerFactory timers{clock};
  std::unique_ptr<QWidget> window;
  QWidget *screen = nullptr;
  CanvasToolTour *tour = nullptr;
  bool ratioChoice = true;
};

TEST_F(CanvasTourTest, APhoneWithAScaleLabelsShareScaleAndLinearThreeFourFiveOfTwelve) {
  startAt(3);
  open(DeviceFormFactor::phone, kPhone, {.toolsVisible = true, .hasScale = true});
  ASSERT_TRUE(showsBubble("3/12"));
  // The hole has exactly the size of the button, with no margin around it. Only the size is
  // compared, not the position.
  EXPECT_EQ(tour->overlay()->holeRect().size(), QSizeF(anchor("canvas_share_button")->size()));
  EXPECT_EQ(onboarding.state().totalSteps, 12);
  pressNext();
  ASSERT_TRUE(showsBubble("4/12"));
  EXPECT_EQ(onboarding.state().step, 4);
  // With a scale the Scale bubble goes straight on to Linear.
  pressNext();
  ASSERT_TRUE(showsBubble("5/12"));
  EXPECT_EQ(onboarding.state().step, 5);
  EXPECT_FALSE(tour->scaleSheetOpen());
}

TEST_F(CanvasTourTest, APhoneWithoutAScaleWalksTheSheetThenLinearIsSevenOfFourteen) {
  ratioChoice = true;
  startAt(4);
  open(DeviceFormFactor::phone, kPhone,
       {.toolsVisible = true, .hasScale = false, .hasPdfGeometry = true});
  ASSERT_TRUE(showsBubble("4/14"));
  EXPECT_EQ(onboarding.state().totalSteps, 14);
  // Tapping the highlighted Scale button opens the sheet and points at its first choice.
  QTest::mouseClick(tour->overlay(), Qt::LeftButton, {},
                    tour->overlay()->holeRect().center().toPoint());
  ASSERT_TRUE(showsBubble("5/14"));
  EXPECT_TRUE(tour->scaleSheetOpen());
  QWidget *points = window->findChild<QWidget *>("scale_points_option");
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(tour->overlay()->holeRect().size(), QSizeF(points->size()));
  // A tap on the dimmed corner also moves on here, from the first choice to the second, and the
  // sheet has to stay open for it.
  tapOverlay();
  ASSERT_TRUE(showsBubble("6/14"));
  EXPECT_TRUE(tour->scaleSheetOpen());
  // The screenshots are taken while the second choice is highlighted, as the next press closes the
  // sheet.
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    settleScreen();
    EXPECT_FALSE(grabToPng(*window, QString("canvas_tour_phone_ratio_") + (dark ? "dark" : "light"))
                     .path.isEmpty());
  }
  AppTheme::light().apply();
  pressNext();
  // Linear follows, over the screen with the sheet gone.
  ASSERT_TRUE(showsBubble("7/14"));
  EXPECT_FALSE(tour->scaleSheetOpen());
  settleScreen();
  // The sheet's widgets must be gone from the window as well, not just reported as closed by the
  // tour.
  EXPECT_EQ(window->findChild<QWidget *>("scale_points_option"), nullptr);
  // The counter includes the two bubbles inside the sheet but the onboarding step does not. Twelve
  // steps plus two make 14, and step 5 is shown as 5 + 2 = 7.
  EXPECT_EQ(onboarding.state().step, 5);
}

TEST_F(CanvasTourTest, WithoutPdfGeometryThePointsBubbleIsFollowedByLinear) {
  ratioChoice = false;
  startAt(4);
  open(DeviceFormFactor::phone, kPhone,
       {.toolsVisible = true, .hasScale = false, .hasPdfGeometry = false});
  ASSERT_TRUE(showsBubble("4/14"));
  pressNext();
  ASSERT_TRUE(showsBubble("5/14"));
  EXPECT_EQ(window->findChild<QWidget *>("scale_ratio_option"), nullptr);
  tapOverlay();
  // Number 6 belongs to the ratio choice and is skipped when that choice is absent. The total
  // stays at 14 and Linear keeps its number 7.
  ASSERT_TRUE(showsBubble("7/14"));
  EXPECT_FALSE(tour->scaleSheetOpen());
}

TEST_F(CanvasTourTest, ATabletAtStepEightPointsAtTheCalculator) {
  startAt(8);
  open(DeviceFormFactor::tablet, kTablet, {.toolsVisible = true});
  ASSERT_TRUE(showsBubble("8/12"));
  OnboardingOverlay *overlay = tour->overlay();
  // The overlay's index counts from the tablet's first bubble at step 3, so step 8 gives 8 − 3 =
  // 5.
  EXPECT_EQ(overlay->currentIndex(), 5);
  EXPECT_EQ(overlay->bubble()->accessibleName(), "Calculator");
  // Only a tap on the calculator entry itself moves on; it reaches the entry.
  int presses = 0;
  QObject::connect(static_cast<QPushButton *>(anchor("canvas_calculator_pill")),
                   &QPushButton::clicked, [&] { ++presses; });
  tapOverlay();
  EXPECT_TRUE(overlay->isTourVisible());
  QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->holeRect().center().toPoint());
  EXPECT_FALSE(overlay->isTourVisible());
  EXPECT_EQ(presses, 1);
}

TEST_F(CanvasTourTest, TheTabletMovesATourArrivingAtStepTwoToThree) {
  startAt(2);
  open(DeviceFormFactor::tablet, kTablet, {.toolsVisible = true});
  ASSERT_TRUE(showsBubble("3/12"));
  // The stored step itself is moved to 3, not just the number in the bubble.
  EXPECT_EQ(onboarding.state().step, 3);
  tapOverlay();
  ASSERT_TRUE(showsBubble("4/12"));
  // The flow follows the bubbles.
  EXPECT_EQ(onboarding.state().step, 4);
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    settleScreen();
    EXPECT_FALSE(
        grabToPng(*window, QString("canvas_tour_tablet_scale_") + (dark ? "dark" : "light"))
            .path.isEmpty());
  }
  AppTheme::light().apply();
}

TEST_F(CanvasTourTest, AnAnchorThatNeverSettlesStillGetsItsBubble) {
  startAt(5);
  open(DeviceFormFactor::tablet, kTablet, {.toolsVisible = true});
  anchor("canvas_linear")->hide();
  // 120 ms before the first try, then 24 tries 80 ms apart.
  pass(120 + 80 * 20);
  EXPECT_FALSE(tour->overlay()->isTourVisible());
  ASSERT_TRUE(showsBubble("5/12"));
  EXPECT_EQ(tour->overlay()->currentIndex(), 2);
}

TEST_F(CanvasTourTest, HidingTheToolsHidesAVisibleTour) {
  startAt(6);
  open(DeviceFormFactor::phone, kPhone, {.toolsVisible = true, .hasScale = true});
  ASSERT_TRUE(showsBubble("6/12"));
  tour->setScreenState({.toolsVisible = false, .hasScale = true});
  pass(20);
  EXPECT_FALSE(tour->overlay()->isTourVisible());
  // Leaving the screen hides it too.
  tour->setScreenState({.toolsVisible = true, .hasScale = true});
  // Moving to another step makes the tour show a bubble again after it was hidden, which the
  // second half needs before it can hide the screen.
  runTask(onboarding.goTo(7));
  ASSERT_TRUE(showsBubble("7/12"));
  screen->hide();
  pass(200);
  EXPECT_FALSE(tour->overlay()->isTourVisible());
}

TEST_F(CanvasTourTest, ABubbleAskedForJustBeforeTheToolsHideStaysHidden) {
  startAt(5);
  open(DeviceFormFactor::tablet, kTablet, {.toolsVisible = true});
  // After 60 ms the tour is still inside its 120 ms wait before the first try, so a bubble is
  // pending but not yet visible when the tools go.
  pass(60);
  tour->setScreenState({.toolsVisible = false});
  // Outlasts the whole series of tries, which ends 120 + 23 × 80 = 1960 ms after the request, so a
  // bubble that was not cancelled would have appeared by now.
  pass(2500);
  EXPECT_FALSE(tour->overlay()->isTourVisible());
}

} // namespace
} // namespace tavrin::test
