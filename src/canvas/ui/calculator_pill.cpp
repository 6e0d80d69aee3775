/*
 * Sizes and paints a pill-shaped push button from one set of design measures. sizeHint() and
 * paintEvent() multiply them by the same scale() and measure the label in the same font, so the
 * content fits the size asked for. A click is logged here, and a theme change needs no more than a
 * repaint because the colours are read while painting.
 */
#include "canvas/ui/calculator_pill.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "canvas/model/canvas_log.h"
#include "canvas/ui/canvas_ui_assets.h"
#include "shared/ui/toolbar_button.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tavrin {

namespace {
// In design units. At scale 1 the pill is 12 + 20 + 12 = 44 high with text no taller than the
// icon, so the radius of 100 is cut to 22 in paintEvent and the ends are half circles.
constexpr double kPadX = 16, kPadY = 12, kIcon = 20, kGap = 8, kRadius = 100;
const QString kText = QStringLiteral("Calculator");

QFont pillFont(double scale) {
  return appFont(int(std::lround(AppTextStyles::bodySmall.pixelSize * scale)), 600);
}
} // namespace

CalculatorPill::CalculatorPill(QWidget *parent) : QAbstractButton(parent) {
  setObjectName("canvas_calculator_pill");
  setAccessibleName(kText);
  setText(kText);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  ensureCanvasUiAssets();
  connect(this, &QAbstractButton::clicked, this,
          [] { qCDebug(lcCanvas) << "Calculator on tapped"; });
  followTheme(this, [this] { update(); });
}

double CalculatorPill::scale() const {
  return ScreenScale(layoutAround(this)).toLogicalRadius(1.0);
}

QSize CalculatorPill::sizeHint() const {
  const double s = scale();
  const QFontMetricsF metrics(pillFont(s));
  return QSizeF(2 * kPadX * s + kIcon * s + kGap * s + metrics.horizontalAdvance(kText),
                2 * kPadY * s + std::max(kIcon * s, metrics.height()))
      .toSize();
}

void CalculatorPill::focusInEvent(QFocusEvent *event) {
  // Kept for paintEvent, which cannot ask how focus came. A click focuses the pill too, but leaves
  // this false and shows no ring.
  m_keyboardFocus =
      event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

void CalculatorPill::paintEvent(QPaintEvent *) {
  const AppTheme &theme = AppTheme::current();
  const double s = scale();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = std::min(kRadius * s, box.height() / 2);
  const bool focusRing = hasFocus() && m_keyboardFocus;
  painter.setPen(QPen(focusRing ? QColor::fromRgba(kCanvasAccent)
                                : QColor::fromRgba(theme.isDark ? 0xFF2C3444 : 0xFFE8E8E8),
                      focusRing ? 2 : 1));
  QColor fill = theme.surface;
  // The pressed look lays the text colour at alpha 30 of 255, about 12 %, over the surface.
  if (isDown())
    fill = composite(
        QColor(theme.onSurface.red(), theme.onSurface.green(), theme.onSurface.blue(), 30),
        theme.surface);
  painter.setBrush(fill);
  painter.drawRoundedRect(box, radius, radius);

  const QFont font = pillFont(s);
  const double textWidth = QFontMetricsF(font).horizontalAdvance(kText);
  const double icon = kIcon * s;
  // Icon, gap and text are centred as one group, so spare width is split evenly between both ends.
  double x = (width() - (icon + kGap * s + textWidth)) / 2;
  painter.drawPixmap(QPointF(x, (height() - icon) / 2),
                     AppIcons::svg("assets/svgs/canvas/calculator.svg", QSize(int(icon), int(icon)),
                                   theme.onSurface));
  x += icon + kGap * s;
  painter.setFont(font);
  painter.setPen(QColor::fromRgba(theme.isDark ? 0xFF98A2B3 : AppColors::unSelectedIcon));
  painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, kText);
}

} // namespace tavrin
