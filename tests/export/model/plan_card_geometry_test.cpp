#include "export/model/plan_card_geometry.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

const QSizeF kSheet(2592, 1728); // a 36 × 24 in sheet, points

void expectNear(QPointF actual, QPointF expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
  EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
}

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
  const QRectF rect = PlanCardGeometry::pageRectFor(c.available, c.page, c.severalPages);
  EXPECT_NEAR(rect.left(), c.expected.left(), 1e-3);
  EXPECT_NEAR(rect.top(), c.expected.top(), 1e-3);
  EXPECT_NEAR(rect.width(), c.expected.width(), 1e-3);
  EXPECT_NEAR(rect.height(), c.expected.height(), 1e-3);
}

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

struct PoseCase {
  const char *name;
  QRectF page;
  int count;
  std::optional<PlanMeasurementCardPlacement> placement;
  CardPose expected;
};

class CardPoseFromPlacement : public testing::TestWithParam<PoseCase> {};

TEST_P(CardPoseFromPlacement, PutsTheCardOnThePage) {
  const PoseCase &c = GetParam();
  const CardPose pose =
      PlanCardGeometry::poseFor(c.placement, c.page, PlanCardGeometry::cardBaseHeight(c.count));
  expectNear(pose.offset, c.expected.offset);
  EXPECT_NEAR(pose.scale, c.expected.scale, 1e-9);
}

const QRectF kWide(48, 82, 1104, 736);
// 74.88 wide and 218 high for three rows at scale 1: taller than the page even at 0.5.
const QRectF kTiny(48, 48, 104, 104);

