#include "app/model/app_log.h"

namespace tavrin {
Q_LOGGING_CATEGORY(lcApp, "tavrin.app")
} // namespace tavrin
