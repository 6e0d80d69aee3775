// Capture sizes, the branding footer and the logo picture.
#include "export/model/full_page_painter.h"
#include "export/model/share_capture.h"
#include "export/model/svg_to_picture.h"

#include "test_support.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// The ratio is the smaller of dpr times multiplier and 4096 divided by the longer side. For 1000
// by 800 that is 4.096, and 800 * 4.096 = 3276.8 rounds to 3277. The 400 by 300 case stays below
// the cap and uses the full 6.
TEST(ShareCapture, RatioKeepsTheLongerSideWithin4096Pixels) {
  struct Case {
    QSizeF logical;
    double dpr;
    double multiplier;
    QSize pixels;
  };
  const Case cases[] = {
      {{1000, 800}, 2, 4, {4096, 3277}},  // min(8, 4.096)
      {{3000, 2000}, 2, 4, {4096, 2731}}, // min(8, 1.365...)
      {{400, 300}, 2, 3, {2400, 1800}},   // min(6, 10.24)
      {{390, 844}, 3, 2.5, {1893, 4096}}, // min(7.5, 4.853...)
  };
  for (const Case &c : cases) {
    const double ratio = ShareService::captureRatio(c.logical, c.dpr, c.multiplier);
    EXPECT_EQ(ShareService::capturePixelSize(c.logical, ratio), c.pixels)
        << c.logical.width() << "x" << c.logical.height();
  }
}

TEST(ShareCapture, PaintsOnAWorkerAtTheCappedSize) {
  const QImage image = test::runTask(ShareService::captureOffscreen(
      {1000, 800},
      [](QPainter &painter, QSizeF size) {
        // The callback draws in logical units, so half the size covers 500 by 400 units, about
        // 2048 by 1638 pixels.
        painter.fillRect(QRectF(QPointF(0, 0), size / 2), Qt::red);
      },
      2, 4));
  ASSERT_EQ(image.size(), QSize(4096, 3277));
  // The mask removes the alpha byte, so only the colour is compared. The second sample lies
  // outside the red part and shows the default white background.
  EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(4000, 3000) & 0xFFFFFF, 0xFFFFFFu);
  const QByteArray png = test::runTask(ShareService::captureOffscreenAsPng(
      {20, 10}, [](QPainter &, QSizeF) {}, 1, 1));
  EXPECT_EQ(QImage::fromData(png).size(), QSize(20, 10));
}

// An image is painted over only when nothing else holds it and it has the capture's size; what
// it showed before is gone.
TEST(ShareCapture, PaintsOverAnImageOnlyWhenItIsFreeAndFits) {
  const auto redCorner = [](QPainter &painter, QSizeF) {
    painter.fillRect(QRectF(0, 0, 10, 10), Qt::red);
  };
  // Serves as the reference: 100 by 50 at ratio 2 gives 200 by 100 pixels, painted without any old
  // image.
  const QImage fresh = test::runTask(ShareService::captureOffscreen({100, 50}, redCorner, 1, 2));
  struct Case {
    const char *name;
    QSize size;
    bool held; // a copy stays elsewhere, as a page still being written
    bool paintedOver;
  };
  const Case cases[] = {
      {"free and fitting", {200, 100}, false, true},
      {"held elsewhere", {200, 100}, true, false},
      {"another size", {200, 101}, false, false},
  };
  for (const Case &c : cases) {
    QImage old(c.size, QImage::Format_RGB32);
    // Blue occurs nowhere in the expected result, so leftovers of the old picture would make the
    // comparison fail.
    old.fill(Qt::blue);
    // constBits does not detach the image, so this is the address of the shared pixels themselves
    // and not of a private copy.
    const uchar *const oldBits = old.constBits();
    // Copying a QImage shares its pixels, so a held copy makes the old image no longer the sole
    // owner of them.
    const QImage held = c.held ? old : QImage();
    // Moving the image in gives up the test's own reference; passing a copy would leave it held in
    // each case.
    const QImage image = test::runTask(
        ShareService::captureOffscreen({100, 50}, redCorner, 1, 2, Qt::white, std::move(old)));
    EXPECT_EQ(image, fresh) << c.name;
    // Reuse is proved by the same pixel address. The opposite is not checked by address, because
    // freed memory may be handed out again at the same place.
    if (c.paintedOver)
      EXPECT_EQ(image.constBits(), oldBits) << c.name;
    if (c.held)
      EXPECT_EQ(held.pixel(0, 0), QColor(Qt::blue).rgb()) << c.name;
  }
}

TEST(SvgToPicture, LogoIs18WideKeepingItsAspect) {
  const std::optional<LogoPicture> logo = SvgToPicture::loadPreserveAspect();
  ASSERT_TRUE(logo);
  EXPECT_DOUBLE_EQ(logo->size.width(), 18.0);
  EXPECT_GT(logo->size.height(), 0);
  // This SVG declares neither a size nor a viewBox, so there is no aspect to keep and the result
  // is an 18 by 18 square.
  const std::optional<LogoPicture> unsized = SvgToPicture::fromSvg(
      R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>)");
  ASSERT_TRUE(unsized);
  EXPECT_EQ(unsized->size, QSizeF(18, 18));
}

// Counts the rows with at least one pixel that is not white; the break keeps a row from being
// counted twice.
int inkRows(const QImage &image) {
  int rows = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        ++rows;
        break;
      }
  return rows;
}

TEST(FullPagePainter, WatermarkIsSkippedOnAPageTooShortForIt) {
  const std::optional<LogoPicture> logo = SvgToPicture::loadPreserveAspect();
  ASSERT_TRUE(logo);
  // The height at which the footer's first line would start exactly at 20.
  const double fits = 20 - FullPagePainter::watermarkTop(0, logo->size.height());
  // One unit on either side of the limit still falls on the right side after the cast to int cuts
  // off the fraction.
  const std::pair<double, bool> cases[] = {{fits + 1, true}, {fits - 1, false}, {400, true}};
  for (const auto &[height, drawn] : cases) {
    QImage image(QSize(200, static_cast<int>(height)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    FullPagePainter::paintWatermark(painter, image.size(), QColor(0xFF0F83FF), logo);
    // Painting has to be finished before the pixels are read.
    painter.end();
    EXPECT_EQ(inkRows(image) > 0, drawn) << height;
  }
  QImage image(200, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  FullPagePainter::paintWatermark(painter, image.size(), Qt::black, std::nullopt);
  painter.end();
  EXPECT_EQ(inkRows(image), 0); // no logo, no footer
}

TEST(FullPagePainter, LogicalSizeUsesTheBackgroundsOwnRatioElseTheFallback) {
  ImageBackground background;
  background.image = QImage(400, 200, QImage::Format_RGB32);
  // 400 by 200 pixels at ratio 2 make 200 by 100, and the fallback of 3 is ignored. A ratio of 0
  // cannot be divided by, so the fallback of 4 applies.
  background.pixelRatio = 2;
  EXPECT_EQ(FullPagePainter::logicalSizeFor(background, 3), QSizeF(200, 100));
  background.pixelRatio = 0;
  EXPECT_EQ(FullPagePainter::logicalSizeFor(background, 4), QSizeF(100, 50));
}

} // namespace
