/*
 * Shows the view for each listed problem in the light and dark themes and checks its text, its
 * repair button and the room given to the message. A second test then drives the repair button
 * through a request, a running repair and a failure, counting the signals sent.
 */
#include "app/model/local_data_problem_text.h"
#include "app/ui/app_theme.h"
#include "app/ui/local_data_problem_view.h"
#include "app/ui/primary_button.h"
#include "widget_grab.h"

#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(LocalDataProblemView, SaysWhatHappenedAndOffersRepairOnlyForADamagedFile) {
  const struct {
    LocalDataProblem problem;
    const char *name;
  } cases[] = {{LocalDataProblem::damaged, "damaged"},
               {LocalDataProblem::newerVersion, "newer_version"},
               {LocalDataProblem::diskFull, "disk_full"},
               {LocalDataProblem::notWritable, "not_writable"}};
  for (const auto &c : cases) {
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      LocalDataProblemView view(c.problem);
      view.resize(900, 600);
      // Layout needs a shown view: the label's height is compared with what its text needs at its
      // real width.
      view.show();
      EXPECT_EQ(view.message(), localDataProblemText(c.problem));
      EXPECT_EQ(view.repairButton() != nullptr, c.problem == LocalDataProblem::damaged);
      // Every wrapped line of the message is shown.
      const QLabel *label = view.findChild<QLabel *>();
      ASSERT_NE(label, nullptr);
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << c.name;
      const auto grab = test::grabToPng(
          view, QString("local_data_problem_%1_%2").arg(c.name, dark ? "dark" : "light"));
      EXPECT_GT(grab.colours, 2);
    }
  }
  // The theme outlives each view, so the light one is put back for tests that run later in this
  // process.
  AppTheme::light().apply();
}

TEST(LocalDataProblemView, RepairIsAskedOnceWhileItRunsAndAFailureSaysWhy) {
  LocalDataProblemView view(LocalDataProblem::damaged);
  QSignalSpy asked(&view, &LocalDataProblemView::repairRequested);
  view.repairButton()->click();
  EXPECT_EQ(asked.count(), 1);
  view.setRepairing(true);
  view.repairButton()->click();
  EXPECT_EQ(asked.count(), 1);
  // Reporting the failure also ends the repairing state: without a call to setRepairing(false),
  // the next click raises the count from 1 to 2.
  view.showRepairFailure("The repair failed: no space");
  EXPECT_TRUE(view.message().endsWith("The repair failed: no space"));
  view.repairButton()->click();
  EXPECT_EQ(asked.count(), 2);
}

} // namespace
} // namespace tavrin
