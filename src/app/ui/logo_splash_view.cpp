/*
 * Paints the SVG logo that suits the current theme, centred and scaled to a set height. Resource
 * paths are handed out through logoPath, so the resources are registered before a path is used.
 */
#include "app/ui/logo_splash_view.h"

#include "app/model/app_log.h"
#include "app/model/layout_spec.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"

#include <QDebug>
#include <QPainter>
#include <QSvgRenderer>

// Resources of a static library are not registered by themselves.
static void registerAppUiResources() { Q_INIT_RESOURCE(app_ui); }

namespace tavrin {

QString LogoSplashView::logoPath() {
  // A local static is initialised once, so later calls skip the registration.
  static const bool registered = (registerAppUiResources(), true);
  Q_UNUSED(registered);
  return QStringLiteral(":/assets/svgs/tavrin_logo.svg");
}

QString LogoSplashView::splashLogoPath(const AppTheme &theme) {
  // Called only for its registration; the path is dropped.
  logoPath();
  return theme.isDark ? QStringLiteral(":/assets/svgs/logos/dark_logo_with_text.svg")
                      : QStringLiteral(":/assets/svgs/logos/light_logo_with_text.svg");
}

LogoSplashView::LogoSplashView(QWidget *parent) : QWidget(parent) {
  qCDebug(lcApp) << "LogoSplashView Called";
  // paintEvent draws just the logo, so the background has to be filled by Qt.
  setAutoFillBackground(true);
}

QRectF LogoSplashView::logoRect() const {
  const double height = ScreenScale(layoutAround(this)).toLogicalHeight(kLogoHeight);
  const QSizeF picture = QSvgRenderer(splashLogoPath(AppTheme::current())).defaultSize();
  // Keeps the picture's proportions: one of 300 × 100 drawn 80 high is 240 wide. A picture without
  // a height gives a square instead of a division by zero.
  const double width = picture.height() > 0 ? height * picture.width() / picture.height() : height;
  return {(this->width() - width) / 2, (this->height() - height) / 2, width, height};
}

void LogoSplashView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QSvgRenderer(splashLogoPath(AppTheme::current())).render(&painter, logoRect());
}

} // namespace tavrin
