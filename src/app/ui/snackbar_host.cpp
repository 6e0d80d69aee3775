/*
 * Shows one message at a time at the bottom of a window and keeps the others in a queue. Each
 * change of message goes through showNext, which drops the current one, takes the front of the
 * queue and restarts the timer; the timer's end and the action button lead there too. Enqueued
 * messages wait at the back, while a replacing one goes to the front and is shown at once. An
 * event filter on the window and on the optional area keeps the strip in place as they move or
 * resize.
 */
#include "app/ui/snackbar_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace tavrin {

namespace {
constexpr int kFloatingMargin = 16;
constexpr double kFloatingRadius = 4;
} // namespace

SnackbarHost::SnackbarHost(QWidget *window, TimerFactory &timers)
    : QWidget(window), m_timer(timers.createTimer([this] { showNext(); })),
      m_text(new QLabel(this)), m_action(new QPushButton(this)) {
  m_text->setWordWrap(true);
  m_text->setStyleSheet("color: white;");
  m_action->setFlat(true);
  m_action->setCursor(Qt::PointingHandCursor);
  m_action->setStyleSheet("color: #90caf9; font-weight: 600; border: none;");
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 14, 8, 14);
  layout->addWidget(m_text, 1);
  layout->addWidget(m_action);
  connect(m_action, &QPushButton::clicked, this, [this] {
    // Copied before showNext, which resets m_current and the action with it. The callback runs
    // last, so a message it shows is not dismissed by this same click.
    const auto onPressed = m_current && m_current->action ? m_current->action->onPressed : nullptr;
    showNext();
    if (onPressed)
      onPressed();
  });
  window->installEventFilter(this);
  hide();
}

SnackbarHost::~SnackbarHost() = default;

SnackbarHost *SnackbarHost::of(const QWidget *widget) {
  // Only direct children are searched because a host is created as a child of the window itself.
  return widget ? widget->window()->findChild<SnackbarHost *>(QString(), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void SnackbarHost::enqueue(const QString &text, QColor background) {
  m_queue.push_back({text, background, std::nullopt, kQueuedDuration, false});
  // With a message showing, the timer or the action button gets to this one later.
  if (!m_current)
    showNext();
}

// Only the current message is lost: those still queued follow after this one.
void SnackbarHost::replace(Message message) {
  m_queue.push_front(std::move(message));
  showNext();
}

void SnackbarHost::setArea(QWidget *area) {
  // The previous area must stop reporting its events here before another is watched.
  if (m_area)
    m_area->removeEventFilter(this);
  m_area = area;
  if (area)
    area->installEventFilter(this);
  if (m_current)
    place();
}

// Stopping the timer first keeps the dropped message's remaining time from cutting the next one
// short.
void SnackbarHost::showNext() {
  m_timer->stop();
  m_current.reset();
  if (m_queue.empty()) {
    hide();
    return;
  }
  m_current = std::move(m_queue.front());
  m_queue.pop_front();
  m_text->setText(m_current->text);
  m_action->setVisible(m_current->action.has_value());
  if (m_current->action)
    m_action->setText(m_current->action->label);
  // Placed only after the text and the button are set, since both affect the height that place
  // computes.
  place();
  show();
  raise();
  update();
  m_timer->start(m_current->duration);
}

void SnackbarHost::place() {
  QWidget *window = parentWidget();
  QRect bounds = window->rect();
  // A hidden area, or one that has moved to another window, gives no usable bounds, so the whole
  // window serves instead.
  if (m_area && m_area->isVisible() && m_area->window() == window)
    bounds = QRect(m_area->mapTo(window, QPoint(0, 0)), m_area->size());
  const int margin = m_current && m_current->floating ? kFloatingMargin : 0;
  const int width = bounds.width() - 2 * margin;
  // The text wraps, so the height depends on the width just computed.
  const int height =
      layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height();
  // QRect::bottom() is top + height - 1, hence the + 1. In a window of 800 × 600 a floating strip
  // 50 high gets x 16, y 599 + 1 - 50 - 16 = 534 and width 768.
  setGeometry(bounds.left() + margin, bounds.bottom() + 1 - height - margin, width, height);
}

bool SnackbarHost::eventFilter(QObject *watched, QEvent *event) {
  if (!m_current || (watched != parentWidget() && watched != m_area))
    return false;
  switch (event->type()) {
  case QEvent::Resize:
  case QEvent::Move:
  case QEvent::Show:
  case QEvent::Hide:
    place();
    break;
  default:
    break;
  }
  // The events are only observed: false lets the watched widget handle them as usual.
  return false;
}

void SnackbarHost::paintEvent(QPaintEvent *) {
  if (!m_current)
    return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const double radius = m_current->floating ? kFloatingRadius : 0;
  path.addRoundedRect(rect(), radius, radius);
  painter.fillPath(path, m_current->background);
}

void WindowSnackbarService::show(const QString &message, std::optional<SnackbarAction> action,
                                 std::chrono::milliseconds duration) {
  if (!m_host)
    return;
  // The final true marks the message as floating, which gives it the margin and the rounded
  // corners.
  m_host->replace({message, QColor::fromRgba(SnackbarHost::kDefaultBackground), std::move(action),
                   duration, true});
}

} // namespace tavrin
