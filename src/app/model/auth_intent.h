// Where a user goes around signing in: the "next" target carried through the authentication
// screens, kept to in-app locations and never pointing back into the sign-in loop.
#pragma once

#include <QString>

#include <map>
#include <optional>

namespace tavrin {

// The in-app location `raw` names, normalised, or none: empty, unparsable, external (scheme or
// host), not absolute, one of "/login", "/signup", "/onboarding_screen", or a route whose screen
// needs an object the navigation hands over (the location alone cannot show it again).
std::optional<QString> sanitizeRedirectTarget(const std::optional<QString> &raw);

// The "next" target of an authentication location, with the location's other query parameters
// (but "next" and "intent") added where "next" lacks them; sanitised.
std::optional<QString> extractRedirectTargetFromAuthLocation(const QString &location);

// For a signed-in user on the splash or an authentication loop location: the sanitised "next",
// or "/project"; none for any other location.
std::optional<QString> resolveLoggedInAuthRedirect(const QString &location);

// "next" and "intent" of the location, trimmed, when present and not blank.
std::map<QString, QString> extractForwardableAuthIntentQuery(const QString &location);
// `path` with the forwardable "next" and "intent" of `currentLocation` as its query.
QString buildAuthRouteWithForwardedIntent(const QString &path, const QString &currentLocation);

// "/onboarding_screen", with "next" = the sanitised target when there is one.
QString buildAuthEntryRedirectWithNext(const std::optional<QString> &target);

// "/login", "/signup", "/onboarding_screen".
bool isAuthLoopPath(const QString &normalizedPath);

} // namespace tavrin
