// The tour's calculator steps over a pricing calculator screen: the item, quantity and cost
// column headers, then the share button (phones and tablets; the desktop screen has none, so
// its tour ends at the cost header with "Done").
#pragma once

#include "accounts/model/onboarding.h"
#include "calculator/model/calculator_table_rules.h"
#include "domain/responsive_context.h"
#include "shared/ui/onboarding_overlay.h"
#include "support/clock.h"
#include "support/coro.h"
#include "support/task_scope.h"

#include <QObject>
#include <QPointer>

namespace tavrin {

class CalculatorTable;

// Made with the screen, after its table; goes with it.
class CalculatorTour : public QObject {
  Q_OBJECT
public:
  static constexpr int kShowDelayMs = 160;
  static constexpr std::chrono::milliseconds kStepDelay{30};
  static constexpr std::chrono::milliseconds kFinishDelay{120};

  // `share` is the share button of phones and tablets, null on desktop.
  CalculatorTour(QWidget &screen, CalculatorTable &table, QWidget *share, DeviceFormFactor form,
                 OnboardingController &onboarding, TimerFactory &timers = TimerFactory::system());
  // Completes the tour when it was finishing or had reached its last step.
  ~CalculatorTour() override;

  OnboardingOverlay *overlay() const { return m_overlay; }
  // The widget over a column's header cell that a bubble points at ("calc_item_header", ...).
  QWidget *headerAnchor(int column) const;
  // The screen is left by its back button: the tour closes and is completed with the screen.
  void popped();

private:
  QCoro::Task<void> firstFrame();
  void maybeStartOnboarding();
  void rowsChanged();
  QCoro::Task<void> startCalculatorOnboarding();
  QCoro::Task<bool> waitFor(QWidget *anchor);
  QWidget *anchorNamed(const QString &name) const;
  void stepNext(int index, const CalculatorTourStep &step);
  QCoro::Task<void> finishOnboarding();
  void placeAnchors();
  bool rowsPresent() const;

  QWidget &m_screen;
  CalculatorTable &m_table;
  QPointer<QWidget> m_share;
  bool m_desktop;
  OnboardingController &m_onboarding;
  TimerFactory &m_timers;
  QPointer<OnboardingOverlay> m_overlay; // lives in the window, may go first
  OnboardingOverlayController *m_show;
  std::vector<QWidget *> m_headerAnchors; // by column, null for columns no step points at
  bool m_finishing = false;
  bool m_started = false;
  bool m_hadRows = false;
  TaskScope m_tasks; // last: the tour's waits stop touching it once it goes
};

} // namespace tavrin
