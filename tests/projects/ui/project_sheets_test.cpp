/*
 * Drives the create-project, add-page, page-actions and rename sheets by mouse and keyboard, and
 * checks both what they show and what reaches the database. A typical test queues an answer in
 * `sheetPicker`, taps a file option, waits for the controller's state to hold the file, taps the
 * main button and then waits for the sheet to close or report a failure. The controllers belong to
 * the fixture and outlive a sheet, so their state can be compared after it has gone. The answer
 * has to be queued before the tap that asks for it.
 */
#include "screen_fixture.h"
#include "sheets_fixture.h"

#include "accounts/ui/account_widgets.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/custom_text_field.h"
#include "app/ui/primary_button.h"
#include "app/ui/screen_registry.h"
#include "app/ui/settings_option_tile.h"
#include "projects/ui/create_project_sheet.h"
#include "projects/ui/file_option_view.h"
#include "projects/ui/page_sheets.h"
#include "projects/ui/progress_button.h"
#include "projects/ui/project_sheets.h"
#include "storage/local_queries.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <type_traits>

namespace tavrin::test {
namespace {

using Mode = ProgressButton::Mode;

// Sheets are mostly held in a QPointer, because a successful action closes and deletes them while
// the test still waits; the pointer then turns null instead of dangling.
class ProjectSheetsTest : public SheetsFixture {
protected:
  // Imperial is passed as the user's own system, so a test that ends with metric proves that a
  // chip was tapped.
  CreateProjectSheetView *openCreateSheet() {
    showCreateProjectSheet(&window, create, MeasurementSystem::imperial);
    return shown<CreateProjectSheetView>();
  }
  // QTest delivers the click before returning, so whatever the button does directly has already
  // happened on the next line. Tests use this to check `inProgress` straight after a tap, without
  // waiting.
  static void tap(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }
  // Reads the stored rows rather than controller state, so a name that matches was really saved in
  // that form.
  std::vector<ProjectEntity> projectsNamed(const QString &name) {
    return db->projectEntitys().where(textEqualTo("name", name)).findAll();
  }
};

TEST_F(ProjectSheetsTest, TheProgressButtonFollowsTheWork) {
  const PickedFileResult file{QByteArray("x"), "a.pdf", "/a.pdf", ProjectFileType::pdf, "pdf"};
  // The mode depends on `inProgress` first and on `progress` second. A progress of 1 is
  // determinate while work goes on and idle once it has stopped; -1 means the amount is unknown.
  // The taller 64 px goes with the determinate mode, and an idle button is enabled once there is a
  // file.
  const struct {
    const char *name;
    FileProgress state;
    Mode mode;
    int height;
    bool enabled; // the idle button
  } cases[] = {
      {"no file", {}, Mode::idle, 56, false},
      {"a file", {.file = file, .fileStage = FileStage::picked}, Mode::idle, 56, true},
      {"unknown progress",
       {.file = file, .progress = -1, .inProgress = true},
       Mode::indeterminate,
       56,
       false},
      {"known progress",
       {.file = file, .progress = 0.4, .inProgress = true},
       Mode::determinate,
       64,
       false},
      {"just started",
       {.file = file, .progress = 0, .inProgress = true},
       Mode::determinate,
       64,
       false},
      {"all pages made, still saving",
       {.file = file, .progress = 1, .inProgress = true},
       Mode::determinate,
       64,
       false},
      {"done", {.file = file, .progress = 1, .inProgress = false}, Mode::idle, 56, true},
  };
  // One button passes through the cases in order, so leftovers of an earlier state show up too:
  // the last row must shrink it from 64 back to 56.
  ProgressButton button("Create Project");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    button.setState(c.state);
    EXPECT_EQ(button.mode(), c.mode);
    EXPECT_EQ(button.maximumHeight(), c.height);
    // The inner button's enabled state is compared in the idle rows; `enabled` in the other rows
    // is not looked at.
    if (c.mode == Mode::idle)
      EXPECT_EQ(button.button()->isEnabled(), c.enabled);
  }
}

TEST_F(ProjectSheetsTest, CreatingAProjectRunsBehindALockedSheetAndClosesIt) {
  QPointer<CreateProjectSheetView> sheet = openCreateSheet();
  ASSERT_TRUE(sheet);
  // The user's system is selected while the controller has none.
  EXPECT_TRUE(sheet->systemChip(MeasurementSystem::imperial)->isSelected());
  EXPECT_FALSE(sheet->createButton()->button()->isEnabled());
  EXPECT_TRUE(sheet->fileOptions()->showsOptions());
  EXPECT_GE(screenshot("create_sheet_empty"), 8);

  // The spaces around the name are deliberate: the project is looked up further down as "Tower",
  // which matches if they were trimmed on saving.
  QTest::keyClicks(sheet->nameField()->lineEdit(), " Tower ");
  tap(sheet->systemChip(MeasurementSystem::metric));
  sheetPicker.answers = {plan("plan-page.png")};
  tap(sheet->fileOptions()->imageOption());
  // Picking finishes through the event loop, so the file is waited for rather than read straight
  // after the tap.
  ASSERT_TRUE(waitUntil([&] { return create.state().file.has_value(); }));
  EXPECT_EQ(sheet->fileOptions()->shownFileName(), "plan-page.png");
  // The picked file's icon shows whole, before and after the layouts settle.
  for (int settled = 0; settled < 2; ++settled) {
    // The first pass looks at the icon before pending layout requests are delivered, the second
    // after sendPostedEvents() has run them.
    const auto *icon = sheet->fileOptions()->findChild<QLabel *>("pickedFileIcon");
    ASSERT_NE(icon, nullptr);
    // boundedTo() takes the smaller value in each direction, so equality means at least 28 by 28.
    // An icon of 32 by 20 would give 28 by 20 and fail.
    EXPECT_EQ(icon->size().boundedTo({28, 28}), QSize(28, 28));
    // The label must also lie inside its parent's contents, since a child reaching beyond its
    // parent is clipped.
    EXPECT_TRUE(icon->parentWidget()->contentsRect().contains(icon->geometry()));
    QCoreApplication::sendPostedEvents();
  }
  EXPECT_TRUE(sheet->createButton()->button()->isEnabled());
  EXPECT_TRUE(sheet->systemChip(MeasurementSystem::metric)->isSelected());
  screenshot("create_sheet_file_picked");

  tap(sheet->createButton()->button());
  // No wait here: the work has to be marked as running by the time the tap returns, so that the
  // sheet is locked from that moment.
  ASSERT_TRUE(create.state().inProgress);
  EXPECT_EQ(sheet->createButton()->mode(), Mode::indeterminate);
  EXPECT_FALSE(sheet->closeButton()->isEnabled());
  // Before the screenshot: its layout passes run the creation's queued steps, which may end it.
  EXPECT_TRUE(survivesDismissal(openModal()));
  screenshot("create_sheet_in_progress");

  // Nothing closes the sheet from the test; it goes away when the creation ends, and the shared
  // controller must be back at its default state by then.
  ASSERT_TRUE(waitUntil([&] { return closed(sheet); }));
  EXPECT_EQ(openModal(), nullptr);
  EXPECT_EQ(create.state(), CreateProjectState{});
  const std::vector<ProjectEntity> made = projectsNamed("Tower");
  ASSERT_EQ(made.size(), 1u);
  // The tapped chip wins over the imperial system the sheet was opened with.
  EXPECT_EQ(made[0].measurementSystem, "metric");

  // The next sheet starts empty.
  sheet = openCreateSheet();
  // The new sheet works on the same `create` controller as the first, so a state that was not
  // reset would show here as a file already picked.
  EXPECT_TRUE(sheet->nameField()->text().isEmpty());
  EXPECT_TRUE(sheet->fileOptions()->showsOptions());
}

TEST_F(ProjectSheetsTest, AFailedCreateShowsItsMessageAndKeepsTheSheet) {
  QPointer<CreateProjectSheetView> sheet = openCreateSheet();
  QTest::keyClicks(sheet->nameField()->lineEdit(), "Broken");
  sheetPicker.answers = {broken()};
  tap(sheet->fileOptions()->pdfOption());
  // The broken file passes the pick and is held by the controller; it fails later, when the
  // project is created from it.
  ASSERT_TRUE(waitUntil([&] { return create.state().file.has_value(); }));
  tap(sheet->createButton()->button());
  ASSERT_TRUE(waitUntil([&] { return create.state().fileStage == FileStage::failed; }));
  // An assertion rather than an expectation, because the next line dereferences the optional.
  ASSERT_TRUE(create.state().errorMessage);
  EXPECT_EQ(snackbar(), *create.state().errorMessage);
  ASSERT_TRUE(sheet);
  // The window's first overlay is also the open one, so the sheet's modal is still up and no
  // further modal is in front of it.
  EXPECT_EQ(openModal(), window.findChild<ModalOverlay *>());
  EXPECT_TRUE(sheet->closeButton()->isEnabled());
  EXPECT_EQ(sheet->createButton()->mode(), Mode::idle);
  EXPECT_EQ(sheet->fileOptions()->shownFileName(), "broken.pdf");
  EXPECT_EQ(sheet->nameField()->text(), "Broken");
  screenshot("create_sheet_error");
  // A failed creation must not leave a project row behind.
  EXPECT_TRUE(projectsNamed("Broken").empty());
}

TEST_F(ProjectSheetsTest, AFailedPickOffersTheOptionsAgainUnlessAFileIsKept) {
  const struct {
    const char *name;
    bool fileBefore;
  } cases[] = {{"no file yet", false}, {"a file picked before", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The controller is shared by both rows, so the file picked in one must not count as kept in
    // the next.
    create.clearFile();
    if (c.fileBefore) {
      sheetPicker.answers = {plan("plan-page.png")};
      runTask(create.pickFile(PickerFileType::image));
    }
    // The view is built before the failing pick, so it has to follow the state change and cannot
    // simply start out right.
    FileOptionView view(create);
    sheetPicker.answers = {FakeFilePicker::Failure{"The file is too large to import."}};
    runTask(create.pickFile(PickerFileType::custom));
    EXPECT_EQ(create.state().fileStage, FileStage::failed);
    // The stage is `failed` in both rows, so it cannot decide alone: the options return when no
    // file is held, while an earlier file stays on show.
    EXPECT_EQ(view.showsOptions(), !c.fileBefore);
  }
}

TEST_F(ProjectSheetsTest, AFailedPickInTheSheetShowsTheOptionsAndTheMessage) {
  QPointer<CreateProjectSheetView> sheet = openCreateSheet();
  sheetPicker.answers = {FakeFilePicker::Failure{"The file is too large to import."}};
  tap(sheet->fileOptions()->pdfOption());
  // No file ever arrives in this pick, so the wait is on the stage instead.
  ASSERT_TRUE(waitUntil([&] { return create.state().fileStage == FileStage::failed; }));
  EXPECT_TRUE(sheet->fileOptions()->showsOptions());
  EXPECT_EQ(snackbar(), "The file is too large to import.");
  // Picking again works from the same options.
  sheetPicker.answers = {plan("plan-page.png")};
  tap(sheet->fileOptions()->imageOption());
  ASSERT_TRUE(waitUntil([&] { return create.state().file.has_value(); }));
  EXPECT_TRUE(sheet->createButton()->button()->isEnabled());
}

TEST_F(ProjectSheetsTest, AddingPagesLocksTheSheetUntilDoneAndReportsFailures) {
  // The project starts with one page, which the count at the end builds on.
  const ProjectEntity site = ProjectRepoFixture::create("plan-page.png", "Site");
  showAddNewPage(&window, add, projectOf(site.uid));
  QPointer<AddNewPageView> sheet = shown<AddNewPageView>();
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->addButton()->button()->isEnabled());

  sheetPicker.answers = {broken()};
  tap(sheet->fileOptions()->pdfOption());
  ASSERT_TRUE(waitUntil([&] { return add.state().file.has_value(); }));
  EXPECT_TRUE(sheet->fileOptions()->deleteButton()->isVisible());
  tap(sheet->addButton()->button());
  // The pick itself succeeded, so this failure comes from adding the page. The sheet stays open
  // and still holds the broken file.
  ASSERT_TRUE(waitUntil([&] { return add.state().fileStage == FileStage::failed; }));
  EXPECT_EQ(snackbar(), add.state().errorMessage.value_or("none"));
  ASSERT_TRUE(sheet);

  // Removing the held file brings back the options, which the second pick needs to tap.
  tap(sheet->fileOptions()->deleteButton());
  EXPECT_TRUE(sheet->fileOptions()->showsOptions());
  sheetPicker.answers = {plan("plan-page.png")};
  tap(sheet->fileOptions()->imageOption());
  ASSERT_TRUE(waitUntil([&] { return add.state().file.has_value(); }));
  screenshot("add_page_sheet");
  tap(sheet->addButton()->button());
  ASSERT_TRUE(add.state().inProgress);
  EXPECT_EQ(sheet->addButton()->mode(), Mode::indeterminate);
  EXPECT_FALSE(sheet->fileOptions()->deleteButton()->isVisible());
  EXPECT_FALSE(sheet->closeButton()->isEnabled());
  EXPECT_TRUE(survivesDismissal(openModal()));
  ASSERT_TRUE(waitUntil([&] { return closed(sheet); }));
  EXPECT_EQ(add.state(), AddPageState{});
  // One page from the project's creation plus the one just added; the broken file contributed
  // none.
  EXPECT_EQ(livePagesOfProject(*db, site.uid).count(), 2);
}

// A multi-page PDF: the button counts the pages as they are made, and an add ends by telling how
// many pages it added.
TEST_F(ProjectSheetsTest, TheButtonCountsThePagesOfALongImport) {
  // The texts the button shows while `controller` works.
  auto record = [](auto &controller, QWidget *sheet, ProgressButton *button,
                   std::function<void(const QString &)> seen) {
    using Controller = std::remove_reference_t<decltype(controller)>;
    // The sheet is the connection's context, so recording ends when the sheet is destroyed and
    // `button` isn't read after that. Qt calls slots in the order they were connected, so a button
    // updated from the same signal by an earlier connection already shows its new text. States
    // outside the work are skipped, which keeps the pick and the final reset out of the list.
    QObject::connect(&controller, &Controller::stateChanged, sheet, [&controller, button, seen] {
      if (controller.state().inProgress)
        seen(button->text());
    });
  };
  // For "Preparing…" this gives five texts: the bare label, then the label with 0/3, 1/3, 2/3 and
  // 3/3. The lists are compared whole, so a repeated, skipped or reordered step fails.
  const auto counted = [](const QString &label) {
    QStringList texts{label};
    for (int done = 0; done <= 3; ++done)
      texts << label + " " + QString::number(done) + "/3";
    return texts;
  };

  QPointer<CreateProjectSheetView> createSheet = openCreateSheet();
  QTest::keyClicks(createSheet->nameField()->lineEdit(), "Tower");
  sheetPicker.answers = {plan("plan-set-3.pdf")};
  tap(createSheet->fileOptions()->pdfOption());
  ASSERT_TRUE(waitUntil([&] { return create.state().file.has_value(); }));
  QStringList texts;
  // Recording starts after the file is picked and before the button is tapped, so the first text
  // is the one shown before the page count is known.
  record(create, createSheet, createSheet->createButton(), [&](const QString &text) {
    texts << text;
    // The picture has to be taken from inside the signal, while the count stands at 1/3; once the
    // wait below returns, the sheet is gone.
    if (text.endsWith("1/3")) {
      EXPECT_EQ(createSheet->createButton()->mode(), Mode::determinate);
      screenshot("create_sheet_counting");
    }
  });
  tap(createSheet->createButton()->button());
  ASSERT_TRUE(waitUntil([&] { return closed(createSheet); }));
  EXPECT_EQ(texts, counted("Creating project…"));
  const std::vector<ProjectEntity> made = projectsNamed("Tower");
  ASSERT_EQ(made.size(), 1u);

  showAddNewPage(&window, add, projectOf(made[0].uid));
  QPointer<AddNewPageView> sheet = shown<AddNewPageView>();
  ASSERT_TRUE(sheet);
  sheetPicker.answers = {plan("plan-set-3.pdf")};
  tap(sheet->fileOptions()->pdfOption());
  ASSERT_TRUE(waitUntil([&] { return add.state().file.has_value(); }));
  // The same list is used for the second import, so the texts of the creation are dropped first.
  texts.clear();
  record(add, sheet, sheet->addButton(), [&](const QString &text) { texts << text; });
  tap(sheet->addButton()->button());
  ASSERT_TRUE(waitUntil([&] { return closed(sheet); }));
  EXPECT_EQ(texts, counted("Preparing…"));
  EXPECT_EQ(snackbar(), "3 pages added.");
  screenshot("pages_added_snackbar");
  // Three pages came with the project and three were added to it.
  EXPECT_EQ(livePagesOfProject(*db, made[0].uid).count(), 6);
}

TEST_F(ProjectSheetsTest, DeletingAPageFromItsActionsClosesTheSheet) {
  const ProjectEntity site = ProjectRepoFixture::create("plan-page.png", "Site");
  const std::vector<PageEntity> pages = livePagesOfProject(*db, site.uid).findAll();
  ASSERT_EQ(pages.size(), 1u);
  const ProjectPage page = stored(pages[0].uid);
  showPageActions(&window, *controller, page);
  QPointer<PageActionsSheet> sheet = shown<PageActionsSheet>();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->deleteTile()->isEnabled());
  screenshot("page_actions");

