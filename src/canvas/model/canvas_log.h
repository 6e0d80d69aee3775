// The logging categories of the canvas's diagnostics.
#pragma once

#include <QLoggingCategory>

namespace tavrin {
Q_DECLARE_LOGGING_CATEGORY(lcCanvas)
// The tablet and phone screens' and their header's diagnostics; debug lines, off by default.
Q_DECLARE_LOGGING_CATEGORY(lcCanvasTouch)
} // namespace tavrin
