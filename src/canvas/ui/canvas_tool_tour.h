// The tour's canvas steps over a tablet or phone canvas screen: a bubble at a time over the
// share button, the scale tool, the Linear, Area and Count tools and the calculator entry, and
// on phones the two choices of the scale sheet between Scale and Linear.
#pragma once

#include "canvas/model/canvas_tool_tour.h"
#include "domain/responsive_context.h"
#include "shared/ui/onboarding_overlay.h"
#include "support/task_scope.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace tavrin {

class CanvasTouchScreenCore;

// Finds its anchors by object name within the screen (see `canvasTourAnchorName`), and the
// scale sheet's within the sheet. The screen tells it each change of its state; it hides when
// the screen hides or goes.
class CanvasToolTour : public QObject {
  Q_OBJECT
public:
  struct ScreenState {
    bool toolsVisible = false; // tablet: viewing with no add-point panel; phone: the tool row
    bool hasScale = false;     // the open page's scale is set
    bool hasPdfGeometry = false;
    bool operator==(const ScreenState &) const = default;
  };
  // Phones: opens the scale option sheet over the screen and hands it back.
  using ScaleSheetOpener = std::function<QWidget *()>;

  CanvasToolTour(QWidget &screen, DeviceFormFactor form, OnboardingController &onboarding,
                 TimerFactory &timers = TimerFactory::system(),
                 ScaleSheetOpener openScaleSheet = {});
  ~CanvasToolTour() override;

  // Runs the show rule for the screen as it is now.
  void setScreenState(const ScreenState &state);
  OnboardingOverlay *overlay() const { return m_overlay; }
  const CanvasTourSteps &steps() const { return m_steps; }
  bool scaleSheetOpen() const { return m_sheetOpen; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void update();
  void rebuildSteps();
  void applySteps();
  OnboardingStep toOverlayStep(int index);
  std::vector<OnboardingStep> overlaySteps();
  QWidget *anchor(CanvasTourAnchor anchor) const;
  QWidget *anchorOf(int index) const;
  QCoro::Task<void> showWhenReady(int index, uint64_t request);
  QCoro::Task<void> requestShow(int index, uint64_t request);
  bool requestStands(uint64_t request) const;
  void bubbleShown(int index);
  void closeAndAdvance();
  QCoro::Task<void> scheduleGoToScaleStep();
  QCoro::Task<void> openScaleSheetThenShowSubstep1();
  void closeScaleSheetIfOpen();
  void ratioNext(int index);
  void log(const QString &line) const;
  bool tablet() const { return m_form == DeviceFormFactor::tablet; }
  bool routeCurrent() const;

  QWidget &m_screen;
  DeviceFormFactor m_form;
  OnboardingController &m_onboarding;
  TimerFactory &m_timers;
  ScaleSheetOpener m_openScaleSheet;
  QPointer<OnboardingOverlay> m_overlay; // lives in the window, may go first
  OnboardingOverlayController *m_show;
  ScreenState m_state;
  CanvasTourSteps m_steps;
  int64_t m_lastRequestedStep = -1;
  uint64_t m_requests = 0; // show requests so far; only the newest goes on
  bool m_startedAtStep3 = false;
  bool m_sheetOpen = false;
  QPointer<QWidget> m_sheet;
  TaskScope m_tasks; // last: the tour's waits stop touching it once it goes
};

// The tour over a touch canvas screen built on `core`, in the core's form; the phone's scale
// sub-steps open the scale option sheet over the screen. None while nobody is signed in.
CanvasToolTour *attachCanvasToolTour(QWidget &screen, CanvasTouchScreenCore &core);
// The screen's state as the tour reads it: `toolsVisible` as the screen says, the scale and the
// PDF geometry of the open page.
CanvasToolTour::ScreenState canvasTourState(const CanvasTouchScreenCore &core, bool toolsVisible);

} // namespace tavrin
