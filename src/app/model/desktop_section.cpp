#include "app/model/desktop_section.h"

#include "app/model/router_names.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

DesktopSection desktopSectionOf(const QString &location) {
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

std::optional<QTransform> zoomedViewMatrix(const QTransform &matrix, QSizeF viewSize,
                                           double factor) {
  // The largest scale on any axis, as the view's own scale reading does.
  const double scaleX = std::hypot(matrix.m11(), matrix.m12());
  const double scaleY = std::hypot(matrix.m21(), matrix.m22());
  const double current = std::max(scaleX, scaleY);
  if (!(current > 0))
    return std::nullopt;
  const double target = std::clamp(factor * current, kMinViewScale, kMaxViewScale);
  const double relative = target / current;
  if (relative == 1.0)
    return std::nullopt;
  const double cx = viewSize.width() / 2;
  const double cy = viewSize.height() / 2;
  // QTransform composes left to right: the view matrix first, then the zoom about the centre.
  return matrix * QTransform::fromTranslate(-cx, -cy) * QTransform::fromScale(relative, relative) *
         QTransform::fromTranslate(cx, cy);
}

} // namespace tavrin
