// One change of a page's measurement list as the editor made it, handed to the page's writer as
// it is instead of the whole list.
#pragma once

#include "domain/canvas_measurement.h"

namespace tavrin {

// `measurement` added, or put in place of the stored one with its uid, or (remove) the stored
// one with its uid taken out.
struct MeasurementEdit {
  enum class Kind { add, update, remove };
  Kind kind = Kind::add;
  CanvasMeasurement measurement; // remove: only its uid is read

  bool operator==(const MeasurementEdit &) const = default;
};

} // namespace tavrin
