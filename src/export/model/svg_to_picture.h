// The Tavrin logo as a recorded picture 18 units wide, for the branding footer of captures and
// exported pages.
#pragma once

#include <QByteArray>
#include <QPicture>
#include <QSizeF>

#include <optional>

namespace tavrin {

struct LogoPicture {
  QPicture picture; // drawn at `size`, origin at the top-left
  QSizeF size;      // logical units: width 18, height keeping the SVG's aspect
};

namespace SvgToPicture {

inline constexpr double kLogoWidth = 18.0;

// The logo asset "assets/svgs/tavrin_logo.svg"; none when it cannot be read or parsed.
std::optional<LogoPicture> loadPreserveAspect();
// `svg` recorded 18 wide; an SVG without a positive natural size is drawn unscaled into 18 x 18.
std::optional<LogoPicture> fromSvg(const QByteArray &svg);

} // namespace SvgToPicture

} // namespace tavrin
