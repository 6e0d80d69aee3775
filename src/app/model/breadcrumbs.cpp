/*
 * Turns a location's path into a trail of crumbs, each with a label and the path up to it; a
 * location that does not parse gives none.
 */
#include "app/model/breadcrumbs.h"

#include "app/model/route_location.h"

#include <QStringList>

#include <map>

namespace tavrin {

QString breadcrumbLabel(const QString &segment) {
  static const std::map<QString, QString> kNames = {
      {"project", "Projects"},
      {"detail", "Details"},
      {"profile", "Account"},
      {"personal_details", "Profile"},
      {"measurement_system", "Measurement System"},
      {"measurement_system_setup", "Measurement System"},
      {"search", "Search"},
  };
  if (const auto it = kNames.find(segment); it != kNames.end())
    return it->second;
  QStringList words = segment.split('_', Qt::SkipEmptyParts);
  // SkipEmptyParts leaves no empty word, so word[0] exists: "a__b" becomes "A B".
  for (QString &word : words)
    word[0] = word[0].toUpper();
  return words.join(' ');
}

std::vector<Breadcrumb> breadcrumbsFor(const QString &location) {
  const auto parsed = RouteLocation::parse(location);
  if (!parsed)
    return {};
  const QStringList segments = parsed->path.split('/', Qt::SkipEmptyParts);
  std::vector<Breadcrumb> crumbs;
  QString path;
  // path grows with each segment: "/project/detail" gives "/project", then "/project/detail", and
  // only the first stays tappable.
  for (const QString &segment : segments) {
    path += '/' + segment;
    crumbs.push_back({breadcrumbLabel(segment), path, true});
  }
  if (!crumbs.empty())
    crumbs.back().tappable = false;
  return crumbs;
}

} // namespace tavrin
