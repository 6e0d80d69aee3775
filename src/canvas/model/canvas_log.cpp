/*
 * Defines both categories; the touch one starts at info level.
 */
#include "canvas/model/canvas_log.h"

namespace tavrin {
Q_LOGGING_CATEGORY(lcCanvas, "tavrin.canvas")
Q_LOGGING_CATEGORY(lcCanvasTouch, "tavrin.canvas.touch", QtInfoMsg)
} // namespace tavrin
