#include "projects/ui/project_grid_metrics.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(ProjectGridMetricsTest, ColumnsFollowTheWidth) {
  struct Case {
    double width;
    int columns;
    double tileWidth;
  };
  const Case cases[] = {
      {1040, 3, (992 - 24) / 3.0},
      {700, 2, (652 - 12) / 2.0},
      {300, 1, 252},
      {1400, 3, (1352 - 24) / 3.0}, // never more than three
      {48, 1, 320},                 // no room: one column of the fallback width
      {0, 1, 320},
      {699, 1, 651},    // one short of two columns
      {1031, 2, 485.5}, // one short of three
      {1032, 3, 320},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    const ProjectGridMetrics metrics = projectGridMetrics(c.width);
    EXPECT_EQ(metrics.columns, c.columns);
    EXPECT_DOUBLE_EQ(metrics.tileWidth, c.tileWidth);
    EXPECT_DOUBLE_EQ(metrics.aspectRatio, c.tileWidth / 112);
  }
}

} // namespace
} // namespace tavrin
