/*
 * Lays an icon, an eliding title and an optional trailing widget in a row, over a rounded box that
 * the tile paints itself. One tap callback serves both the mouse release and the press registered
 * for accessibility; when it is empty neither does anything and the cursor stays as it was.
 */
#include "app/ui/settings_option_tile.h"

#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace tavrin {

SettingsOptionTile::SettingsOptionTile(const QString &iconAsset, const QString &title,
                                       QWidget *trailing, std::function<void()> onTap,
                                       QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(12);
  auto *icon = new QLabel;
  // The pixmap has the theme's colour baked in, so a theme change needs it rendered anew.
  followTheme(icon, [icon, iconAsset] {
    icon->setPixmap(AppIcons::svg(iconAsset, QSize(24, 24), AppTheme::current().onSurface));
  });
  auto *text = new ElidedLabel(title);
  text->setObjectName("settingsTileTitle");
  text->setFont(appFont(16, 500));
  layout->addWidget(icon);
  layout->addWidget(text, 1);
  if (trailing)
    layout->addWidget(trailing);
  if (m_onTap) {
    setCursor(Qt::PointingHandCursor);
    makeAccessiblePress(this, title, [this] { m_onTap(); });
  }
}

void SettingsOptionTile::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Mid), 1));
  painter.setBrush(palette().color(QPalette::Base));
  // Half a unit inwards on each side keeps the 1-wide pen inside the widget: a tile 300 wide is
  // outlined from 0.5 to 299.5.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void SettingsOptionTile::mouseReleaseEvent(QMouseEvent *event) {
  // A press dragged off the tile before the release does not count as a tap.
  if (m_onTap && rect().contains(event->position().toPoint()))
    m_onTap();
}

} // namespace tavrin
