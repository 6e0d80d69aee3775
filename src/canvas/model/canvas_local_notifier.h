// The canvas notifier the application uses.
#pragma once

#include "canvas/model/canvas_notifier_mobile.h"

namespace tavrin {

// Adds only a constructor to its base. The clock defaults to the system one, and without a parent
// the creator must manage the notifier's lifetime.
class CanvasLocalNotifier : public CanvasNotifierMobile {
  Q_OBJECT
public:
  CanvasLocalNotifier(CanvasProviders &providers, LocalUndoRedoNotifier &localUndoRedo,
                      PageStore &pageStore, RandomSource &random,
                      MeasurementSystem measurementSystem, Clock &clock = Clock::system(),
                      QObject *parent = nullptr);
};

} // namespace tavrin
