/*
 * Runs the repair of the open page when its loaded geometry is marked as swapped, then updates the
 * open page to match the outcome. Each page has at most one repair in flight, and the result is
 * none when the repair was skipped, failed or outlived its owner.
 */
#include "projects/model/rotated_page_repair_runner.h"

#include "projects/model/error_text.h"
#include "projects/model/projects_log.h"

#include <QDebug>

namespace tavrin {

QString rotatedPageRepairOutcomeName(RotatedPageRepairOutcome outcome) {
  switch (outcome) {
  case RotatedPageRepairOutcome::scaleCorrected:
    return QStringLiteral("scaleCorrected");
  case RotatedPageRepairOutcome::sheetSizeCorrected:
    return QStringLiteral("sheetSizeCorrected");
  case RotatedPageRepairOutcome::notNeeded:
    return QStringLiteral("notNeeded");
  case RotatedPageRepairOutcome::deferred:
    return QStringLiteral("deferred");
  case RotatedPageRepairOutcome::stale:
    return QStringLiteral("stale");
  }
  return {};
}

QCoro::Task<std::optional<RotatedPageRepairOutcome>>
RotatedPageRepairRunner::run(ProjectPage page) {
  const std::optional<LoadedPageGeometry> geometry = loadedGeometry();
  // The geometry may still belong to a page shown earlier, so its id must match.
  if (!geometry || geometry->pageId != page.uid || !geometry->swapped)
    co_return std::nullopt;
  if (openPageId() != page.uid || canvasBusy())
    co_return std::nullopt;
  if (inFlight.contains(page.uid))
    co_return std::nullopt;
  // Marked before the wait, so a second call for this page returns at once.
  inFlight.insert(page.uid);
  // Copied into the coroutine, since the runner may be gone when it resumes.
  const std::function<bool()> alive = isAlive;
  std::optional<Outcome> outcome;
  try {
    const QString projectId = page.projectUID;
    const QString pageId = page.uid;
    const int width = geometry->rasterWidth;
    const int height = geometry->rasterHeight;
    outcome = co_await enqueue(pageId, [this, projectId, pageId, width, height] {
      return applyRepair(projectId, pageId, width, height);
    });
    // Returns without clearing inFlight, which is a member and may no longer exist.
    if (!alive())
      co_return std::nullopt;
    qCDebug(lcProjects).noquote() << "[RotatedRepair] page=" + page.uid +
                                         " outcome=" + rotatedPageRepairOutcomeName(*outcome);
    if (*outcome == Outcome::scaleCorrected) {
      markGeometryStored(page.uid);
      dropUndoEntries(page.uid);
      // Another page may have been opened during the wait.
      if (openPageId() == page.uid)
        refreshOpenPage();
      showMessage(QString::fromUtf8(kScaleCorrectedMessage));
    } else if (*outcome == Outcome::sheetSizeCorrected) {
      markGeometryStored(page.uid);
    }
  } catch (...) {
    qCDebug(lcProjects).noquote() << "[RotatedRepair] page=" + page.uid +
                                         " failed: " + errorTextOf(std::current_exception());
    if (!alive())
      co_return std::nullopt;
    // A step after the repair can throw too, so an outcome already set is dropped.
    outcome.reset();
  }
  // Reached after success and failure alike, so the page can be tried again.
  inFlight.remove(page.uid);
  co_return outcome;
}

} // namespace tavrin
