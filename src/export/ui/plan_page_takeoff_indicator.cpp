/*
 * Draws a page's measurement count as a rounded badge that widens with the digits. setCount stores
 * the number and brings tooltip, accessible name, visibility and layout in line with it; sizeHint
 * and paintEvent then read the stored value. Both use countFont, so the width reserved for the
 * number matches the text drawn.
 */
#include "export/ui/plan_page_takeoff_indicator.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"

#include <QPainter>

namespace tavrin {
namespace {

constexpr int kBadgeIcon = 13;
constexpr int kBadgeHeight = 22;
constexpr int kBadgePaddingX = 8;
constexpr int kBadgeGap = 4;

QFont countFont() { return appFont(11, 600); }

} // namespace

PlanPageTakeoffIndicator::PlanPageTakeoffIndicator(int count, QWidget *parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCount(count);
}

void PlanPageTakeoffIndicator::setCount(int count) {
  m_count = count;
  const QString text = QStringLiteral("%1 measurements").arg(count);
  setToolTip(count > 0 ? text : QString());
  setAccessibleName(count > 0 ? text : QString());
  setVisible(count > 0);
  updateGeometry();
  update();
}

QSize PlanPageTakeoffIndicator::sizeHint() const {
  if (m_count <= 0)
    return {0, 0};
  const int text = QFontMetrics(countFont()).horizontalAdvance(QString::number(m_count));
  // With a number 14 pixels wide: 8 + 13 + 4 + 14 + 8 = 47 across, 22 high. paintEvent places icon
  // and text by the same constants.
  return {kBadgePaddingX + kBadgeIcon + kBadgeGap + text + kBadgePaddingX, kBadgeHeight};
}

void PlanPageTakeoffIndicator::paintEvent(QPaintEvent *) {
  if (m_count <= 0)
    return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in on each side, so the one-pixel outline is not cut off at the widget's edge.
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.14), 1));
  painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.56));
  painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  painter.drawPixmap(
      kBadgePaddingX, (height() - kBadgeIcon) / 2,
      AppIcons::svg("assets/svgs/canvas/ruler.svg", {kBadgeIcon, kBadgeIcon}, Qt::white));
  painter.setFont(countFont());
  painter.setPen(Qt::white);
  painter.drawText(QRect(kBadgePaddingX + kBadgeIcon + kBadgeGap, 0, width(), height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::number(m_count));
}

} // namespace tavrin
