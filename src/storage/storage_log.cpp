/*
 * Defines the logging category declared in the header, named `tavrin.storage`.
 */
#include "storage/storage_log.h"

namespace tavrin {
Q_LOGGING_CATEGORY(lcStorage, "tavrin.storage")
} // namespace tavrin
