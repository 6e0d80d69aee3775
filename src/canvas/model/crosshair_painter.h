// The crosshair's guide lines: a full-width and a full-height line through the crosshair with a
// clear gap around its centre, so the plan under the glyph stays visible. The desktop's follow
// the pointer; the tablet and phone crosshair sits fixed at the centre of its box.
#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace tavrin {

struct CrosshairPainterDesktop {
  QColor color;
  double gapDiameter = 28;
  QPointF position; // in the painted box

  // Lines of width 1 across a box of `size`.
  void paint(QPainter &painter, QSizeF size) const;
  bool shouldRepaint(const CrosshairPainterDesktop &old) const {
    return color != old.color || gapDiameter != old.gapDiameter || position != old.position;
  }
};

struct CrosshairPainterMobile {
  QColor color;
  double gapDiameter = 28;

  // Lines of width 1 across a box of `size`, through its centre.
  void paint(QPainter &painter, QSizeF size) const;
  bool shouldRepaint(const CrosshairPainterMobile &old) const {
    return color != old.color || gapDiameter != old.gapDiameter;
  }
};

} // namespace tavrin
