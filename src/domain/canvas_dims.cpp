/*
 * Takes one stroke width and one dot radius from the context and uses them for linear and area
 * shapes alike; the margins are fixed.
 */
#include "domain/canvas_dims.h"

namespace tavrin {

CanvasDims CanvasDims::of(const ResponsiveContext &context) {
  const double stroke = CanvasDimensionsX::scaleLineStroke(context);
  const double dotRadius = CanvasDimensionsX::areaDotRadius(context);
  return {
      .pageMargin = 200.0,
      .linearStrokeWidth = stroke,
      .linearDotRadius = dotRadius,
      .areaStrokeWidth = stroke,
      .areaDotRadius = dotRadius,
      .extraWidth = 3.0,
  };
}

} // namespace tavrin
