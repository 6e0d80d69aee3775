// What the canvas notifier asks of the open page's saved measurement list; the page list
// notifier implements it, so the two can call each other without a cycle of headers.
#pragma once

#include "canvas/model/canvas_providers.h"
#include "domain/canvas_measurement.h"

#include <QCoro/QCoroTask>

namespace tavrin {

class PageMeasurements {
public:
  virtual ~PageMeasurements() = default;
  // Measurements come and go as shown on the (possibly turned) picture; the page keeps them in
  // its own frame. Completes with the measurement as stored (uid, page id and version given).
  virtual QCoro::Task<CanvasMeasurement> addMeasurement(CanvasMeasurement measurement) = 0;
  virtual QCoro::Task<void> updateMeasurement(CanvasMeasurement measurement) = 0;
  virtual void setMeasurementSheetMode(MeasurementSheetMode mode) = 0;
};

} // namespace tavrin
