// The logging categories that code of several folders still shares. Lines go through Qt's
// message handler; the debug lines of the categories marked "off" print only when
// QT_LOGGING_RULES turns them on, e.g. QT_LOGGING_RULES="tavrin.sync.pages.debug=true". Every
// other folder declares its own categories beside its code (app/model/app_log.h,
// accounts/model/accounts_log.h, canvas/model/canvas_log.h, ...), and the logger's table its own.
#pragma once

#include <QLoggingCategory>

namespace tavrin {

Q_DECLARE_LOGGING_CATEGORY(lcProjects)       // tavrin.projects
Q_DECLARE_LOGGING_CATEGORY(lcProjectsList)   // tavrin.projects.list (off)
Q_DECLARE_LOGGING_CATEGORY(lcSync)           // tavrin.sync
Q_DECLARE_LOGGING_CATEGORY(lcSyncProjects)   // tavrin.sync.projects: project deltas (off)
Q_DECLARE_LOGGING_CATEGORY(lcSyncPages)      // tavrin.sync.pages: page deltas (off)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)        // tavrin.storage
Q_DECLARE_LOGGING_CATEGORY(lcGeneral)        // tavrin.general (off)

} // namespace tavrin
