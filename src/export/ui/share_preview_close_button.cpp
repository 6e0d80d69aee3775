/*
 * Paints a pill-shaped button with a close icon and its label. The size hint and the painting
 * build on the same paddings, icon size and label font, so a change to one must be made in the
 * other. Entering and leaving flip a flag that picks the fill colour at the next paint.
 */
#include "export/ui/share_preview_close_button.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"

#include <QPainter>

namespace tavrin {
namespace {

constexpr int kClosePaddingX = 14, kClosePaddingY = 8;
constexpr int kCloseIcon = 16;
constexpr int kCloseGap = 6;
constexpr double kCloseRadius = 22;

QFont labelFont() { return appFont(14, 600); }

} // namespace

SharePreviewCloseButton::SharePreviewCloseButton(QWidget *parent) : QAbstractButton(parent) {
  setText(QStringLiteral("Close"));
  setAccessibleName(text());
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// With a label 38 wide and 17 high this gives 14 + 16 + 6 + 38 + 14 = 88 by 8 + 17 + 8 = 33.
QSize SharePreviewCloseButton::sizeHint() const {
  const QFontMetrics metrics(labelFont());
  return {kClosePaddingX + kCloseIcon + kCloseGap + metrics.horizontalAdvance(text()) +
              kClosePaddingX,
          kClosePaddingY + std::max(kCloseIcon, metrics.height()) + kClosePaddingY};
}

void SharePreviewCloseButton::enterEvent(QEnterEvent *event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void SharePreviewCloseButton::leaveEvent(QEvent *event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void SharePreviewCloseButton::paintEvent(QPaintEvent *) {
  const AppTheme &theme = AppTheme::current();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards, so the one pixel outline is not cut off at the widget's edge.
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The radius is capped at half the height: a button 33 high has a pill of 32 and gets 16, not
  // 22.
  const double radius = std::min(kCloseRadius, pill.height() / 2);
  painter.setPen(QPen(theme.border, 1));
  painter.setBrush(m_hovered ? theme.surface : theme.card);
  painter.drawRoundedRect(pill, radius, radius);
  painter.drawPixmap(
      kClosePaddingX, (height() - kCloseIcon) / 2,
      AppIcons::svg("assets/svgs/shared/close.svg", {kCloseIcon, kCloseIcon}, theme.onSurface));
  painter.setFont(labelFont());
  painter.setPen(theme.onSurface);
  painter.drawText(QRect(kClosePaddingX + kCloseIcon + kCloseGap, 0, width(), height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace tavrin
