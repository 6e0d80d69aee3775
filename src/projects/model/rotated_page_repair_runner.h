// The repair run when a page opens whose file loaded turned against its stored sheet size: the
// cloud corrects the page, then the open page and its geometry are brought in step.
#pragma once

#include "domain/loaded_page_geometry.h"
#include "domain/project_page.h"
#include "geometry/page_orientation.h"

#include <QSet>
#include <QString>

#include "support/coro.h"

#include <functional>
#include <optional>

namespace tavrin {

// "scaleCorrected", "sheetSizeCorrected", ...
QString rotatedPageRepairOutcomeName(RotatedPageRepairOutcome outcome);

struct RotatedPageRepairRunner {
  using Outcome = RotatedPageRepairOutcome;
  using Action = std::function<QCoro::Task<Outcome>()>;

  static constexpr const char *kScaleCorrectedMessage =
      "This sheet's Direct Ratio scale was corrected and its measurements were updated. Please "
      "double-check them.";

  // False once the owner of the other callbacks is gone; read again after each wait.
  std::function<bool()> isAlive = [] { return true; };
  std::function<std::optional<LoadedPageGeometry>()> loadedGeometry;
  std::function<std::optional<QString>()> openPageId;
  std::function<bool()> canvasBusy;
  // Runs `action` on the page's write queue.
  std::function<QCoro::Task<Outcome>(QString pageId, Action action)> enqueue;
  std::function<QCoro::Task<Outcome>(QString projectId, QString pageId, int rasterWidth,
                                     int rasterHeight)>
      applyRepair;
  std::function<void(const QString &pageId)> markGeometryStored;
  std::function<void()> refreshOpenPage;
  std::function<void(const QString &pageId)> dropUndoEntries;
  std::function<void(const QString &message)> showMessage; // for 8 seconds
  QSet<QString> inFlight;                                  // pages whose repair runs

  // None when it did not run (geometry not turned, another page open, canvas busy, a repair of
  // the page running) or failed.
  QCoro::Task<std::optional<Outcome>> run(ProjectPage page);
};

} // namespace tavrin
