/*
 * Exercises the project rows of the phone and tablet lists: sliding the action pane open,
 * expanding page previews, offering recovery of a missing source, and opening a project or page.
 * The rows report through callbacks that the fixture turns into lists of uids, so most tests act
 * on a row and then read those lists. Rows built from sample() exist in memory alone, while tests
 * of recovery or failed writes first store a project in the database. The last tests lay rows out
 * in their different states and save pictures of them.
 */
#include "sheets_fixture.h"

#include "../../app/model/fake_auth.h"

#include "app/model/app_router.h"
#include "app/model/router_names.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "domain/canvas_screen_args.h"
#include "projects/ui/project_slidable_item.h"
#include "support/sql_connection.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace tavrin::test {
namespace {

class SlidableItemTest : public SheetsFixture {
protected:
  // The callbacks capture the fixture, which outlives the rows, and append instead of overwriting,
  // so an action that fires twice shows as two entries.
  ProjectRowServices services() {
    return {*controller, *db, [this](const Project &p) { opened.push_back(p.uid); },
            [this](const Project &p, const ModalOptions &options) {
              actionsShown.push_back(p.uid);
              actionsOptions.push_back(options);
            },
            [this](const Project &, const ProjectPage &page) { pagesOpened.push_back(page.uid); }};
  }
  // Makes a project without storing it. The fixed uid "sample" is what the recorded lists are
  // compared with, and a page named "A2" gets the uid "page-A2".
  static Project sample(ProjectStatus status, std::vector<QString> pages) {
    Project project;
    project.uid = "sample";
    project.name = "Riverside Offices";
    project.status = status;
    project.lastEdited = DateTime::utc(2026, 3, 7, 12);
    project.totalPages = int64_t(pages.size());
    // Counts start at 2 and rise, so the first page shows 2 measurements and the second 3, and two
    // lines can't be mistaken for each other.
    int measured = 2;
    for (const QString &name : pages) {
      ProjectPage page;
      page.uid = "page-" + name;
      page.name = name;
      page.measurementsCount = measured++;
      project.pagesPreview.push_back(page);
    }
    return project;
  }
  void place(ProjectSlidableItemMobile &row) {
    // A row's height depends on its width and on whether it is expanded, so such state has to be
    // set before placing it.
    row.resize(420, row.heightForWidth(420));
    row.show();
  }

  std::vector<QString> opened, actionsShown, pagesOpened;
  std::vector<ModalOptions> actionsOptions;
};

TEST_F(SlidableItemTest, TheCornersFollowTheSlide) {
  ProjectSlidableItemMobile row(services(), sample(ProjectStatus::ongoing, {"A1"}));
  place(row);
  // The radius shrinks from 16 in step with the slide: at 0.25 it is 16 × 0.75 = 12. Ratios
  // outside 0 to 1 count as the nearer end, so 1.5 gives 0 and -1 gives 16.
  const struct {
    double slide;
    double radius;
  } cases[] = {{0, 16}, {0.25, 12}, {0.5, 8}, {1, 0}, {1.5, 0}, {-1, 16}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.slide);
    row.setSlideRatio(c.slide);
    EXPECT_DOUBLE_EQ(row.cornerRadius(), c.radius);
  }
}

