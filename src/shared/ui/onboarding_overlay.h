// The guided tour over a screen: the window dimmed but for a rounded hole around one widget,
// and a bubble beside it with the step's texts and buttons; the controller that shows it after
// a delay (newest request only); and the steps the project, canvas and calculator screens use.
#pragma once

#include "app/model/tour_layout.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;
class QVariantAnimation;

namespace tavrin {

// The mark atop a bubble: one colour, so that it takes the theme's.
inline constexpr const char *kTourLogoAsset = "assets/svgs/logos/logo.svg";

// One step: the widget it points at and what its bubble says and offers.
struct OnboardingStep {
  QPointer<QWidget> target;
  QString title;
  QString body;
  QString counter; // "1/12"
  TourPlacement placement = TourPlacement::automatic;
  QString imageAsset;    // a picture atop the bubble, 120 high; none when empty
  bool showLogo = false; // the app's mark atop the bubble, in the theme's text colour
  QString skipText;      // an outlined button calling `onSkip`; none when empty
  std::function<void()> onSkip;
  QString nextText; // the primary button calling `onNext`; none when empty
  std::function<void()> onNext;
  TourTapFlags tap;
  std::function<void()> onHoleTap;
  QString tapLogTag; // prints each tap with the flags under this tag; none when empty
};

// Covers the window of the screen it is made for while a step shows; goes with that screen.
class OnboardingOverlay : public QWidget {
  Q_OBJECT
public:
  // How long a step takes to fade in, the dim and the bubble together.
  static constexpr int kTransitionMs = 350;

  explicit OnboardingOverlay(QWidget *screen);

  void setSteps(std::vector<OnboardingStep> steps);
  int stepCount() const { return int(m_steps.size()); }
  // Shows the step at `index` at once (nothing when there is no such step).
  void showFromIndex(int index);
  void showWithSteps(int index, std::vector<OnboardingStep> steps);
  // The step after the current one, or hides after the last.
  void next();
  void dismiss();
  bool isTourVisible() const { return m_index.has_value(); }
  std::optional<int> currentIndex() const { return m_index; }
  // How the step showing answers taps; none while hidden.
  std::optional<TourTapFlags> currentTap() const {
    return m_index ? std::optional(m_steps[size_t(*m_index)].tap) : std::nullopt;
  }

  // In the overlay's coordinates; empty while hidden or without a laid-out target.
  QRectF holeRect() const { return m_hole; }
  QWidget *bubble() const { return m_bubble; }
  // Black at this opacity over the screen, by the current theme, once the step has faded in.
  double dimAlpha() const;
  // How far the shown step has faded in, from 0 to 1.
  double revealed() const { return m_revealed; }

  // Hides the tours of `context`'s screens (the nearest and the outermost); never throws.
  static void hideAny(QWidget *context);

signals:
  void shown(int index);
  void dismissed();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void buildBubble(const OnboardingStep &step);
  // Follows the window's size and the target's place.
  void relayout();
  void tapped(TourTapArea area);
  // The widget under `point` (in this overlay) were the overlay not there.
  QWidget *widgetBelow(QPoint point, QPoint *local) const;
  void forward(QMouseEvent *event);

  QPointer<QWidget> m_screen;
  std::vector<OnboardingStep> m_steps;
  std::optional<int> m_index;
  QWidget *m_bubble = nullptr;
  QTimer *m_follow;
  QRectF m_hole;
  TourBubbleGeometry m_geometry;
  std::optional<TourTapArea> m_pressedIn;
  QPointer<QWidget> m_forwardTo; // a press in the hole handed to the widget below
  QVariantAnimation *m_reveal;
  double m_revealed = 1;
};

// Shows and hides one overlay. Show requests wait `delay`; a newer request cancels an older
// one still waiting.
class OnboardingOverlayController : public QObject {
  Q_OBJECT
public:
  static constexpr int kDefaultDelayMs = 250;

  explicit OnboardingOverlayController(OnboardingOverlay *overlay = nullptr,
                                       QObject *parent = nullptr);
  void setOverlay(OnboardingOverlay *overlay) { m_overlay = overlay; }
  OnboardingOverlay *overlay() const { return m_overlay; }

  // `failed` hears why a request that came due could not show its step (the overlay gone, or
  // no step at `index`); a request that a newer one cancelled does not fail.
  void showFromIndex(int index, std::optional<int> delayMs = {},
                     std::function<void(const QString &why)> failed = {});
  void hide();
  bool isVisible() const;
  static void hideAny(QWidget *context) { OnboardingOverlay::hideAny(context); }

private:
  QPointer<OnboardingOverlay> m_overlay;
  uint64_t m_calls = 0;
};

// Step 1 on the projects list: a tap on the sample project closes the tour and runs `onTap`;
// "Skip tutorial" runs `onSkip`.
OnboardingStep projectsSteps(QWidget *target, int64_t totalSteps, std::function<void()> onTap,
                             std::function<void()> onSkip);
// Step 2 on the project's pages: a tap on the first page closes the tour and runs `onTap`.
OnboardingStep projectDetailSteps(QWidget *target, int64_t totalSteps, std::function<void()> onTap);

// The canvas and calculator steps.
struct CanvasToolStepOptions {
  QString buttonText = "Next";
  QString imageAsset;
  bool interceptHoleTap = false;
  std::function<void()> onHoleTap;
  std::function<void()> onNext;
  bool requireHoleTap = false;
  bool showNext = false;
  bool triggerOnNextOnOverlayTap = false;
};
OnboardingStep canvasToolStep(bool advanceOnOverlayTap, const QString &body, const QString &counter,
                              QWidget *target, const QString &title,
                              CanvasToolStepOptions options = {});

} // namespace tavrin
