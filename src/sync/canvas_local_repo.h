// The canvas store in the local database: finished measurements as MeasurementEntity rows found
// by page (a row replaces the one of the same uid), and the clearing of a page row's scale.
#pragma once

#include "storage/local_database.h"
#include "sync/canvas_measurement_store.h"

namespace tavrin {

class CanvasLocalRepo final : public CanvasMeasurementStore {
public:
  explicit CanvasLocalRepo(LocalDatabase &db) : m_db(db) {}

  QCoro::Task<void> upsert(MeasurementEntity row) override;
  // In the order the rows were first written.
  QCoro::Task<std::vector<MeasurementEntity>> allForPage(QString pageId) override;
  // The page row loses its scale and is marked to clear the canvas's; nothing else of it
  // changes. A missing page is left alone.
  QCoro::Task<void> clearScaleForPage(QString pageId) override;

private:
  LocalDatabase &m_db;
};

} // namespace tavrin
