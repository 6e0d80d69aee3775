/*
 * Writes the canvas and calculator locations and reads them back. The reading functions share one
 * split into decoded path segments, so a query does not affect their answers. The paths built here
 * have to keep the shape of the patterns in the route table, or they stop matching.
 */
#include "app/model/router_names.h"

#include "app/model/route_location.h"

#include <QStringList>

namespace tavrin {
namespace {

QStringList segmentsOf(const QString &location) {
  const auto parsed = RouteLocation::parse(location);
  // Skipping empty parts drops the leading slash's piece, so "project" is at index 0. Text that
  // cannot be parsed gives an empty list, which fails the callers' size checks.
  return parsed ? parsed->path.split('/', Qt::SkipEmptyParts) : QStringList();
}

bool isCanvasLocation(const QString &location, const QString &last) {
  const QStringList segments = segmentsOf(location);
  // The size test comes first because it guards the indexing. Further segments after the fourth
  // are accepted.
  return segments.size() >= 4 && segments[0] == "project" && segments[2] == "canvas" &&
         segments[3] == last;
}

} // namespace

QString projectCanvasHomePath(const QString &projectId) {
  return "/project/" + projectId + "/canvas/home";
}

QString projectCanvasPagePath(const QString &projectId) {
  return "/project/" + projectId + "/canvas/page";
}

QString projectCalculatorPath(const QString &projectId, const QString &pageId) {
  return "/project/" + projectId + "/calculator/" + pageId;
}

QString calculatorNativePath(const QString &projectId, const QString &pageId) {
  return "/calculator/" + projectId + "/" + pageId;
}

std::optional<QString> projectIdFromLocation(const QString &location) {
  const QStringList segments = segmentsOf(location);
  // The native "/calculator/<id>/<page>" form starts with another segment and so gives none.
  if (segments.size() >= 2 && segments[0] == "project")
    return segments[1];
  return std::nullopt;
}

bool isCanvasPageLocation(const QString &location) { return isCanvasLocation(location, "page"); }

bool isCanvasHomeLocation(const QString &location) { return isCanvasLocation(location, "home"); }

} // namespace tavrin
