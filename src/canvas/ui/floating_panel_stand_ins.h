// Plain panels the desktop canvas shows until the full label, note, save and tool panels are
// built into it: a title, the measurement's name and the actions that reach the handlers.
#pragma once

#include "canvas/ui/canvas_screen_desktop.h"

namespace tavrin {

QWidget *standInFloatingPanel(FloatingPanelKind kind, FloatingPanelContext &context);

} // namespace tavrin
