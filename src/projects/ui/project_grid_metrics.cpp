/*
 * Splits a width, less its side padding, into equal tiles whose size follows from the column
 * count.
 */
#include "projects/ui/project_grid_metrics.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

ProjectGridMetrics projectGridMetrics(double width) {
  using M = ProjectGridMetrics;
  const double room = std::max(0.0, width - 2 * M::kSidePadding);
  M metrics;
  // Width 800 leaves 752: (752 + 12) / 332 floors to 2 columns.
  metrics.columns =
      room <= 0 ? 1 : std::clamp(static_cast<int>(std::floor((room + M::kColumnGap) / 332)), 1, 3);
  const double tile = (room - M::kColumnGap * (metrics.columns - 1)) / metrics.columns;
  metrics.tileWidth = tile > 0 ? tile : M::kFallbackTileWidth;
  metrics.aspectRatio = metrics.tileWidth / M::kTileHeight;
  return metrics;
}

} // namespace tavrin
