#include "canvas/model/canvas_local_notifier.h"

#include "sync/canvas_measurement_store.h"
#include "storage/record_mappers.h"

#include <algorithm>

namespace tavrin {

CanvasLocalNotifier::CanvasLocalNotifier(CanvasProviders &providers,
                                         LocalUndoRedoNotifier &localUndoRedo,
                                         PageStore &pageStore, RandomSource &random,
                                         CanvasMeasurementStore &store,
                                         MeasurementSystem measurementSystem, QObject *parent)
    : CanvasNotifierMobile(providers, localUndoRedo, pageStore, random, measurementSystem, parent),
      m_store(store) {}

// The store keys rows by uid, so a line or count is stored as the page list returned it, with
// its uid, rather than as handed over. Rows hold the page's own frame, as the page does.
QCoro::Task<void> CanvasLocalNotifier::measurementSaved(CanvasMeasurement stored) {
  co_await m_store.upsert(canvasToEntity(toStored(stored)));
}

QCoro::Task<void> CanvasLocalNotifier::finalizeArea(CanvasMeasurement base) {
  const auto parentUid = state().extraParentUid;
  // Its waits stop with the canvas (OwnerGone): past it, the canvas is here.
  co_await CanvasNotifierMobile::finalizeArea(std::move(base));
  const auto &areas = state().allAreaLines;
  if (areas.empty())
    co_return;
  const auto parent = std::find_if(areas.begin(), areas.end(), [&](const auto &area) {
    return parentUid && area.uid == *parentUid;
  });
  co_await m_store.upsert(canvasToEntity(toStored(parent != areas.end() ? *parent : areas.back())));
}

QCoro::Task<void> CanvasLocalNotifier::clearScale() {
  // Only a page whose cleared scale was stored, and that same page even if another is open now.
  if (const auto pageId = co_await clearCanvasScale())
    co_await m_store.clearScaleForPage(*pageId);
}

QCoro::Task<std::vector<CanvasMeasurement>>
CanvasLocalNotifier::loadPersistedMeasurementsForPage(QString pageId) {
  const auto rows = co_await m_store.allForPage(pageId);
  std::vector<CanvasMeasurement> measurements;
  measurements.reserve(rows.size());
  for (const auto &row : rows)
    measurements.push_back(entityToCanvas(row));
  co_return measurements;
}

} // namespace tavrin
