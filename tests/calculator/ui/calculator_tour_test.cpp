// The tour's calculator steps: over the desktop screen's column headers, ending at the cost
// header with "Done", and over the phone and tablet screens ending at their share button.
#include "accounts/model/onboarding.h"
#include "app/ui/app_theme.h"
#include "app/ui/layout_spec_scope.h"
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/calculator_screen_touch.h"
#include "calculator/ui/calculator_table.h"
#include "calculator/ui/calculator_tour.h"
#include "calculator_table_fixtures.h"
#include "fake_calculator_table_source.h"
#include "fake_share_sheet.h"
#include "fake_snackbar.h"
#include "screen_checks.h"
#include "shared/ui/onboarding_overlay.h"
#include "support/virtual_time.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test;

// Holds one screen in a window with the tour over it. The tour's timers run on a virtual clock
// that passUntil moves, so tests set the onboarding step with startAt, open a screen, then wait on
// conditions instead of sleeping.
class CalculatorTourTest : public ::testing::Test {
protected:
  // Closes the window while the source, mode, onboarding controller and clock that the screen and
  // tour refer to are all still alive.
  ~CalculatorTourTest() override { window.reset(); }

  // Called before a screen is opened, so the tour finds the onboarding already started and at this
  // step; the total is set before the move to the step.
  void startAt(int64_t step, int64_t total) {
    runTask(onboarding.maybeStart());
    onboarding.updateTotalSteps(total);
    runTask(onboarding.goTo(step));
  }
  void openDesktop(bool rows) {
    // Without rows only the items are cleared; the other sample inputs stay, which gives a table
    // that is open but still empty.
    CalculatorTableInputs inputs = sampleCalculatorInputs();
    if (!rows)
      inputs.items.clear();
    source.setInputs(std::move(inputs));
    auto *screen = new CalculatorScreenDesktop(source, mode, &snackbar);
    host(screen, {1280, 820});
    // The null stands where the tablet passes its share button: the desktop tour has no such step
    // and ends at the cost header.
    tour = new CalculatorTour(*screen, *screen->table(), nullptr, DeviceFormFactor::desktop,
                              onboarding, timers);
  }
  void openTablet() {
    CalculatorTableInputs inputs = sampleCalculatorInputs();
    inputs.pages.clear();
    inputs.singlePage = true;
    source.setInputs(std::move(inputs));
    CalculatorTouchHooks hooks{.back = [] {},
                               .buildItemPanel = [](bool) { return new QLabel("panel"); },
                               .exportInputs = [] { return ExportToExcelInputs{}; },
                               .shareSheet = std::make_shared<FakeShareSheet>()};
    auto *screen = new CalculatorScreenTablet(source, mode, &snackbar, hooks);
    host(screen, {1024, 1366});
    // The share button is the anchor of the tablet's fourth and last step.
    tour = new CalculatorTour(*screen, *screen->table(), screen->exportAction()->button(),
                              DeviceFormFactor::tablet, onboarding, timers);
  }
  // Shows and settles the screen before returning, so the headers have their sizes by the time the
  // tour is built over them.
  void host(QWidget *screen, QSize size) {
    window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LayoutSpecScope(screen));
    window->resize(size);
    window->show();
    settleScreen();
  }
  // Lets the tour's time pass, 10 ms a real millisecond, until `done` (at most `limitMs` of
  // real time; the overlay's own show delay runs on the real clock).
  bool passUntil(const std::function<bool()> &done, int limitMs = 5000) {
    QElapsedTimer real;
    real.start();
    while (real.elapsed() < test::scaled(std::chrono::milliseconds(limitMs)).count()) {
      // Asked before the clock moves, so a condition that already holds costs no tour time.
      if (done())
        return true;
      clock.advance(std::chrono::milliseconds(10));
      QCoreApplication::processEvents();
      // Gives the delays that run on the real clock time to pass, and keeps the loop from
      // spinning.
      QThread::msleep(1);
    }
    // A last look, for a condition met by the final round of events just as the limit ran out.
    return done();
  }
  bool showsCounter(const QString &counter) {
    return passUntil([&] {
      OnboardingOverlay *overlay = tour->overlay();
      // The counter is read only while the tour is visible; before that the bubble is not searched
      // for it.
      return overlay->isTourVisible() &&
             overlay->bubble()->findChild<QLabel *>("onboardingCounter")->text() == counter;
    });
  }
  // Looked up on each call, so a test never holds on to a button from an earlier step.
  QPushButton *nextButton() const {
    return tour->overlay()->bubble()->findChild<QPushButton *>("onboardingNext");
  }
  // The tour's screenshot once its step has faded in whole, the bubble showing.
  void grab(const QString &name) {
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      settleScreen();
      OnboardingOverlay *overlay = tour->overlay();
      // Settling alone is not enough, as the reveal runs over time; the picture waits for a value
      // of exactly 1.0.
      ASSERT_TRUE(passUntil([&] {
        return overlay->isTourVisible() && overlay->bubble()->isVisible() &&
               overlay->revealed() == 1.0;
      }));
      EXPECT_FALSE(grabToPng(*window, name + (dark ? "_dark" : "_light")).path.isEmpty());
    }
    AppTheme::light().apply();
  }

  // Order matters here: the controller is built on the storage and the timer factory on the clock,
  // so each must come after what it uses.
  MemoryOnboardingStorage storage;
  OnboardingController onboarding{storage};
  VirtualClock clock;
  VirtualTimerFactory timers{clock};
  FakeTableSource source;
  FakeSnackbar snackbar;
  StateHolder<CalculatorMode> mode{CalculatorMode::pricing};
  std::unique_ptr<QWidget> window;
  // Not owned here, and not to be used once the window has been reset.
  CalculatorTour *tour = nullptr;
};

