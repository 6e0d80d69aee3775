/*
 * Maps a route location to its shell section, and turns zoom requests into new view matrices whose
 * scale stays within the limits.
 */
#include "app/model/desktop_section.h"

#include "app/model/router_names.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

DesktopSection desktopSectionOf(const QString &location) {
  // The canvas checks come first, so a location they accept stays a canvas one even if it contains
  // "/calculator".
  if (isCanvasHomeLocation(location))
    return DesktopSection::home;
  if (isCanvasPageLocation(location))
    return DesktopSection::page;
  if (location.contains("/calculator"))
    return DesktopSection::calculator;
  return DesktopSection::projects;
}

bool isCanvasSection(DesktopSection section) {
  return section == DesktopSection::home || section == DesktopSection::page;
}

double viewScaleOf(const QTransform &matrix) {
  // Each row is the image of a unit axis, so its length is the scale whatever the rotation: a
  // quarter turn at scale 2 has 0 and 2 in the first row, giving 2.
  return std::max(std::hypot(matrix.m11(), matrix.m12()), std::hypot(matrix.m21(), matrix.m22()));
}

std::optional<QTransform> zoomedViewMatrix(const QTransform &matrix, QSizeF viewSize,
                                           double factor) {
  return zoomedViewMatrixAbout(matrix, QPointF(viewSize.width() / 2, viewSize.height() / 2),
                               factor);
}

std::optional<QTransform> zoomedViewMatrixAbout(const QTransform &matrix, QPointF focus,
                                                double factor) {
  const double current = viewScaleOf(matrix);
  // Written as a negation so that a NaN scale is refused too.
  if (!(current > 0))
    return std::nullopt;
  // At scale 90 a factor of 1.2 asks for 108, is held to 100, and leaves a relative zoom of about
  // 1.11.
  const double target = std::clamp(factor * current, kMinViewScale, kMaxViewScale);
  const double relative = target / current;
  if (relative == 1.0)
    return std::nullopt;
  // QTransform composes left to right: the view matrix first, then the zoom about the focus.
  return matrix * QTransform::fromTranslate(-focus.x(), -focus.y()) *
         QTransform::fromScale(relative, relative) *
         QTransform::fromTranslate(focus.x(), focus.y());
}

} // namespace tavrin
