// What the export panel's widgets read besides the controller: the loader of the page
// thumbnails, and the services the preview card's measurement rows format their values with.
#pragma once

#include "canvas/ui/measurement_list_item.h"

namespace tavrin {

class PageThumbnailLoader;

struct PlanPdfExportWidgetServices {
  PageThumbnailLoader &thumbnails;
  MeasurementRowServices rows;
};

} // namespace tavrin
