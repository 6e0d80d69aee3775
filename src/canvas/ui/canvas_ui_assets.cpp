#include "canvas/ui/canvas_ui_assets.h"

#include "shared/ui/toolbar_button.h"

#include <QtGlobal>

// Resources of a static library are not registered by themselves.
static void registerCanvasUiResources() { Q_INIT_RESOURCE(canvas_ui); }

namespace tavrin {

void ensureCanvasUiAssets() {
  ensureSharedUiAssets();
  static const bool registered = (registerCanvasUiResources(), true);
  Q_UNUSED(registered);
}

} // namespace tavrin
