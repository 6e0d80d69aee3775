/*
 * Checks how a screen's size and platform become layout measures. The size first gives a form
 * factor, from which LayoutSpec takes its design size, content width and scaling flags.
 * ScreenScale and dialogGeometry then work from that specification. Most tables sit on or next to
 * a threshold, so a shifted limit shows up as a failing row.
 */
#include "app/model/layout_spec.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using enum DeviceFormFactor;

TEST(LayoutSpecTest, FormFactorByPlatformWebAndSize) {
  struct Case {
    QSizeF size;
    bool web;
    TargetPlatform platform;
    DeviceFormFactor expected;
  };
  // A desktop outside the web is desktop at any size. On the web the width decides: a desktop
  // platform turns tablet below 1024 and phone below 520, while a mobile one needs 1440 for
  // desktop. Outside the web a mobile device is judged by its shorter side, so 900 × 599 is still
  // a phone.
  const Case cases[] = {
      {{500, 400}, false, TargetPlatform::desktop, desktop},
      {{1024, 700}, true, TargetPlatform::desktop, desktop},
      {{1023, 700}, true, TargetPlatform::desktop, tablet},
      {{768, 700}, true, TargetPlatform::desktop, tablet},
      {{520, 700}, true, TargetPlatform::desktop, tablet},
      {{519, 700}, true, TargetPlatform::desktop, phone},
      {{1440, 900}, true, TargetPlatform::mobile, desktop},
      {{1439, 900}, true, TargetPlatform::mobile, tablet},
      {{767, 900}, true, TargetPlatform::mobile, phone},
      {{599, 900}, false, TargetPlatform::mobile, phone},
      {{600, 900}, false, TargetPlatform::mobile, tablet},
      {{900, 599}, false, TargetPlatform::mobile, phone},
  };
  for (const Case &c : cases)
    EXPECT_EQ(resolveFormFactorForSize(c.size, c.web, c.platform), c.expected)
        << c.size.width() << "x" << c.size.height() << " web " << c.web;
}

TEST(LayoutSpecTest, SpecificationPerFormFactorAndOrientation) {
  struct Case {
    QSizeF size;
    TargetPlatform platform;
    QSizeF design;
    bool scaled;
    std::optional<double> maxContent;
    double contentWidth;
  };
  // Phones scale from a 402 × 874 design, turned on its side in landscape, and have no content
  // limit, so the content takes the full width. Desktops and tablets do not scale. Their content
  // is capped on wide screens, for example at 1200 on 2560 and at 1024 on a landscape tablet.
  const Case cases[] = {
      {{1280, 820}, TargetPlatform::desktop, {1280, 820}, false, 1280, 1280},
      {{2560, 1440}, TargetPlatform::desktop, {1920, 1280}, false, 1200, 1200},
      {{900, 700}, TargetPlatform::desktop, {1024, 768}, false, 900, 900},
      {{834, 1194}, TargetPlatform::mobile, {834, 1194}, false, 834, 834},
      {{1194, 834}, TargetPlatform::mobile, {1194, 834}, false, 1024, 1024},
      {{390, 844}, TargetPlatform::mobile, {402, 874}, true, std::nullopt, 390},
      {{844, 390}, TargetPlatform::mobile, {874, 402}, true, std::nullopt, 844},
  };
  for (const Case &c : cases) {
    const LayoutSpec layout = LayoutSpec::forScreen(c.size, c.platform);
    EXPECT_EQ(layout.designSize, c.design) << c.size.width();
    EXPECT_EQ(layout.scaleDimensions, c.scaled) << c.size.width();
    EXPECT_EQ(layout.scaleFonts, c.scaled) << c.size.width();
    EXPECT_EQ(layout.maxContentWidth, c.maxContent) << c.size.width();
    EXPECT_DOUBLE_EQ(layout.clampedContentWidth(), c.contentWidth) << c.size.width();
  }
}

TEST(LayoutSpecTest, DesignUnitsScaleOnlyOnPhones) {
  const ScreenScale desktop(LayoutSpec::forScreen({1280, 820}, TargetPlatform::desktop));
  EXPECT_EQ(desktop.toLogicalWidth(16), 16);
  EXPECT_EQ(desktop.toLogicalFontSize(14), 14);
  // Half the 402 × 874 design's width, its full height.
  const ScreenScale phone(LayoutSpec::forScreen({201, 874}, TargetPlatform::mobile));
  // The width factor is 201 / 402 = 0.5 and the height factor 874 / 874 = 1. Radius and font size
  // follow the smaller one here, so 10 becomes 5 and 14 becomes 7.
  EXPECT_DOUBLE_EQ(phone.toLogicalWidth(16), 8);
  EXPECT_DOUBLE_EQ(phone.toLogicalHeight(10), 10);
  EXPECT_DOUBLE_EQ(phone.toLogicalRadius(10), 5);
  EXPECT_DOUBLE_EQ(phone.toLogicalFontSize(14), 7);
}

