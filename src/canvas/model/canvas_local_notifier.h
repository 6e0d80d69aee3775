// The canvas notifier the application uses: it also reads back the measurements stored on a
// page's row.
#pragma once

#include "canvas/model/canvas_notifier_mobile.h"

namespace tavrin {

class LocalDatabase;

class CanvasLocalNotifier : public CanvasNotifierMobile {
  Q_OBJECT
public:
  CanvasLocalNotifier(CanvasProviders &providers, LocalUndoRedoNotifier &localUndoRedo,
                      PageStore &pageStore, RandomSource &random, LocalDatabase &db,
                      MeasurementSystem measurementSystem, QObject *parent = nullptr);

  // The measurements stored on the page's row; none for a page without a row.
  QCoro::Task<std::vector<CanvasMeasurement>> loadPersistedMeasurementsForPage(QString pageId);

private:
  LocalDatabase &m_db;
};

} // namespace tavrin
