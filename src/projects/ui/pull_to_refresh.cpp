/*
 * Turns left-button drags and wheel turns over the watched widgets into scrolling and a pull that
 * refreshes. A filter on the application hands mouse events to fingerEvent, which opens a Drag at
 * the press, lets startScrolling decide whose it is, and has follow send the movement as wheel
 * events. Those come back through eventFilter on the watched widget, where scrollStep moves the
 * scroll bar, while real wheel turns add up in m_overscroll. Both ways end in startRefresh, and
 * m_refreshing stays set until run has finished.
 */
#include "projects/ui/pull_to_refresh.h"

#include "app/model/unhandled_errors.h"
#include "projects/model/error_text.h"
#include "projects/model/projects_log.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tavrin {

// On the application, so that it sees a press before the widget under the finger takes it (a
// row's card keeps its presses and moves from the list).
class PullToRefresh::Finger : public QObject {
public:
  explicit Finger(PullToRefresh *owner) : QObject(owner), m_owner(owner) {
    // The owner is this object's parent, and Qt drops a destroyed filter by itself, so nothing has
    // to remove it.
    qApp->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *receiver, QEvent *event) override {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      // Qt delivers mouse events to the window object as well, which is no widget; the check comes
      // first so that the cast holds.
      return receiver->isWidgetType() && m_owner->fingerEvent(static_cast<QWidget *>(receiver),
                                                              static_cast<QMouseEvent *>(event));
    default:
      return false;
    }
  }

private:
  PullToRefresh *m_owner;
};

PullToRefresh::PullToRefresh(QWidget *indicator, std::function<QCoro::Task<void>()> refresh,
                             std::function<bool()> atTop, QObject *parent)
    : QObject(parent), m_indicator(indicator), m_refresh(std::move(refresh)),
      m_atTop(std::move(atTop)) {
  new Finger(this);
}

void PullToRefresh::watch(QWidget *widget) {
  widget->installEventFilter(this);
  m_watched.emplace_back(widget);
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::Wheel)
    return QObject::eventFilter(watched, event);
  // The step is known by its address. Answering true keeps the viewport from scrolling a second
  // time for the same event.
  if (event == m_step) {
    m_stepReached = true;
    scrollStep(watched, m_step->pixelDelta().y());
    return true;
  }
  const auto *wheel = static_cast<QWheelEvent *>(event);
  // Without pixel deltas a usual notch of 120 counts as 60 pixels, so one notch up at the top
  // already passes kDisplacement.
  const QPoint pixels =
      wheel->pixelDelta().isNull() ? wheel->angleDelta() / 2 : wheel->pixelDelta();
  if (pixels.y() > 0 && std::abs(pixels.y()) > std::abs(pixels.x()) && m_atTop())
    overscrolled(pixels.y());
  else if (pixels.y() < 0 || wheel->phase() == Qt::ScrollEnd)
    m_overscroll = 0;
  return QObject::eventFilter(watched, event);
}

// letPressGo's release comes through here too; taken for a real one it would reset m_drag, which
// follow reads straight afterwards.
bool PullToRefresh::fingerEvent(QWidget *receiver, QMouseEvent *event) {
  // The release that lets the press go, and its way up the widgets that ignore it.
  if (m_lettingGo)
    return false;
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    if (event->button() == Qt::LeftButton)
      press(receiver, *event);
    return false;
  case QEvent::MouseMove:
    if (!m_drag || !(event->buttons() & Qt::LeftButton))
      return false;
    if (!m_drag->scrolling && !startScrolling(event->globalPosition()))
      return false;
    follow(event->globalPosition());
    return true;
  case QEvent::MouseButtonRelease: {
    if (!m_drag || event->button() != Qt::LeftButton)
      return false;
    // Read before the reset. After a scroll the real release is kept back, since the pressed
    // widget already had one from letPressGo.
    const bool scrolled = m_drag->scrolling;
    m_drag.reset();
    return scrolled;
  }
  default:
    return false;
  }
}

void PullToRefresh::press(QWidget *receiver, const QMouseEvent &event) {
  // A press the widget under the finger ignores goes on to its parents: still the same press.
  if (m_drag && m_drag->pressedAt == event.timestamp() && m_drag->from == event.globalPosition())
    return;
  // The top is asked about here, once per press: a list that reaches its top later in the drag
  // scrolls but does not refresh.
  m_drag.reset();
  if (QWidget *area = watchedHolding(receiver))
    m_drag = Drag{.area = area,
                  .pressed = receiver,
                  .from = event.globalPosition(),
                  .pressedAt = event.timestamp(),
                  .followedTo = event.globalPosition().y(),
                  .pulling = m_atTop()};
}

