/*
 * A click on an arrow starts a shrink animation and a timer of the same length; when the timer
 * fires, the button grows back and the canvas pans one step. Between those moments m_pending holds
 * the direction, and it alone records that a pan is still owed. The centre box skips this sequence
 * and calls the notifier directly.
 */
#include "canvas/ui/directional_pad.h"

#include "app/ui/app_icons.h"
#include "canvas/model/canvas_input_rules.h"
#include "support/clock.h"

#include <QGridLayout>
#include <QIcon>
#include <QPainter>
#include <QVariantAnimation>

namespace tavrin {
namespace {

constexpr QRgb kButtonColour = 0xFF0F83FF;

constexpr double kPressedScale = 0.8;
constexpr int kArrowIconSize = 16;

struct Arrow {
  DpadDirection direction;
  const char *icon;
  const char *name;
  int row, column;
};

constexpr Arrow kArrows[] = {
    {DpadDirection::up, "keyboard_arrow_up", "Move up", 0, 1},
    {DpadDirection::down, "keyboard_arrow_down", "Move down", 2, 1},
    {DpadDirection::left, "keyboard_arrow_left", "Move left", 1, 0},
    {DpadDirection::right, "keyboard_arrow_right", "Move right", 1, 2},
};

} // namespace

DirectionButton::DirectionButton(const QString &arrowIcon, int diameter, QWidget *parent)
    : QToolButton(parent), m_arrowIcon(arrowIcon), m_diameter(diameter),
      m_animation(new QVariantAnimation(this)) {
  // The casts round down: a diameter of 44 gives 57, and 28 gives 36.
  setFixedSize(int(diameter * 1.3), int(diameter * 1.3));
  setCursor(Qt::PointingHandCursor);
  m_animation->setDuration(int(DirectionalPad::kPressDuration.count()));
  connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
    m_scale = value.toDouble();
    update();
  });
}

void DirectionButton::animateScaleTo(double scale) {
  m_target = scale;
  // Starts from the scale on screen, not from the old target, so a reversal midway does not jump:
  // stopped at 0.9 on the way to 0.8, the button grows from 0.9 back to 1.
  m_animation->stop();
  m_animation->setStartValue(m_scale);
  m_animation->setEndValue(scale);
  m_animation->start();
}

void DirectionButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // With the origin in the middle, scaling shrinks the circle and the arrow towards their common
  // centre.
  painter.translate(QRectF(rect()).center());
  painter.scale(m_scale, m_scale);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(kButtonColour));
  const double radius = m_diameter / 2.0;
  painter.drawEllipse(QPointF(), radius, radius);
  const QPixmap arrow = AppIcons::material(m_arrowIcon, kArrowIconSize, Qt::white);
  // On a high-density screen the pixmap holds more pixels than the area it covers; centring by raw
  // pixels would shift the arrow.
  const QSizeF size = arrow.deviceIndependentSize();
  painter.drawPixmap(QPointF(-size.width() / 2, -size.height() / 2), arrow);
}

DirectionalPad::DirectionalPad(CanvasNotifierMobile &canvas, TimerFactory &timers, QWidget *parent,
                               int buttonSize)
    : QWidget(parent), m_canvas(canvas), m_buttonSize(buttonSize), m_snap(new QToolButton),
      m_press(timers.createTimer([this] { released(); })) {
  setObjectName("directionalPad");
  auto *grid = new QGridLayout(this);
  grid->setSpacing(0);
  for (const Arrow &arrow : kArrows) {
    auto *button = new DirectionButton(arrow.icon, m_buttonSize);
    button->setAccessibleName(arrow.name);
    connect(button, &QToolButton::clicked, this,
            [this, direction = arrow.direction] { pressed(direction); });
    grid->addWidget(button, arrow.row, arrow.column, Qt::AlignCenter);
    // The enum's value is the index, here and in button(), so the directions must stay within 0 to
    // 3.
    m_buttons[int(arrow.direction)] = button;
  }
  m_snap->setAccessibleName("Straighten to a right angle");
  // The box says what it does: an icon in the arrows' colour and the action as its tip.
  m_snap->setToolTip(m_snap->accessibleName());
  m_snap->setIcon(QIcon(AppIcons::material("straighten", 16, QColor::fromRgba(kButtonColour))));
  m_snap->setIconSize({16, 16});
  // The box with its margins (16 at the sides, 20 above and below) around it.
  m_snap->setFixedSize(int(m_buttonSize * 1.6) + 32, int(m_buttonSize * 0.8) + 40);
  QColor box = QColor::fromRgba(kButtonColour);
  box.setAlphaF(0.2f);
  m_snap->setStyleSheet(
      QString("QToolButton { background: %1; border-radius: 8px; margin: 20px 16px; }")
          .arg(box.name(QColor::HexArgb)));
  connect(m_snap, &QToolButton::clicked, this,
          [this] { m_canvas.straightenLastSegmentToNearest90(); });
  grid->addWidget(m_snap, 1, 1, Qt::AlignCenter);
}

DirectionalPad::~DirectionalPad() = default;

DirectionButton *DirectionalPad::button(DpadDirection direction) const {
  return m_buttons[int(direction)];
}

void DirectionalPad::pressed(DpadDirection direction) {
  // Settles the earlier press first, as overwriting m_pending would lose its pan: two quick clicks
  // move the plan twice.
  if (m_pending)
    released();
  m_pending = direction;
  button(direction)->animateScaleTo(kPressedScale);
  m_press->start(kPressDuration);
}

// The pan uses the canvas state as it is once the press animation ends.
void DirectionalPad::released() {
  if (!m_pending)
    return;
  const DpadDirection direction = *m_pending;
  // Cleared before the calls below, so another run for the same press finds nothing to do and one
  // click pans once.
  m_pending.reset();
  button(direction)->animateScaleTo(1.0);
  const DpadStep step = dpadStep(m_canvas.state().scale);
  m_canvas.panCanvas(direction, step.distance, step.distanceIsPixels);
}

} // namespace tavrin
