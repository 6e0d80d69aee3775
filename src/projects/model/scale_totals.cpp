#include "projects/model/scale_totals.h"

#include "geometry/measurement_totals.h"
#include "sync/outbox_retry_policy.h"

namespace tavrin {

namespace {

using TotalsCompute = std::function<MeasurementTotalsRefresh(const ProjectPage &page)>;

QCoro::Task<int> rewriteTotals(QString pageId, PageFetch fetchPage, TotalsCompute compute,
                               PageWrite writePage) {
  for (int attempt = 1;; ++attempt) {
    std::exception_ptr error;
    try {
      const std::optional<ProjectPage> page = fetchPage(pageId);
      if (!page)
        co_return 0;
      MeasurementTotalsRefresh refreshed = compute(*page);
      if (refreshed.changed == 0)
        co_return 0;
      co_await writePage(page->copyWith({.measurements = std::move(refreshed.measurements)}));
      co_return refreshed.changed;
    } catch (...) {
      error = std::current_exception();
    }
    if (attempt > 1 || !isStaleVersion(error))
      std::rethrow_exception(error);
  }
}

} // namespace

QCoro::Task<int> healLinearRunsOnPage(QString pageId, PageFetch fetchPage, PageWrite writePage) {
  co_return co_await rewriteTotals(
      std::move(pageId), std::move(fetchPage),
      [](const ProjectPage &page) { return healLinearRunTotals(page.measurements, page.scale); },
      std::move(writePage));
}

QCoro::Task<int> refreshTotalsAfterScaleChange(QString pageId, PageFetch fetchPage,
                                               std::optional<Scale> scale, PageWrite writePage) {
  co_return co_await rewriteTotals(
      std::move(pageId), std::move(fetchPage),
      [scale](const ProjectPage &page) {
        return refreshMeasurementTotals(page.measurements, scale);
      },
      std::move(writePage));
}

} // namespace tavrin
