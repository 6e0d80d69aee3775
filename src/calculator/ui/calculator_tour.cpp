/*
 * Points onboarding bubbles at empty widgets laid over the table's header cells and at the share
 * button, and moves the stored flow on as the user presses through them. The constructor places
 * the anchors and queues firstFrame, which lifts a flow below step 11 to 11; on desktop the
 * bubbles then wait for the table to have rows, elsewhere they start at once. Presses land in
 * stepNext, and the last one leads to finishOnboarding. The timed waits run through m_tasks, and
 * m_onboarding must not be touched once m_tasks has ended.
 */
#include "calculator/ui/calculator_tour.h"

#include "app/model/timed_wait.h"
#include "app/model/unhandled_errors.h"
#include "calculator/model/calculator_log.h"
#include "calculator/model/calculator_table_model.h"
#include "calculator/model/calculator_tour.h"
#include "calculator/ui/calculator_table.h"

#include <QDebug>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>

namespace tavrin {
namespace {

// Gives screen coordinates, or nothing while the widget is gone, hidden or empty; a header anchor
// 0 wide and 40 high counts as no target.
std::optional<QRectF> globalRectOf(QPointer<QWidget> widget) {
  if (!widget || !widget->isVisible() || widget->size().isEmpty())
    return std::nullopt;
  return QRectF(QPointF(widget->mapToGlobal(QPoint(0, 0))), QSizeF(widget->size()));
}

// Completes the tour; a failing store is reported and the screen goes on.
QCoro::Task<void> completeTour(OnboardingController &onboarding) {
  // Touches the controller alone, so it may still be running when the tour that started it is
  // gone.
  try {
    co_await onboarding.complete();
  } catch (const std::exception &error) {
    qCWarning(lcCalculator).noquote() << "[Onboarding] completion not saved: " << error.what();
  }
}

} // namespace

CalculatorTour::CalculatorTour(QWidget &screen, CalculatorTable &table, QWidget *share,
                               DeviceFormFactor form, OnboardingController &onboarding,
                               TimerFactory &timers)
    : QObject(&screen), m_screen(screen), m_table(table), m_share(share),
      m_desktop(form == DeviceFormFactor::desktop), m_onboarding(onboarding), m_timers(timers),
      m_overlay(new OnboardingOverlay(&screen)),
      m_show(new OnboardingOverlayController(m_overlay, this)) {
  m_overlay->setObjectName("calculator_onboarding");
  // The onboarding goes with the user's scope, which a sign-out ends before this screen goes: the
  // tour's work ends with it, and nothing of the tour touches it after.
  connect(&onboarding, &QObject::destroyed, this, [this] { m_tasks.end(); });
  QHeaderView *header = table.horizontalHeader();
  m_headerAnchors.assign(CalculatorTableModel::kColumnCount, nullptr);
  for (const auto &[column, name] :
       {std::pair{CalculatorTableModel::item, "calc_item_header"},
        std::pair{CalculatorTableModel::qty, "calc_qty_header"},
        std::pair{CalculatorTableModel::cost, "calc_cost_header"},
        std::pair{CalculatorTableModel::markup, "calc_markup_header"}}) {
    // The viewport owns the anchor, and its coordinates are the ones sectionViewportPosition
    // answers in.
    auto *anchor = new QWidget(header->viewport());
    anchor->setObjectName(name);
    // Presses fall through to the header, which can still be clicked and resized.
    anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child added to a parent already on screen stays hidden until shown, and globalRectOf would
    // then find no target.
    anchor->show();
    m_headerAnchors[size_t(column)] = anchor;
  }
  // Each of these signals can move or resize header cells; without one of them a bubble could
  // point at a cell's old place.
  connect(header, &QHeaderView::sectionResized, this, &CalculatorTour::placeAnchors);
  connect(header, &QHeaderView::geometriesChanged, this, &CalculatorTour::placeAnchors);
  connect(header, &QHeaderView::sectionCountChanged, this, &CalculatorTour::placeAnchors);
  connect(table.horizontalScrollBar(), &QScrollBar::valueChanged, this,
          &CalculatorTour::placeAnchors);
  placeAnchors();
  // The starting point for rowsChanged, which reacts only to a change from empty to filled; rows
  // already here are picked up by firstFrame.
  m_hadRows = rowsPresent();
  // Rows appearing are inserted into the table's model; read once the whole change is in.
  if (m_desktop)
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
      connect(table.model(), signal, this, &CalculatorTour::rowsChanged, Qt::QueuedConnection);
  QTimer::singleShot(0, this,
                     [this] { runDetached(firstFrame(), "Starting the calculator tour"); });
}

CalculatorTour::~CalculatorTour() {
  if (m_overlay)
    m_overlay->dismiss();
  // The controller may already be destroyed, so this check has to come before m_onboarding is
  // read.
  if (m_tasks.ended())
    return;
  const OnboardingFlow &flow = m_onboarding.state();
  // A tour not running is left as it is.
  if (flow.active && (m_finishing || flow.step >= flow.totalSteps))
    completeTour(m_onboarding);
}

QWidget *CalculatorTour::headerAnchor(int column) const {
  return column >= 0 && column < int(m_headerAnchors.size()) ? m_headerAnchors[size_t(column)]
                                                             : nullptr;
}

// Positions are relative to the viewport, so a column at 120 in a table scrolled by 150 gets its
// anchor at -30.
void CalculatorTour::placeAnchors() {
  const QHeaderView *header = m_table.horizontalHeader();
  for (int column = 0; column < int(m_headerAnchors.size()); ++column)
    if (QWidget *anchor = m_headerAnchors[size_t(column)])
      anchor->setGeometry(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                          header->viewport()->height());
}

bool CalculatorTour::rowsPresent() const { return !m_table.tableModel().inputs().items.empty(); }

// Going from 0 rows to 1 counts as appearing, from 3 to 4 does not. m_hadRows follows removals
// too, so a table emptied and refilled appears again, and m_started then prevents a second start.
void CalculatorTour::rowsChanged() {
  const bool rows = rowsPresent();
  const bool appeared = !m_hadRows && rows;
  m_hadRows = rows;
  if (appeared)
    QTimer::singleShot(0, this, &CalculatorTour::maybeStartOnboarding);
}

// With 14 total steps, leaving at step 14 completes the tour here. Leaving at step 12 only sets
// m_finishing, and the destructor completes it if the flow is still active.
void CalculatorTour::popped() {
  OnboardingOverlay::hideAny(&m_screen);
  m_finishing = true;
  if (m_tasks.ended())
    return;
  const OnboardingFlow &flow = m_onboarding.state();
  if (flow.active && flow.step >= flow.totalSteps)
    completeTour(m_onboarding);
}

QCoro::Task<void> CalculatorTour::firstFrame() {
  m_tasks.check();
  // The canvas's tour may still be up over the screen that opened this one.
  OnboardingOverlay::hideAny(&m_screen);
  const OnboardingFlow &flow = m_onboarding.state();
  // startCalculatorOnboarding gives up on a step below 11, so a flow that arrives at 9, say, has
  // to be moved on first.
  if (flow.active && flow.step < 11) {
    co_await m_tasks.guard(delayFor(m_timers, kStepDelay));
    co_await m_tasks.guard(m_onboarding.goToOrLog(11, lcCalculator));
  }
  if (m_desktop)
    maybeStartOnboarding();
  else
    co_await startCalculatorOnboarding();
}

void CalculatorTour::maybeStartOnboarding() {
  if (m_started || !rowsPresent())
    return;
  // Set before the coroutine runs, because firstFrame and rowsChanged can both get here. It stays
  // set if the start returns early, so a screen tries once.
  m_started = true;
  runDetached(startCalculatorOnboarding(), "Starting the calculator tour");
}

// The anchor is held by QPointer and the lifetime by value, so neither callback reaches into the
// tour while the wait is under way.
QCoro::Task<bool> CalculatorTour::waitFor(QWidget *anchor) {
  co_return co_await m_tasks.guard(waitForStableTargetRect(
      m_timers, [anchor = QPointer<QWidget>(anchor)] { return globalRectOf(anchor); },
      [alive = m_tasks.lifetime()] { return !alive.ended(); }));
}

QWidget *CalculatorTour::anchorNamed(const QString &name) const {
  if (name == "calculator_share_button")
    return m_share;
  for (QWidget *anchor : m_headerAnchors)
    if (anchor && anchor->objectName() == name)
      return anchor;
  return nullptr;
}

QCoro::Task<void> CalculatorTour::startCalculatorOnboarding() {
  m_tasks.check();
  const OnboardingFlow &flow = m_onboarding.state();
  std::vector<CalculatorTourStep> steps;
  if (m_desktop) {
    if (flow.totalSteps != OnboardingFlow::kMaxSteps)
      m_onboarding.updateTotalSteps(OnboardingFlow::kMaxSteps);
    if (!flow.active || flow.completed || flow.step < 11)
      co_return;
    // On desktop a header that cannot be found ends the attempt, while a missing share button only
    // changes which steps are built.
    for (int column :
         {CalculatorTableModel::item, CalculatorTableModel::qty, CalculatorTableModel::cost})
      if (!co_await waitFor(headerAnchor(column)))
        co_return;
    const bool shareFound = co_await waitFor(m_share);
    steps = calculatorTourSteps(shareFound);
  } else {
    const int64_t total =
        std::clamp(flow.totalSteps, OnboardingFlow::kMinSteps, OnboardingFlow::kMaxSteps);
    if (!flow.active || flow.completed || flow.step < 11)
      co_return;
    // The results do not hold the tour back.
    for (QWidget *anchor :
         {headerAnchor(CalculatorTableModel::item), headerAnchor(CalculatorTableModel::qty),
          headerAnchor(CalculatorTableModel::cost), headerAnchor(CalculatorTableModel::markup),
          m_share.data()})
      co_await waitFor(anchor);
    steps = calculatorTouchTourSteps(total);
  }
  // The overlay can go while the anchors are awaited.
  if (!m_overlay)
    co_return;
  std::vector<OnboardingStep> bubbles;
  for (int index = 0; index < int(steps.size()); ++index) {
    const CalculatorTourStep &step = steps[size_t(index)];
    // The press handler copies index and step, since the steps vector dies with this coroutine,
    // long before a press.
    bubbles.push_back(canvasToolStep(true, step.body, step.progressLabel, anchorNamed(step.anchor),
                                     step.title,
                                     {.buttonText = step.buttonLabel,
                                      .imageAsset = step.imageAsset,
                                      .onNext = [this, index, step] { stepNext(index, step); },
                                      .showNext = true,
                                      .triggerOnNextOnOverlayTap = step.nextOnOverlayTap}));
  }
  m_overlay->setSteps(std::move(bubbles));
  m_show->showFromIndex(0, kShowDelayMs);
}

// With bubble 1 pressed and the overlay still at 1, next() moves it to 2; if it is at 2 already, a
// second next() would skip a bubble. The last step leaves the overlay alone, because
// finishOnboarding hides it.
void CalculatorTour::stepNext(int index, const CalculatorTourStep &step) {
  if (m_tasks.ended())
    return;
  const bool last = !step.nextStep || step.finishAfterNext;
  // A tap on the dimmed area has moved the overlay on already; the button has not.
  if (!last && m_overlay && m_overlay->currentIndex() == index)
    m_overlay->next();
  if (step.nextStep)
    m_onboarding.goToOrLog(*step.nextStep, lcCalculator);
  if (last)
    runDetached(finishOnboarding(), "Finishing the calculator tour");
}

QCoro::Task<void> CalculatorTour::finishOnboarding() {
  // Set before the delay, so a tour destroyed during those 120 ms is still completed by the
  // destructor.
  m_finishing = true;
  m_show->hide();
  co_await m_tasks.guard(delayFor(m_timers, kFinishDelay));
  co_await completeTour(m_onboarding);
}

} // namespace tavrin
