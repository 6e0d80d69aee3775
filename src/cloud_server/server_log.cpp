/*
 * Defines the log category that the header declares.
 */
#include "cloud_server/server_log.h"

namespace tavrin {
Q_LOGGING_CATEGORY(lcServer, "tavrin.server")
} // namespace tavrin
