#include "canvas/ui/directional_pad.h"

#include "app/ui/app_icons.h"
#include "canvas/model/canvas_input_rules.h"
#include "support/clock.h"

#include <QGridLayout>
#include <QIcon>
#include <QToolButton>

namespace tavrin {
namespace {

constexpr QRgb kButtonColour = 0xFF0F83FF;

struct Arrow {
  DpadDirection direction;
  Qt::ArrowType arrow;
  const char *name;
  int row, column;
};

constexpr Arrow kArrows[] = {
    {DpadDirection::up, Qt::UpArrow, "Move up", 0, 1},
    {DpadDirection::down, Qt::DownArrow, "Move down", 2, 1},
    {DpadDirection::left, Qt::LeftArrow, "Move left", 1, 0},
    {DpadDirection::right, Qt::RightArrow, "Move right", 1, 2},
};

} // namespace

// A circle of the button size scaled by `scale`, centred in the wider tap target.
QString DirectionalPad::buttonStyle(double scale) const {
  const int target = int(m_buttonSize * 1.3);
  const int diameter = int(m_buttonSize * scale);
  return QString("QToolButton { background: %1; border-radius: %2px; margin: %3px; color: white; }")
      .arg(QColor::fromRgba(kButtonColour).name())
      .arg(diameter / 2)
      .arg((target - diameter) / 2);
}

DirectionalPad::DirectionalPad(CanvasNotifierMobile &canvas, TimerFactory &timers, QWidget *parent,
                               int buttonSize)
    : QWidget(parent), m_canvas(canvas), m_buttonSize(buttonSize), m_snap(new QToolButton),
      m_press(timers.createTimer([this] { released(); })) {
  setObjectName("directionalPad");
  auto *grid = new QGridLayout(this);
  grid->setSpacing(0);
  for (const Arrow &arrow : kArrows) {
    auto *button = new QToolButton;
    button->setArrowType(arrow.arrow);
    button->setAccessibleName(arrow.name);
    button->setFixedSize(int(m_buttonSize * 1.3), int(m_buttonSize * 1.3));
    button->setStyleSheet(buttonStyle(1.0));
    connect(button, &QToolButton::clicked, this,
            [this, direction = arrow.direction] { pressed(direction); });
    grid->addWidget(button, arrow.row, arrow.column, Qt::AlignCenter);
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

QToolButton *DirectionalPad::button(DpadDirection direction) const {
  return m_buttons[int(direction)];
}

void DirectionalPad::pressed(DpadDirection direction) {
  if (m_pending)
    released();
  m_pending = direction;
  button(direction)->setStyleSheet(buttonStyle(0.8));
  m_press->start(kPressDuration);
}

// The pan uses the canvas state as it is once the press animation ends.
void DirectionalPad::released() {
  if (!m_pending)
    return;
  const DpadDirection direction = *m_pending;
  m_pending.reset();
  button(direction)->setStyleSheet(buttonStyle(1.0));
  const DpadStep step = dpadStep(m_canvas.state().scale);
  m_canvas.panCanvas(direction, step.distance, step.distanceIsPixels);
}

} // namespace tavrin