  tap(sheet->deleteTile());
  // The confirmation opens as a modal of its own over the actions sheet, so openModal() now gives
  // the dialog's overlay.
  ConfirmationDialog *confirm = openModal()->findChild<ConfirmationDialog *>();
  ASSERT_NE(confirm, nullptr);
  screenshot("page_delete_confirmation");
  tap(confirm->confirmButton());
  // Confirming has to take down both layers: the dialog and the actions sheet under it.
  ASSERT_TRUE(waitUntil([&] { return closed(sheet) && openModal() == nullptr; }));
  EXPECT_EQ(snackbar(), "Page deleted successfully.");
  EXPECT_EQ(livePagesOfProject(*db, site.uid).count(), 0);
}

TEST_F(ProjectSheetsTest, CancellingThePageDeleteKeepsThePageAndTheSheet) {
  const ProjectEntity site = ProjectRepoFixture::create("plan-page.png", "Site");
  const ProjectPage page = stored(livePagesOfProject(*db, site.uid).findAll()[0].uid);
  showPageActions(&window, *controller, page);
  QPointer<PageActionsSheet> sheet = shown<PageActionsSheet>();
  tap(sheet->deleteTile());
  auto *cancel = openModal()->findChild<QPushButton *>("cancelButton");
  ASSERT_NE(cancel, nullptr);
  tap(cancel);
  // The sheet's own modal must be the open one again. openModal() can be null, so it is tested
  // before use.
  ASSERT_TRUE(waitUntil([&] { return openModal() && openModal()->isAncestorOf(sheet); }));
  EXPECT_EQ(livePagesOfProject(*db, site.uid).count(), 1);
}

