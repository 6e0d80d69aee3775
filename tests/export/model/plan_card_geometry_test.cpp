/*
 * Checks the measurement card of the plan PDF preview against the card laid out for the PDF
 * itself. pageRectFor fits the page into the free area, sync derives a card pose on that rectangle
 * from a stored placement, and drag, pinch and resize then change the pose within its limits.
 * placement gives the pose back as fractions of the page, from which the PDF layout is computed
 * for comparison. The layout works in PDF points and the preview in its own units, so results are
 * converted first. A gesture needs its start call before its updates.
 */
#include "export/model/plan_card_geometry.h"

#include "export/model/plan_measurement_card_layout.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

const QSizeF kSheet(2592, 1728); // a 36 × 24 in sheet, points

void expectNear(QPointF actual, QPointF expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
  EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
}

// Covers the left, top and right edges; a caller that also cares about the bottom compares it
// separately.
void expectInside(const QRectF &card, const QRectF &page) {
  EXPECT_GE(card.left(), page.left() - 1e-9);
  EXPECT_GE(card.top(), page.top() - 1e-9);
  EXPECT_LE(card.right(), page.right() + 1e-9);
}

struct PageRectCase {
  const char *name;
  QSizeF available;
  QSizeF page;
  bool severalPages;
  QRectF expected;
};

class PreviewPageRect : public testing::TestWithParam<PageRectCase> {};

TEST_P(PreviewPageRect, ContainsThePageInTheFreeArea) {
  const PageRectCase &c = GetParam();
  // The expected values are rounded or computed by hand, hence a wider tolerance than elsewhere.
  const QRectF rect = PlanCardGeometry::pageRectFor(c.available, c.page, c.severalPages);
  EXPECT_NEAR(rect.left(), c.expected.left(), 1e-3);
  EXPECT_NEAR(rect.top(), c.expected.top(), 1e-3);
  EXPECT_NEAR(rect.width(), c.expected.width(), 1e-3);
  EXPECT_NEAR(rect.height(), c.expected.height(), 1e-3);
}

// A margin of 48 on each side leaves 1104 by 804 of a 1200 by 900 area. The sheet is 1.5 times as
// wide as high, so the width limits it: 1104 / 1.5 = 736, centred at 48 + (804 - 736) / 2 = 82.
// The rail takes another 128 from the width, leaving 976. The tall page is limited by the height
// instead. An area smaller than the margins gives a size of 1, never a negative one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewPageRect,
    testing::Values(
        // One page: no rail, the page may take the full width less 96.
        PageRectCase{"SinglePageUsesFullWidth", {1200, 900}, kSheet, false, {48, 82, 1104, 736}},
        PageRectCase{"RailReservesRoom",
                     {1200, 900},
                     kSheet,
                     true,
                     {48, 48 + (804 - 976.0 * 1728 / 2592) / 2, 976, 976.0 * 1728 / 2592}},
        PageRectCase{"TallPageCentredAcross",
                     {1200, 900},
                     {612, 792},
                     false,
                     {600 - 804.0 * 612 / 792 / 2, 48, 804.0 * 612 / 792, 804}},
        PageRectCase{"NoRoomKeepsOnePixel", {50, 50}, {100, 100}, false, {48, 48, 1, 1}}),
    [](const auto &info) { return std::string(info.param.name); });

std::vector<CanvasMeasurement> rows(int count) {
  // The count must not be negative, since the cast would turn it into a huge size.
  std::vector<CanvasMeasurement> list(static_cast<std::size_t>(count));
  for (CanvasMeasurement &m : list)
    m.measurementType = CanvasMeasurmentType::linearMeasurement;
  return list;
}

// The card the PDF holds for `placement`, on the page as the preview shows it.
QRectF pdfCard(const QRectF &page, QSizeF points, int count,
               const std::optional<PlanMeasurementCardPlacement> &placement) {
  // Laid out in PDF points; the mapping below brings the rectangle into preview units. The result
  // is dereferenced directly, so pass a count that gives a card.
  const auto card = PlanMeasurementCardLayout::compute(rows(count), MeasurementSystem::imperial,
                                                       placement, points);
  return PlanCardGeometry::pointsToPreview(page, points).mapRect(card->rect);
}

void expectSameRect(const QRectF &actual, const QRectF &expected) {
  EXPECT_NEAR(actual.left(), expected.left(), 1e-6);
  EXPECT_NEAR(actual.top(), expected.top(), 1e-6);
  EXPECT_NEAR(actual.width(), expected.width(), 1e-6);
  EXPECT_NEAR(actual.height(), expected.height(), 1e-6);
}

struct PdfCardCase {
  const char *name;
  QSizeF available;
  QSizeF points;
  int count;
  std::optional<PlanMeasurementCardPlacement> placement;
};

