// The panels the desktop canvas floats over its right side: the label and note editors, the
// save-measurement editor and the measure tool panel, wired to the screen's handlers.
#pragma once

#include "canvas/ui/canvas_screen_desktop.h"

namespace tavrin {

class NoteSidePanel;

// The note editor of the open note session, wired to `handlers`; it follows the session's draft.
NoteSidePanel *makeNoteEditorPanel(CanvasProviders &providers, CanvasEditorHandlers &handlers);

QWidget *makeCanvasFloatingPanel(FloatingPanelKind kind, FloatingPanelContext &context,
                                 SnackbarService &snackbar);

} // namespace tavrin
