#include "projects/ui/project_sheet_support.h"

#include "projects/ui/projects_screen_context.h"

// Resources of a static library are not registered by themselves.
static void registerProjectSheetAssets() { Q_INIT_RESOURCE(projects_sheets); }

namespace tavrin {

void ensureProjectSheetAssets() {
  static const bool registered = (registerProjectSheetAssets(), true);
  Q_UNUSED(registered);
  ensureProjectsScreenAssets(); // the pictures the sheets share with the projects screen
}

} // namespace tavrin
