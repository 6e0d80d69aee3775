/*
 * Defines the shared categories; where QtInfoMsg is given, it is the lowest level printed by
 * default, so debug lines need a rule to appear.
 */
#include "support/log_categories.h"

namespace tavrin {

Q_LOGGING_CATEGORY(lcProjects, "tavrin.projects")
Q_LOGGING_CATEGORY(lcProjectsList, "tavrin.projects.list", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSync, "tavrin.sync")
Q_LOGGING_CATEGORY(lcSyncProjects, "tavrin.sync.projects", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSyncPages, "tavrin.sync.pages", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStorage, "tavrin.storage")
Q_LOGGING_CATEGORY(lcGeneral, "tavrin.general", QtInfoMsg)

} // namespace tavrin
