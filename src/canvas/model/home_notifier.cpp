#include "canvas/model/home_notifier.h"

#include "canvas/model/canvas_notifier_mobile.h"

namespace tavrin {

void HomeNotifier::publish() {
  m_state = HomeState{};
  emit stateChanged();
}

void HomeNotifier::setCanvasScale(CanvasMeasurmentType tool, bool lacksScale) {
  publish();
  const bool measuring = tool == CanvasMeasurmentType::linearMeasurement ||
                         tool == CanvasMeasurmentType::areaMeasurement;
  if (measuring && lacksScale)
    emit scaleNotSet();
  else
    m_canvas.setMode(tool);
  publish();
}

} // namespace tavrin
