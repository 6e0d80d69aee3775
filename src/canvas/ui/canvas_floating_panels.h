// The panels the desktop canvas floats over its right side: the label and note editors, the
// save-measurement editor and the measure tool panel, wired to the screen's handlers.
#pragma once

#include "canvas/ui/canvas_screen_desktop.h"

namespace tavrin {

QWidget *makeCanvasFloatingPanel(FloatingPanelKind kind, FloatingPanelContext &context,
                                 SnackbarService &snackbar);

} // namespace tavrin
