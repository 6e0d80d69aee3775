/*
 * Checks the geometry and the row content of the measurement card laid out for a plan page against
 * fixed numbers, with page sizes and rectangles in points. Most geometry tests go through one
 * helper that computes a card in imperial units and hands back its value, so they can read
 * rectangles straight from it. Parameterised suites run one test body over a table of cases: card
 * width by page and placement, then row text and swatch colour by measurement type. The text and
 * colour tests bypass the layout and call the per-row functions on single measurements.
 */
#include "export/model/plan_measurement_card_layout.h"

#include "export_test_support.h"

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::exportMeasurement;
using tavrin::test::linearMeasurements;

namespace {

// Throws when compute gives no card, as dereferencing an empty optional would be undefined; gtest
// reports the exception as a failure. Callers need at least one measurement, so the empty case
// calls compute directly.
PlanMeasurementCardLayout layoutOf(const std::vector<CanvasMeasurement> &measurements, QSizeF page,
                                   std::optional<PlanMeasurementCardPlacement> placement = {}) {
  const auto layout = PlanMeasurementCardLayout::compute(measurements, MeasurementSystem::imperial,
                                                         placement, page);
  if (!layout)
    throw std::runtime_error("no card");
  return *layout;
}

struct CardSizeCase {
  const char *name;
  QSizeF page;
  // Fractions of the page in the order left, top, width and height, followed by a scale factor.
  std::optional<PlanMeasurementCardPlacement> placement;
  double width;
  // In each case below this is the expected width over the width the same page gives without a
  // placement, such as 180 / 360 = 0.5.
  double k;
};

class PlanCardSize : public testing::TestWithParam<CardSizeCase> {};

TEST_P(PlanCardSize, WidthAndContentScale) {
  const CardSizeCase &c = GetParam();
  const PlanMeasurementCardLayout card = layoutOf(linearMeasurements(2), c.page, c.placement);
  EXPECT_NEAR(card.rect.width(), c.width, 1e-9);
  EXPECT_NEAR(card.k, c.k, 1e-9);
}

// Without a placement the width is 38% of the page, held between 220 and 360: 612 gives 232.56,
// 2000 would give 760 and 400 would give 152. A placed width may go below that floor: 0.09 * 2000
// = 180. A zero width keeps the default, which the scale multiplies: 5 is cut to 3 for 360 * 3 =
// 1080, and 0.1 is raised to 0.5. Scale 3 on the letter page would give 697.68, so the card is
// narrowed to the page less 18 on each side, 576.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanCardSize,
    testing::Values(CardSizeCase{"letter_default", {612, 792}, std::nullopt, 612 * 0.38, 1},
                    CardSizeCase{"wide_page_caps_at_360", {2000, 1400}, std::nullopt, 360, 1},
                    CardSizeCase{"narrow_page_floors_at_220", {400, 400}, std::nullopt, 220, 1},
                    CardSizeCase{"zero_width_placement_keeps_default",
                                 {612, 792},
                                 PlanMeasurementCardPlacement{0.1, 0.1, 0, 0.3, 1},
                                 612 * 0.38,
                                 1},
                    CardSizeCase{"placed_half_page",
                                 {2000, 1400},
                                 PlanMeasurementCardPlacement{0.1, 0.1, 0.09, 0.3, 1},
                                 180,
                                 0.5},
                    CardSizeCase{"large_scale_caps_k_at_3",
                                 {4000, 4000},
                                 PlanMeasurementCardPlacement{0, 0, 0, 0, 5},
                                 1080,
                                 3},
                    CardSizeCase{"small_scale_floors_k",
                                 {612, 792},
                                 PlanMeasurementCardPlacement{0, 0, 0, 0, 0.1},
                                 612 * 0.38 * 0.5,
                                 0.5},
                    CardSizeCase{"wider_than_page_narrowed",
                                 {612, 792},
                                 PlanMeasurementCardPlacement{0, 0, 0, 0, 3},
                                 576,
                                 576 / (612 * 0.38)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlanMeasurementCardLayout, SitsEighteenPointsFromTheBottomRightWithoutPlacement) {
  const PlanMeasurementCardLayout card = layoutOf(linearMeasurements(3), {612, 792});
  EXPECT_NEAR(card.rect.right(), 612 - 18, 1e-9);
  EXPECT_NEAR(card.rect.bottom(), 792 - 18, 1e-9);
  // Padding 14 + three rows of 24 with two gaps of 8 + padding 14.
  EXPECT_NEAR(card.rect.height(), 28 + 3 * 24 + 2 * 8, 1e-9);
}

// A left edge at fraction 1 would put the card wholly off the page, so it is moved left until its
// right edge reaches 594. The top stays at 0.5 * 792 = 396.
TEST(PlanMeasurementCardLayout, FarRightPlacementKeepsTheMargin) {
  const PlanMeasurementCardLayout card = layoutOf(
      linearMeasurements(1), {612, 792}, PlanMeasurementCardPlacement{1, 0.5, 0.3, 0.1, 1});
  EXPECT_NEAR(card.rect.right(), 612 - 18, 1e-9);
  EXPECT_NEAR(card.rect.top(), 396, 1e-9);
}

TEST(PlanMeasurementCardLayout, HeightFollowsContentUpToMostOfThePage) {
  const PlanMeasurementCardLayout placed =
      layoutOf(linearMeasurements(1), {612, 792}, PlanMeasurementCardPlacement{0, 0, 0.38, 0.9, 1});
  EXPECT_NEAR(placed.rect.height(), 28 + 24, 1e-9); // the placement's height is not used
  // Eight rows need 28 + 8 * 24 + 7 * 8 = 276, more than this page is high, so the height stops
  // following the content and is cut to 55.
  const PlanMeasurementCardLayout shortPage = layoutOf(linearMeasurements(8), {612, 100});
  EXPECT_NEAR(shortPage.rect.height(), 55, 1e-9);
}

TEST(PlanMeasurementCardLayout, ShowsEightRowsThenCountsTheRest) {
  const PlanMeasurementCardLayout eight = layoutOf(linearMeasurements(8), {2000, 2000});
  EXPECT_EQ(eight.rows.size(), 8u);
  EXPECT_TRUE(eight.moreText.isEmpty());
  EXPECT_NEAR(eight.rect.height(), 28 + 8 * 24 + 7 * 8, 1e-9);

  // The ninth measurement gets no row of its own: the counting line adds 17 to the height, where
  // another row would add 24 + 8 = 32.
  const PlanMeasurementCardLayout nine = layoutOf(linearMeasurements(9), {2000, 2000});
  EXPECT_EQ(nine.rows.size(), 8u);
  EXPECT_EQ(nine.moreText, QStringLiteral("+ 1 more"));
  EXPECT_NEAR(nine.rect.height(), 28 + 8 * 24 + 7 * 8 + 17, 1e-9);
  EXPECT_NEAR(nine.moreRect.top(), nine.rows.back().rect.bottom() + 8, 1e-9);
  EXPECT_EQ(nine.rows[7].name, QStringLiteral("Linear"));
}

// From left to right a row is 16 of padding, icon, gap of 9, name, gap of 8, value, gap of 8,
// swatch and 16 of padding. The name fills what lies between icon and value, so a change to either
// moves its edges. Here the swatch spans 568 to 578 and the value, a quarter of 232.56, spans
// 501.86 to 560.
TEST(PlanMeasurementCardLayout, RowPiecesShareTheRowWidth) {
  const PlanMeasurementCardLayout card = layoutOf(linearMeasurements(1), {612, 792});
  const PlanMeasurementCardRow &row = card.rows.front();
  const double width = 612 * 0.38;
  EXPECT_NEAR(row.iconRect.left(), card.rect.left() + 16, 1e-9);
  EXPECT_NEAR(row.swatchRect.right(), card.rect.right() - 16, 1e-9);
  EXPECT_NEAR(row.valueRect.width(), width * 0.25, 1e-9);
  EXPECT_NEAR(row.nameRect.left(), row.iconRect.right() + 9, 1e-9);
  EXPECT_NEAR(row.nameRect.right() + 8, row.valueRect.left(), 1e-9);
  EXPECT_NEAR(row.valueRect.right() + 8, row.swatchRect.left(), 1e-9);
  EXPECT_EQ(row.swatchRect.size(), QSizeF(10, 10));
}

TEST(PlanMeasurementCardLayout, NoMeasurementsNoCard) {
  EXPECT_FALSE(PlanMeasurementCardLayout::compute({}, MeasurementSystem::imperial, std::nullopt,
                                                  {612, 792}));
}

struct RowTextCase {
  CanvasMeasurmentType type;
  PlanCardIcon icon;
  const char *defaultName;
  const char *imperialValue;
  const char *metricValue;
};

class PlanCardRowText : public testing::TestWithParam<RowTextCase> {};

TEST_P(PlanCardRowText, NameIconAndValueByType) {
  const RowTextCase &c = GetParam();
  // A label of spaces counts as no label, so the name falls back to the type's default. Both
  // measures are set whatever the type, so a count or note that showed a length or an area would
  // fail.
  CanvasMeasurement m = exportMeasurement(QStringLiteral("a"), c.type, QStringLiteral("   "));
  m.linearDistance = 10.5;
  m.area = 120;
  EXPECT_EQ(planCardIcon(c.type), c.icon);
  EXPECT_EQ(planCardName(m), QString::fromUtf8(c.defaultName));
  EXPECT_EQ(planCardValue(m, MeasurementSystem::imperial), QString::fromUtf8(c.imperialValue));
  EXPECT_EQ(planCardValue(m, MeasurementSystem::metric), QString::fromUtf8(c.metricValue));
  m.label = QStringLiteral("  Kitchen  ");
  EXPECT_EQ(planCardName(m), QStringLiteral("Kitchen"));
}

// The types setScale and idle are treated as linear, and the add and remove types as area. Lengths
// are in feet: 10.5 ft is 10 feet 6 inches, or 10.5 * 0.3048 = 3.20 m, and 120 square feet are
// 11.15 square metres. A count reads the same in both systems, and a note has no value.
INSTANTIATE_TEST_SUITE_P(
    Types, PlanCardRowText,
    testing::Values(RowTextCase{CanvasMeasurmentType::linearMeasurement, PlanCardIcon::linear,
                                "Linear", "10’6’’", "3.20 m"},
                    RowTextCase{CanvasMeasurmentType::setScale, PlanCardIcon::linear, "Linear",
                                "10’6’’", "3.20 m"},
                    RowTextCase{CanvasMeasurmentType::idle, PlanCardIcon::linear, "Linear",
                                "10’6’’", "3.20 m"},
                    RowTextCase{CanvasMeasurmentType::areaMeasurement, PlanCardIcon::area, "Area",
                                "120.00 ft²", "11.15 m²"},
                    RowTextCase{CanvasMeasurmentType::addAreaMeasurement, PlanCardIcon::area,
                                "Area", "120.00 ft²", "11.15 m²"},
                    RowTextCase{CanvasMeasurmentType::removeAreaMeasurement, PlanCardIcon::area,
                                "Area", "120.00 ft²", "11.15 m²"},
                    RowTextCase{CanvasMeasurmentType::countMarker, PlanCardIcon::count, "Count",
                                "3 dots", "3 dots"},
                    RowTextCase{CanvasMeasurmentType::note, PlanCardIcon::note, "Note", "", ""}));

TEST(PlanCardRowText, MissingValuesCountAsZero) {
  const CanvasMeasurement linear =
      exportMeasurement(QStringLiteral("a"), CanvasMeasurmentType::linearMeasurement);
  const CanvasMeasurement area =
      exportMeasurement(QStringLiteral("b"), CanvasMeasurmentType::areaMeasurement);
  EXPECT_EQ(planCardValue(linear, MeasurementSystem::imperial), QStringLiteral("0’0’’"));
  EXPECT_EQ(planCardValue(area, MeasurementSystem::imperial), QStringLiteral("0.00 ft²"));
}

struct SwatchCase {
  const char *name;
  CanvasMeasurmentType type;
  QRgb expected;
};

class PlanCardSwatch : public testing::TestWithParam<SwatchCase> {};

// Three distinct colours with distinct alphas show both which field was picked and that its alpha
// was replaced. The comparison needs rgba(), because rgb() reports full opacity whatever the
// colour holds.
TEST_P(PlanCardSwatch, ColourByTypeAlwaysOpaque) {
  CanvasMeasurement m = exportMeasurement(QStringLiteral("a"), GetParam().type);
  m.fillColor = QColor::fromRgba(0x80112233); // half transparent
  m.outlineColor = QColor::fromRgba(0x40445566);
  m.noteConfig.backgroundColor = QColor::fromRgba(0x10778899);
  EXPECT_EQ(planCardSwatch(m).rgba(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Types, PlanCardSwatch,
    testing::Values(
        SwatchCase{"area_fill", CanvasMeasurmentType::areaMeasurement, 0xFF112233},
        SwatchCase{"add_area_outline", CanvasMeasurmentType::addAreaMeasurement, 0xFF445566},
        SwatchCase{"remove_area_outline", CanvasMeasurmentType::removeAreaMeasurement, 0xFF445566},
        SwatchCase{"linear_outline", CanvasMeasurmentType::linearMeasurement, 0xFF445566},
        SwatchCase{"count_outline", CanvasMeasurmentType::countMarker, 0xFF445566},
        SwatchCase{"note_background", CanvasMeasurmentType::note, 0xFF778899}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlanCardSwatch, MissingColourFallsBackToDarkGrey) {
  const CanvasMeasurement m =
      exportMeasurement(QStringLiteral("a"), CanvasMeasurmentType::areaMeasurement);
  EXPECT_EQ(planCardSwatch(m).rgba(), 0xFF424242u);
}

} // namespace
