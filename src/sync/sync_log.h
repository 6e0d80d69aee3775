// The sync engine's log categories: the outbox, the pulls, the repositories and the local reset.
// The detailed ones print their debug lines only when QT_LOGGING_RULES turns them on, e.g.
// QT_LOGGING_RULES="tavrin.sync.pages.debug=true".
#pragma once

#include <QLoggingCategory>

namespace tavrin {
Q_DECLARE_LOGGING_CATEGORY(lcSync) // tavrin.sync
// Project deltas; debug lines, off by default.
Q_DECLARE_LOGGING_CATEGORY(lcSyncProjects) // tavrin.sync.projects
// Page deltas and the measurement plans of page writes; debug lines, off by default.
Q_DECLARE_LOGGING_CATEGORY(lcSyncPages) // tavrin.sync.pages
} // namespace tavrin