TEST_F(CalculatorTourTest, TheDesktopTourWalksTheHeadersAndEndsAtCostWithDone) {
  startAt(9, 12);
  openDesktop(true);
  // Set up at step 9 of 12, the onboarding is moved by the tour to its own first step and total,
  // 11 of 14.
  ASSERT_TRUE(showsCounter("11/14"));
  EXPECT_EQ(onboarding.state().step, 11);
  EXPECT_EQ(onboarding.state().totalSteps, 14);
  OnboardingOverlay *overlay = tour->overlay();
  QWidget *item = tour->headerAnchor(CalculatorTableModel::item);
  EXPECT_EQ(item->objectName(), "calc_item_header");
  EXPECT_EQ(overlay->holeRect().size(),
            QSizeF(tour->headerAnchor(CalculatorTableModel::item)->size()));
  // As wide as its column, which fills its share of the window.
  const auto *header = qobject_cast<QHeaderView *>(item->parentWidget()->parentWidget());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(item->width(), header->sectionSize(CalculatorTableModel::item));
  // Wider than its starting width, which shows the column has grown with the window.
  EXPECT_GT(item->width(), int(kCalculatorStartWidths[0]));
  grab("calculator_tour_desktop_item");
  nextButton()->click();
  ASSERT_TRUE(showsCounter("12/14"));
  // Polled, because the controller's step may follow the overlay's counter a little later.
  EXPECT_TRUE(passUntil([&] { return onboarding.state().step == 12; }));
  nextButton()->click();
  ASSERT_TRUE(showsCounter("13/14"));
  EXPECT_EQ(overlay->stepCount(), 3);
  // The counter reads 13/14, yet this is the last of the three desktop steps, so the button
  // already says "Done".
  EXPECT_EQ(nextButton()->text(), "Done");
  nextButton()->click();
  EXPECT_FALSE(overlay->isTourVisible());
  EXPECT_TRUE(passUntil([&] { return onboarding.state().completed; }));
}

