// A location inside the application: a path and its query, as the router and the redirects
// read and write them ("/onboarding_screen?next=%2Fproject").
#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace tavrin {

struct RouteLocation {
  using QueryItem = std::pair<QString, QString>;

  QString path;                 // decoded
  std::vector<QueryItem> query; // decoded, in order
  bool hasQuery = false;        // a "?" was present, even with nothing after it
  // The text had a scheme or an authority (host): it points outside the application.
  bool external = false;

  // None for text that is not a URI reference or has a malformed escape.
  static std::optional<RouteLocation> parse(const QString &text);

  // The first value of `key`, if present.
  std::optional<QString> queryValue(const QString &key) const;
  // Path and query, each component percent-encoded; no "?" without items.
  QString toString() const;

  bool operator==(const RouteLocation &) const = default;
};

// "" → "/"; one trailing slash of a longer path is dropped.
QString normalizeRoutePath(const QString &path);

} // namespace tavrin