TEST_F(ProjectSheetsTest, RenamingAPageSavesTheTrimmedName) {
  const ProjectEntity site = ProjectRepoFixture::create("plan-page.png", "Site");
  const ProjectPage page = stored(livePagesOfProject(*db, site.uid).findAll()[0].uid);
  auto *view = new EditPageView(*controller, page);
  Methods::openAdaptiveModal(&window, view);
  QPointer<EditPageView> watched(view);
  EXPECT_EQ(view->nameField()->text(), page.name);
  // setText() replaces the name the field was filled with; typed keys would be added to it.
  view->nameField()->lineEdit()->setText("  Ground floor ");
  tap(view->updateButton());
  ASSERT_TRUE(waitUntil([&] { return closed(watched); }));
  // The page is read again by its uid, since `page` is a copy that keeps the old name.
  EXPECT_EQ(stored(page.uid).name, "Ground floor");
}

TEST_F(ProjectSheetsTest, AFailedRenameLeavesAClosableSheetThatSaysWhy) {
  const ProjectEntity site = ProjectRepoFixture::create("plan-page.png", "Site");
  const ProjectPage page = stored(livePagesOfProject(*db, site.uid).findAll()[0].uid);
  // Writes are refused after the project and its page are stored, because the setup needs them to
  // succeed.
  refuseProjectWrites(db->path(), "PageEntity");
  auto *view = new EditPageView(*controller, page);
  Methods::openAdaptiveModal(&window, view);
  QPointer<EditPageView> watched(view);
  view->nameField()->lineEdit()->setText("Ground floor");
  tap(view->updateButton());
  // The wait ends when saving has stopped with the sheet still there; a sheet that closed on
  // failure would leave `watched` null and time out.
  ASSERT_TRUE(waitUntil([&] { return watched && !watched->isSaving(); }));
  ASSERT_TRUE(watched);
  EXPECT_TRUE(waitUntil([&] { return !snackbar().isEmpty(); }));
  EXPECT_TRUE(snackbar().contains("disk full")) << snackbar().toStdString();
  // `page` was read before the attempt, so its name is the one that must still be stored.
  EXPECT_EQ(stored(page.uid).name, page.name);
  EXPECT_TRUE(ModalOverlay::pop(watched)); // and it can be closed
  EXPECT_TRUE(closed(watched));
}

