// The decoded image of the open page with its size in canvas units; never stored.
#pragma once

#include <QImage>

namespace tavrin {

struct ImageBackground {
  double width = 0;  // page width in canvas units after orientation matching (PDF: points)
  double height = 0; // page height in canvas units after the same matching
  QImage image;      // the page raster
  // Raster pixels per canvas unit: the page's pxPerPdfPoint when known, else the raster width
  // over `width` when `width` is above 0, else 1.0.
  double pixelRatio = 1.0;

  bool operator==(const ImageBackground &) const = default;
};

} // namespace tavrin
