/*
 * Checks the arithmetic that fixes a PDF export's page size, the place and size of the measurement
 * card on it, and which pages go out. The card travels as fractions of the page: fromRect turns a
 * rectangle into fractions, and resolveTopLeft and resolveSize turn fractions back into points for
 * a given page. Expected values are mostly written as plain numbers, so a changed margin,
 * tolerance or clamp shows up as a failed comparison.
 */
#include "export/model/plan_pdf_export_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;

namespace {

// NaN compares false with everything, so a test such as "side <= 0" would let it through; the two
// NaN cases need a check that really catches it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct PageSizeCase {
  const char *name;
  std::optional<double> widthPts;
  std::optional<double> heightPts;
  QSizeF image;
  QSizeF expected;
};

class PlanPdfPageSize : public testing::TestWithParam<PageSizeCase> {};

TEST_P(PlanPdfPageSize, FollowsThePageWhenItsAspectMatchesTheImage) {
  const PageSizeCase &c = GetParam();
  EXPECT_EQ(resolvePlanPdfPageSize(c.widthPts, c.heightPts, c.image), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanPdfPageSize,
    testing::Values(
        PageSizeCase{"same_aspect", 612, 792, {1224, 1584}, {612, 792}},
        PageSizeCase{"image_turned", 612, 792, {1584, 1224}, {792, 612}},
        PageSizeCase{"other_aspect", 612, 792, {1500, 1000}, {1500, 1000}},
        PageSizeCase{"within_three_percent", 612, 792, {1224, 1584 * 1.029}, {612, 792}},
        PageSizeCase{"beyond_three_percent", 612, 792, {1224, 1584 * 1.035}, {1224, 1584 * 1.035}},
        PageSizeCase{"zero_width", 0, 792, {1224, 1584}, {1224, 1584}},
        PageSizeCase{"missing_height", 612, std::nullopt, {1224, 1584}, {1224, 1584}},
        PageSizeCase{"negative", -612, -792, {1224, 1584}, {1224, 1584}},
        PageSizeCase{"nan_points", kNaN, 792, {1224, 1584}, {1224, 1584}},
        PageSizeCase{"nan_image_side", 612, 792, {kNaN, 1584}, {1, 1584}},
        PageSizeCase{"image_side_below_one", std::nullopt, std::nullopt, {0.4, 800}, {1, 800}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlanMeasurementCardPlacement, FromRectTakesFractionsOfThePageClampedToIt) {
  // The page's own origin is taken off first: (150 - 100) / 200 = 0.25 and 50 / 400 = 0.125. The
  // height gives 700 / 400 = 1.75 and is cut to 1.
  const auto placement = PlanMeasurementCardPlacement::fromRect(QRectF(150, 50, 100, 700),
                                                                QRectF(100, 0, 200, 400), 1.5);
  EXPECT_EQ(placement, (PlanMeasurementCardPlacement{0.25, 0.125, 0.5, 1.0, 1.5}));

  const auto outside =
      PlanMeasurementCardPlacement::fromRect(QRectF(-50, -50, 10, 10), QRectF(0, 0, 0, 0), 1);
  EXPECT_EQ(outside.leftFraction, 0);
  EXPECT_EQ(outside.topFraction, 0);
  EXPECT_EQ(outside.widthFraction, 1); // page sides below 1 count as 1
}

TEST(PlanMeasurementCardPlacement, ResolvesInsideAnEighteenPointMargin) {
  const QSizeF page(612, 792);
  const QSizeF card(200, 100);
  // The far corner is pulled back by the card and the margin: 612 - 200 - 18 = 394 and 792 - 100 -
  // 18 = 674. A position between the limits, such as 0.5 * 612 = 306, is left alone.
  EXPECT_EQ((PlanMeasurementCardPlacement{1, 1, 0.3, 0.1, 1}).resolveTopLeft(card, page),
            QPointF(612 - 200 - 18, 792 - 100 - 18));
  EXPECT_EQ((PlanMeasurementCardPlacement{0, 0, 0.3, 0.1, 1}).resolveTopLeft(card, page),
            QPointF(18, 18));
  EXPECT_EQ((PlanMeasurementCardPlacement{0.5, 0.25, 0.3, 0.1, 1}).resolveTopLeft(card, page),
            QPointF(306, 198));
  // A card too large to fit keeps the top-left margin.
  EXPECT_EQ((PlanMeasurementCardPlacement{0.9, 0.9, 1, 1, 1}).resolveTopLeft({700, 900}, page),
            QPointF(18, 18));
}

TEST(PlanMeasurementCardPlacement, ResolvesSizeOrKeepsTheDefault) {
  const QSizeF page(612, 792);
  const QSizeF fallback(232.56, 80);
  // One zero fraction is enough to discard both, so the default is never mixed with a computed
  // side.
  EXPECT_EQ((PlanMeasurementCardPlacement{0, 0, 0, 0.2, 1}).resolveSize(fallback, page), fallback);
  EXPECT_EQ((PlanMeasurementCardPlacement{0, 0, 0.5, 0, 1}).resolveSize(fallback, page), fallback);
  EXPECT_EQ((PlanMeasurementCardPlacement{0, 0, 0.5, 0.25, 1}).resolveSize(fallback, page),
            QSizeF(306, 198));
  // Both sides are capped at the page less a margin on each edge: 612 - 36 = 576 and 792 - 36 =
  // 756.
  EXPECT_EQ((PlanMeasurementCardPlacement{0, 0, 2, 1, 1}).resolveSize(fallback, page),
            QSizeF(576, 756));
}

TEST(ResolvePlanPdfExportPages, CurrentViewTakesTheOpenPageAndFullSheetTheSelection) {
  ProjectPage open;
  open.uid = QStringLiteral("open");
  ProjectPage a;
  a.uid = QStringLiteral("a");
  ProjectPage b;
  b.uid = QStringLiteral("b");
  EXPECT_EQ(resolvePlanPdfExportPages(open, PlanExportMode::currentView, {a, b}),
            std::vector<ProjectPage>{open});
  EXPECT_TRUE(resolvePlanPdfExportPages(std::nullopt, PlanExportMode::currentView, {a}).empty());
  // The selection's own order is kept, b before a, and the open page is not added to it.
  EXPECT_EQ(resolvePlanPdfExportPages(open, PlanExportMode::fullSheet, {b, a}),
            (std::vector<ProjectPage>{b, a}));
}

} // namespace
