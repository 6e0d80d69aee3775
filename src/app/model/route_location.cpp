/*
 * Converts between a location's text and its decoded path and query. Parsing splits the query
 * while it is still percent-encoded and decodes the pieces afterwards, and writing encodes each
 * piece before joining, so an "&" or "=" inside a query value survives both ways.
 */
#include "app/model/route_location.h"

#include "support/uri_encoding.h"

#include <QStringList>
#include <QUrl>

#include <stdexcept>

namespace tavrin {

std::optional<RouteLocation> RouteLocation::parse(const QString &text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid())
    return std::nullopt;
  RouteLocation location;
  // Such a text still parses: a caller that accepts only inner locations has to test the flag, as
  // matchRoute does.
  location.external = !url.scheme().isEmpty() || !url.authority().isEmpty();
  try {
    location.path = decodeUriComponent(url.path(QUrl::FullyEncoded));
    location.hasQuery = url.hasQuery();
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &item : query.split('&', Qt::SkipEmptyParts)) {
      const qsizetype equals = item.indexOf('=');
      // An item without "=" becomes a key with an empty value. Only the first "=" splits, so
      // "a=b=c" gives "a" and "b=c".
      const QString key = equals < 0 ? item : item.left(equals);
      const QString value = equals < 0 ? QString() : item.mid(equals + 1);
      location.query.emplace_back(decodeUriComponent(key), decodeUriComponent(value));
    }
  } catch (const std::invalid_argument &) {
    return std::nullopt;
  }
  return location;
}

std::optional<QString> RouteLocation::queryValue(const QString &key) const {
  for (const auto &[name, value] : query) {
    if (name == key)
      return value;
  }
  return std::nullopt;
}

QString RouteLocation::toString() const {
  QStringList segments = path.split('/');
  for (QString &segment : segments)
    segment = encodeUriComponent(segment);
  const QString text = segments.join('/');
  QString queryText;
  for (const auto &[key, value] : query)
    queryText += (queryText.isEmpty() ? "" : "&") + encodeUriComponent(key) + "=" +
                 encodeUriComponent(value);
  return queryText.isEmpty() ? text : text + "?" + queryText;
}

QString normalizeRoutePath(const QString &path) {
  // A location that is only a query, such as "?a=1", has an empty path.
  if (path.isEmpty())
    return "/";
  if (path.size() > 1 && path.endsWith('/'))
    return path.chopped(1);
  return path;
}

} // namespace tavrin
