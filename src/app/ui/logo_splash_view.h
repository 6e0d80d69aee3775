// The splash: the logo with the product name, centred on the window's background, in the ink of
// the current theme.
#pragma once

#include <QRectF>
#include <QWidget>

namespace tavrin {

struct AppTheme;

class LogoSplashView : public QWidget {
  Q_OBJECT
public:
  // Design units, scaled along the height on touch forms.
  static constexpr double kLogoHeight = 80;
  explicit LogoSplashView(QWidget *parent = nullptr);
  // The logo tile's resource path; the resources of this library are registered on first use.
  static QString logoPath();
  // The logo with the product name whose ink reads on `theme`'s background.
  static QString splashLogoPath(const AppTheme &theme);
  // Where the splash logo is drawn, in the view's coordinates.
  QRectF logoRect() const;

protected:
  void paintEvent(QPaintEvent *event) override;
};

} // namespace tavrin
