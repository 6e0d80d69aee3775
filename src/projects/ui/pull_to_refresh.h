// A list that a finger scrolls and that refreshes when pulled on past its top. A finger (which
// arrives as the left mouse button) dragged over a watched widget more up or down than sideways
// scrolls it as a wheel turned by as many pixels would, so whatever takes the wheel before the
// list (a header that scrolls away first) takes the drag too; what took the press under the finger
// is let go, so it neither taps nor holds. A drag more sideways is left to what lies under the
// finger (a row's swipe). A wheel or trackpad scroll up of 40 pixels while the top shows refreshes
// the list, and so does a drag down of 40 that began there and moved nothing on its way. One
// refresh runs at a time, with its indicator shown.
#pragma once

#include "support/task_scope.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QMouseEvent;
class QWheelEvent;
class QWidget;

namespace tavrin {

class PullToRefresh : public QObject {
  Q_OBJECT
public:
  static constexpr double kDisplacement = 40;
  // How far a finger moves before its drag scrolls a list or slides a row: one distance for both,
  // so that only one of them takes a drag.
  static constexpr double kDragSlop = 6;

  // `refresh` runs one refresh; `atTop` says whether the list shows its top.
  PullToRefresh(QWidget *indicator, std::function<QCoro::Task<void>()> refresh,
                std::function<bool()> atTop, QObject *parent);
  // Takes the wheel over `widget` and the finger's drags over it and what it holds; the drags
  // scroll `widget` where it is a scroll area's viewport.
  void watch(QWidget *widget);
  bool isRefreshing() const { return m_refreshing; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  class Finger;
  // A finger on a watched widget, from its press to its release.
  struct Drag {
    QPointer<QWidget> area;    // the watched widget it was pressed on
    QPointer<QWidget> pressed; // what took the press
    QPointF from;              // where it was pressed, global
    quint64 pressedAt;         // the press's time stamp
    double followedTo;         // the global y the list last followed the finger to
    bool scrolling = false;    // the list follows it
    bool pulling;              // pressed while the top showed, and nothing moved since
  };

  // The finger's events, before any widget or its own filters see them: answers whether the drag
  // took `event`.
  bool fingerEvent(QWidget *receiver, QMouseEvent *event);
  void press(QWidget *receiver, const QMouseEvent &event);
  // Whether the finger at `at` has begun to scroll; a drag sideways is let go.
  bool startScrolling(QPointF at);
  void letPressGo();
  void follow(QPointF at);
  // Scrolls the viewport `area` by the drag's step of `pixels`, down the content when positive.
  void scrollStep(QObject *area, int pixels);
  QWidget *watchedHolding(QWidget *widget) const;
  void overscrolled(double pixels);
  void startRefresh();
  QCoro::Task<void> run(QCoro::Task<void> refresh);

  QPointer<QWidget> m_indicator; // the list's, which may go first
  std::function<QCoro::Task<void>()> m_refresh;
  std::function<bool()> m_atTop;
  std::vector<QPointer<QWidget>> m_watched;
  bool m_refreshing = false;
  double m_overscroll = 0;
  std::optional<Drag> m_drag;
  const QWheelEvent *m_step = nullptr; // the drag's step, while it is on its way to the list
  bool m_stepReached = false;          // the step came to the list: nothing before it took it
  bool m_lettingGo = false;            // the press's own widget is being let go
  TaskScope m_tasks;
};

} // namespace tavrin
