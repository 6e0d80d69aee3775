// The crumbs of the nested app bar: one a non-empty path segment of a location.
#pragma once

#include <QString>

#include <vector>

namespace tavrin {

struct Breadcrumb {
  QString label;
  QString path;          // the location's path up to and including this segment
  bool tappable = false; // every crumb but the last
  bool operator==(const Breadcrumb &) const = default;
};

// "project" → "Projects", "profile" → "Account" and the other fixed names; any other segment
// with underscores as spaces and each word capitalised.
QString breadcrumbLabel(const QString &segment);
std::vector<Breadcrumb> breadcrumbsFor(const QString &location);

} // namespace tavrin
