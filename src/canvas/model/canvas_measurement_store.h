// The canvas's own copy of finished measurements in the local database, one row per
// measurement keyed by page; the sync layer's canvas repository implements it.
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
