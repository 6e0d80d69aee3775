#include "canvas/model/canvas_local_notifier.h"

namespace tavrin {

CanvasLocalNotifier::CanvasLocalNotifier(CanvasProviders &providers,
                                         LocalUndoRedoNotifier &localUndoRedo, PageStore &pageStore,
                                         RandomSource &random, MeasurementSystem measurementSystem,
                                         QObject *parent)
    : CanvasNotifierMobile(providers, localUndoRedo, pageStore, random, measurementSystem, parent) {
}

} // namespace tavrin
