// The projects feature's log categories: the project list, the project and its pages, search.
#pragma once

#include <QLoggingCategory>

namespace tavrin {
Q_DECLARE_LOGGING_CATEGORY(lcProjects)     // tavrin.projects
Q_DECLARE_LOGGING_CATEGORY(lcProjectsList) // tavrin.projects.list: the list's rebuilds, off
} // namespace tavrin
