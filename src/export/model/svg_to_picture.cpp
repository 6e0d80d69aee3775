/*
 * Records an SVG's drawing into a QPicture of fixed width; the built-in logo is read from the
 * resources and goes through the same conversion, and a failed read or parse gives no picture.
 */
#include "export/model/svg_to_picture.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Stays outside the namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope.
static void initExportModelLogo() { Q_INIT_RESOURCE(export_model); }

namespace tavrin::SvgToPicture {

std::optional<LogoPicture> fromSvg(const QByteArray &svg) {
  QSvgRenderer renderer(svg);
  if (!renderer.isValid())
    return std::nullopt;
  const QSizeF source = renderer.viewBoxF().size();
  const bool sized = source.width() > 0 && source.height() > 0;
  // A view box of 36 x 12 becomes 18 x 6.
  const QSizeF target = sized ? QSizeF(kLogoWidth, source.height() * kLogoWidth / source.width())
                              : QSizeF(kLogoWidth, kLogoWidth);
  LogoPicture logo;
  logo.size = target;
  QPainter painter(&logo.picture);
  // Unsized, the renderer draws at its default extent without scaling.
  renderer.render(&painter, sized ? QRectF(QPointF(0, 0), target)
                                  : QRectF(QPointF(0, 0), renderer.defaultSize()));
  painter.end();
  return logo;
}

std::optional<LogoPicture> loadPreserveAspect() {
  // The resource has to be registered before the ":/" path can be opened.
  initExportModelLogo();
  QFile file(QStringLiteral(":/assets/svgs/tavrin_logo.svg"));
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  return fromSvg(file.readAll());
}

} // namespace tavrin::SvgToPicture
