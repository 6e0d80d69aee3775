// The canvas's own copy of finished measurements, one row per measurement keyed by page, and
// the clearing of a page's stored scale. CanvasLocalRepo keeps them in the local database.
#pragma once

#include "storage/measurement_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <vector>

namespace tavrin {

class CanvasMeasurementStore {
public:
  virtual ~CanvasMeasurementStore() = default;
  virtual QCoro::Task<void> upsert(MeasurementEntity row) = 0;
  virtual QCoro::Task<std::vector<MeasurementEntity>> allForPage(QString pageId) = 0;
  // Clears the stored scale of the page's row.
  virtual QCoro::Task<void> clearScaleForPage(QString pageId) = 0;
};

} // namespace tavrin
