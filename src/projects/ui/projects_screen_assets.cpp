#include "projects/ui/projects_screen_context.h"

// Resources of a static library are not registered by themselves.
static void registerProjectsScreenResources() { Q_INIT_RESOURCE(projects_screen); }

namespace tavrin {

void ensureProjectsScreenAssets() {
  static const bool registered = (registerProjectsScreenResources(), true);
  Q_UNUSED(registered);
}

ModalOptions projectModalOptions() {
  ModalOptions options;
  options.insetPadding = QMarginsF(494, 0, 494, 0);
  options.isScrollControlled = true;
  return options;
}

} // namespace tavrin
