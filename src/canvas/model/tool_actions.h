// What "Done" and leaving a tool do, wherever the user asks for them (tool panel, the canvas's
// right-click menu).
#pragma once

namespace tavrin {

class CanvasSession;
class CanvasNotifierMobile;

// The shape being drawn becomes the draft of the save editor; a failure is logged.
void finishShapeIntoEditor(CanvasSession &session);
// Drops what the tool holds (a calibration draft, or the shape) and returns to idle.
void leaveTool(CanvasNotifierMobile &canvas);

} // namespace tavrin
