// One measurement in the page sidebar's expanded section: the open page's rows can be edited and
// removed, the other pages' rows only show what was measured.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/project_page.h"

#include <functional>

class QWidget;

namespace tavrin {

struct SidebarMeasurementRowArgs {
  CanvasMeasurement measurement;
  ProjectPage page;
  bool isActive = false;                                // the open page's row
  std::function<void(const CanvasMeasurement &)> edit;   // active rows only
  std::function<void(const CanvasMeasurement &)> remove; // active rows only
};

// The row widget for `args`.
QWidget *makeSidebarMeasurementRow(const SidebarMeasurementRowArgs &args);

} // namespace tavrin