TEST_F(SlidableItemTest, ThePaneOffersTheStatusThatIsNotTheProjects) {
  const struct {
    ProjectStatus status;
    const char *label;
  } cases[] = {{ProjectStatus::ongoing, "Completed"}, {ProjectStatus::completed, "Ongoing"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ProjectSlidableItemMobile row(services(), sample(c.status, {}));
    place(row);
    const QList<QAbstractButton *> actions = row.actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Edit");
    EXPECT_EQ(actions[1]->text(), c.label);
    EXPECT_EQ(actions[2]->text(), "Delete");
    // The open pane covers three quarters of the row and its edit action opens the actions.
    row.setSlideRatio(1);
    // The actions share one parent, the pane, so its width is read from the first of them.
    EXPECT_EQ(actions[0]->parentWidget()->width(), 300); // of the 400-wide card
    QTest::mouseClick(actions[0], Qt::LeftButton);
    // Choosing an action also slides the row shut again.
    EXPECT_EQ(row.slideRatio(), 0);
  }
  EXPECT_EQ(actionsShown, (std::vector<QString>{"sample", "sample"}));
}

TEST_F(SlidableItemTest, ADragOpensThePaneAndATapOpensTheProject) {
  ProjectSlidableItemMobile row(services(), sample(ProjectStatus::ongoing, {"A1"}));
  place(row);
  QWidget *card = row.findChild<QWidget *>("projectRowCard");
  // The drag goes 150 px to the left, half the width of the 300 px pane. The check asks for more
  // than 0.3, which leaves room for a part of the movement not being counted.
  QTest::mousePress(card, Qt::LeftButton, {}, QPoint(300, 20));
  QTest::mouseMove(card, QPoint(150, 22));
  EXPECT_GT(row.slideRatio(), 0.3);
  QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(150, 22));
  // The release that ends a drag must not also count as a tap on the card.
  EXPECT_TRUE(opened.empty());
  row.setSlideRatio(0);
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(200, 20));
  EXPECT_EQ(opened, std::vector<QString>{"sample"});
}

// The phone and tablet rows share their behaviour; the tablet's pane takes 62 % of the padded
// row instead of three quarters, and its delete confirmation says what deleting does.
TEST_F(SlidableItemTest, EachFormHasItsPaneAndDeleteConfirmation) {
  // The padding takes 20 px on the phone and 128 on the tablet, so both forms have 400 px left:
  // three quarters of it is 300 and 62 % is 248.
  const struct {
    const char *name;
    bool tablet;
    int rowWidth; // 400 inside the form's padding
    int paneWidth;
    const char *message;
  } cases[] = {
      {"phone", false, 420, 300, "Are you sure you want to delete?"},
      {"tablet", true, 528, 248, "This project will be removed, this action cannot be reversed."},
  };
  window.resize(1024, 900);
  window.show();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Project project = sample(ProjectStatus::completed, {"A1"});
    // The row has both an owner here and `window` as its parent. It is destroyed first, at the end
    // of each pass, and a QObject then removes itself from its parent, so it isn't deleted twice.
    std::unique_ptr<ProjectSlidableItem> row;
    if (c.tablet)
      row = std::make_unique<ProjectSlidableItemTablet>(services(), project, &window);
    else
      row = std::make_unique<ProjectSlidableItemMobile>(services(), project, &window);
    row->setGeometry(0, 0, c.rowWidth, row->heightForWidth(c.rowWidth));
    row->show();
    row->setSlideRatio(1);
    const QList<QAbstractButton *> actions = row->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->parentWidget()->width(), c.paneWidth);
    EXPECT_EQ(actions[1]->text(), "Ongoing");
    // The name given to assistive technology has to match the label on show.
    for (QAbstractButton *action : actions)
      EXPECT_EQ(action->accessibleName(), action->text());

    // "Edit" opens the actions: on phones as a long press does (a rounded sheet), on tablets
    // with the modal's defaults.
    QTest::mouseClick(actions[0], Qt::LeftButton);
    ASSERT_FALSE(actionsOptions.empty());
    // The tablet is compared with a default-built ModalOptions rather than with fixed numbers, so
    // changing the defaults doesn't break this test.
    const ModalOptions defaults;
    EXPECT_EQ(actionsOptions.back().borderRadius,
              c.tablet ? defaults.borderRadius : std::optional<double>(36));
    EXPECT_EQ(actionsOptions.back().isScrollControlled,
              c.tablet ? defaults.isScrollControlled : true);
    // The edit action closed the pane, so it is opened again before the delete action is used;
    // otherwise the check for 0 below would prove nothing.
    row->setSlideRatio(1);

    QTest::mouseClick(actions[2], Qt::LeftButton);
    EXPECT_EQ(row->slideRatio(), 0);
    ConfirmationDialog *dialog = shown<ConfirmationDialog>();
    ASSERT_NE(dialog, nullptr);
    // The texts are gathered from all labels in the dialog, so the test doesn't depend on their
    // order, and a failure prints what was there.
    QStringList texts;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
      texts << label->text();
    EXPECT_TRUE(texts.contains("Delete Project")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(c.message)) << texts.join(" | ").toStdString();
    ModalOverlay::pop(dialog);
    // The dialog has to be gone before the next pass, which looks for a ConfirmationDialog of its
    // own.
    waitUntil([&] { return openModal() == nullptr; });
  }
}

