// Rewrites of a page's cached measurement totals, read fresh from the store and written back as
// the page's whole list: after a scale change, and to heal linear runs stored with stale totals.
#pragma once

#include "domain/project_page.h"
#include "domain/scale.h"

#include <QString>

#include "support/coro.h"

#include <functional>
#include <optional>

namespace tavrin {

// The stored page, or none when it is gone.
using PageFetch = std::function<std::optional<ProjectPage>(const QString &pageId)>;
// Saves a page's measurement list.
using PageWrite = std::function<QCoro::Task<void>(ProjectPage page)>;

// Each answers how many measurements changed; 0 writes nothing (also for a page that is gone).
// A stale-version rejection of the write reads the page again and retries once.
QCoro::Task<int> healLinearRunsOnPage(QString pageId, PageFetch fetchPage, PageWrite writePage);
QCoro::Task<int> refreshTotalsAfterScaleChange(QString pageId, PageFetch fetchPage,
                                               std::optional<Scale> scale, PageWrite writePage);

} // namespace tavrin
