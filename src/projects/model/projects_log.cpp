/*
 * Defines both categories; QtInfoMsg keeps the list's debug lines off by default.
 */
#include "projects/model/projects_log.h"

namespace tavrin {
Q_LOGGING_CATEGORY(lcProjects, "tavrin.projects")
Q_LOGGING_CATEGORY(lcProjectsList, "tavrin.projects.list", QtInfoMsg)
} // namespace tavrin
