#include "app/model/logger.h"

#include "sync/sync_log.h"

#include <array>
#include <utility>

namespace tavrin::Logger {
namespace {

// The categories only this table names; the others belong to the code that writes to them too.
Q_LOGGING_CATEGORY(lcHover, "tavrin.canvas.hover", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMovement, "tavrin.canvas.movement", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCrosshair, "tavrin.canvas.crosshair", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPointMovement, "tavrin.canvas.point_movement", QtInfoMsg)
Q_LOGGING_CATEGORY(lcProjectVersion, "tavrin.projects.version", QtInfoMsg)
Q_LOGGING_CATEGORY(lcGeneral, "tavrin.general", QtInfoMsg)
Q_LOGGING_CATEGORY(lcProjectsList, "tavrin.projects.list", QtInfoMsg)

using CategoryFunction = const QLoggingCategory &(*)();

constexpr std::array<std::pair<const char *, CategoryFunction>, 10> kCategories{{
    {"GENERAL", lcGeneral},
    {"HOVER", lcHover},
    {"MOVEMENT", lcMovement},
    {"CROSSHAIR", lcCrosshair},
    {"POINT_MOVEMENT", lcPointMovement},
    {"SYNC", lcSync},
    {"SYNC_DELTA_PROJECTS", lcSyncProjects},
    {"SYNC_DELTA_PAGES", lcSyncPages},
    {"LOCAL_LIST", lcProjectsList},
    {"PROJECT_VERSION", lcProjectVersion},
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
