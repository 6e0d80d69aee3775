#include "app/model/logger.h"

#include <QDebug>

#include <array>
#include <utility>

namespace tavrin::Logger {
namespace {

// Only the sync engine's lines are on: the others are for chasing a problem by hand.
constexpr std::array<std::pair<const char *, bool>, 10> kCategories{{
    {"GENERAL", false},
    {"HOVER", false},
    {"MOVEMENT", false},
    {"CROSSHAIR", false},
    {"POINT_MOVEMENT", false},
    {"SYNC", true},
    {"SYNC_DELTA_PROJECTS", false},
    {"SYNC_DELTA_PAGES", false},
    {"LOCAL_LIST", false},
    {"PROJECT_VERSION", false},
}};

} // namespace

bool isEnabled(const QString &category) {
  for (const auto &[name, enabled] : kCategories) {
    if (category == QLatin1String(name))
      return enabled;
  }
  return false;
}

std::optional<QString> line(const QString &category, const QString &message, const QString &tag) {
  if (!isEnabled(category))
    return std::nullopt;
  return "[" + (tag.isEmpty() ? category : tag) + "] " + message;
}

void log(const QString &category, const QString &message, const QString &tag) {
  if (const auto text = line(category, message, tag))
    qDebug().noquote() << *text;
}

} // namespace tavrin::Logger
