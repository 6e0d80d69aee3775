// The heal of linear runs stored with stale totals: read fresh from the store and written back as
// the page's whole list. (A scale change rewrites its totals in the scale's own write.)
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

// Answers how many measurements changed; 0 writes nothing (also for a page that is gone). A
// stale-version rejection of the write reads the page again and retries once.
QCoro::Task<int> healLinearRunsOnPage(QString pageId, PageFetch fetchPage, PageWrite writePage);

} // namespace tavrin