TEST(LayoutSpecTest, BubbleWidthAndAuthPadding) {
  // Without a size the width is a fixed 300. Otherwise it is a share of the screen width that
  // falls as screens grow: 328 / 400 = 0.82, 455 / 700 = 0.65, 580 / 1000 = 0.58.
  EXPECT_DOUBLE_EQ(bubbleW(std::nullopt), 300);
  EXPECT_DOUBLE_EQ(bubbleW(QSizeF(400, 800)), 328);
  EXPECT_DOUBLE_EQ(bubbleW(QSizeF(1000, 800)), 580);
  EXPECT_DOUBLE_EQ(bubbleW(QSizeF(700, 1000)), 455);
  EXPECT_DOUBLE_EQ(bubbleW(QSizeF(1600, 1000)), 600);  // 640 clamped to 600
  EXPECT_DOUBLE_EQ(bubbleW(QSizeF(2560, 1440)), 1100); // 1228.8 clamped, under 0.8 × 1440
  EXPECT_DOUBLE_EQ(bubbleW(QSizeF(1250, 1300)), 650);
  // The padding is 12% of the width, up to 280: 3000 would give 360.
  EXPECT_DOUBLE_EQ(responsiveAuthPadding(1280), 153.6);
  EXPECT_DOUBLE_EQ(responsiveAuthPadding(3000), 280);
}

TEST(LayoutSpecTest, CanvasMeasuresByFormFactor) {
  // Tablets draw thin (2/4), the others thick (8/8), as the canvas has always drawn.
  struct Case {
    DeviceFormFactor form;
    double stroke, dot, radius;
  };
  // The dialog radius is 36 on tablet and desktop whatever scale is passed. On a phone the 0.5
  // applies and gives 6, half of the 12 in the phone row of the DialogGeometry test.
  const Case cases[] = {{tablet, 2, 4, 36}, {desktop, 8, 8, 36}, {phone, 8, 8, 6}};
  for (const Case &c : cases) {
    const ResponsiveContext context{c.form};
    EXPECT_EQ(CanvasDimensionsX::scaleLineStroke(context), c.stroke);
    EXPECT_EQ(CanvasDimensionsX::areaDotRadius(context), c.dot);
    EXPECT_EQ(CanvasDimensionsX::pointSelectionThreshold(context), 7);
    EXPECT_EQ(CanvasDimensionsX::toolbarMenuIconSize(context), 30);
    EXPECT_EQ(CanvasDimensionsX::dialogBorderRadius(context, 0.5), c.radius);
  }
}

TEST(LayoutSpecTest, DialogGeometry) {
  struct Case {
    const char *label;
    QSizeF size;
    TargetPlatform platform;
    std::optional<double> maxWidth;
    std::optional<QMarginsF> inset;
    DialogGeometry expected;
  };
  // Side insets share what the dialog leaves free: (1280 − 720) / 2 = 280, and never less than 24
  // here by default. A caller's inset is kept if it fits. In the last row 580 of 600 leaves too
  // little for 60 + 40, so both shrink to a total of 48 in the same proportion: 28.8 and 19.2. Top
  // and bottom are never scaled.
  const Case cases[] = {
      {"desktop 1280", {1280, 820}, TargetPlatform::desktop, {}, {}, {720, {280, 32, 280, 32}, 36}},
      {"desktop 900", {900, 700}, TargetPlatform::desktop, {}, {}, {720, {90, 32, 90, 32}, 36}},
      {"desktop narrow", {560, 700}, TargetPlatform::desktop, {}, {}, {560, {24, 32, 24, 32}, 36}},
      {"tablet portrait", {834, 1194}, TargetPlatform::mobile, {}, {}, {620, {107, 32, 107, 32}, 36}},
      {"tablet landscape", {1194, 834}, TargetPlatform::mobile, {}, {}, {760, {217, 32, 217, 32}, 36}},
      {"phone", {402, 874}, TargetPlatform::mobile, {}, {}, {std::nullopt, {24, 32, 24, 32}, 12}},
      {"caller inset fits", {1280, 820}, TargetPlatform::desktop, 480, QMarginsF(100, 10, 100, 20),
       {480, {100, 10, 100, 20}, 36}},
      {"caller inset scaled", {600, 820}, TargetPlatform::desktop, 580, QMarginsF(60, 10, 40, 20),
       {580, {28.8, 10, 19.2, 20}, 36}},
  };
  for (const Case &c : cases) {
    const DialogGeometry g =
        dialogGeometry(LayoutSpec::forScreen(c.size, c.platform), c.maxWidth, c.inset);
    EXPECT_EQ(g.maxWidth, c.expected.maxWidth) << c.label;
    // Left and right may come from a division or scaling, hence the tolerance. Top and bottom are
    // compared exactly.
    EXPECT_NEAR(g.inset.left(), c.expected.inset.left(), 1e-9) << c.label;
    EXPECT_NEAR(g.inset.right(), c.expected.inset.right(), 1e-9) << c.label;
    EXPECT_EQ(g.inset.top(), c.expected.inset.top()) << c.label;
    EXPECT_EQ(g.inset.bottom(), c.expected.inset.bottom()) << c.label;
    EXPECT_DOUBLE_EQ(g.radius, c.expected.radius) << c.label;
  }
}

} // namespace
} // namespace tavrin