// A failed status change from the row says why, as the actions sheet does.
TEST_F(SlidableItemTest, AFailedStatusChangeSaysWhy) {
  // Stored under the uid that sample() uses, so the status change is aimed at a project that
  // exists.
  addProject("sample", false);
  auto *row = new ProjectSlidableItemMobile(services(), sample(ProjectStatus::ongoing, {}));
  row->setParent(&window);
  window.resize(420, 600);
  row->resize(420, row->heightForWidth(420));
  window.show();
  // With `query_only` on, SQLite refuses writes on this connection but still answers reads, so the
  // row works normally until it tries to save.
  SqlStatement(db->connection(), "PRAGMA query_only = 1").run();
  QTest::mouseClick(row->actions()[1], Qt::LeftButton);
  // The change is reported later, through the event loop. The check stops at the prefix, so it
  // does not depend on the wording of the database error that follows.
  EXPECT_TRUE(waitUntil([&] { return snackbar().startsWith("Error updating status: "); }))
      << snackbar().toStdString();
  // Turned off again because the setting stays with the connection and would block any later write
  // through it.
  SqlStatement(db->connection(), "PRAGMA query_only = 0").run();
}

TEST_F(SlidableItemTest, OnlyAProjectWithPagesExpandsToItsPreviews) {
  const struct {
    const char *name;
    std::vector<QString> pages;
    bool expands;
  } cases[] = {{"no pages", {}, false}, {"two pages", {"A1", "A2"}, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ProjectSlidableItemMobile row(services(), sample(ProjectStatus::ongoing, c.pages));
    place(row);
    const int closedHeight = row.heightForWidth(420);
    QWidget *toggle = row.findChild<QWidget *>("pagesToggle");
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The flag flips at the click, while `pagesShown` still has to run from 0 to 1. Without pages
    // the click leaves both as they were.
    EXPECT_EQ(row.isExpanded(), c.expands);
    // The previews fade and grow in from nothing.
    EXPECT_EQ(row.pagesShown(), 0);
    // For a row without pages the target is 0, so the condition holds at once and no animation is
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return row.pagesShown() == (c.expands ? 1 : 0); }));
    EXPECT_EQ(row.pageLines().size(), c.expands ? 2 : 0);
    EXPECT_EQ(row.heightForWidth(420) > closedHeight, c.expands);
    if (!c.expands)
      continue;
    // And back out, from where they stand.
    const int openHeight = row.heightForWidth(420);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(row.isExpanded());
    // Closing starts from the full value reached before, so right after the click it still reads 1
    // and then falls.
    EXPECT_EQ(row.pagesShown(), 1);
    EXPECT_TRUE(waitUntil([&] { return row.pagesShown() == 0; }));
    // The lines are gone once the closing has ended, not just invisible, and the row gives their
    // height back.
    EXPECT_TRUE(row.pageLines().empty());
    EXPECT_LT(row.heightForWidth(420), openHeight);
  }
}

TEST_F(SlidableItemTest, APageLineOpensThatPage) {
  ProjectSlidableItemMobile row(services(), sample(ProjectStatus::ongoing, {"A1", "A2"}));
  // Expanded before it is placed, so that the height asked for includes the page lines that are
  // clicked.
  row.setExpanded(true);
  place(row);
  QTest::mouseClick(row.pageLines().at(1), Qt::LeftButton);
  EXPECT_EQ(pagesOpened, std::vector<QString>{"page-A2"});
  // A click on a page line must not also reach the card and open the project.
  EXPECT_TRUE(opened.empty());
}

