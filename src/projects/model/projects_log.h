// The projects feature's log category: the project list, the project and its pages, search.
#pragma once

#include <QLoggingCategory>

namespace tavrin {
Q_DECLARE_LOGGING_CATEGORY(lcProjects) // tavrin.projects
} // namespace tavrin
