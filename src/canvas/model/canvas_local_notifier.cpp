/*
 * Passes its arguments unchanged to the CanvasNotifierMobile constructor, which keeps references
 * to the providers, undo history and page store, so these must outlive the notifier.
 */
#include "canvas/model/canvas_local_notifier.h"

namespace tavrin {

CanvasLocalNotifier::CanvasLocalNotifier(CanvasProviders &providers,
                                         LocalUndoRedoNotifier &localUndoRedo, PageStore &pageStore,
                                         RandomSource &random, MeasurementSystem measurementSystem,
                                         Clock &clock, QObject *parent)
    : CanvasNotifierMobile(providers, localUndoRedo, pageStore, random, measurementSystem, clock,
                           parent) {}

} // namespace tavrin
