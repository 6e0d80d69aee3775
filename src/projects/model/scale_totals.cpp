/*
 * Heals one page by optimistic locking: read, recompute, write, with one more round from a fresh
 * read if another writer got in between.
 */
#include "projects/model/scale_totals.h"

#include "geometry/measurement_totals.h"
#include "sync/outbox_retry_policy.h"

namespace tavrin {

QCoro::Task<int> healLinearRunsOnPage(QString pageId, PageFetch fetchPage, PageWrite writePage) {
  for (int attempt = 1;; ++attempt) {
    std::exception_ptr error;
    try {
      const std::optional<ProjectPage> page = fetchPage(pageId);
      if (!page)
        co_return 0;
      MeasurementTotalsRefresh healed = healLinearRunTotals(page->measurements, page->scale);
      if (healed.changed == 0)
        co_return 0;
      co_await writePage(page->copyWith({.measurements = std::move(healed.measurements)}));
      co_return healed.changed;
    } catch (...) {
      error = std::current_exception();
    }
    // Rethrown are a second failure of whatever kind and a first one that is not a stale version.
    if (attempt > 1 || !isStaleVersion(error))
      std::rethrow_exception(error);
  }
}

} // namespace tavrin
