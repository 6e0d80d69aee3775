// What the export panel's widgets read besides the controller: the loader of the page
// thumbnails.
#pragma once

namespace tavrin {

class PageThumbnailLoader;

struct PlanPdfExportWidgetServices {
  PageThumbnailLoader &thumbnails;
};

} // namespace tavrin
