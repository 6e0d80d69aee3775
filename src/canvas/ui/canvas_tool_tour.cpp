/*
 * Runs the canvas part of an onboarding flow as bubbles over a screen's widgets. Changes of the
 * flow, of the state the screen hands in and of the screen's visibility meet in update(), which
 * rebuilds the steps, applies the show rule and starts a delayed request for a flow step it has
 * not asked for yet. The request waits for the bubble's anchor widget, gives the overlay its steps
 * and shows one by index. The overlay then reports the shown bubble and bubbleShown() moves the
 * flow on to match; m_lastRequestedStep keeps that move from starting the same show again. The
 * scale entry bubble takes another path, through a sheet whose widgets are anchors too.
 */
#include "canvas/ui/canvas_tool_tour.h"

#include "app/model/app_container.h"
#include "app/model/timed_wait.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/modals.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_session.h"
#include "canvas/ui/canvas_touch_screen_core.h"
#include "canvas/ui/scale_sheets.h"

#include <QDebug>
#include <QEvent>
#include <QTimer>

namespace tavrin {
namespace {

constexpr std::chrono::milliseconds kShowDelay{120};
// Applies to each of the two waits on the sheet's anchor in turn, so it may get 25 tries to be
// ready and 25 more to be stable.
constexpr int kSheetAnchorTries = 25;

QString tourFlag(bool value) { return value ? "true" : "false"; }

// Gives no rect for a widget that is gone or hidden, which the anchor waits read as not there yet.
// The QPointer matters because the probes run again over several turns of the event loop, and the
// widget may be deleted between two of them. The position is global, so it also changes when a
// parent moves.
std::optional<QRectF> tourGlobalRect(QPointer<QWidget> widget) {
  if (!widget || !widget->isVisible())
    return std::nullopt;
  return QRectF(QPointF(widget->mapToGlobal(QPoint(0, 0))), QSizeF(widget->size()));
}

// For the log lines. One side above zero is enough: a widget of 0 by 10 reads as ready, one of 0
// by 0 does not.
QString tourNodeReadyStr(QWidget *widget) {
  const std::optional<QRectF> rect = tourGlobalRect(widget);
  return rect && std::max(rect->width(), rect->height()) > 0 ? "ready" : "not-ready";
}

QString tourDebugLabel(QWidget *widget) { return widget ? widget->objectName() : "null"; }

} // namespace

// The screen is the QObject parent, so the tour goes with it. The steps built here come from a
// default ScreenState; the real state arrives with setScreenState().
CanvasToolTour::CanvasToolTour(QWidget &screen, DeviceFormFactor form,
                               OnboardingController &onboarding, TimerFactory &timers,
                               ScaleSheetOpener openScaleSheet)
    : QObject(&screen), m_screen(screen), m_form(form), m_onboarding(onboarding), m_timers(timers),
      m_openScaleSheet(std::move(openScaleSheet)), m_overlay(new OnboardingOverlay(&screen)),
      m_show(new OnboardingOverlayController(m_overlay, this)) {
  m_overlay->setObjectName("canvas_onboarding");
  connect(m_overlay, &OnboardingOverlay::shown, this, &CanvasToolTour::bubbleShown);
  connect(&onboarding, &OnboardingController::stateChanged, this, &CanvasToolTour::update);
  // routeCurrent() depends on the screen's visibility, which no signal reports here, so its show
  // and hide events are watched.
  screen.installEventFilter(this);
  rebuildSteps();
  if (tablet())
    // The tour arrives from the project's pages at step 2 and goes on here at step 3, once.
    QTimer::singleShot(0, this, [this] {
      // The flow is read when the timer fires, not when it is set, so a flow that ended or left
      // step 2 in between is not moved.
      const OnboardingFlow &flow = m_onboarding.state();
      if (m_startedAtStep3 || !flow.active || flow.completed || flow.step != 2)
        return;
      m_startedAtStep3 = true;
      m_onboarding.goToOrLog(3, lcCanvas);
    });
}

CanvasToolTour::~CanvasToolTour() {
  // The overlay is not a child of the tour and would otherwise stay up without anyone to answer
  // its callbacks. It may also have gone first, hence the check.
  if (m_overlay)
    m_overlay->dismiss();
}

bool CanvasToolTour::eventFilter(QObject *watched, QEvent *event) {
  // The screen shown again, or left: the rule decides once the change is done.
  if (watched == &m_screen && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
    QTimer::singleShot(0, this, &CanvasToolTour::update);
  // The base filter returns false, so the screen still gets its own show and hide events.
  return QObject::eventFilter(watched, event);
}

void CanvasToolTour::log(const QString &line) const { qCDebug(lcCanvasTouch).noquote() << line; }

// A widget's isVisible() is also false while an ancestor is hidden, so a screen inside a hidden
// page counts as left. A sheet lying over the screen does not change it.
bool CanvasToolTour::routeCurrent() const { return m_screen.isVisible(); }

// Runs the rule even for an unchanged state; update() does not ask twice in a row for the same
// flow step, so repeated calls start no second show.
void CanvasToolTour::setScreenState(const ScreenState &state) {
  m_state = state;
  update();
}

// On phones the list depends on the scale and the PDF geometry, so the same bubble can have
// another index once a scale is set. That is why indexes are worked out from the flow step at the
// time of a request.
void CanvasToolTour::rebuildSteps() {
  m_steps = tablet() ? tabletCanvasTourSteps()
                     : phoneCanvasTourSteps(m_state.hasScale, m_state.hasPdfGeometry);
}

void CanvasToolTour::update() {
  // Copied, because rebuildSteps() replaces m_steps and the comparison below needs the old
  // bubbles. A hidden overlay is left alone here: it gets its steps just before it is shown.
  const std::vector<CanvasTourBubble> before = m_steps.bubbles;
  rebuildSteps();
  const OnboardingFlow &flow = m_onboarding.state();
  if (m_overlay && m_overlay->isTourVisible() && before != m_steps.bubbles)
    applySteps();
  // Posted, because update() may itself be running from the flow's stateChanged and a direct
  // change would re-enter it. The total is captured by value, since m_steps may be rebuilt before
  // the timer fires.
  if (!tablet() && flow.active && m_steps.totalSteps != flow.totalSteps)
    QTimer::singleShot(
        0, this, [this, total = m_steps.totalSteps] { m_onboarding.updateTotalSteps(total); });
  const bool current = routeCurrent();
  const bool shouldShow = canvasTourShouldShow(flow, m_state.toolsVisible, current);
  const bool visible = m_show->isVisible();
  if (tablet())
    log(QString("[Tablet] Onboarding wrapper: active=%1 step=%2 shouldShow=%3 isCurrent=%4 "
                "steps=%5 visible=%6")
            .arg(tourFlag(flow.active))
            .arg(flow.step)
            .arg(tourFlag(shouldShow), tourFlag(current))
            .arg(m_steps.count())
            .arg(tourFlag(visible)));
  if (shouldShow && flow.step != m_lastRequestedStep) {
    // Set before the wait begins, so updates that arrive during it with the same flow step do not
    // start a second request.
    m_lastRequestedStep = flow.step;
    const int start = tablet() ? tabletCanvasTourStartIndex(flow.step)
                               : resolveCanvasTourStartIndex(m_steps, flow.step, flow.totalSteps);
    if (tablet())
      log("[Tablet] Request onboarding show. startIndex=" + QString::number(start) +
          " scale=" + tourNodeReadyStr(anchor(CanvasTourAnchor::scale)) +
          " linear=" + tourNodeReadyStr(anchor(CanvasTourAnchor::linear)) +
          " area=" + tourNodeReadyStr(anchor(CanvasTourAnchor::area)) +
          " count=" + tourNodeReadyStr(anchor(CanvasTourAnchor::count)) +
          " calc=" + tourNodeReadyStr(anchor(CanvasTourAnchor::calculator)));
    else
      log("[Canvas] showFromIndex request startIndex=" + QString::number(start));
    // Raising the counter makes any request still in its delay stale; requestStands() compares the
    // two numbers.
    runDetached(requestShow(start, ++m_requests), "Showing the canvas tour");
  } else if (!shouldShow && visible) {
    QTimer::singleShot(0, this, [this] {
      if (!tablet())
        log("[Canvas] Hiding onboarding (shouldShow=false)");
      m_show->hide();
    });
  }
}

// The delay gathers quick changes. If request 1 starts and request 2 follows 50 ms later, request
// 1 wakes after 120 ms, finds m_requests at 2 and ends without showing anything.
QCoro::Task<void> CanvasToolTour::requestShow(int index, uint64_t request) {
  co_await m_tasks.guard(delayFor(m_timers, kShowDelay));
  co_await showWhenReady(index, request);
}

bool CanvasToolTour::requestStands(uint64_t request) const {
  // A newer request, or the tools gone meanwhile, drops this one.
  return request == m_requests &&
         canvasTourShouldShow(m_onboarding.state(), m_state.toolsVisible, routeCurrent());
}

// Scale sheet anchors are looked up in the sheet and not in the screen, so they are null until
// openScaleSheetThenShowSubstep1() has set m_sheet.
QWidget *CanvasToolTour::anchor(CanvasTourAnchor which) const {
  const QString name = canvasTourAnchorName(which);
  if (isScaleSheetAnchor(which))
    return m_sheet ? m_sheet->findChild<QWidget *>(name) : nullptr;
  return m_screen.findChild<QWidget *>(name);
}

// An index outside the steps falls back to the scale tool's widget, so the wait still has
// something to look for.
QWidget *CanvasToolTour::anchorOf(int index) const {
  if (index < 0 || index >= m_steps.count())
    return anchor(CanvasTourAnchor::scale);
  return anchor(m_steps.bubbles[size_t(index)].anchor);
}

QCoro::Task<void> CanvasToolTour::showWhenReady(int index, uint64_t request) {
  if (!requestStands(request))
    co_return;
  QPointer<QWidget> target = anchorOf(index);
  const bool onTablet = tablet();
  // The wait can call onTry after the tour has been destroyed. The token is captured by value and
  // asked first, before anything is read through `this`.
  const TaskScope::Lifetime alive = m_tasks.lifetime();
  AnchorPoll poll{
      .maxTries = onTablet ? kTabletAnchorTries : kPhoneAnchorTries,
      .onTry =
          [this, alive, target, index, onTablet](int attempt, bool ready) {
            if (alive.ended())
              return;
            if (onTablet)
              log(QString("[Tablet] wait target idx=%1 try=%2 ready=%3 node=%4 %5")
                      .arg(index)
                      .arg(attempt)
                      .arg(tourFlag(ready), tourDebugLabel(target), tourNodeReadyStr(target)));
            else
              log(QString("[Canvas] target \"%1\" ready=%2 (try=%3)")
                      .arg(tourDebugLabel(target), tourFlag(ready))
                      .arg(attempt));
          },
      .alive = [alive] { return !alive.ended(); }};
  // An anchor that never settles does not hold the tour up.
  co_await m_tasks.guard(waitFocusReady(
      m_timers, [target] { return tourGlobalRect(target); }, poll));
  // The wait spans several turns of the event loop, and the screen may have been left meanwhile.
  if (!routeCurrent())
    co_return;
  // Looks the anchors up again, so the overlay gets the widgets that exist after the wait.
  applySteps();
  if (!onTablet) {
    m_show->showFromIndex(index, 0);
    co_return;
  }
  log("[Tablet] overlay.showFromIndex(" + QString::number(index) + ")");
  // A show that cannot find its step falls back to handing the overlay its steps afresh.
  m_show->showFromIndex(index, 0, [this, alive, index](const QString &why) {
    if (alive.ended())
      return;
    log("[Tablet] overlay.showFromIndex threw: " + why);
    log("[Tablet] fallback showWithSteps(" + QString::number(index) + ")");
    std::vector<OnboardingStep> steps = overlaySteps();
    // The index was chosen before the steps were built afresh, and the list may be shorter now:
    // index 5 with 5 steps is refused, index 4 is shown.
    if (!m_overlay || index >= int(steps.size()))
      return log(QString("[Tablet] showWithSteps fallback threw: no tour step %1 of %2")
                     .arg(index)
                     .arg(steps.size()));
    m_overlay->showWithSteps(index, std::move(steps));
  });
}

void CanvasToolTour::applySteps() {
  if (m_overlay)
    m_overlay->setSteps(overlaySteps());
}

// Keeps the order of m_steps.bubbles, so an overlay index is also a bubble index; bubbleShown()
// and ratioNext() rely on that.
std::vector<OnboardingStep> CanvasToolTour::overlaySteps() {
  std::vector<OnboardingStep> steps;
  for (int index = 0; index < m_steps.count(); ++index)
    steps.push_back(toOverlayStep(index));
  return steps;
}

OnboardingStep CanvasToolTour::toOverlayStep(int index) {
  const CanvasTourBubble &bubble = m_steps.bubbles[size_t(index)];
  CanvasToolStepOptions options{.imageAsset = bubble.imageAsset};
  bool advanceOnOverlayTap = true;
  switch (bubble.kind) {
  case CanvasTourBubble::Kind::standard:
    break;
  case CanvasTourBubble::Kind::withNext:
    options.showNext = true;
    // A tap on the dimmed area runs onNext as well as the button does, so ratioNext() has to tell
    // the two apart.
    options.triggerOnNextOnOverlayTap = true;
    if (bubble.anchor == CanvasTourAnchor::share)
      options.onNext = [this] { closeAndAdvance(); };
    else
      options.onNext = [this, index] { ratioNext(index); };
    break;
  case CanvasTourBubble::Kind::scaleEntry:
    options.requireHoleTap = options.interceptHoleTap = options.showNext = true;
    // The hole tap and Next share one action. Opening the sheet through the tour is what fills
    // m_sheet, without which the sheet's anchors could not be found.
    options.onHoleTap = options.onNext = [this] {
      runDetached(openScaleSheetThenShowSubstep1(), "Opening the tour's scale sheet");
    };
    break;
  case CanvasTourBubble::Kind::holeTap:
    options.requireHoleTap = true;
    // The one kind where a tap on the dimmed area does not move the tour on: the user has to tap
    // the highlighted tool.
    advanceOnOverlayTap = false;
    break;
  }
  // The anchor may be null here, as for a sheet bubble while no sheet is open. Setting the steps
  // again once the widget exists fills it in.
  return canvasToolStep(advanceOnOverlayTap, bubble.body, bubble.label, anchor(bubble.anchor),
                        bubble.title, std::move(options));
}

void CanvasToolTour::bubbleShown(int index) {
  if (index < 0 || index >= m_steps.count())
    return;
  const CanvasTourBubble &bubble = m_steps.bubbles[size_t(index)];
  // Past the scale sheet's choices the sheet goes.
  if (m_sheetOpen && !isScaleSheetAnchor(bubble.anchor))
    closeScaleSheetIfOpen();
  // The flow follows the bubbles, so a tour resumed later starts where it was left.
  const OnboardingFlow &flow = m_onboarding.state();
  // Moves the flow forwards and never back: with the flow at 5, a bubble of flow step 4 leaves it
  // at 5.
  if (flow.active && bubble.flowStep > flow.step) {
    // Must come before the move: the resulting stateChanged runs update(), which would otherwise
    // request the bubble that is already on screen.
    m_lastRequestedStep = bubble.flowStep;
    m_onboarding.goToOrLog(bubble.flowStep, lcCanvas);
  }
}

void CanvasToolTour::closeAndAdvance() {
  m_show->hide();
  // Step 4 asks for its bubble even when the flow is there already.
  m_lastRequestedStep = -1;
  QTimer::singleShot(0, this, [this] {
    runDetached(scheduleGoToScaleStep(), "Moving the canvas tour to the scale");
  });
}

QCoro::Task<void> CanvasToolTour::scheduleGoToScaleStep() {
  co_await m_tasks.guard(m_onboarding.goToOrLog(4, lcCanvas));
  // Called outright, so the show rule runs even if the move brought no stateChanged. If a
  // stateChanged already led to a request for step 4, this call finds it recorded and adds
  // nothing.
  update();
}

// `index` is the bubble the callback was built for. With index 2, the button finds the overlay
// still at 2 and next() takes it to 3; after a tap on the dimmed area it is at 3 already, and
// another next() would skip a bubble.
void CanvasToolTour::ratioNext(int index) {
  // The overlay moved on already when the tap fell on the dimmed area.
  const bool byButton = m_overlay && m_overlay->currentIndex() == index;
  log(byButton ? "[Canvas] DirectRatio: button Next -> close sheet + next"
               : "[Canvas] DirectRatio: overlay tap -> close sheet + next");
  closeScaleSheetIfOpen();
  if (byButton)
    m_overlay->next();
}

QCoro::Task<void> CanvasToolTour::openScaleSheetThenShowSubstep1() {
  m_show->hide();
  // With a scale set, or no way to open the sheet, the sheet's bubbles are passed over and the
  // flow goes straight to step 5. The step is recorded first so that update() leaves the show to
  // this method.
  if (m_state.hasScale || !m_openScaleSheet) {
    closeScaleSheetIfOpen();
    m_lastRequestedStep = 5;
    co_await m_tasks.guard(m_onboarding.goToOrLog(5, lcCanvas));
    const int start = resolveCanvasTourStartIndex(m_steps, 5, m_onboarding.state().totalSteps);
    co_await m_tasks.guard(delayFor(m_timers, kShowDelay));
    applySteps();
    m_show->showFromIndex(start, 0);
    co_return;
  }
  m_sheet = m_openScaleSheet();
  // Kept apart from m_sheet, which turns null by itself when the sheet is destroyed; the flag
  // stays until closeScaleSheetIfOpen() clears it.
  m_sheetOpen = !m_sheet.isNull();
  if (!m_sheetOpen)
    co_return;
  QPointer<QWidget> points = anchor(CanvasTourAnchor::scaleByPoints);
  const auto probe = [points] { return tourGlobalRect(points); };
  const TaskScope::Lifetime tour = m_tasks.lifetime();
  const auto alive = [tour] { return !tour.ended(); };
  const AnchorPoll ready{.maxTries = kSheetAnchorTries,
                         .onTry =
                             [this, tour, points](int attempt, bool ready) {
                               if (!tour.ended())
                                 log(QString("[OnboardingWait] \"%1\" ready=%2 (try=%3)")
                                         .arg(tourDebugLabel(points), tourFlag(ready))
                                         .arg(attempt));
                             },
                         .alive = alive};
  // Unlike showWhenReady(), this path shows no bubble if its anchor does not get ready and then
  // stable. The sheet itself stays open.
  if (!co_await m_tasks.guard(waitFocusReady(m_timers, probe, ready)))
    co_return;
  if (!co_await m_tasks.guard(
          waitFocusStable(m_timers, probe, {.maxTries = kSheetAnchorTries, .alive = alive})))
    co_return;
  // The sheet's widgets did not exist when the steps were last set, so the overlay needs them
  // again before the show.
  applySteps();
  // A negative pointsIndex means the steps have no such bubble; the index is then worked out from
  // flow step 4.
  m_show->showFromIndex(m_steps.pointsIndex >= 0 ? m_steps.pointsIndex
                                                 : resolveCanvasTourStartIndex(
                                                       m_steps, 4, m_onboarding.state().totalSteps),
                        0);
}

void CanvasToolTour::closeScaleSheetIfOpen() {
  log("[Canvas] closeScaleSheetIfOpen: open=" + tourFlag(m_sheetOpen) +
      " routeCtx=" + tourFlag(!m_sheet.isNull()));
  if (!m_sheetOpen)
    return;
  try {
    if (m_sheet) {
      const bool popped = ModalOverlay::pop(m_sheet);
      log("[Canvas] closing sheet via routeCtx, canPop=" + tourFlag(popped));
    }
  } catch (const std::exception &error) {
    log(QString("[Canvas] closeScaleSheetIfOpen ERROR: ") + error.what());
  }
  // Cleared whether the pop worked, found nothing or threw, so a later call returns early and does
  // not try the same sheet again.
  m_sheetOpen = false;
  m_sheet.clear();
}

// The screen owns the returned tour. Null means no onboarding controller was found, and callers
// have to allow for it.
CanvasToolTour *attachCanvasToolTour(QWidget &screen, CanvasTouchScreenCore &core) {
  // The screens are handed the signed-in user's scope; the root, were one handed, holds it.
  AppContainer *container = core.services().container;
  AppContainer *scope = container && container->userScope() ? container->userScope() : container;
  OnboardingController *onboarding = scope ? scope->find<OnboardingController>() : nullptr;
  if (!onboarding)
    return nullptr;
  const ScaleServices services{core.session(), core.services().snackbar};
  const DeviceFormFactor form =
      core.isTablet() ? DeviceFormFactor::tablet : DeviceFormFactor::phone;
  return new CanvasToolTour(screen, form, *onboarding, TimerFactory::system(),
                            // Locked: its choices wait while the tour points at them.
                            [screen = QPointer<QWidget>(&screen), services]() -> QWidget * {
                              // The opener may be called long after this function returned. A null
                              // result makes the tour stop before it waits for the sheet's
                              // anchors.
                              if (!screen)
                                return nullptr;
                              auto *sheet = new SetScaleOptionSheet(services, nullptr, true);
                              Methods::openAdaptiveModal(screen, sheet, scaleModalOptions());
                              return sheet;
                            });
}

// A snapshot that the tour copies: when the scale or the page changes, the screen has to build a
// new one and pass it to setScreenState().
CanvasToolTour::ScreenState canvasTourState(const CanvasTouchScreenCore &core, bool toolsVisible) {
  return {.toolsVisible = toolsVisible,
          .hasScale = core.pageHasScale(),
          .hasPdfGeometry = hasPdfGeometry(core.openPage())};
}

} // namespace tavrin
