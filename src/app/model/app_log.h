// The shell's log category: start-up, the shell and its services.
#pragma once

#include <QLoggingCategory>

namespace tavrin {
Q_DECLARE_LOGGING_CATEGORY(lcApp) // tavrin.app
} // namespace tavrin
