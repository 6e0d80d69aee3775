#include "app/ui/app_icons.h"

#include "app/ui/logo_splash_view.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

namespace tavrin::AppIcons {
namespace {

double pixelRatio() { return qApp ? qApp->devicePixelRatio() : 1.0; }

QPixmap canvas(QSize size) {
  QPixmap pixmap(size * pixelRatio());
  pixmap.setDevicePixelRatio(pixelRatio());
  pixmap.fill(Qt::transparent);
  return pixmap;
}

} // namespace

QString resourcePath(const QString &assetPath) {
  LogoSplashView::logoPath(); // registers the library's resources
  return ":/" + assetPath;
}

QPixmap svg(const QString &assetPath, QSize size, std::optional<QColor> tint) {
  QPixmap pixmap = canvas(size);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QSvgRenderer(resourcePath(assetPath)).render(&painter, QRectF(QPointF(0, 0), size));
  if (tint) {
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), size), *tint);
  }
  return pixmap;
}

QPixmap material(const QString &name, int size, const QColor &color) {
  QPixmap pixmap = canvas(QSize(size, size));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font(kMaterialFamily);
  font.setPixelSize(size);
  painter.setFont(font);
  painter.setPen(color);
  // The font draws a glyph for its ligature of the icon's name.
  painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, name);
  return pixmap;
}

} // namespace tavrin::AppIcons
