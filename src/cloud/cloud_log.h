// The cloud client's log category: the client of the cloud back end.
#pragma once

#include <QLoggingCategory>

namespace tavrin {
Q_DECLARE_LOGGING_CATEGORY(lcCloud) // tavrin.cloud
} // namespace tavrin