TEST_F(SlidableItemTest, TheRecoverChipShowsWhileTheSourceMustBePickedAgain) {
  const struct {
    const char *name;
    bool pageMissing;
    bool uploading;
    bool chip;
    bool progress;
  } cases[] = {
      {"source present", false, false, false, false},
      {"source missing", true, false, true, false},
      {"source being sent", true, true, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one database, so the case name goes into the ids to keep their projects,
    // pages and tasks apart.
    const QString projectId = QString("r-") + c.name;
    addProject(projectId, false);
    PageEntity page = seedPage(projectId, projectId + "-page", 1, DateTime::utc(2026, 1, 1));
    page.syncState = c.pageMissing ? SyncState::missingSource : SyncState::synced;
    db->writeTxn([&] { db->pageEntitys().put(page); });
    // The page is still marked as missing its source here, but an upload task being processed
    // takes precedence: the row shows progress in place of the chip.
    if (c.uploading) {
      const QString key = "upload:" + projectId;
      OutboxTaskEntity task =
          queue(key, OutboxTaskType::uploadOriginal, projectId, page.uid, std::nullopt);
      // The returned task is a copy, so the changed status has to be put back into the database to
      // count.
      task.status = OutboxTaskStatus::processing;
      db->writeTxn([&] { db->outboxTaskEntitys().put(task); });
    }
    Project project = projectOf(projectId);
    ProjectSlidableItemMobile row(services(), project);
    place(row);
    // The three conditions are tested together, so the wait ends when they agree at the same
    // moment. The trailing area must be visible exactly when it has a chip or progress to hold.
    ASSERT_TRUE(waitUntil([&] {
      return (row.recoverChip() != nullptr) == c.chip &&
             row.showsRecoveryProgress() == c.progress &&
             row.findChild<QWidget *>("recoveryTrailing")->isVisible() == (c.chip || c.progress);
    }));
  }
}

// On desktops the router goes to the project's canvas; phones and tablets push the canvas over
// the list, so closing it comes back there.
TEST_F(SlidableItemTest, OpeningAPageMakesItsProjectOpenAndGoesToTheCanvas) {
  FakeAuth auth;
  auth.set(AuthenticationState::Status::authenticated, "u1");
  for (const bool phone : {false, true}) {
    // The phone setting lasts as long as this object, so the optional limits it to the pass that
    // needs it and the desktop pass leaves it empty.
    std::optional<test::MobileTarget> target;
    if (phone)
      target.emplace();
    AppRouter router(auth, "/project");
    Project project = sample(ProjectStatus::ongoing, {"A1", "A2"});
    // The system is set on the project alone; the active page is expected to take it over when it
    // is opened.
    project.measurementSystem = MeasurementSystem::metric;
    // A measurement left from an earlier canvas, which opening another page has to clear.
    canvas.measurements = {line("m1", "old")};
    QWidget from;
    from.resize(phone ? QSize(390, 844) : QSize(1280, 820));
    PageOpening opening{projectActive, openPage, canvas, router, &from};
    openProjectPage(opening, project, project.pagesPreview[1]);
    ASSERT_TRUE(projectActive.value());
    EXPECT_EQ(projectActive.value()->uid, "sample");
    ASSERT_TRUE(activePage.value());
    EXPECT_EQ(activePage.value()->uid, "page-A2");
    EXPECT_EQ(activePage.value()->measurementSystem, MeasurementSystem::metric);
    EXPECT_TRUE(canvas.measurements.empty());
    EXPECT_EQ(router.current().location,
              phone ? QString("/canvas_top") : projectCanvasHomePath("sample"));
    // Going to the canvas on the desktop replaces the location and leaves nothing to return to,
    // while the pushed one on the phone can be popped.
    EXPECT_EQ(router.canPop(), phone);
    // The pointer form of any_cast gives null when the type doesn't match, where the other form
    // would throw.
    const auto *args = std::any_cast<CanvasScreenArgs>(&router.current().extra);
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(args->projectName, "Riverside Offices");
    EXPECT_EQ(args->page, *activePage.value());
  }
}

TEST_F(SlidableItemTest, RowsInTheirStates) {
  QWidget sheet;
  sheet.setStyleSheet("background: white;");
  sheet.resize(420, 640);
  auto *closed =
      new ProjectSlidableItemMobile(services(), sample(ProjectStatus::ongoing, {"A1"}), &sheet);
  auto *open = new ProjectSlidableItemMobile(
      services(), sample(ProjectStatus::completed, {"A1", "A2"}), &sheet);
  auto *expanded = new ProjectSlidableItemMobile(
      services(), sample(ProjectStatus::ongoing, {"Ground floor", "First floor", "Roof"}), &sheet);
  // This row needs a stored page with a missing source, unlike the other three, which are built in
  // memory.
  addProject("missing", false);
  PageEntity page = seedPage("missing", "missing-page", 1, DateTime::utc(2026, 1, 1));
  page.syncState = SyncState::missingSource;
  db->writeTxn([&] { db->pageEntitys().put(page); });
  auto *needsSource = new ProjectSlidableItemMobile(services(), projectOf("missing"), &sheet);
  // Slide and expansion are set before the loop below asks for heights, since the expanded row is
  // taller and would otherwise overlap the next one.
  open->setSlideRatio(0.5);
  expanded->setExpanded(true);
  int y = 16;
  for (ProjectSlidableItemMobile *row : {closed, open, expanded, needsSource}) {
    row->setGeometry(0, y, 420, row->heightForWidth(420));
    y += row->height();
  }
  sheet.show();
  // The chip appears only after the row has learned the state of its page, so the pictures wait
  // for it.
  ASSERT_TRUE(waitUntil([&] { return needsSource->recoverChip() != nullptr; }));
  for (auto [row, name] : {std::pair{closed, "slidable_row_closed"},
                           {open, "slidable_row_open"},
                           {expanded, "slidable_row_expanded"},
                           {needsSource, "slidable_row_needs_source"}})
    EXPECT_GE(screenshot(*row, name), 8);
  screenshot(sheet, "slidable_rows");
}

// The tablet rows: the picture left of both lines, the pane's actions as rounded tiles.
using SlidableItemLook = SlidableItemTest;

TEST_F(SlidableItemLook, TabletRowsInBothThemes) {
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    QWidget sheet;
    // The name ties the style rule to the sheet itself; without a selector the background would
    // also apply to the rows inside it.
    sheet.setObjectName("tabletRows");
    sheet.setStyleSheet(
        QString("#tabletRows { background: %1; }").arg(AppTheme::current().surface.name()));
    sheet.resize(1024, 420);
    // The sheet owns its rows, so they go with it at the end of the pass and the dark pass builds
    // new ones under its own theme.
    auto *closed =
        new ProjectSlidableItemTablet(services(), sample(ProjectStatus::ongoing, {"A1"}), &sheet);
    auto *open = new ProjectSlidableItemTablet(
        services(), sample(ProjectStatus::completed, {"A1", "A2"}), &sheet);
    auto *expanded = new ProjectSlidableItemTablet(
        services(), sample(ProjectStatus::ongoing, {"Ground floor", "First floor", "Roof"}),
        &sheet);
    open->setSlideRatio(1);
    expanded->setExpanded(true);
    int y = 16;
    for (ProjectSlidableItem *row : {closed, open, expanded}) {
      row->setGeometry(0, y, 1024, row->heightForWidth(1024));
      y += row->height();
    }
    sheet.show();
    QCoreApplication::processEvents();
    EXPECT_GE(screenshot(sheet, dark ? "slidable_rows_tablet_dark" : "slidable_rows_tablet_light"),
              8);
  }
  // The applied theme is shared by the whole program, so the light one is put back for the tests
  // that follow.
  AppTheme::light().apply();
}

} // namespace
} // namespace tavrin::test
