/*
 * Paints two decorations with QPainter: a small fixed-size bar, and a background whose dots come
 * from a cached pixmap. The background builds that pixmap on its first paint, and later paints
 * only tile it over the exposed area.
 */
#include "app/ui/sheet_decorations.h"

#include "app/ui/app_theme.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavrin {

BottomSheetHandle::BottomSheetHandle(QWidget *parent) : QWidget(parent) { setFixedSize(kSize); }

void BottomSheetHandle::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(AppColors::grey(100));
  painter.drawRoundedRect(rect(), kSize.height() / 2.0, kSize.height() / 2.0);
}

// A spacing below 1 is raised to 1, so the grid step stays positive.
DottedBackground::DottedBackground(QColor background, double spacing, double dotRadius,
                                   QColor dotColor, QWidget *parent)
    : QWidget(parent), m_background(background), m_dotColor(dotColor),
      m_spacing(std::max(1.0, spacing)), m_dotRadius(dotRadius) {}

void DottedBackground::paintEvent(QPaintEvent *event) {
  // One cell of the grid drawn once and tiled: a card dragged above repaints strips many times
  // a second.
  const double ratio = devicePixelRatioF();
  // The cell is measured in whole device pixels: a spacing of 15 at ratio 1.25 gives 18.75,
  // rounded to 19.
  const int cell = std::max(1, int(std::lround(m_spacing * ratio)));
  // Colours, spacing and radius are fixed at construction, so only a new pixel ratio, as on
  // another screen, makes the tile stale.
  if (m_tile.isNull() || m_tile.devicePixelRatio() != ratio) {
    m_tile = QPixmap(cell, cell);
    m_tile.fill(m_background);
    QPainter tile(&m_tile);
    tile.setRenderHint(QPainter::Antialiasing);
    tile.setPen(Qt::NoPen);
    tile.setBrush(m_dotColor);
    tile.drawEllipse(QPointF(cell / 2.0, cell / 2.0), m_dotRadius * ratio, m_dotRadius * ratio);
    tile.end();
    // Set after the drawing, which works in device pixels; from here on the tile measures cell /
    // ratio in widget units.
    m_tile.setDevicePixelRatio(ratio);
  }
  QPainter painter(this);
  // The offset keeps the dots in phase with the widget's corner, so a partial repaint joins up
  // with what is already there.
  painter.drawTiledPixmap(event->rect(), m_tile, event->rect().topLeft());
}

} // namespace tavrin
