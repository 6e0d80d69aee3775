/*
 * Carries the wanted location through the sign-in screens as the "next" parameter and turns it
 * back into a place to go. Code that reads "next" as a target passes it through
 * sanitizeRedirectTarget, which gives a normalised in-app location or none. Forwarding between
 * screens only copies the text; the check comes where the target is read.
 */
#include "app/model/auth_intent.h"

#include "app/model/route_location.h"
#include "app/model/route_table.h"

#include <QStringList>

namespace tavrin {
namespace {

bool isBlank(const std::optional<QString> &text) { return !text || text->trimmed().isEmpty(); }

} // namespace

// Compares whole strings, so callers normalise the path first.
bool isAuthLoopPath(const QString &normalizedPath) {
  static const QStringList loop{"/login", "/signup", "/onboarding_screen"};
  return loop.contains(normalizedPath);
}

std::optional<QString> sanitizeRedirectTarget(const std::optional<QString> &raw) {
  if (isBlank(raw))
    return std::nullopt;
  auto target = RouteLocation::parse(raw->trimmed());
  if (!target || target->external)
    return std::nullopt;
  target->path = normalizeRoutePath(target->path);
  if (!target->path.startsWith('/') || isAuthLoopPath(target->path))
    return std::nullopt;
  // Gone to again after a sign-in, such a route would have nothing to show.
  const QString location = target->toString();
  if (const auto route = matchRoute(location); route && route->row->handedObject)
    return std::nullopt;
  return location;
}

QString buildAuthEntryRedirectWithNext(const std::optional<QString> &target) {
  const auto sanitized = sanitizeRedirectTarget(target);
  if (!sanitized)
    return "/onboarding_screen";
  return RouteLocation{"/onboarding_screen", {{"next", *sanitized}}}.toString();
}

std::optional<QString> extractRedirectTargetFromAuthLocation(const QString &location) {
  const auto outer = RouteLocation::parse(location);
  if (!outer)
    return std::nullopt;
  const auto next = outer->queryValue("next");
  if (isBlank(next))
    return std::nullopt;
  auto target = RouteLocation::parse(next->trimmed());
  if (!target || target->external || !target->path.startsWith('/'))
    return std::nullopt;
  // The target's own value wins, and of a repeated outer key the first non-blank one is taken:
  // "/login?next=/a&tab=2" gives "/a?tab=2", while a "tab" already in the target stays.
  for (const auto &[key, value] : outer->query) {
    if (key == "next" || key == "intent" || value.trimmed().isEmpty() || target->queryValue(key))
      continue;
    target->query.emplace_back(key, value);
  }
  return sanitizeRedirectTarget(target->toString());
}

std::optional<QString> resolveLoggedInAuthRedirect(const QString &location) {
  const auto parsed = RouteLocation::parse(location);
  if (!parsed)
    return std::nullopt;
  const QString path = normalizeRoutePath(parsed->path);
  if (path != "/" && !isAuthLoopPath(path))
    return std::nullopt;
  // A "next" that leads back into the sign-in loop sanitises to none, so "/login?next=/signup"
  // goes to "/project" instead of circling. Other parameters are not merged in here.
  return sanitizeRedirectTarget(parsed->queryValue("next")).value_or("/project");
}

std::map<QString, QString> extractForwardableAuthIntentQuery(const QString &location) {
  std::map<QString, QString> forwarded;
  const auto parsed = RouteLocation::parse(location);
  if (!parsed)
    return forwarded;
  for (const char *key : {"next", "intent"}) {
    const auto value = parsed->queryValue(key);
    if (!isBlank(value))
      forwarded[key] = value->trimmed();
  }
  return forwarded;
}

QString buildAuthRouteWithForwardedIntent(const QString &path, const QString &currentLocation) {
  RouteLocation route{path, {}};
  // The map is sorted by key, so "intent" comes before "next" in the query.
  for (const auto &[key, value] : extractForwardableAuthIntentQuery(currentLocation))
    route.query.emplace_back(key, value);
  return route.toString();
}

} // namespace tavrin
