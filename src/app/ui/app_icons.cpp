#include "app/ui/app_icons.h"

#include "app/ui/logo_splash_view.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QSvgRenderer>
#include <QThread>

namespace tavrin::AppIcons {
namespace {

double pixelRatio() { return qApp ? qApp->devicePixelRatio() : 1.0; }

QPixmap canvas(QSize size) {
  QPixmap pixmap(size * pixelRatio());
  pixmap.setDevicePixelRatio(pixelRatio());
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// Rendered icons by what drew them; screens ask for the same few icons again and again. Only the
// GUI thread may use the pixmap cache; what cannot be drawn yet (`ready` false) is not kept.
template <typename Draw> QPixmap cached(const QString &key, bool ready, Draw draw) {
  const bool keep = ready && qApp && QThread::currentThread() == qApp->thread();
  QPixmap pixmap;
  if (keep && QPixmapCache::find(key, &pixmap))
    return pixmap;
  pixmap = draw();
  if (keep)
    QPixmapCache::insert(key, pixmap);
  return pixmap;
}

} // namespace

QString resourcePath(const QString &assetPath) {
  LogoSplashView::logoPath(); // registers the library's resources
  return ":/" + assetPath;
}

QPixmap svg(const QString &assetPath, QSize size, std::optional<QColor> tint) {
  const QString key = QString("svg|%1|%2x%3|%4|%5")
                          .arg(assetPath)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(tint ? QString::number(tint->rgba(), 16) : QString("-"))
                          .arg(pixelRatio());
  const QString file = resourcePath(assetPath);
  return cached(key, QFile::exists(file), [&] {
    QPixmap pixmap = canvas(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer(file).render(&painter, QRectF(QPointF(0, 0), size));
    if (tint) {
      painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      painter.fillRect(QRect(QPoint(0, 0), size), *tint);
    }
    return pixmap;
  });
}

QPixmap material(const QString &name, int size, const QColor &color) {
  QFont font(kMaterialFamily);
  font.setPixelSize(size);
  const QString key = QString("material|%1|%2|%3|%4")
                          .arg(name)
                          .arg(size)
                          .arg(color.rgba(), 0, 16)
                          .arg(pixelRatio());
  // Until the font is loaded a glyph would draw as its name: draw it, but do not keep it.
  const bool loaded = QFontInfo(font).family() == kMaterialFamily;
  return cached(key, loaded, [&] {
    QPixmap pixmap = canvas(QSize(size, size));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    // The font draws a glyph for its ligature of the icon's name.
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, name);
    return pixmap;
  });
}

void drawCovering(QPainter &painter, const QRectF &area, const QPixmap &picture) {
  const QSizeF size = picture.deviceIndependentSize();
  if (size.isEmpty())
    return;
  const double scale = std::max(area.width() / size.width(), area.height() / size.height());
  const QSizeF drawn = size * scale;
  const QRectF target(area.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(target, picture, QRectF(QPointF(0, 0), picture.size()));
  painter.restore();
}

} // namespace tavrin::AppIcons
