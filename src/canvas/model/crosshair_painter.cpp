/*
 * Draws the crosshair's two guide lines as four arms that end at a gap around the centre. Both
 * painters share one routine and differ only in where that centre comes from.
 */
#include "canvas/model/crosshair_painter.h"

#include <QPainter>

namespace tavrin {

namespace {

void paintCrosshairGuides(QPainter &painter, QSizeF size, const QColor &color, double gapDiameter,
                          QPointF position) {
  // With diameter 28 and x = 50 in a box 100 wide, the arms run 0 to 36 and 64 to 100. Near an
  // edge the clamp leaves an arm no length: x = 5 gives 0 to 0.
  const double gap = gapDiameter / 2;
  const double x = position.x();
  const double y = position.y();
  painter.save();
  painter.setPen(QPen(color, 1.0));
  // Four arms stopping at the gap: the same picture as lines cleared by a circle.
  painter.drawLine(QPointF(0, y), QPointF(std::max(0.0, x - gap), y));
  painter.drawLine(QPointF(std::min(size.width(), x + gap), y), QPointF(size.width(), y));
  painter.drawLine(QPointF(x, 0), QPointF(x, std::max(0.0, y - gap)));
  painter.drawLine(QPointF(x, std::min(size.height(), y + gap)), QPointF(x, size.height()));
  painter.restore();
}

} // namespace

void CrosshairPainterDesktop::paint(QPainter &painter, QSizeF size) const {
  paintCrosshairGuides(painter, size, color, gapDiameter, position);
}

void CrosshairPainterMobile::paint(QPainter &painter, QSizeF size) const {
  paintCrosshairGuides(painter, size, color, gapDiameter,
                       QPointF(size.width() / 2, size.height() / 2));
}

} // namespace tavrin