TEST_F(CalculatorTourTest, TheDesktopTourWaitsForRows) {
  startAt(11, 14);
  openDesktop(false);
  // At 10 ms of tour time for each real millisecond at most, 600 ms gives the tour up to about 6
  // seconds in which it must not appear.
  EXPECT_FALSE(passUntil([&] { return tour->overlay()->isTourVisible(); }, 600));
  // The rows arrive on the screen already open, and the waiting tour has to notice them.
  source.setInputs(sampleCalculatorInputs());
  EXPECT_TRUE(showsCounter("11/14"));
}

TEST_F(CalculatorTourTest, AnOverlayTapAtTheDesktopCostStepFinishes) {
  startAt(13, 14);
  openDesktop(true);
  ASSERT_TRUE(showsCounter("11/14"));
  // The tour opened at 11/14 despite the stored step 13. Indexes count from 0, so 2 is the third
  // step, the cost header.
  tour->overlay()->showFromIndex(2);
  // A tap on the overlay near its corner, not on a button of the bubble.
  QTest::mouseClick(tour->overlay(), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_FALSE(tour->overlay()->isTourVisible());
  EXPECT_TRUE(passUntil([&] { return onboarding.state().completed; }));
}

TEST_F(CalculatorTourTest, TheTabletCountsElevenToFourteenAndEndsAtTheShareButton) {
  startAt(8, 14);
  openTablet();
  const int columns[] = {CalculatorTableModel::item, CalculatorTableModel::qty,
                         CalculatorTableModel::cost};
  int index = 0;
  for (const QString counter : {"11/14", "12/14", "13/14"}) {
    ASSERT_TRUE(showsCounter(counter));
    // The index moves on once a pass, keeping the columns in step with the counters: item, qty,
    // cost.
    EXPECT_EQ(tour->overlay()->holeRect().size(),
              QSizeF(tour->headerAnchor(columns[index++])->size()));
    // The cost step says "Next" here too, as the share button still follows it.
    EXPECT_EQ(nextButton()->text(), "Next");
    nextButton()->click();
  }
  ASSERT_TRUE(showsCounter("14/14"));
  OnboardingOverlay *overlay = tour->overlay();
  EXPECT_EQ(overlay->bubble()->accessibleName(), "Export to excel");
  QWidget *share = window->findChild<CalculatorExportAction *>()->button();
  EXPECT_EQ(overlay->holeRect().size(), QSizeF(share->size()));
  EXPECT_TRUE(passUntil([&] { return onboarding.state().step == 14; }));
  grab("calculator_tour_tablet_share");
  nextButton()->click();
  EXPECT_TRUE(passUntil([&] { return onboarding.state().completed; }));
}

TEST_F(CalculatorTourTest, LeavingByBackMidTourCompletesItWithTheScreen) {
  startAt(11, 14);
  openTablet();
  ASSERT_TRUE(showsCounter("11/14"));
  nextButton()->click();
  EXPECT_TRUE(passUntil([&] { return onboarding.state().step == 12; }));
  // Going back hides the tour at once but does not complete it; that comes only after the window
  // is gone.
  tour->popped();
  EXPECT_FALSE(tour->overlay()->isTourVisible());
  EXPECT_FALSE(onboarding.state().completed);
  window.reset();
  EXPECT_TRUE(passUntil([&] { return onboarding.state().completed; }));
}

TEST_F(CalculatorTourTest, AClosedScreenLeavesATourNotYetAtItsEndRunning) {
  startAt(11, 14);
  openTablet();
  ASSERT_TRUE(showsCounter("11/14"));
  // Closed without popped being called first, so the onboarding must stay active.
  window.reset();
  // The condition is never met on purpose: the full 300 ms pass, so that a late completion would
  // have time to show up.
  passUntil([] { return false; }, 300);
  EXPECT_TRUE(onboarding.state().active);
  EXPECT_FALSE(onboarding.state().completed);
}

} // namespace
} // namespace tavrin
