// Where the sync code's trace lines go. The application installs its logger as the sink; until
// then lines of the "SYNC" category go to the debug output and others are dropped.
#pragma once

#include <QString>

#include <functional>

namespace tavrin {

using SyncLogSink = std::function<void(const QString &category, const QString &line)>;

// Categories used: "SYNC", "SYNC_DELTA_PROJECTS", "SYNC_DELTA_PAGES".
void syncLog(const QString &category, const QString &line);
// An empty sink restores the default.
void setSyncLogSink(SyncLogSink sink);

} // namespace tavrin
