// A measurement of a page that is not open, in the page sidebar's expanded section: its type,
// name and quantity.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/project_page.h"

class QWidget;

namespace tavrin {

QWidget *makeSidebarMeasurementRow(const CanvasMeasurement &measurement, const ProjectPage &page);

} // namespace tavrin
