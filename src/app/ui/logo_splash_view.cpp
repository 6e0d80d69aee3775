#include "app/ui/logo_splash_view.h"

#include <QPainter>
#include <QSvgRenderer>

// Resources of a static library are not registered by themselves.
static void registerAppUiResources() { Q_INIT_RESOURCE(app_ui); }

namespace tavrin {

QString LogoSplashView::logoPath() {
  static const bool registered = (registerAppUiResources(), true);
  Q_UNUSED(registered);
  return QStringLiteral(":/assets/svgs/tavrin_logo.svg");
}

LogoSplashView::LogoSplashView(QWidget *parent)
    : QWidget(parent), m_logo(new QSvgRenderer(logoPath(), this)) {
  setAutoFillBackground(true);
}

void LogoSplashView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect logo((width() - kLogoSize) / 2, (height() - kLogoSize) / 2, kLogoSize, kLogoSize);
  m_logo->render(&painter, logo);
}

} // namespace tavrin