class PreviewCardIsThePdfCard : public testing::TestWithParam<PdfCardCase> {};

// Wherever the card starts and however it is dragged, pinched or resized, the card the preview
// shows is the one the PDF will hold for the placement it stores.
TEST_P(PreviewCardIsThePdfCard, AfterEveryGesture) {
  const PdfCardCase &c = GetParam();
  const QRectF page = PlanCardGeometry::pageRectFor(c.available, c.points, false);
  PlanCardPlacementState state;
  state.sync("p1", c.placement, c.count, page, c.points);
  // Compares the card on screen with one laid out afresh from the placement the state would store,
  // so an error in either direction of the conversion shows.
  const auto check = [&](const char *step) {
    // The comparison sits on the same line for each step, so the trace is what tells a failure's
    // step.
    SCOPED_TRACE(step);
    expectSameRect(state.cardRect(), pdfCard(page, c.points, c.count, state.placement()));
  };
  check("derived");
  if (!c.placement) // the PDF's own default place
    expectSameRect(state.cardRect(), pdfCard(page, c.points, c.count, std::nullopt));
  state.dragStart({0, 0});
  // Far beyond the page in both directions, so the card has to stop at its limits and the stored
  // fractions are tested at their extremes.
  state.dragUpdate({-9000, -9000}, std::nullopt);
  check("dragged to the top-left");
  state.dragUpdate({9000, 9000}, std::nullopt);
  check("dragged to the bottom-right");
  state.resizeStart({0, 0});
  state.resizeUpdate({100000, 0});
  check("resized to the largest");
  state.dragStart({0, 0});
  // The second argument is the pinch factor; the pointer itself does not move.
  state.dragUpdate({0, 0}, 0.01);
  check("pinched to the smallest");
  state.resizeStart({0, 0});
  // Starts from the smallest scale, which leaves room to grow. After the largest one the limit
  // would swallow the change.
  state.resizeUpdate({90, 0});
  check("resized a little");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewCardIsThePdfCard,
    testing::Values(PdfCardCase{"SheetWithoutPlacement", {1200, 900}, kSheet, 3, std::nullopt},
                    PdfCardCase{
                        "LetterWithStoredPlace",
                        {1600, 1000},
                        {612, 792},
                        9,
                        PlanMeasurementCardPlacement{.leftFraction = 0.2, .topFraction = 0.6}},
                    // The current view of a canvas: a card that may grow only a little.
                    PdfCardCase{"ViewWithScaleAboveItsLargest",
                                {1280, 820},
                                {970, 620},
                                8,
                                PlanMeasurementCardPlacement{.leftFraction = 0.9, .scale = 3}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlanCardPlacementState, StoredPlacementReappearsAtTheSamePlaceAfterAResize) {
  const PlanMeasurementCardPlacement stored{.leftFraction = 0.25, .topFraction = 0.5, .scale = 1};
  // With the rail, the first area is limited by its width and gives a page of 476 by about 317;
  // the second is limited by its height and gives 1356 by 904. The fractions must hold on both.
  for (const QSizeF available : {QSizeF(700, 900), QSizeF(1600, 1000)}) {
    const QRectF page = PlanCardGeometry::pageRectFor(available, kSheet, true);
    PlanCardPlacementState state;
    state.sync("p1", stored, 1, page, kSheet);
    const QRectF card = state.cardRect();
    EXPECT_NEAR((card.left() - page.left()) / page.width(), 0.25, 1e-9);
    EXPECT_NEAR((card.top() - page.top()) / page.height(), 0.5, 1e-9);
    EXPECT_NEAR(state.placement().leftFraction, 0.25, 1e-9);
    EXPECT_NEAR(state.placement().topFraction, 0.5, 1e-9);
  }
}

TEST(PlanCardPlacementState, CannotBeDraggedOrScaledPastThePdfMargins) {
  const QRectF page = PlanCardGeometry::pageRectFor({2000, 1400}, kSheet, false);
  // 18 points in preview units. The page is 1904 wide here, so the margin is 18 * 1904 / 2592,
  // about 13.2.
  const double margin = 18 * page.width() / kSheet.width();
  const QRectF free = page.adjusted(margin, margin, -margin, -margin);
  PlanCardPlacementState state;
  state.sync("p1", std::nullopt, 2, page, kSheet);

  state.dragStart({500, 500});
  state.dragUpdate({-5000, -5000}, std::nullopt);
  // The pose's offset is the card's top-left corner, so it can be compared with the corner of the
  // free area directly.
  expectNear(state.pose().offset, free.topLeft());
  state.dragUpdate({9000, 9000}, std::nullopt);
  expectNear(state.cardRect().bottomRight(), free.bottomRight());

  // The card still sits in the bottom-right corner, so any growth has to push its own corner up
  // and to the left to stay inside.
  state.resizeStart({0, 0});
  state.resizeUpdate({100000, 0});
  // The upper limit depends on the number of rows and the page size, unlike the fixed lower limit
  // checked below.
  EXPECT_DOUBLE_EQ(state.pose().scale, PlanMeasurementCardLayout::maxScale(2, kSheet));
  expectInside(state.cardRect(), free);
  EXPECT_LE(state.cardRect().bottom(), free.bottom() + 1e-9);

  state.dragStart({0, 0});
  state.dragUpdate({0, 0}, 0.01);
  EXPECT_DOUBLE_EQ(state.pose().scale, CardFrame::kMinScale);
  expectInside(state.cardRect(), free);
}

TEST(PlanCardPlacementState, PinchKeepsTheCentreAndResizeKeepsTheCorner) {
  const QRectF page = PlanCardGeometry::pageRectFor({2000, 1400}, kSheet, false);
  PlanCardPlacementState state;
  state.sync("p1", PlanMeasurementCardPlacement{.leftFraction = 0.3, .topFraction = 0.3}, 1, page,
             kSheet);
  const QPointF centre = state.cardRect().center();
  state.dragStart({10, 10});
  // The pointer stays where it was, so the pinch is the only thing that could move the centre.
  state.dragUpdate({10, 10}, 1.5);
  EXPECT_DOUBLE_EQ(state.pose().scale, 1.5);
  expectNear(state.cardRect().center(), centre);

  const QPointF corner = state.pose().offset;
  state.resizeStart({300, 40});
  // The pointer moves from 300 to 400, which is 100 units and adds 0.5 to the scale of 1.5. The 50
  // units downwards add nothing.
  state.resizeUpdate({400, 90}); // 200 units to the right add 1.0; only x counts
  EXPECT_DOUBLE_EQ(state.pose().scale, 2.0);
  expectNear(state.pose().offset, corner);
}

TEST(PlanCardPlacementState, UnchangedLayoutKeepsTheDragAndANewPageRederives) {
  const QRectF page = PlanCardGeometry::pageRectFor({1200, 900}, kSheet, false);
  PlanCardPlacementState state;
  EXPECT_TRUE(state.sync("p1", std::nullopt, 3, page, kSheet));
  const CardPose derived = state.pose();
  state.dragStart({0, 0});
  state.dragUpdate({-100, -50}, std::nullopt);
  const CardPose dragged = state.pose();

  // sync compares its arguments with those of the last call, not with the pose. Equal arguments
  // return false and leave the drag alone, so it can be called again on an unchanged layout.
  EXPECT_FALSE(state.sync("p1", std::nullopt, 3, page, kSheet));
  EXPECT_EQ(state.pose(), dragged);

  // A new page id is enough to derive the pose afresh, even with everything else equal, so the
  // drag does not carry over to the next page.
  EXPECT_TRUE(state.sync("p2", std::nullopt, 3, page, kSheet));
  EXPECT_EQ(state.pose(), derived);
}

TEST(CardFrame, WithoutBoundsOnlyTheScaleIsClamped) {
  const CardFrame frame{{520, 200}, CardFrame::kMaxScale, std::nullopt};
  // The pointer starts at (0, 0) and the card at (10, 10) with a scale of 1. Moving by (-500, 40)
  // gives (-490, 50), left of the origin, as nothing bounds the offset here.
  const CardGestureStart start{{0, 0}, {{10, 10}, 1}};
  EXPECT_EQ(dragCard(frame, start, {-500, 40}), (CardPose{{-490, 50}, 1}));
  // 1000 units would add 5 to the scale of 1, and the result stops at 3. The pinch below would
  // give 0.1 and stops at 0.5.
  EXPECT_DOUBLE_EQ(resizeCard(frame, start, start.pose, {1000, 0}).scale, 3.0);
  EXPECT_DOUBLE_EQ(pinchCard(frame, start, start.pose, 0.1).scale, 0.5);
}

TEST(PlanCardGeometry, TheRailPutsAnItemInItsMiddleWithinItsRange) {
  // The target is the item's middle less half the viewport, kept between 0 and the maximum. The
  // fifth item gives 468 + 53 - 176 = 345. The first gives -119 and stops at 0, the last gives 729
  // and stops at 600. With a maximum of 0 the rail stays where it is.
  const struct {
    const char *item;
    int top, height, viewport, maximum, expected;
  } cases[] = {
      {"first: the top", 4, 106, 352, 600, 0},
      {"fifth: its middle at the rail's", 468, 106, 352, 600, 345},
      {"last: the end", 852, 106, 352, 600, 600},
      {"all in view: nothing to scroll", 240, 106, 352, 0, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(PlanCardGeometry::railScrollTarget(c.top, c.height, c.viewport, c.maximum),
              c.expected)
        << c.item;
}

} // namespace
