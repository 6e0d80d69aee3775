#include "app/model/logger.h"

#include "sync/sync_log.h"

#include <array>
#include <utility>

namespace tavrin::Logger {
namespace {

// The one category only this table names, for lines of several features; the others belong to
// the code that writes to them too.
Q_LOGGING_CATEGORY(lcGeneral, "tavrin.general", QtInfoMsg)

using CategoryFunction = const QLoggingCategory &(*)();

constexpr std::array<std::pair<const char *, CategoryFunction>, 4> kCategories{{
    {"GENERAL", lcGeneral},
    {"SYNC", lcSync},
    {"SYNC_DELTA_PROJECTS", lcSyncProjects},
    {"SYNC_DELTA_PAGES", lcSyncPages},
}};

CategoryFunction categoryNamed(const QString &category) {
  for (const auto &[name, function] : kCategories) {
    if (category == QLatin1String(name))
      return function;
  }
  return nullptr;
}

} // namespace

bool isEnabled(const QString &category) {
  const CategoryFunction found = categoryNamed(category);
  return found && found().isDebugEnabled();
}

std::optional<QString> line(const QString &category, const QString &message, const QString &tag) {
  if (!isEnabled(category))
    return std::nullopt;
  return "[" + (tag.isEmpty() ? category : tag) + "] " + message;
}

void log(const QString &category, const QString &message, const QString &tag) {
  if (const auto text = line(category, message, tag))
    qCDebug(categoryNamed(category)).noquote() << *text;
}

} // namespace tavrin::Logger