INSTANTIATE_TEST_SUITE_P(
    Cases, CardPoseFromPlacement,
    testing::Values(
        // 520 × (3 × 44 + 86), 18 from the bottom-right corner.
        PoseCase{"NoPlacementSitsBottomRight", kWide, 3, std::nullopt, {{614, 582}, 1}},
        PoseCase{"NoMeasurementsKeepsOneRow", kWide, 0, std::nullopt, {{614, 670}, 1}},
        PoseCase{
            "StoredFractionsOfThePage",
            kWide,
            1,
            PlanMeasurementCardPlacement{.leftFraction = 0.25, .topFraction = 0.5, .scale = 1.5},
            {{48 + 276, 82 + 368}, 1.5}},
        PoseCase{"FractionsBeyondThePageAreClamped",
                 kWide,
                 1,
                 PlanMeasurementCardPlacement{.leftFraction = 4, .topFraction = -1, .scale = 1},
                 {{1152 - 520, 82}, 1}},
        PoseCase{"StoredScaleAboveLargestIsCut",
                 kWide,
                 3,
                 PlanMeasurementCardPlacement{.scale = 9},
                 {{48, 82}, 1104.0 / 520}},
        PoseCase{"PageSmallerThanCardPinsToTop",
                 kTiny,
                 3,
                 PlanMeasurementCardPlacement{.leftFraction = 0, .topFraction = 0.9, .scale = 0.5},
                 {{48, 48}, 0.5}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlanCardPlacementState, StoredPlacementReappearsAtTheSamePlaceAfterAResize) {
  const PlanMeasurementCardPlacement stored{.leftFraction = 0.25, .topFraction = 0.5, .scale = 1};
  for (const QSizeF available : {QSizeF(700, 900), QSizeF(1600, 1000)}) {
    const QRectF page = PlanCardGeometry::pageRectFor(available, kSheet, true);
    PlanCardPlacementState state;
    state.sync("p1", stored, PlanCardGeometry::cardBaseHeight(1), page);
    const QRectF card = state.cardRect();
    EXPECT_NEAR((card.left() - page.left()) / page.width(), 0.25, 1e-9);
    EXPECT_NEAR((card.top() - page.top()) / page.height(), 0.5, 1e-9);
    EXPECT_NEAR(state.placement().leftFraction, 0.25, 1e-9);
    EXPECT_NEAR(state.placement().topFraction, 0.5, 1e-9);
  }
}

TEST(PlanCardPlacementState, CannotBeDraggedOrScaledOffThePage) {
  const QRectF page = PlanCardGeometry::pageRectFor({2000, 1400}, kSheet, false);
  PlanCardPlacementState state;
  state.sync("p1", std::nullopt, PlanCardGeometry::cardBaseHeight(2), page);

  state.dragStart({500, 500});
  state.dragUpdate({-5000, -5000}, std::nullopt);
  expectNear(state.pose().offset, page.topLeft());
  state.dragUpdate({9000, 9000}, std::nullopt);
  expectNear(state.cardRect().bottomRight(), page.bottomRight());

  state.resizeStart({0, 0});
  state.resizeUpdate({100000, 0});
  EXPECT_DOUBLE_EQ(state.pose().scale,
                   PlanCardGeometry::maxAllowedScale(page, PlanCardGeometry::cardBaseHeight(2)));
  expectInside(state.cardRect(), page);
  EXPECT_LE(state.cardRect().bottom(), page.bottom() + 1e-9);

  state.dragStart({0, 0});
  state.dragUpdate({0, 0}, 0.01);
  EXPECT_DOUBLE_EQ(state.pose().scale, CardFrame::kMinScale);
  expectInside(state.cardRect(), page);
}

TEST(PlanCardPlacementState, PinchKeepsTheCentreAndResizeKeepsTheCorner) {
  const QRectF page = PlanCardGeometry::pageRectFor({2000, 1400}, kSheet, false);
  PlanCardPlacementState state;
  state.sync("p1", PlanMeasurementCardPlacement{.leftFraction = 0.3, .topFraction = 0.3},
             PlanCardGeometry::cardBaseHeight(1), page);
  const QPointF centre = state.cardRect().center();
  state.dragStart({10, 10});
  state.dragUpdate({10, 10}, 1.5);
  EXPECT_DOUBLE_EQ(state.pose().scale, 1.5);
  expectNear(state.cardRect().center(), centre);

  const QPointF corner = state.pose().offset;
  state.resizeStart({300, 40});
  state.resizeUpdate({400, 90}); // 200 units to the right add 1.0; only x counts
  EXPECT_DOUBLE_EQ(state.pose().scale, 2.0);
  expectNear(state.pose().offset, corner);
}

TEST(PlanCardPlacementState, UnchangedLayoutKeepsTheDragAndANewPageRederives) {
  const QRectF page = PlanCardGeometry::pageRectFor({1200, 900}, kSheet, false);
  PlanCardPlacementState state;
  EXPECT_TRUE(state.sync("p1", std::nullopt, PlanCardGeometry::cardBaseHeight(3), page));
  state.dragStart({0, 0});
  state.dragUpdate({-100, -50}, std::nullopt);
  const CardPose dragged = state.pose();

  EXPECT_FALSE(state.sync("p1", std::nullopt, PlanCardGeometry::cardBaseHeight(3), page));
  EXPECT_EQ(state.pose(), dragged);

  EXPECT_TRUE(state.sync("p2", std::nullopt, PlanCardGeometry::cardBaseHeight(3), page));
  expectNear(state.pose().offset, {614, 582});
}

TEST(CardFrame, WithoutBoundsOnlyTheScaleIsClamped) {
  const CardFrame frame{{520, 200}, CardFrame::kMaxScale, std::nullopt};
  const CardGestureStart start{{0, 0}, {{10, 10}, 1}};
  EXPECT_EQ(dragCard(frame, start, {-500, 40}), (CardPose{{-490, 50}, 1}));
  EXPECT_DOUBLE_EQ(resizeCard(frame, start, start.pose, {1000, 0}).scale, 3.0);
  EXPECT_DOUBLE_EQ(pinchCard(frame, start, start.pose, 0.1).scale, 0.5);
}

} // namespace
