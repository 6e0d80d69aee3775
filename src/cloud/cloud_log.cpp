/*
 * Defines the log category that the cloud client's messages share.
 */
#include "cloud/cloud_log.h"

namespace tavrin {
Q_LOGGING_CATEGORY(lcCloud, "tavrin.cloud")
} // namespace tavrin
