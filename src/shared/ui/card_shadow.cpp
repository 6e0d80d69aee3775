/*
 * Paints a rounded card with a soft shadow built from plain rounded rectangles; margins tells how
 * far the card is inset in its widget to leave room for the shadow that paintShadow draws under
 * it.
 */
#include "shared/ui/card_shadow.h"

#include "app/ui/app_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavrin {

QMargins CardShadow::margins() const {
  // A blur of 16 and an offsetY of 4 give 8 left and right, 4 above and 12 below.
  const int spread = int(std::ceil(blur / 2));
  return {spread, std::max(0, spread - int(offsetY)), spread, spread + int(std::ceil(offsetY))};
}

QRectF CardShadow::paint(QPainter &painter, const QRectF &widgetRect) const {
  const QRectF card = widgetRect.marginsRemoved(QMarginsF(margins()));
  paintShadow(painter, card);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  painter.setPen(QPen(theme.border, 1));
  painter.setBrush(theme.card);
  painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  painter.restore();
  return card;
}

void CardShadow::paintShadow(QPainter &painter, const QRectF &card) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const int steps = 6;
  const double spread = blur / 2;
  // Largest first: the translucent layers overlap more towards the card, so the shadow darkens up
  // to its edge.
  for (int i = steps; i >= 1; --i) {
    const double grow = spread * i / steps;
    painter.setBrush(QColor(0, 0, 0, alpha / steps));
    painter.drawRoundedRect(card.translated(0, offsetY).adjusted(-grow, -grow, grow, grow),
                            radius + grow, radius + grow);
  }
  painter.restore();
}

QColor floatingCardBorder() {
  return AppTheme::current().isDark ? QColor(0xFF2C3444) : QColor(0xFFF2F4F7);
}

} // namespace tavrin
