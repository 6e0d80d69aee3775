// The splash: the logo centred on the window's background.
#pragma once

#include <QWidget>

class QSvgRenderer;

namespace tavrin {

class LogoSplashView : public QWidget {
  Q_OBJECT
public:
  static constexpr int kLogoSize = 160;
  explicit LogoSplashView(QWidget *parent = nullptr);
  // The logo's resource path; the resources of this library are registered on first use.
  static QString logoPath();

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QSvgRenderer *m_logo;
};

} // namespace tavrin
