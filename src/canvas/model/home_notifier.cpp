/*
 * Turns a tool choice into either a canvas mode change or a scaleNotSet signal, never both, with
 * stateChanged emitted before and after.
 */
#include "canvas/model/home_notifier.h"

#include "canvas/model/canvas_notifier_mobile.h"

namespace tavrin {

void HomeNotifier::publish() {
  // Any two HomeState values compare equal, so the signal is emitted without a comparison.
  m_state = HomeState{};
  emit stateChanged();
}

void HomeNotifier::setCanvasScale(CanvasMeasurmentType tool, bool scaleIsSet) {
  publish();
  const bool measuring = tool == CanvasMeasurmentType::linearMeasurement ||
                         tool == CanvasMeasurmentType::areaMeasurement;
  if (measuring && !scaleIsSet)
    emit scaleNotSet();
  else
    m_canvas.setMode(tool);
  publish();
}

} // namespace tavrin
