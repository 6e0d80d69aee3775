// Pulling a list on past its top refreshes it: a wheel or trackpad scroll up of 40 pixels while
// the top shows, or a drag down of 40 that began there. One refresh runs at a time, with its
// indicator shown.
#pragma once

#include "support/task_scope.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace tavrin {

class PullToRefresh : public QObject {
  Q_OBJECT
public:
  static constexpr double kDisplacement = 40;

  // `refresh` runs one refresh; `atTop` says whether the list shows its top.
  PullToRefresh(QWidget *indicator, std::function<QCoro::Task<void>()> refresh,
                std::function<bool()> atTop, QObject *parent);
  // Takes the wheel and the drags over `widget`.
  void watch(QWidget *widget);
  bool isRefreshing() const { return m_refreshing; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void overscrolled(double pixels);
  QCoro::Task<void> run(QCoro::Task<void> refresh);

  QPointer<QWidget> m_indicator; // the list's, which may go first
  std::function<QCoro::Task<void>()> m_refresh;
  std::function<bool()> m_atTop;
  bool m_refreshing = false;
  double m_overscroll = 0;
  std::optional<QPointF> m_pullFrom; // a drag that began at the top
  TaskScope m_tasks;
};

} // namespace tavrin
