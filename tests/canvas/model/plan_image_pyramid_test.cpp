/*
 * Checks which halved copies of a picture are made and which one is offered for a drawn size,
 * including before the background build has finished.
 */
#include "canvas/model/plan_image_pyramid.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tavrin;

TEST(PlanImagePyramid, HalvesDownToTheSmallestSide) {
  const auto levels = PlanImagePyramid::halvings(QImage(5184, 6912, QImage::Format_RGB32));
  std::vector<QSize> sizes;
  for (const QImage &level : levels)
    sizes.push_back(level.size());
  // The next halving would be 162 × 216 and is not made; 400 × 300 gets no level, as its half
  // would be 200 × 150.
  EXPECT_EQ(sizes, (std::vector<QSize>{{2592, 3456}, {1296, 1728}, {648, 864}, {324, 432}}));
  EXPECT_TRUE(PlanImagePyramid::halvings(QImage(400, 300, QImage::Format_RGB32)).empty());
}

TEST(PlanImagePyramid, OffersTheLevelJustAboveTheDrawnSizeOnceMade) {
  PlanImagePyramid pyramid;
  QImage full(4000, 2000, QImage::Format_RGB32);
  full.fill(Qt::white);
  pyramid.setImage(full);
  EXPECT_EQ(pyramid.levelFor(0.1).size(), full.size()); // nothing made yet
  QSignalSpy ready(&pyramid, &PlanImagePyramid::levelsReady);
  pyramid.building().waitForFinished();
  ASSERT_TRUE(ready.wait(10000) || ready.count() == 1);
  const struct {
    double devicePixelsPerImagePixel;
    int width;
  } cases[] = {{2.0, 4000}, {0.6, 4000}, {0.5, 2000}, {0.3, 2000}, {0.2, 1000}, {0.01, 500}};
  // At 0.3 the picture is drawn 1200 px wide, so the 2000 level serves; exactly 0.5 already takes
  // it.
  for (const auto &c : cases)
    EXPECT_EQ(pyramid.levelFor(c.devicePixelsPerImagePixel).width(), c.width)
        << c.devicePixelsPerImagePixel;
}