TEST_F(ProjectSheetsTest, ASheetClosesWhenWhatItWorksOnGoesAway) {
  // This test has its own controller, separate from the fixture's `add`, so that it can be
  // destroyed while the sheet is open.
  auto pages = std::make_unique<AddPageController>(*repo, sheetFiles);
  showAddNewPage(&window, *pages,
                 projectOf(ProjectRepoFixture::create("plan-page.png", "Site").uid));
  QPointer<AddNewPageView> sheet = shown<AddNewPageView>();
  ASSERT_TRUE(sheet);
  pages.reset(); // the user signed out
  // Checked without waiting: the sheet must be closed by the time the controller's destruction is
  // over, as it would otherwise keep working on a dead object.
  EXPECT_TRUE(closed(sheet));
  EXPECT_EQ(openModal(), nullptr);
}

TEST_F(ProjectSheetsTest, EveryControlOfTheSheetsCanBeReachedInAShortWindow) {
  const ProjectEntity site = ProjectRepoFixture::create("plan-page.png", "Site");
  const ProjectPage page = stored(livePagesOfProject(*db, site.uid).findAll()[0].uid);
  // The edit form is reached through the actions sheet's edit tile, as a user gets to it. With
  // three heights and three openers, nine layouts are checked.
  const std::function<QWidget *()> openers[] = {
      [&] { return openCreateSheet(); },
      [&]() -> QWidget * {
        showAddNewPage(&window, add, projectOf(site.uid));
        return shown<AddNewPageView>();
      },
      [&]() -> QWidget * {
        showPageActions(&window, *controller, page);
        tap(shown<PageActionsSheet>()->editTile());
        return shown<EditPageView>();
      },
  };
  for (const int height : {820, 600, 400}) {
    window.resize(1280, height);
    for (const auto &open : openers) {
      QWidget *sheet = open();
      ASSERT_NE(sheet, nullptr);
      expectEveryControlReachable(sheet, QString("%1_%2").arg(sheet->objectName()).arg(height));
      // Closes modals until none is left, since an opener may leave more than one. One left open
      // would lie over the next sheet.
      while (ModalOverlay *modal = openModal())
        modal->finish({});
    }
  }
}

