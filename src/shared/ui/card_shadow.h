// A soft drop shadow painted under a rounded card. Cheaper than a graphics effect, which would
// render the card off-screen again on every repaint of the canvas beneath it.
#pragma once

#include <QColor>
#include <QMargins>
#include <QRectF>

class QPainter;

namespace tavrin {

struct CardShadow {
  double radius;  // of the card's corners
  double blur;    // how far the shadow fades out
  double offsetY; // the shadow's drop
  int alpha;      // black's opacity at the card's edge, 0…255

  // Room around the card the shadow needs inside the widget.
  QMargins margins() const;
  // The card and its shadow in `widget`'s rect; returns the card's rect.
  QRectF paint(QPainter &painter, const QRectF &widgetRect) const;
  // The shadow alone, under a card at `card`.
  void paintShadow(QPainter &painter, const QRectF &card) const;
};

// The 1-pixel border of the cards floating over the tablet and phone canvas (grey 50 in light
// themes, a dark grey in dark ones), so they stand off a canvas of the same colour.
QColor floatingCardBorder();

} // namespace tavrin
