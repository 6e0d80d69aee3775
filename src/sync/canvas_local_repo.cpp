/*
 * Each operation runs to its end without suspending, as none awaits anything; the two that write
 * do so in one write transaction each.
 */
#include "sync/canvas_local_repo.h"

#include "storage/local_queries.h"

namespace tavrin {

QCoro::Task<void> CanvasLocalRepo::upsert(MeasurementEntity row) {
  m_db.writeTxn([&] { m_db.measurementEntitys().put(row); });
  co_return;
}

QCoro::Task<std::vector<MeasurementEntity>> CanvasLocalRepo::allForPage(QString pageId) {
  co_return canvasMeasurementsOfPage(m_db, pageId).findAll();
}

QCoro::Task<void> CanvasLocalRepo::clearScaleForPage(QString pageId) {
  m_db.writeTxn([&] {
    // Read inside the transaction because the put below writes the whole row back.
    auto page = m_db.pageEntitys().getByKey(pageId);
    if (!page)
      return;
    page->scale.reset();
    page->clearCanvasScale = true;
    m_db.pageEntitys().put(*page);
  });
  co_return;
}

} // namespace tavrin
