// The application's logging categories. Lines go through Qt's message handler; the debug lines
// of the categories marked "off" print only when QT_LOGGING_RULES turns them on, e.g.
// QT_LOGGING_RULES="tavrin.sync.pages.debug=true". The canvas and the plan export keep their
// own categories beside their code.
#pragma once

#include <QLoggingCategory>

namespace tavrin {

Q_DECLARE_LOGGING_CATEGORY(lcApp)            // tavrin.app: start-up, shell, services
Q_DECLARE_LOGGING_CATEGORY(lcAccounts)       // tavrin.accounts
Q_DECLARE_LOGGING_CATEGORY(lcProjects)       // tavrin.projects
Q_DECLARE_LOGGING_CATEGORY(lcProjectsList)   // tavrin.projects.list (off)
Q_DECLARE_LOGGING_CATEGORY(lcProjectVersion) // tavrin.projects.version (off)
Q_DECLARE_LOGGING_CATEGORY(lcCalculator)     // tavrin.calculator
Q_DECLARE_LOGGING_CATEGORY(lcSync)           // tavrin.sync
Q_DECLARE_LOGGING_CATEGORY(lcSyncProjects)   // tavrin.sync.projects: project deltas (off)
Q_DECLARE_LOGGING_CATEGORY(lcSyncPages)      // tavrin.sync.pages: page deltas (off)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)        // tavrin.storage
Q_DECLARE_LOGGING_CATEGORY(lcCloud)          // tavrin.cloud: the cloud client
Q_DECLARE_LOGGING_CATEGORY(lcServer)         // tavrin.server: the cloud back end
Q_DECLARE_LOGGING_CATEGORY(lcGeneral)        // tavrin.general (off)
Q_DECLARE_LOGGING_CATEGORY(lcHover)          // tavrin.canvas.hover (off)
Q_DECLARE_LOGGING_CATEGORY(lcMovement)       // tavrin.canvas.movement (off)
Q_DECLARE_LOGGING_CATEGORY(lcCrosshair)      // tavrin.canvas.crosshair (off)
Q_DECLARE_LOGGING_CATEGORY(lcPointMovement)  // tavrin.canvas.point_movement (off)

} // namespace tavrin
