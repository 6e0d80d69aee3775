#include "projects/model/projects_log.h"

namespace tavrin {
Q_LOGGING_CATEGORY(lcProjects, "tavrin.projects")
} // namespace tavrin
