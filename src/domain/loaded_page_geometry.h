// The size of a page as its background load measured it, next to the size the page had stored.
#pragma once

#include <QString>

#include <optional>

namespace tavrin {

struct LoadedPageGeometry {
  QString pageId;
  int rasterWidth = 0; // decoded picture, pixels
  int rasterHeight = 0;
  std::optional<double> storedWidthPts; // the page's size when the load began
  std::optional<double> storedHeightPts;
  double orientedWidthPts = 0; // the size matched to the picture's orientation
  double orientedHeightPts = 0;
  bool swapped = false; // both stored sizes exist and lie sideways to the picture

  // The geometry once the oriented size has been stored on the page.
  LoadedPageGeometry markStored() const;
  // "LoadedPageGeometry(<id>, raster: WxH, stored: WxH, oriented: WxH, swapped: flag)".
  QString toString() const;

  bool operator==(const LoadedPageGeometry &) const = default;
};

} // namespace tavrin
