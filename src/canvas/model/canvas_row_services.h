// The measurement rows' services over the canvas: its holders, its page list and its drawing.
#pragma once

#include "app/model/measurement_row_services.h"

namespace tavrin {

class CanvasNotifierMobile;
class CanvasSession;
class FileMeasurementsLocalNotifier;
struct CanvasProviders;

// Without `pricingDoc` the rows show no walls.
MeasurementRowServices
measurementRowServices(CanvasProviders &providers, CanvasNotifierMobile &canvas,
                       FileMeasurementsLocalNotifier &pageMeasurements, SnackbarService &snackbar,
                       std::function<const PerimeterPricingDoc *(const ProjectPage &)> pricingDoc);

// The rows' services over the canvas session, reading no pricing document.
MeasurementRowServices measurementRowServices(CanvasSession &session, SnackbarService &snackbar);

} // namespace tavrin
