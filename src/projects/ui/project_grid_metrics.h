// How the desktop grid of project cards fits a width: columns of at least 320 wide (332 with the
// gap), one to three, every tile 112 high.
#pragma once

namespace tavrin {

struct ProjectGridMetrics {
  static constexpr double kTileHeight = 112;
  static constexpr double kRowGap = 14;
  static constexpr double kColumnGap = 12;
  static constexpr double kSidePadding = 24;
  static constexpr double kFallbackTileWidth = 320;

  int columns = 1;
  double tileWidth = kFallbackTileWidth;
  double aspectRatio = 1.0; // tile width / tile height
};

// The grid for `width` logical pixels of room.
ProjectGridMetrics projectGridMetrics(double width);

} // namespace tavrin
