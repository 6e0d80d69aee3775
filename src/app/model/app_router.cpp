/*
 * Keeps a stack of entries, the last being the one to show, and sends each location it opens
 * through the redirect before looking up its page. go and push build the entry with resolve and
 * emit changed() once the stack holds it. Between calls the stack has at least one entry, which
 * current() relies on. When the sign-in state changes, the redirect is asked again about the top
 * entry.
 */
#include "app/model/app_router.h"

#include "app/model/route_location.h"
#include "support/uri_encoding.h"

#include <QStringList>
#include <QVariant>

namespace tavrin {
namespace {
constexpr char kRouteLocationProperty[] = "tavrinRouteLocation";
} // namespace

std::optional<QString> routeLocationOf(const QObject *screen) {
  for (; screen; screen = screen->parent()) {
    const QVariant location = screen->property(kRouteLocationProperty);
    if (location.isValid())
      return location.toString();
  }
  return std::nullopt;
}

void setRouteLocation(QObject *screen, const QString &location) {
  screen->setProperty(kRouteLocationProperty, location);
}

AppRouter::AppRouter(AuthStateSource &auth, const QString &initialLocation, Redirect redirect,
                     QObject *parent)
    : QObject(parent), m_auth(auth), m_redirect(std::move(redirect)) {
  m_entries.push_back(resolve(initialLocation, {}));
  connect(&m_auth, &AuthStateSource::authStateChanged, this, &AppRouter::reevaluate);
}

RedirectInput AppRouter::redirectInput() const {
  return {m_auth.authenticationState().status, m_auth.cloudUserId().has_value()};
}

RouteEntry AppRouter::resolve(const QString &location, std::any extra) {
  RouteEntry entry;
  entry.key = m_nextKey++;
  entry.location = location;
  entry.extra = std::move(extra);
  const RedirectInput input = redirectInput();
  // The sign-in input is read once, so the whole chain is judged by one state. Passes 0 to 4 may
  // each follow a target; if pass 5 still names a new one, the entry keeps the fifth target and an
  // error, with no match.
  for (int redirects = 0;; ++redirects) {
    const auto target = m_redirect(input, entry.location);
    if (!target || *target == entry.location)
      break;
    if (redirects == kMaxRedirects) {
      entry.error = "Too many redirects at " + entry.location;
      return entry;
    }
    entry.location = *target;
  }
  entry.match = matchRoute(entry.location);
  if (!entry.match)
    entry.error = "No page at " + entry.location;
  return entry;
}

void AppRouter::go(const QString &location, std::any extra) {
  m_entries.clear();
  m_entries.push_back(resolve(location, std::move(extra)));
  emit changed();
}

void AppRouter::push(const QString &location, std::any extra) {
  m_entries.push_back(resolve(location, std::move(extra)));
  emit changed();
}

void AppRouter::pushNamed(const QString &name, const std::map<QString, QString> &params,
                          std::any extra) {
  const RouteRow *row = routeNamed(name);
  // Splitting keeps the empty part before the leading slash, so joining restores it: "/a/:id" with
  // id 7 becomes "/a/7".
  QStringList segments = row ? row->pattern.split('/') : QStringList();
  for (QString &segment : segments) {
    if (!segment.startsWith(':'))
      continue;
    const auto value = params.find(segment.mid(1));
    if (value == params.end() || value->second.isEmpty()) {
      // Clearing row sends a missing or empty parameter down the same error path as an unknown
      // name.
      row = nullptr;
      break;
    }
    segment = encodeUriComponent(value->second);
  }
  if (!row) {
    RouteEntry entry;
    entry.key = m_nextKey++;
    entry.location = name;
    entry.error = "No route named " + name;
    m_entries.push_back(std::move(entry));
    emit changed();
    return;
  }
  push(segments.join('/'), std::move(extra));
}

void AppRouter::pop() {
  if (!canPop())
    return;
  m_entries.pop_back();
  emit changed();
}

void AppRouter::reevaluate() {
  const RouteEntry &top = current();
  const auto target = m_redirect(redirectInput(), top.location);
  if (!target || *target == top.location)
    return;
  // go replaces the whole stack, the entries below the top included, and passes no extra.
  go(*target);
}

} // namespace tavrin