bool PullToRefresh::startScrolling(QPointF at) {
  const QPointF moved = at - m_drag->from;
  if (std::max(std::abs(moved.x()), std::abs(moved.y())) < kDragSlop)
    return false;
  // Not the list's: a drag sideways, or one held until what it opened (an actions sheet) came
  // over the list.
  QWidget *area = m_drag->area;
  // Looks up what lies at the pressed point now, not at the press. If the area has been destroyed,
  // both pointers are null and the drag is dropped below.
  QWidget *top = area ? area->window() : nullptr;
  QWidget *there = top ? top->childAt(top->mapFromGlobal(m_drag->from).toPoint()) : nullptr;
  if (std::abs(moved.y()) <= std::abs(moved.x()) || !there ||
      (there != area && !area->isAncestorOf(there))) {
    // With a slop of 6, a move of (7, 2) ends here and one of (2, 7) scrolls. Once dropped, the
    // moves pass through until the next press.
    m_drag.reset();
    return false;
  }
  m_drag->scrolling = true;
  letPressGo();
  return true;
}

void PullToRefresh::letPressGo() {
  if (!m_drag->pressed)
    return;
  // Released far outside it, where a release taps nothing and ends a hold.
  const QPointF away(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX);
  QMouseEvent release(QEvent::MouseButtonRelease, away, away, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  const QScopedValueRollback lettingGo(m_lettingGo, true);
  QCoreApplication::sendEvent(m_drag->pressed, &release);
}

void PullToRefresh::follow(QPointF at) {
  const int pixels = int(std::lround(at.y() - m_drag->followedTo));
  QWidget *area = m_drag->area;
  if (pixels != 0 && area) {
    // Advances by the whole pixels sent, not to the finger, so fractions carry over: from 100 to
    // 102.4 sends 2, then 102.8 is 0.8 past 102 and sends 1.
    m_drag->followedTo += pixels;
    // As a wheel gives it: half its angle in pixels.
    QWheelEvent step(area->mapFromGlobal(at), at, QPoint(0, pixels), QPoint(0, 2 * pixels),
                     Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false,
                     Qt::MouseEventSynthesizedByApplication);
    m_step = &step;
    m_stepReached = false;
    QCoreApplication::sendEvent(area, &step);
    m_step = nullptr;
    // Something ahead of the list took the step and may have moved, so this drag no longer counts
    // as a pull. m_drag is tested again because handlers ran during the send.
    if (!m_stepReached && m_drag)
      m_drag->pulling = false;
  }
  // Measured from the press, slop included: pressed at 200, it refreshes at 240. Clearing
  // `pulling` first allows one refresh per drag.
  if (m_drag && m_drag->pulling && at.y() - m_drag->from.y() >= kDisplacement) {
    m_drag->pulling = false;
    startRefresh();
  }
}

void PullToRefresh::scrollStep(QObject *area, int pixels) {
  auto *list = qobject_cast<QAbstractScrollArea *>(area->parent());
  if (!list || list->viewport() != area)
    return;
  QScrollBar *bar = list->verticalScrollBar();
  const int before = bar->value();
  // Dragging down lowers the value: 100 with a step of 30 becomes 70. At 0 the bar clamps, the
  // value stays, and the pull stays alive.
  bar->setValue(before - pixels);
  if (bar->value() != before && m_drag)
    m_drag->pulling = false;
}

QWidget *PullToRefresh::watchedHolding(QWidget *widget) const {
  for (const QPointer<QWidget> &watched : m_watched)
    if (watched && (watched == widget || watched->isAncestorOf(widget)))
      return watched;
  return nullptr;
}

void PullToRefresh::overscrolled(double pixels) {
  m_overscroll += pixels;
  // Steps of 15 pass the 40 at the third, with 45.
  if (m_overscroll < kDisplacement || m_refreshing)
    return;
  m_overscroll = 0;
  startRefresh();
}

void PullToRefresh::startRefresh() {
  if (m_refreshing)
    return;
  // Set before m_refresh is called: a QCoro task starts at once, and one that finished without
  // suspending would otherwise have its end in run overtaken by these lines.
  m_refreshing = true;
  if (m_indicator)
    m_indicator->show();
  runDetached(run(m_refresh()), QStringLiteral("Refreshing"));
}

namespace {

// Ends normally whether the refresh succeeds or throws, so that run still gets to hide the
// indicator and clear m_refreshing; a flag left set would block later refreshes.
QCoro::Task<void> logFailure(QCoro::Task<void> refresh) {
  try {
    co_await std::move(refresh);
  } catch (const OwnerGone &) {
    // The list went while it refreshed.
  } catch (...) {
    qCWarning(lcProjects).noquote()
        << "Refreshing failed: " + errorTextOf(std::current_exception());
  }
}

} // namespace

QCoro::Task<void> PullToRefresh::run(QCoro::Task<void> refresh) {
  co_await m_tasks.guard(logFailure(std::move(refresh)));
  if (m_indicator)
    m_indicator->hide();
  m_refreshing = false;
}

} // namespace tavrin