TEST_F(ProjectSheetsTest, ASheetThatGrowsInAShortWindowScrollsToAllOfIt) {
  window.resize(1280, 400);
  showAddNewPage(&window, add, projectOf(ProjectRepoFixture::create("plan-page.png", "Site").uid));
  AddNewPageView *sheet = shown<AddNewPageView>();
  sheetPicker.answers = {plan("plan-page.png")};
  tap(sheet->fileOptions()->imageOption());
  ASSERT_TRUE(waitUntil([&] { return add.state().file.has_value(); }));
  expectEveryControlReachable(sheet, "add_page_sheet_picked_400");
  // Measured while the picked file stands in place of the two options, which gives the smaller
  // height to compare with.
  const int pickedHeight = openModal()->panel()->height();
  tap(sheet->fileOptions()->deleteButton()); // the two options return
  expectEveryControlReachable(sheet, "add_page_sheet_regrown_400");
  EXPECT_GT(openModal()->panel()->height(), pickedHeight); // the modal grew with it
}

TEST(ProjectSheetsRegistry, WithoutASignedInUserTheSheetsAreTheErrorPage) {
  ScreenRegistry screens;
  // The sheets must be registered even though nobody is signed in, so that their names resolve to
  // the error page and not to nothing.
  registerProjectSheets(screens);
  for (const char *name : {"CreateProjectSheetView", "SortFilterView", "AddNewPageView"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(screens.contains(name));
    // Built without a parent, so the test owns the widget.
    std::unique_ptr<QWidget> built(screens.build(name, RouteContext{}, [] {}));
    EXPECT_NE(qobject_cast<RouteErrorView *>(built.get()), nullptr);
  }
}

} // namespace
} // namespace tavrin::test
