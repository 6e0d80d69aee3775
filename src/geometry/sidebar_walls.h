// The wall rows the measurement list shows under a priced area or run: one for a wall on the
// whole perimeter, or one per part whose wall is active when priced by parts.
#pragma once

#include "domain/area_perimeter.h"
#include "domain/canvas_measurement.h"
#include "domain/perimeter_pricing_doc.h"
#include "domain/scale.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

struct SidebarWall {
  QString label;
  // Of the wall's base line.
  AreaPerimeter perimeter;
  double heightFt = 0;

  // Perimeter × height in square feet; none while the perimeter has no value.
  std::optional<double> areaSqFt() const;

  bool operator==(const SidebarWall &) const = default;
};

std::vector<SidebarWall> sidebarWallsFor(const PerimeterPricingDoc &doc,
                                         const CanvasMeasurement &measurement,
                                         const std::optional<Scale> &scale);

} // namespace tavrin
