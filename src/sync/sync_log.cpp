/*
 * Defines the three log categories, of which two start at info level.
 */
#include "sync/sync_log.h"

namespace tavrin {
Q_LOGGING_CATEGORY(lcSync, "tavrin.sync")
Q_LOGGING_CATEGORY(lcSyncProjects, "tavrin.sync.projects", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSyncPages, "tavrin.sync.pages", QtInfoMsg)
} // namespace tavrin
