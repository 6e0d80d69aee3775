// Drawing sizes shared by every canvas painter, chosen by the device form factor.
#pragma once

#include "domain/responsive_context.h"

namespace tavrin {

// All values are in canvas units.
struct CanvasDims {
  double pageMargin = 200.0; // between the canvas edge and the page image
  double linearStrokeWidth = 8.0;
  double linearDotRadius = 8.0;
  double areaStrokeWidth = 8.0;
  double areaDotRadius = 8.0;
  double extraWidth = 3.0;

  static CanvasDims of(const ResponsiveContext &context);

  bool operator==(const CanvasDims &) const = default;
};

} // namespace tavrin
