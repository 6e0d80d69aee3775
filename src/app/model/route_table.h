// Every route of the application in match order, matching a location against them, and the
// page transition a routed screen gets.
#pragma once

#include <QString>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace tavrin {

// The frame a route's screen sits in: none (full screen on the root), the authentication
// flow's frame, or the application frame (header, tabs, toolbars) behind the auth guard.
enum class RouteShell { none, auth, app };

enum class PageTransition { none, slide, platformDefault };
inline constexpr std::chrono::milliseconds kSlideDuration{300};

struct RouteRow {
  QString pattern;      // "/project/:projectId/canvas/home"; ":name" matches one segment
  QString name;         // for named navigation; empty when the route has none
  QString screen;       // the ScreenRegistry name of what it shows
  RouteShell shell = RouteShell::none;
  bool rootParent = false; // shown on the root, over the shells
  PageTransition page = PageTransition::none; // for the plain location
  // The screen is built from an object the navigation hands over (a project, a page, image
  // bytes), which the location alone does not carry.
  bool handedObject = false;
};

// The rows in the order they are matched.
const std::vector<RouteRow> &appRouteTable();

struct RouteMatch {
  const RouteRow *row = nullptr;
  std::map<QString, QString> params; // path parameters, decoded
};

// The first row whose pattern matches the normalised path of `location`; none when no row
// does or the location cannot be parsed.
std::optional<RouteMatch> matchRoute(const QString &location);

// The row named `name`, or none.
const RouteRow *routeNamed(const QString &name);

// How the screen of `row` enters when shown at `location` (the full location text counts:
// "/onboarding_screen" enters without a transition, "/onboarding_screen?next=..." slides).
PageTransition pageTransitionFor(const QString &location, const RouteRow &row);

} // namespace tavrin
