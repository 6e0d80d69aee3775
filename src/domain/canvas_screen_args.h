// What the router hands the canvas screen when a page is opened.
#pragma once

#include "domain/project_page.h"

#include <QString>

namespace tavrin {

struct CanvasScreenArgs {
  QString projectName; // name of the project the page belongs to
  ProjectPage page;    // copied with the project's measurement system

  bool operator==(const CanvasScreenArgs &) const = default;
};

} // namespace tavrin
