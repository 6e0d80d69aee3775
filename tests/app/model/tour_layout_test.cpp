// The tour overlay's rules without widgets: dimming, bubble placement, taps, step texts, the
// projects entry step and the wait for a still target.
#include "app/model/tour_layout.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// For the dim, the shadow and the counter alike, true gives the stronger value, so a change that
// swaps the two branches fails here.
TEST(OnboardingTourTest, DimmingAndShadowFollowTheTheme) {
  EXPECT_DOUBLE_EQ(tourDimAlpha(false), 0.55);
  EXPECT_DOUBLE_EQ(tourDimAlpha(true), 0.65);
  EXPECT_DOUBLE_EQ(tourShadowAlpha(false), 0.15);
  EXPECT_DOUBLE_EQ(tourShadowAlpha(true), 0.22);
  EXPECT_DOUBLE_EQ(tourCounterAlpha(false), 0.55);
  EXPECT_DOUBLE_EQ(tourCounterAlpha(true), 0.60);
}

// Each case sets the 200-high bubble against the room left on an 844-high screen. A target at 150
// leaves 150 above, too little, so a wish for above is turned round; one from 700 to 780 leaves 64
// below, so the bubble goes above. Automatic compares the sides: 600 above against 164 below goes
// above, 100 against 664 goes below.
TEST(OnboardingTourTest, BubbleGoesWhereThereIsRoom) {
  const QRectF screen(0, 0, 390, 844);
  const QSizeF bubble(320, 200);
  struct Case {
    const char *name;
    QRectF target;
    TourPlacement placement;
    bool above;
  };
  const Case cases[] = {
      {"above with room", QRectF(20, 500, 350, 80), TourPlacement::above, true},
      {"above without room falls below", QRectF(20, 150, 350, 80), TourPlacement::above, false},
      {"below with room", QRectF(20, 300, 350, 80), TourPlacement::below, false},
      {"below without room falls above", QRectF(20, 700, 350, 80), TourPlacement::below, true},
      {"automatic takes the larger room", QRectF(20, 600, 350, 80), TourPlacement::automatic, true},
      {"automatic below a high target", QRectF(20, 100, 350, 80), TourPlacement::automatic, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const TourBubbleGeometry placed = placeTourBubble(screen, c.target, bubble, c.placement);
    EXPECT_EQ(placed.above, c.above);
    // Placement may move the bubble but must not shrink it to fit.
    EXPECT_EQ(placed.bubble.size(), bubble);
    if (c.above)
      EXPECT_DOUBLE_EQ(placed.bubble.bottom(), c.target.top() - kTourArrowHeight);
    else
      EXPECT_DOUBLE_EQ(placed.bubble.top(), c.target.bottom() + kTourArrowHeight);
    // The asked side is only a wish, while staying on the screen holds in each case, including the
    // two that were turned round.
    EXPECT_TRUE(screen.contains(placed.bubble));
    EXPECT_GT(placed.arrowX, placed.bubble.left());
    EXPECT_LT(placed.arrowX, placed.bubble.right());
  }
}

// Centred on the target at x 1000, the 532-wide bubble would reach 1266 on a 1024-wide screen, so
// it is pushed back until its right edge keeps the screen margin.
TEST(OnboardingTourTest, BubbleStaysOnScreenBesideAnEdgeTarget) {
  const QRectF screen(0, 0, 1024, 1366);
  const TourBubbleGeometry placed =
      placeTourBubble(screen, QRectF(980, 600, 40, 40), QSizeF(532, 180), TourPlacement::below);
  EXPECT_DOUBLE_EQ(placed.bubble.right(), 1024 - kTourScreenMargin);
  // The arrow still points at the target as far as the bubble's corner allows.
  EXPECT_DOUBLE_EQ(placed.arrowX, placed.bubble.right() - kTourBubbleRadius - 8);
}

TEST(OnboardingTourTest, TapsFollowTheStepFlags) {
  struct Case {
    const char *name;
    TourTapFlags flags;
    TourTapArea area;
    TourTapOutcome outcome;
    // Worked out from the flags without the area, so the dim cases state it too: it tells what a
    // hole tap would do under the same flags.
    bool reachesTarget;
  };
  const Case cases[] = {
      {"intercepted hole tap",
       {true, true, false, false},
       TourTapArea::hole,
       {.holeTap = true},
       false},
      {"intercepting step ignores the dim",
       {true, true, true, true},
       TourTapArea::overlay,
       {},
       false},
      {"required hole tap moves on",
       {true, false, false, false},
       TourTapArea::hole,
       {.closeTour = true, .nextStep = true},
       true},
      {"free hole tap belongs below", {false, false, true, true}, TourTapArea::hole, {}, true},
      {"dim tap advances",
       {false, false, true, false},
       TourTapArea::overlay,
       {.nextStep = true},
       true},
      {"dim tap advances and runs next",
       {false, false, true, true},
       TourTapArea::overlay,
       {.nextStep = true, .nextAction = true},
       true},
      {"dim tap without advancing", {false, false, false, true}, TourTapArea::overlay, {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the whole outcome, so a field not named in a case must keep its default; {} means
    // that the tour does nothing with the tap.
    EXPECT_EQ(tourTapOutcome(c.flags, c.area), c.outcome);
    EXPECT_EQ(tourHoleTapReachesTarget(c.flags), c.reachesTarget);
  }
}

// The argument is the number of steps in the tour; the step's own position is fixed by the
// function, 1 for the projects step and 2 for the project's detail.
TEST(OnboardingTourTest, SharedStepsSayWhereTheTourIs) {
  EXPECT_EQ(projectsStepText(12),
            (TourStepText{"Explore your sample project",
                          "Tap this project to see how Tavrin helps you finish takeoffs faster.",
                          "1/12"}));
  EXPECT_EQ(
      projectDetailStepText(14),
      (TourStepText{"Open your first plan", "Tap this page to continue into the Canvas.", "2/14"}));
}

TEST(OnboardingTourTest, TargetIsReadyOnceItHoldsStill) {
  TourTargetWait wait;
  EXPECT_EQ(wait.feed(std::nullopt), TourTargetWait::Result::wait);
  EXPECT_EQ(wait.feed(QRectF(20, 300, 350, 60)), TourTargetWait::Result::wait);
  EXPECT_EQ(wait.feed(QRectF(20, 280, 350, 60)), TourTargetWait::Result::wait); // still moving
  // Ready needs two rectangles in a row that nearly match. The jump from 300 to 280 counted as
  // movement, while a shift of 0.3 and 0.2 is within the tolerance.
  EXPECT_EQ(wait.feed(QRectF(20.3, 280.2, 350, 60)), TourTargetWait::Result::ready);

  TourTargetWait lost;
  lost.feed(QRectF(0, 0, 10, 10));
  lost.feed(std::nullopt); // gone again: the next one starts over
  EXPECT_EQ(lost.feed(QRectF(0, 0, 10, 10)), TourTargetWait::Result::wait);
  // The second sighting after the gap is what makes it ready; the equal rectangle seen before the
  // gap did not count.
  EXPECT_EQ(lost.feed(QRectF(0, 0, 10, 10)), TourTargetWait::Result::ready);
}

TEST(OnboardingTourTest, WaitGivesUpAfterTwentyTries) {
  TourTargetWait wait;
  // One try short of the limit must still wait, so the loop stops at kMaxTries - 1 and the next
  // empty feed is the one that gives up. ASSERT ends the test at the first wrong answer.
  for (int i = 0; i < TourTargetWait::kMaxTries - 1; ++i)
    ASSERT_EQ(wait.feed(std::nullopt), TourTargetWait::Result::wait);
  EXPECT_EQ(wait.feed(std::nullopt), TourTargetWait::Result::giveUp);
}

} // namespace
} // namespace tavrin
