#include "canvas/model/canvas_log.h"

namespace tavrin {
Q_LOGGING_CATEGORY(lcCanvas, "tavrin.canvas")
} // namespace tavrin
