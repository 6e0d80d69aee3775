// The logging category of the canvas model's diagnostics.
#pragma once

#include <QLoggingCategory>

namespace tavrin {
Q_DECLARE_LOGGING_CATEGORY(lcCanvas)
} // namespace tavrin
