// Four arrow buttons that nudge the plan under the fixed crosshair by a centimetre of real
// distance (or 0.3 canvas units without a scale), and a centre box that snaps the last segment
// to the nearest right angle.
#pragma once

#include "canvas/model/canvas_notifier_mobile.h"

#include <QWidget>

#include <memory>
#include <optional>

class QToolButton;

namespace tavrin {

class SingleShotTimer;
class TimerFactory;

class DirectionalPad : public QWidget {
  Q_OBJECT
public:
  static constexpr std::chrono::milliseconds kPressDuration{100};
  static constexpr int kDesktopButtonSize = 44;
  static constexpr int kTouchButtonSize = 28; // fits the phone's locked sheet

  // `buttonSize`: the diameter of an arrow's circle; its tap target is 1.3 times as wide.
  DirectionalPad(CanvasNotifierMobile &canvas, TimerFactory &timers, QWidget *parent = nullptr,
                 int buttonSize = kDesktopButtonSize);
  ~DirectionalPad() override;

  QToolButton *button(DpadDirection direction) const;
  QToolButton *snapBox() const { return m_snap; }

private:
  void pressed(DpadDirection direction);
  void released();
  QString buttonStyle(double scale) const;

  CanvasNotifierMobile &m_canvas;
  int m_buttonSize;
  QToolButton *m_buttons[4];
  QToolButton *m_snap;
  std::unique_ptr<SingleShotTimer> m_press; // the press animation, then the pan
  std::optional<DpadDirection> m_pending;
};

} // namespace tavrin
