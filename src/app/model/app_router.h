// The application's navigation: a stack of routed entries over the route table. Every
// navigation and every change of the sign-in state runs the redirect; a chain of more than
// five redirects ends on the error page instead of looping.
#pragma once

#include "app/model/app_route_redirect.h"
#include "app/model/route_table.h"

#include <QObject>
#include <QString>

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tavrin {

class AuthStateSource;

// The location of the routed screen `screen` sits in (the router view marks each screen it
// builds); none outside a routed screen.
std::optional<QString> routeLocationOf(const QObject *screen);
// Marks `screen` as showing `location`.
void setRouteLocation(QObject *screen, const QString &location);

struct RouteEntry {
  int key = 0;          // unique per entry, so a view can tell a new entry from a kept one
  QString location;     // after redirects
  std::optional<RouteMatch> match; // none on the error page
  std::any extra;       // the object the navigation passed
  QString error;        // why this is the error page; empty otherwise
};

class AppRouter : public QObject {
  Q_OBJECT
public:
  static constexpr int kMaxRedirects = 5;

  using Redirect = std::function<std::optional<QString>(const RedirectInput &, const QString &)>;

  explicit AppRouter(AuthStateSource &auth, const QString &initialLocation = "/",
                     Redirect redirect = appRouteRedirect, QObject *parent = nullptr);

  const std::vector<RouteEntry> &entries() const { return m_entries; }
  const RouteEntry &current() const { return m_entries.back(); }

  // Replaces the stack with `location`.
  void go(const QString &location, std::any extra = {});
  // Adds `location` on top.
  void push(const QString &location, std::any extra = {});
  // Pushes the route called `name`, its ":params" filled from `params`; the error page when
  // no route has that name or a parameter is missing.
  void pushNamed(const QString &name, const std::map<QString, QString> &params = {},
                 std::any extra = {});
  bool canPop() const { return m_entries.size() > 1; }
  // Drops the top entry; the last one stays.
  void pop();

  RedirectInput redirectInput() const;

signals:
  // The stack changed; `current()` is the entry to show.
  void changed();

private:
  RouteEntry resolve(const QString &location, std::any extra);
  void reevaluate();

  AuthStateSource &m_auth;
  Redirect m_redirect;
  std::vector<RouteEntry> m_entries;
  int m_nextKey = 1;
};

} // namespace tavrin
