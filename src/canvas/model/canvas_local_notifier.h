// The canvas notifier the application uses: it also keeps every finished shape in the local
// canvas store, reads a page's rows back and clears a page's stored scale.
#pragma once

#include "canvas/model/canvas_notifier_mobile.h"

namespace tavrin {

class CanvasMeasurementStore;

class CanvasLocalNotifier : public CanvasNotifierMobile {
  Q_OBJECT
public:
  CanvasLocalNotifier(CanvasProviders &providers, LocalUndoRedoNotifier &localUndoRedo,
                      PageStore &pageStore, RandomSource &random, CanvasMeasurementStore &store,
                      MeasurementSystem measurementSystem, QObject *parent = nullptr);

  QCoro::Task<void> finalizeArea(CanvasMeasurement base) override;
  QCoro::Task<void> clearScale() override;
  QCoro::Task<std::vector<CanvasMeasurement>> loadPersistedMeasurementsForPage(QString pageId);

protected:
  QCoro::Task<void> measurementSaved(CanvasMeasurement stored) override;

private:
  CanvasMeasurementStore &m_store;
};

} // namespace tavrin
