// The export dialog: texts by mode, the partial notice, a written file, and a failed export that
// leaves the dialog usable.
#include "calculator/ui/export_to_excel_view.h"

#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "app/ui/snackbar_host.h"
#include "cloud_fixture.h"
#include "fake_save_dialog.h"
#include "screen_checks.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test;

// One linear row on one page, so the grouped file has a single page line and a single item line to
// look for. hasMore becomes hasMorePages, the one input that differs between the tests; with false
// the dialog has no exportNotice label.
ExportToExcelInputs volumeInputs(bool hasMore) {
  VolumeCalculatorItem item;
  item.id = "r1";
  item.pageUid = "P1";
  item.pageName = "Level 1";
  item.measurement.measurementType = CanvasMeasurmentType::linearMeasurement;
  item.name = "Footing";
  item.qty = 10;
  item.unit = "FT";
  ProjectPage page;
  page.uid = "P1";
  page.name = "Level 1";
  return {.mode = CalculatorMode::volume,
          .volumeItems = {item},
          .pages = {page},
          .grouped = true,
          .hasMorePages = hasMore};
}

class ExportViewTest : public ::testing::Test {
protected:
  ExportViewTest() {
    AppTheme::light().apply();
    window.resize(1280, 820);
    new QVBoxLayout(&window);
    snackbars = new SnackbarHost(&window);
    window.show();
  }
  ExportToExcelView *open(ExportToExcelInputs inputs) {
    // The modal takes the raw pointer and the tests never delete it, so they watch the view
    // through a QPointer.
    auto *view = new ExportToExcelView(std::move(inputs), dialog, true);
    Methods::openAdaptiveModal(&window, view);
    settleScreen();
    return view;
  }

  // Members are destroyed in reverse order, so the window and its child widgets go before the fake
  // dialog and the directory.
  QTemporaryDir dir;
  std::shared_ptr<FakeSaveDialog> dialog = std::make_shared<FakeSaveDialog>();
  QWidget window;
  SnackbarHost *snackbars;
};

TEST_F(ExportViewTest, ExportWritesTheGroupedVolumeFileAndCloses) {
  // The answer has no extension; the file opened below is "take-off.csv", so the export has to add
  // it.
  dialog->answer = dir.filePath("take-off");
  QPointer<ExportToExcelView> view = open(volumeInputs(false));
  EXPECT_TRUE(view->findChildren<QLabel *>("exportNotice").isEmpty());
  view->exportButton()->click();
  // The export goes on after the click returns, so its end is waited for: a null QPointer means
  // the dialog closed and was deleted.
  EXPECT_TRUE(view->isExporting());
  ASSERT_TRUE(waitUntil([&] { return view.isNull(); }));
  ASSERT_EQ(dialog->requests.size(), 1u);
  EXPECT_EQ(dialog->requests[0].suggestedName, "volume_export.csv");
  EXPECT_EQ(dialog->requests[0].title, "Save Volume Export");
  QFile file(*dialog->answer + ".csv");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFItem,Qty,Units,Material,"));
  const QString text = QString::fromUtf8(bytes);
  // The page line fills only its first column, and the quantity 10 is written with two decimals.
  EXPECT_TRUE(text.contains("\r\nLevel 1,,,,,,,\r\nFooting,10.00,FT,"));
}

TEST_F(ExportViewTest, FailedExportKeepsTheDialogOpenAndSaysWhy) {
  dialog->fails = true;
  QPointer<ExportToExcelView> view = open(volumeInputs(true));
  view->exportButton()->click();
  // A dialog that closed also ends the wait, so the next assertion reports it and no null view is
  // dereferenced.
  ASSERT_TRUE(waitUntil([&] { return !view || !view->isExporting(); }));
  ASSERT_FALSE(view.isNull());
  EXPECT_FALSE(view->exportButton()->isLoading());
  ASSERT_TRUE(waitUntil([&] { return snackbars->current() != nullptr; }));
  EXPECT_EQ(snackbars->current()->text, "Export failed: disk full");
  // The button works again.
  view->exportButton()->click();
  // The first click left one request, so a second one shows that the button started a new export.
  ASSERT_TRUE(waitUntil([&] { return dialog->requests.size() == 2; }));
}

TEST(ExportViewTexts, FollowModeAndFormFactor) {
  EXPECT_EQ(ExportToExcelView::titleText(CalculatorMode::pricing, true),
            "Export sheet to MS Excel");
  EXPECT_EQ(ExportToExcelView::titleText(CalculatorMode::volume, false),
            "Export volume sheet to ms. Excel");
  EXPECT_EQ(ExportToExcelView::noticeText(CalculatorMode::pricing),
            "This export includes only the calculator pages currently loaded.");
  EXPECT_EQ(ExportToExcelView::descriptionText(CalculatorMode::volume, true),
            "You’re about to export this volume table to an Excel-compatible CSV file.");
}

TEST(ExportViewLook, DialogWithPartialNotice) {
  walkScreen("calculator_export_dialog_partial", [](QWidget &window) {
    Methods::openAdaptiveModal(
        &window,
        new ExportToExcelView(volumeInputs(true), std::make_shared<FakeSaveDialog>(), true),
        {.maxWidth = 452});
  });
}

} // namespace
} // namespace tavrin
