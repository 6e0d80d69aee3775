// What a measurement row reads and changes, wherever it is shown: the canvas's lists, the
// calculator's part menus and the share preview. The canvas fills it for its session; the rows
// (shared/ui) know no feature.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/measurement_enums.h"
#include "domain/measurement_part.h"
#include "domain/perimeter_pricing_doc.h"
#include "domain/project_page.h"
#include "support/state_holder.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace tavrin {

class SnackbarService;

struct MeasurementRowServices {
  const StateHolder<std::optional<ProjectPage>> &activePage;
  StateHolder<std::set<QString>> &collapsedMeasurementBreakdowns; // by measurement uid
  StateHolder<std::optional<MeasurementPartRef>> &highlightedMeasurementPart;
  SnackbarService &snackbar;
  // The page's measurements as the (possibly turned) picture shows them.
  std::function<std::vector<CanvasMeasurement>(std::vector<CanvasMeasurement>)> toShown;
  // Stores a changed measurement in the background; `what` names the change in the log when it
  // fails (the page write shows its own message).
  std::function<void(CanvasMeasurement measurement, QString what)> store;
  std::function<QCoro::Task<PartChangeOutcome>(QString measurementUid, QString name, QString pageId,
                                               QString partId, QString projectId)>
      renameMeasurementPart;
  std::function<QCoro::Task<PartChangeOutcome>(QString measurementUid, QString pageId,
                                               QString partId, QString projectId)>
      removeMeasurementPart;
  // Opens the canvas's label editor on `draft`, a copy of `original` with its label shown.
  std::function<void(CanvasMeasurement original, CanvasMeasurement draft)> editLabel;
  // Starts drawing an area added to or cut from the measurement, or a line added to it, with the
  // sheet back to viewing.
  std::function<void(CanvasMeasurement parent, MeasurementRelation relation)> startExtraArea;
  std::function<void(CanvasMeasurement parent)> startExtraLinear;
  // The page's loaded perimeter-pricing document, read at once; null while it loads or without
  // pricing.
  std::function<const PerimeterPricingDoc *(const ProjectPage &)> pricingDoc;
};

} // namespace tavrin
