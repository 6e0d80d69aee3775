/*
 * Drives one form inside a modal through refused input, a submission that fails and one that
 * succeeds. The callback is a coroutine that records what it was handed and then waits for a
 * signal, so the test decides when each attempt ends and, through a flag, how. The form must
 * outlive the failure and be deleted after the success.
 */
#include "app/ui/custom_text_field.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "shared/ui/create_build_item_veiw.h"
#include "test_support.h"

#include <QCoro/QCoroSignal>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavrin {
namespace {

// Releases a waiting submission.
class Release : public QObject {
  Q_OBJECT
signals:
  void go();
};

TEST(CreateBuildItemVeiw, OneSubmissionAtATimeClosingOnlyAfterSuccess) {
  QWidget window;
  window.resize(1000, 700);
  window.show();
  Release release;
  bool fail = true;
  std::vector<CreateBuildItemVeiw::Submission> seen;
  CreateBuildItemVeiw::Options options;
  options.title = "Rename part";
  options.buttonLabel = "Save name";
  options.initialName = "Bay";
  options.showCost = true;
  options.initialCost = 12.5;
  options.showMarkup = true;
  // Turns null when the form is deleted, which is how the last wait sees it close.
  QPointer<CreateBuildItemVeiw> form = new CreateBuildItemVeiw(
      options, [&](CreateBuildItemVeiw::Submission submission) -> QCoro::Task<void> {
        seen.push_back(submission);
        co_await qCoro(&release, &Release::go);
        // Read after the wait, so the flag's value when the signal arrives decides the outcome.
        if (fail)
          throw std::runtime_error("offline");
      });
  Methods::openAdaptiveModal(&window, form);
  EXPECT_EQ(form->costField()->text(), "12.50");

  // An amount that does not read is refused where it was typed; an empty one is no amount.
  for (CustomTextField *field : {form->costField(), form->markupField()}) {
    field->lineEdit()->setText(field == form->costField() ? "3.5x0" : "abc15");
    form->submitButton()->click();
    EXPECT_FALSE(form->isSubmitting());
    EXPECT_EQ(field->errorText(), "Enter a valid number");
    // The cost swaps one bad text for another while the markup becomes a valid 15, so the next
    // click is refused over the cost alone.
    field->lineEdit()->setText(field == form->costField() ? " abc " : "15");
  }
  form->submitButton()->click();
  EXPECT_FALSE(form->isSubmitting());
  EXPECT_TRUE(seen.empty());
  form->costField()->lineEdit()->clear();
  form->submitButton()->click();
  form->submitButton()->click(); // ignored while the first runs
  EXPECT_TRUE(form->isSubmitting());
  // The signal is not remembered: it ends a submission only if the click has already brought the
  // callback to its wait.
  emit release.go();
  ASSERT_TRUE(test::waitUntil([&] { return !form->isSubmitting(); }));
  ASSERT_TRUE(form); // a failed submission keeps the form open
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "Bay");
  EXPECT_FALSE(seen[0].cost);
  EXPECT_EQ(seen[0].markup, 15);
  EXPECT_TRUE(form->costField()->errorText().isEmpty());

  fail = false;
  form->submitButton()->click();
  emit release.go();
  EXPECT_TRUE(test::waitUntil([&] { return form.isNull(); }));
  EXPECT_EQ(seen.size(), 2u);
}

} // namespace
} // namespace tavrin

#include "create_build_item_veiw_test.moc"
