// The cloud back end's log category: the cloud back end.
#pragma once

#include <QLoggingCategory>

namespace tavrin {
Q_DECLARE_LOGGING_CATEGORY(lcServer) // tavrin.server
} // namespace tavrin
