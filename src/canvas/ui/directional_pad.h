// Four arrow buttons that nudge the plan under the fixed crosshair by a centimetre of real
// distance (or 0.3 canvas units without a scale), and a centre box that snaps the last segment
// to the nearest right angle.
#pragma once

#include "canvas/model/canvas_notifier_mobile.h"

#include <QWidget>

#include <memory>
#include <optional>

#include <QToolButton>

class QVariantAnimation;

namespace tavrin {

class SingleShotTimer;
class TimerFactory;

// One arrow of the pad: a white arrow on a filled circle, drawn at its press scale. A change of
// the scale is animated over DirectionalPad::kPressDuration.
class DirectionButton : public QToolButton {
  Q_OBJECT
public:
  // `diameter`: the circle at scale 1; the tap target around it is 1.3 times as wide.
  DirectionButton(const QString &arrowIcon, int diameter, QWidget *parent = nullptr);

  // The scale drawn now, and the one it is heading for.
  double pressScale() const { return m_scale; }
  double targetScale() const { return m_target; }
  void animateScaleTo(double scale);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString m_arrowIcon;
  int m_diameter;
  double m_scale = 1.0;
  double m_target = 1.0;
  QVariantAnimation *m_animation;
};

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

  DirectionButton *button(DpadDirection direction) const;
  QToolButton *snapBox() const { return m_snap; }

private:
  void pressed(DpadDirection direction);
  void released();

  CanvasNotifierMobile &m_canvas;
  int m_buttonSize;
  DirectionButton *m_buttons[4];
  QToolButton *m_snap;
  std::unique_ptr<SingleShotTimer> m_press; // the press animation, then the pan
  std::optional<DpadDirection> m_pending;
};

} // namespace tavrin
