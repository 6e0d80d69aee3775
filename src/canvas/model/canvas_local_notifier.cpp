#include "canvas/model/canvas_local_notifier.h"

#include "storage/local_database.h"
#include "storage/record_mappers.h"

namespace tavrin {

CanvasLocalNotifier::CanvasLocalNotifier(CanvasProviders &providers,
                                         LocalUndoRedoNotifier &localUndoRedo, PageStore &pageStore,
                                         RandomSource &random, LocalDatabase &db,
                                         MeasurementSystem measurementSystem, QObject *parent)
    : CanvasNotifierMobile(providers, localUndoRedo, pageStore, random, measurementSystem, parent),
      m_db(db) {}

QCoro::Task<std::vector<CanvasMeasurement>>
CanvasLocalNotifier::loadPersistedMeasurementsForPage(QString pageId) {
  std::vector<CanvasMeasurement> measurements;
  if (const auto page = m_db.pageEntitys().getByKey(pageId)) {
    measurements.reserve(page->measurements.size());
    for (const MeasurementEmb &row : page->measurements.items())
      measurements.push_back(MeasEmbMapper::toRemote(row));
  }
  co_return measurements;
}

} // namespace tavrin
