// The sections of the desktop shell and the view arithmetic its zoom buttons use.
#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <optional>

namespace tavrin {

enum class DesktopSection { projects, home, page, calculator };

// home or page for the canvas locations, calculator when the location contains "/calculator",
// else projects.
DesktopSection desktopSectionOf(const QString &location);
bool isCanvasSection(DesktopSection section);

inline constexpr double kZoomInFactor = 1.2;
inline constexpr double kZoomOutFactor = 0.8333333333333334;
inline constexpr double kMinViewScale = 0.01;
inline constexpr double kMaxViewScale = 100.0;

// `matrix` scaled by `factor` about the centre of a view of `viewSize`, the resulting scale
// kept within [kMinViewScale, kMaxViewScale]; none when the matrix has no positive scale or
// the clamp leaves the scale unchanged.
std::optional<QTransform> zoomedViewMatrix(const QTransform &matrix, QSizeF viewSize,
                                           double factor);
// The same about `focus` (view pixels), as a wheel zooms about the pointer.
std::optional<QTransform> zoomedViewMatrixAbout(const QTransform &matrix, QPointF focus,
                                                double factor);
// The largest scale of `matrix` on any axis: the view's zoom.
double viewScaleOf(const QTransform &matrix);

} // namespace tavrin
