#include "projects/ui/pull_to_refresh.h"

#include "app/model/unhandled_errors.h"
#include "projects/model/error_text.h"
#include "projects/model/projects_log.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

namespace tavrin {

PullToRefresh::PullToRefresh(QWidget *indicator, std::function<QCoro::Task<void>()> refresh,
                             std::function<bool()> atTop, QObject *parent)
    : QObject(parent), m_indicator(indicator), m_refresh(std::move(refresh)),
      m_atTop(std::move(atTop)) {}

void PullToRefresh::watch(QWidget *widget) { widget->installEventFilter(this); }

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
  case QEvent::Wheel: {
    const auto *wheel = static_cast<QWheelEvent *>(event);
    const QPoint pixels =
        wheel->pixelDelta().isNull() ? wheel->angleDelta() / 2 : wheel->pixelDelta();
    if (pixels.y() > 0 && std::abs(pixels.y()) > std::abs(pixels.x()) && m_atTop())
      overscrolled(pixels.y());
    else if (pixels.y() < 0 || wheel->phase() == Qt::ScrollEnd)
      m_overscroll = 0;
    break;
  }
  case QEvent::MouseButtonPress:
    m_pullFrom = m_atTop()
                     ? std::optional<QPointF>(static_cast<QMouseEvent *>(event)->globalPosition())
                     : std::nullopt;
    break;
  case QEvent::MouseMove: {
    const auto *move = static_cast<QMouseEvent *>(event);
    if (!m_pullFrom || !(move->buttons() & Qt::LeftButton))
      break;
    const QPointF moved = move->globalPosition() - *m_pullFrom;
    if (moved.y() >= kDisplacement && moved.y() > std::abs(moved.x())) {
      m_pullFrom.reset();
      m_overscroll = kDisplacement;
      overscrolled(0);
    }
    break;
  }
  default:
    break;
  }
  return QObject::eventFilter(watched, event);
}

void PullToRefresh::overscrolled(double pixels) {
  m_overscroll += pixels;
  if (m_overscroll < kDisplacement || m_refreshing)
    return;
  m_overscroll = 0;
  m_refreshing = true;
  if (m_indicator)
    m_indicator->show();
  runDetached(run(m_refresh()), QStringLiteral("Refreshing"));
}

namespace {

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
