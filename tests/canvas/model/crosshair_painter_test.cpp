/*
 * Paints the crosshair into a transparent image and probes single pixels to check where its two
 * lines run, then compares painters of different colour and gap to see when a repaint is asked
 * for.
 */
#include "canvas/model/crosshair_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

QImage paintedMobile(QSize size, double gap) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  CrosshairPainterMobile{QColor(Qt::red), gap}.paint(painter, QSizeF(size));
  return image;
}

bool isRed(const QImage &image, int x, int y) {
  // The exact match includes alpha, so a half-covered, blended pixel does not count as painted.
  return image.pixel(x, y) == QColor(Qt::red).rgba();
}

} // namespace

TEST(CrosshairPainterMobileTest, CrossesTheBoxThroughItsCentreWithAGap) {
  const QImage image = paintedMobile({200, 100}, 28); // centre (100, 50), gap radius 14
  struct Case {
    int x, y;
    bool painted;
  };
  // The gap spans x 86 to 114 and y 36 to 64; the probes stay clear of those edges, and the last
  // two lie off both lines.
  const Case cases[] = {
      {0, 50, true},    {80, 50, true},  {90, 50, false}, {100, 50, false}, {110, 50, false},
      {120, 50, true},  {199, 50, true}, {100, 0, true},  {100, 30, true},  {100, 40, false},
      {100, 60, false}, {100, 70, true}, {100, 99, true}, {50, 20, false},  {150, 80, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isRed(image, c.x, c.y), c.painted) << c.x << "," << c.y;
}

TEST(CrosshairPainterMobileTest, RepaintsOnlyWhenItsLookChanges) {
  const CrosshairPainterMobile painter{QColor(Qt::red), 28};
  EXPECT_FALSE(painter.shouldRepaint({QColor(Qt::red), 28}));
  EXPECT_TRUE(painter.shouldRepaint({QColor(Qt::blue), 28}));
  EXPECT_TRUE(painter.shouldRepaint({QColor(Qt::red), 30}));
}
