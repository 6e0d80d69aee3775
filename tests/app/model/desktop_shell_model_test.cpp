/*
 * Checks the plain functions behind the desktop shell, mostly by tables of inputs and expected
 * results, with no window or running app. A route location is turned into a section and into a
 * trail of crumbs, and both ignore the query. The zoom cases build a view matrix, zoom it and
 * measure the result with scaleOf. The search card cases first size the card from its field and
 * then place it in the window.
 */
#include "app/model/breadcrumbs.h"
#include "app/model/desktop_section.h"
#include "app/model/project_search_port.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(DesktopSectionTest, LocationsGiveTheirSection) {
  // The segment after the project id and "canvas" decides. Locations that name no known section,
  // such as "/profile" or a bare "/project/p1/canvas", fall back to projects.
  const std::pair<const char *, DesktopSection> cases[] = {
      {"/project", DesktopSection::projects},
      {"/project/p1/canvas/home", DesktopSection::home},
      {"/project/p1/canvas/home?pageId=g2", DesktopSection::home},
      {"/project/p1/canvas/page", DesktopSection::page},
      {"/project/p1/calculator/g2", DesktopSection::calculator},
      {"/calculator/p1/g2", DesktopSection::calculator},
      {"/profile", DesktopSection::projects},
      {"/project/p1/canvas", DesktopSection::projects},
  };
  for (const auto &[location, section] : cases)
    EXPECT_EQ(desktopSectionOf(location), section) << location;
  EXPECT_TRUE(isCanvasSection(DesktopSection::home));
  EXPECT_TRUE(isCanvasSection(DesktopSection::page));
  EXPECT_FALSE(isCanvasSection(DesktopSection::calculator));
  EXPECT_FALSE(isCanvasSection(DesktopSection::projects));
}

TEST(BreadcrumbsTest, SegmentsGiveLabelledCrumbsWithTheirPaths) {
  using Crumbs = std::vector<Breadcrumb>;
  // Each crumb's path is the location up to its own segment, without query or trailing slash. The
  // flag is true for all but the last crumb, and "/" gives no crumbs. Some labels are set by hand
  // ("personal_details" is "Profile"), while others are made from the segment's words.
  const std::pair<const char *, Crumbs> cases[] = {
      {"/profile/personal_details",
       {{"Account", "/profile", true}, {"Profile", "/profile/personal_details", false}}},
      {"/my_custom_page", {{"My Custom Page", "/my_custom_page", false}}},
      {"/project/detail?x=1",
       {{"Projects", "/project", true}, {"Details", "/project/detail", false}}},
      {"/profile/measurement_system_setup",
       {{"Account", "/profile", true},
        {"Measurement System", "/profile/measurement_system_setup", false}}},
      {"/search/", {{"Search", "/search", false}}},
      {"/", {}},
  };
  for (const auto &[location, crumbs] : cases)
    EXPECT_EQ(breadcrumbsFor(location), crumbs) << location;
  EXPECT_EQ(breadcrumbLabel("measurement_system"), "Measurement System");
  // The empty word between two underscores is dropped, so no double space appears.
  EXPECT_EQ(breadcrumbLabel("a__b"), "A B");
}

// The longer of the two row vectors is the scale. Rotation leaves their lengths unchanged, unlike
// m11 alone.
double scaleOf(const QTransform &m) {
  return std::max(std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22()));
}

TEST(ZoomedViewMatrixTest, ZoomsAboutTheViewCentreWithinTheScaleLimits) {
  const QSizeF view(800, 600);
  struct Case {
    double scale, factor;
    std::optional<double> expected; // none: ignored
  };
  // A step past a limit lands on it: 90 × 1.2 = 108 becomes 100, and 0.011 / 1.2 ≈ 0.0092 becomes
  // 0.01. A view already at the limit, or with scale 0, gives no matrix.
  const Case cases[] = {
      {1, kZoomInFactor, 1.2},  {1, kZoomOutFactor, 1.0 / 1.2}, {90, kZoomInFactor, 100},
      {100, kZoomInFactor, {}}, {0.011, kZoomOutFactor, 0.01},  {0.01, kZoomOutFactor, {}},
      {0, kZoomInFactor, {}},
  };
  for (const Case &c : cases) {
    const QTransform matrix = QTransform::fromScale(c.scale, c.scale).translate(40, -25);
    const auto zoomed = zoomedViewMatrix(matrix, view, c.factor);
    ASSERT_EQ(zoomed.has_value(), c.expected.has_value()) << c.scale << " × " << c.factor;
    if (!zoomed)
      continue;
    EXPECT_NEAR(scaleOf(*zoomed), *c.expected, 1e-9);
    // The content under the centre stays under it.
    const QPointF centre(400, 300);
    // Mapping the centre back through the old matrix finds the content point that the new matrix
    // must send to the same place.
    const QPointF content = matrix.inverted().map(centre);
    EXPECT_NEAR(QLineF(zoomed->map(content), centre).length(), 0, 1e-6);
  }
  // A rotated view reads its scale from the longest axis.
  const QTransform rotated = QTransform().rotate(30).scale(2, 2);
  // Here m11 is only 2 × cos 30° ≈ 1.73, yet the result must be 2 × 2 = 4.
  EXPECT_NEAR(scaleOf(*zoomedViewMatrix(rotated, view, 2)), 4, 1e-9);
}

TEST(SearchCardTest, WidthFollowsTheFieldWithinItsLimits) {
  // The card is 48 wider than the field, held between 280 and 520: 306 gives 354, 100 gives 148
  // and so 280. Without a field width it is 444.
  const std::pair<std::optional<double>, double> cases[] = {
      {100, 280}, {232, 280}, {306, 354}, {472, 520}, {600, 520}, {std::nullopt, 444}};
  for (const auto &[field, width] : cases)
    EXPECT_EQ(searchCardWidth(field), width);
  EXPECT_EQ(searchCardMaxHeight(820), 520);
  EXPECT_EQ(searchCardMaxHeight(400), 300);
}

TEST(SearchCardTest, CardSitsUnderTheFieldRightAlignedAndInsideTheWindow) {
  const QSizeF window(1280, 820);
  struct Case {
    QRectF field;
    QSizeF card;
    QRectF expected;
  };
  // Right edges meet: 958 + 306 − 354 = 910. The top is 8 below the field: 16 + 44 + 8 = 68. At
  // the window's right edge x stops at 1280 − 8 − 354 = 918.
  const Case cases[] = {
      {{958, 16, 306, 44}, {354, 300}, {910, 68, 354, 300}},   // under the field
      {{1000, 16, 306, 44}, {354, 300}, {918, 68, 354, 300}},  // kept 8 from the right
      {{10, 16, 100, 44}, {280, 300}, {8, 68, 280, 300}},      // kept 8 from the left
      {{958, 700, 306, 44}, {354, 300}, {910, 512, 354, 300}}, // kept 8 from the bottom
  };
  for (const Case &c : cases)
    EXPECT_EQ(searchCardGeometry(c.field, c.card, window), c.expected) << c.field.x();
}

} // namespace
} // namespace tavrin
