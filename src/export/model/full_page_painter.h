// A whole plan page with its measurements, drawn off-screen at the page's logical size, and the
// branding footer ("Created with", the logo, "Tavrin") stamped into its bottom-left corner.
#pragma once

#include "canvas/model/canvas_state.h"
#include "domain/canvas_dims.h"
#include "domain/image_background.h"
#include "export/model/svg_to_picture.h"

#include <QColor>
#include <QSizeF>

#include <optional>

class QPainter;

namespace tavrin {

struct FullPagePainter {
  CanvasState state;
  ImageBackground background;
  double devicePixelRatio = 1.0; // for a background without a ratio of its own
  bool showWatermark = false;
  bool showMeasurementText = false;
  std::optional<LogoPicture> logo; // no logo, no footer
  QColor watermarkColor{0xFF0F83FF};
  CanvasDims canvasDims;

  // The page in logical units: its pixel size over its own ratio, else over `fallbackRatio`.
  static QSizeF logicalSizeFor(const ImageBackground &background, double fallbackRatio);
  // Draws the page filling `size` (its logical size), then the footer when enabled.
  void paint(QPainter &painter, QSizeF size) const;
  // The footer on a canvas of `size`, in `color`; nothing without a logo, an empty size, or on a
  // page too short for it.
  static void paintWatermark(QPainter &painter, QSizeF size, const QColor &color,
                             const std::optional<LogoPicture> &logo);
  // The footer over the bottom-left corner of a canvas `height` high, without the watermark's
  // guards: on a short canvas it runs off the top.
  static void paintFooter(QPainter &painter, double height, const QColor &color,
                          const LogoPicture &logo);
  // Where the footer's first line starts (y1) on a canvas `height` high with logo height
  // `logoHeight`, at scale 1.
  static double watermarkTop(double height, double logoHeight);
};

} // namespace tavrin
