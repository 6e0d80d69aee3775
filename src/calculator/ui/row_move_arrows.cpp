/*
 * Draws and fades the controls that move a table row, either painted by hand or as real buttons.
 * For painting, moveArrowRect gives the boxes, paintRowControl draws an icon in one, and HoverFade
 * supplies an opacity with a signal to repaint on. RowMoveArrows is the widget form: it watches a
 * hover target through an event filter, fades its two buttons in and out, and hides once faded
 * out.
 */
#include "calculator/ui/row_move_arrows.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "calculator/ui/calculator_cells.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVariantAnimation>

namespace tavrin {

namespace {

constexpr int kFadeMs = 150;
constexpr double kDisabledOpacity = 0.4;

} // namespace

// Down ends at `right` and up sits just left of it. With a box of 22 and `right` at 200, up starts
// at 156 and down at 178.
QRect moveArrowRect(bool up, int right, int centreY) {
  const int left = right - (up ? 2 : 1) * kRowControlBox;
  return QRect(left, centreY - kRowControlBox / 2, kRowControlBox, kRowControlBox);
}

void paintRowControl(QPainter &painter, const QRect &box, const QString &materialIcon, bool enabled,
                     double opacity) {
  painter.save();
  // The factors multiply: a disabled control halfway through its fade is painted at 0.5 * 0.4 =
  // 0.2 of the painter's own opacity.
  painter.setOpacity(painter.opacity() * opacity * (enabled ? 1 : kDisabledOpacity));
  // The inset of 3 on each side leaves 16 pixels of a 22-pixel box, the size the icon is drawn at.
  painter.drawPixmap(box.adjusted(3, 3, -3, -3),
                     calculatorIcon(materialIcon, 16, CalculatorColors::current().control));
  painter.restore();
}

HoverFade::HoverFade(QObject *parent) : QObject(parent), m_fade(new QVariantAnimation(this)) {
  m_fade->setDuration(kFadeMs);
  m_fade->setStartValue(0.0);
  m_fade->setEndValue(1.0);
  connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
    m_opacity = value.toDouble();
    emit changed();
  });
}

// Showing starts over from 0 each time, while hiding is immediate. `changed` is emitted either
// way, so a repaint also clears a control that was half faded.
void HoverFade::restart(bool shown) {
  m_fade->stop();
  m_opacity = 0;
  if (shown)
    m_fade->start();
  emit changed();
}

QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(opacity);
  return color;
}

// A non-empty `asset` wins over `materialIcon`. The button comes without a parent, so the caller
// has to place it.
QToolButton *flatIconButton(const QString &name, const QString &materialIcon, int iconSize, int box,
                            const QString &asset) {
  auto *button = new QToolButton;
  button->setAutoRaise(true);
  button->setFixedSize(box, box);
  button->setIconSize(QSize(iconSize, iconSize));
  button->setAccessibleName(name);
  button->setToolTip(name);
  button->setCursor(Qt::PointingHandCursor);
  followTheme(button, [=] {
    const QColor ink = AppTheme::current().onSurface;
    // Long tables make many of the same buttons: draw each icon once per colour.
    static QHash<QString, QIcon> drawn;
    // Size and ink are part of the key, so a theme with another ink gets its own entry instead of
    // the old colour.
    const QString key =
        QString("%1|%2|%3|%4").arg(materialIcon, asset).arg(iconSize).arg(ink.rgba());
    auto it = drawn.find(key);
    if (it == drawn.end()) {
      const auto draw = [&](const QColor &color) {
        return asset.isEmpty() ? AppIcons::material(materialIcon, iconSize, color)
                               : AppIcons::svg(asset, QSize(iconSize, iconSize), color);
      };
      QIcon icon(draw(ink));
      // Without a pixmap of its own for the disabled state, Qt would derive a greyed one.
      icon.addPixmap(draw(withOpacity(ink, kDisabledOpacity)), QIcon::Disabled);
      it = drawn.insert(key, icon);
    }
    button->setIcon(*it);
  });
  return button;
}

namespace {

QToolButton *arrowButton(const QString &icon, const QString &name, int box, int iconSize,
                         std::function<void()> command) {
  QToolButton *button = flatIconButton(name, icon, iconSize, box);
  // An empty command means the row cannot move that way: the button stays visible but disabled.
  button->setEnabled(static_cast<bool>(command));
  if (command)
    QObject::connect(button, &QToolButton::clicked, button, std::move(command));
  return button;
}

} // namespace

RowMoveArrows::RowMoveArrows(QWidget *hoverTarget, int box, int iconSize, std::function<void()> up,
                             std::function<void()> down, QWidget *parent)
    : QWidget(parent),
      m_up(arrowButton("keyboard_arrow_up", "Move up", box, iconSize, std::move(up))),
      m_down(arrowButton("keyboard_arrow_down", "Move down", box, iconSize, std::move(down))),
      m_opacity(new QGraphicsOpacityEffect(this)),
      m_fade(new QPropertyAnimation(m_opacity, "opacity", this)) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(m_up);
  row->addWidget(m_down);
  m_opacity->setOpacity(0);
  setGraphicsEffect(m_opacity);
  // Faded out they are hidden, so they take no clicks, but keep their room.
  QSizePolicy keep = sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  setSizePolicy(keep);
  hide();
  // Stopping a fade midway does not emit `finished`, so a fade-out turned back by the pointer does
  // not hide the arrows.
  connect(m_fade, &QPropertyAnimation::finished, this, [this] {
    if (m_opacity->opacity() == 0)
      hide();
  });
  m_fade->setDuration(kFadeMs);
  m_fade->setEasingCurve(QEasingCurve::Linear);
  // Asks Qt for hover events on the target; the filter below takes these as well as plain enter
  // and leave.
  hoverTarget->setAttribute(Qt::WA_Hover);
  hoverTarget->installEventFilter(this);
}

double RowMoveArrows::shown() const { return m_opacity->opacity(); }

// Only watches: the event is passed on, so the target still handles it.
bool RowMoveArrows::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter)
    fadeTo(1);
  else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave)
    fadeTo(0);
  return QWidget::eventFilter(watched, event);
}

// One entry can bring both Enter and HoverEnter, and the second is ignored while the same fade
// runs. A reversal starts from the current opacity, so leaving at 0.6 fades from 0.6 to 0 without
// a jump, over the full 150 ms.
void RowMoveArrows::fadeTo(double opacity) {
  if (m_fade->endValue().toDouble() == opacity && m_fade->state() == QAbstractAnimation::Running)
    return;
  m_fade->stop();
  if (opacity > 0)
    show();
  m_fade->setStartValue(m_opacity->opacity());
  m_fade->setEndValue(opacity);
  m_fade->start();
}

} // namespace tavrin
