#include "support/log_categories.h"

namespace tavrin {

Q_LOGGING_CATEGORY(lcApp, "tavrin.app")
Q_LOGGING_CATEGORY(lcAccounts, "tavrin.accounts")
Q_LOGGING_CATEGORY(lcProjects, "tavrin.projects")
Q_LOGGING_CATEGORY(lcProjectsList, "tavrin.projects.list", QtInfoMsg)
Q_LOGGING_CATEGORY(lcProjectVersion, "tavrin.projects.version", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCalculator, "tavrin.calculator")
Q_LOGGING_CATEGORY(lcSync, "tavrin.sync")
Q_LOGGING_CATEGORY(lcSyncProjects, "tavrin.sync.projects", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSyncPages, "tavrin.sync.pages", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStorage, "tavrin.storage")
Q_LOGGING_CATEGORY(lcCloud, "tavrin.cloud")
Q_LOGGING_CATEGORY(lcServer, "tavrin.server")
Q_LOGGING_CATEGORY(lcGeneral, "tavrin.general", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHover, "tavrin.canvas.hover", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMovement, "tavrin.canvas.movement", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCrosshair, "tavrin.canvas.crosshair", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPointMovement, "tavrin.canvas.point_movement", QtInfoMsg)

} // namespace tavrin
