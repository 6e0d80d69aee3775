/*
 * Runs the desktop project screen in a real window against seeded projects, with its tabs, grids,
 * cards, menus and modals. Most tests seed first, call open(), which returns once the engine is
 * idle and the list has settled, and then send mouse, wheel or enter events. Results are read from
 * the widgets and from what the fixture shares with them: the selection, the router, the snackbar,
 * the clock and the printed log. Going online comes after open(), so that only the refresh under
 * test waits on the cloud. Time in the press tests moves by the fixture's clock, not by waiting.
 */
#include "screen_fixture.h"

#include "app/model/router_names.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "projects/model/project_local_controller.h"
#include "projects/model/projects_list_controller.h"
#include "projects/ui/project_actions_sheet.h"
#include "projects/ui/project_grid_item_desktop.h"
#include "projects/ui/project_screen_desktop.h"
#include "projects/ui/project_widgets.h"
#include "projects/ui/projects_grid_view_desktop.h"
#include "widget_grab.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// Owns the window of the open screen and offers the two helpers that the tests share. The
// reference from open() is good for as long as that window is.
class ProjectScreenTest : public ScreenFixture {
protected:
  // The screen in a window, started, with the list settled.
  ProjectScreenView &open(QSize size = {1280, 820}) {
    auto *screen = new ProjectScreenView(*context);
    m_window = window(screen, size);
    QCoreApplication::processEvents(); // the start's first frame
    // The engine's start can still change the list, so the list is left to settle only after the
    // engine has stopped working.
    waitUntil([&] { return !engine->isWorking(); });
    listSettled();
    return *screen;
  }
  // Gives the names in the order of the grid's cards.
  std::vector<QString> names(const ProjectsGridViewDesktop &grid) {
    std::vector<QString> shown;
    for (const ProjectGridItemDesktop *card : grid.cards())
      shown.push_back(card->project().name);
    return shown;
  }
  std::unique_ptr<QWidget> m_window;
};

TEST_F(ProjectScreenTest, GridColumnsFollowTheWindowWidthWithTilesOf112) {
  // Four projects are one more than the widest grid has columns, so the cards wrap at every width
  // tried.
  for (int i = 0; i < 4; ++i)
    seedProject("p" + QString::number(i), "Site " + QString::number(i), ProjectStatus::ongoing, 2);
  ProjectScreenView &screen = open();
  struct Case {
    int width;
    int columns;
  };
  for (const Case c : {Case{1040, 3}, Case{700, 2}, Case{300, 1}}) {
    SCOPED_TRACE(c.width);
    ProjectsGridViewDesktop *grid = screen.grid(0);
    // The grid's own width: the window less nothing, as the grid fills it.
    m_window->resize(c.width, 820);
    QCoreApplication::processEvents();
    // Sets the viewport to the exact width under test, whatever the window's layout gave it, and
    // lays the cards out again for that width.
    grid->scrollArea()->viewport()->resize(c.width, grid->scrollArea()->viewport()->height());
    grid->relayout();
    EXPECT_EQ(grid->columns(), c.columns);
    ASSERT_EQ(grid->cards().size(), 4u);
    for (const ProjectGridItemDesktop *card : grid->cards())
      EXPECT_EQ(card->height(), 112);
    // With two or three columns the second card shares the first row, at 0. With one column it
    // sits below the first card and the gap: 112 + 14 = 126.
    EXPECT_EQ(grid->cards()[1]->y(), c.columns > 1 ? 0 : 112 + 14);
  }
}

TEST_F(ProjectScreenTest, EachTabShowsItsStatusAndAnEmptyTabSaysNoProjectYet) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 3);
  seedProject("p2", "Depot", ProjectStatus::ongoing, 1);
  ProjectScreenView &screen = open();
  using View = ProjectsGridViewDesktop::View;
  // Both projects are ongoing, so they show in the first tab and in the second, while the third,
  // which lists completed ones, stays empty.
  EXPECT_EQ(screen.grid(0)->view(), View::grid);
  EXPECT_EQ(screen.grid(0)->cards().size(), 2u);
  EXPECT_EQ(screen.grid(1)->cards().size(), 2u);
  EXPECT_EQ(screen.grid(2)->view(), View::empty);
  const auto *text = screen.grid(2)->findChild<QLabel *>("emptyText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "No project yet");
}

TEST_F(ProjectScreenTest, TheSpinnerShowsOnlyWhileLoadingWithNothingListed) {
  ProjectsGridViewDesktop grid(*context, std::nullopt);
  using View = ProjectsGridViewDesktop::View;
  // Nothing stored, nothing loading.
  EXPECT_EQ(grid.view(), View::empty);
  ProjectsListController &list = session->list();
  // The call alone already puts the list into loading, before runTask() drives it to its end, so
  // the spinner can be seen in between.
  auto loading = list.loadMoreProjects();
  EXPECT_EQ(grid.view(), View::loading);
  runTask(std::move(loading));
  listSettled();
  EXPECT_EQ(grid.view(), View::empty);

  // The grid was never told about the new project; it follows the list by itself.
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 1);
  listSettled();
  EXPECT_EQ(grid.view(), View::grid);
}

TEST_F(ProjectScreenTest, TwoQuickTapsOnSyncStartOneRefresh) {
  ProjectScreenView &screen = open();
  connectivity.online = true; // the refresh waits on the cloud
  QToolButton *sync = screen.appBar()->syncButton();
  EXPECT_EQ(sync->toolTip(), "Sync from cloud");
  QTest::mouseClick(sync, Qt::LeftButton);
  EXPECT_TRUE(screen.isRefreshing());
  // The button is turned off within the click, so a second click has nothing to press.
  EXPECT_FALSE(sync->isEnabled());
  EXPECT_TRUE(screen.appBar()->syncIndicator()->isVisible());
  // Called directly, this gets past the disabled button and shows that the screen itself refuses a
  // second refresh while one is running.
  screen.refreshProjects(); // the second tap, had the button still taken it
  QTest::mouseClick(sync, Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return !screen.isRefreshing(); }));
  // The log line is counted once the refresh is over, so a late second start would be counted too.
  EXPECT_EQ(printedCount("[ProjectScreenDesktop] refresh tapped"), 1);
  EXPECT_TRUE(sync->isEnabled());
  EXPECT_FALSE(screen.appBar()->syncIndicator()->isVisible());
}

TEST_F(ProjectScreenTest, SwipingMovesTheTabAndTappingATabAnimatesThePageBack) {
  ProjectScreenView &screen = open();
  ProjectPageView *pages = screen.pageView();
  const QPoint middle(pages->width() / 2, pages->height() / 2);
  // Each pass drags left by half the view's width, from the middle to the left edge, which turns
  // one page. Two passes lead from page 0 to page 2.
  for (int swipe = 0; swipe < 2; ++swipe) {
    QTest::mousePress(pages, Qt::LeftButton, {}, middle);
    QMouseEvent move(QEvent::MouseMove, QPointF(middle - QPoint(pages->width() / 2, 0)),
                     pages->mapToGlobal(QPointF(middle - QPoint(pages->width() / 2, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pages, &move);
    QTest::mouseRelease(pages, Qt::LeftButton, {}, middle - QPoint(pages->width() / 2, 0));
    // Jumps to the end of the settling animation, so that the next swipe starts from a page at
    // rest without waiting for it.
    pages->animation()->setCurrentTime(ProjectPageView::kAnimationMs);
  }
  EXPECT_EQ(pages->page(), 2);
  EXPECT_EQ(screen.tabBar()->currentIndex(), 2);
  EXPECT_DOUBLE_EQ(screen.tabBar()->position(), 2.0);

  QTest::mouseClick(screen.tabBar(), Qt::LeftButton, {}, screen.tabBar()->tabRect(0).center());
  // The tab changes at once, while the page still has its way to go.
  EXPECT_EQ(screen.tabBar()->currentIndex(), 0);
  QVariantAnimation *animation = pages->animation();
  EXPECT_EQ(animation->duration(), 300);
  EXPECT_EQ(animation->easingCurve(), projectTabsCurve());
  animation->setCurrentTime(150);
  EXPECT_GT(pages->offset(), 0.0);
  EXPECT_LT(pages->offset(), 2.0);
  // Half of the 300 ms is progress 0.5, and the curve tells how much of the distance from 2 to 0
  // is done by then. Were the curve's value 0.8 there, the offset would be 2 - 2 * 0.8 = 0.4.
  EXPECT_DOUBLE_EQ(pages->offset(), 2.0 - 2.0 * projectTabsCurve().valueForProgress(0.5));
  animation->setCurrentTime(300);
  EXPECT_DOUBLE_EQ(pages->offset(), 0.0);
  EXPECT_EQ(pages->page(), 0);
}

TEST_F(ProjectScreenTest, AHorizontalSwipeTurnsOnePage) {
  ProjectScreenView &screen = open();
  // A single wheel event of 80 pixels to the left is enough for one page. The page and the tab
  // both read 1 without the test moving any animation along.
  QWheelEvent swipe(QPointF(10, 10), QPointF(10, 10), QPoint(-80, 0), QPoint(-80, 0), Qt::NoButton,
                    Qt::NoModifier, Qt::ScrollUpdate, false);
  QCoreApplication::sendEvent(screen.pageView(), &swipe);
  EXPECT_EQ(screen.pageView()->page(), 1);
  EXPECT_EQ(screen.tabBar()->currentIndex(), 1);
}

TEST_F(ProjectScreenTest, MarkingTheOpenProjectCompletedUpdatesTheOpenProject) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 3);
  seedProject("p2", "Depot", ProjectStatus::ongoing, 1);
  ProjectScreenView &screen = open();
  selection->setActiveProject(session->list().fetchProjectById("p1").value());
  // Moves the clock away from the time of seeding, so that a new edit time can be told from the
  // old one.
  clock.advance(std::chrono::hours(5));

  struct Case {
    QString project;
    bool openOneChanges;
  };
  // The other project goes first: completing it must leave the open one exactly as it was. Then
  // the open one is completed, and the selection has to show that.
  for (const Case &c : {Case{"p2", false}, Case{"p1", true}}) {
    SCOPED_TRACE(c.project.toStdString());
    // A copy, since the change may alter the selection's own project.
    const Project before = *selection->activeProject();
    auto *card = screen.grid(0)->findChild<ProjectGridItemDesktop *>("project_" + c.project);
    ASSERT_NE(card, nullptr);
    QMenu *menu = card->menuButton()->openMenu();
    QStringList labels;
    for (const QAction *action : menu->actions())
      labels << action->text();
    EXPECT_EQ(labels, (QStringList{"Edit", "Delete", "Mark Completed"}));
    // Runs the action behind the last menu entry directly and waits for it to finish, which a
    // click on the entry would not do.
    runTask(ProjectItemMenuButton::toggleStatus(*context, card->project()));
    menu->close();
    EXPECT_EQ(snackbar.shown.back().message, "Project marked as Completed.");
    const Project after = *selection->activeProject();
    if (c.openOneChanges) {
      EXPECT_EQ(after.status, ProjectStatus::completed);
      // The clock has not been advanced since, so the edit time must equal it exactly.
      EXPECT_EQ(after.lastEdited, clock.now());
    } else {
      EXPECT_EQ(after, before);
    }
  }
  listSettled();
  // Both projects have moved from the ongoing tab to the completed one.
  EXPECT_EQ(names(*screen.grid(2)).size(), 2u);
  EXPECT_EQ(screen.grid(1)->view(), ProjectsGridViewDesktop::View::empty);
}

TEST_F(ProjectScreenTest, DeletingFromTheCardConfirmsThenReportsSuccessOrFailure) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 3);
  seedProject("p2", "Depot", ProjectStatus::ongoing, 1);
  ProjectScreenView &screen = open();
  struct Case {
    QString project;
    bool refuse;
    QString message;
  };
  // The failing case comes last, because the refusal of writes stays in force once set.
  for (const Case &c : {Case{"p1", false, "Project deleted successfully."},
                        Case{"p2", true, "Failed to delete project."}}) {
    SCOPED_TRACE(c.project.toStdString());
    if (c.refuse)
      refuseProjectWrites(db->path());
    // Cards carry the name project_ followed by the uid. The card is looked up anew in each pass,
    // as the list has changed since the last one.
    auto *card = screen.grid(0)->findChild<ProjectGridItemDesktop *>("project_" + c.project);
    ASSERT_NE(card, nullptr);
    card->menuButton()->run(ProjectMenuAction::delete_);
    auto *dialog = visibleChild<ConfirmationDialog>(*m_window);
    ASSERT_NE(dialog, nullptr);
    const auto texts = dialog->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QLabel *label) {
      return label->text() == "This project will be removed, this action\ncannot be reversed.";
    }));
    dialog->confirmButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleChild<ConfirmationDialog>(*m_window), nullptr);
    EXPECT_EQ(snackbar.shown.back().message, c.message);
    // The list is left to settle before it is read, so that a deleted project has had time to
    // leave the grid.
    listSettled();
    const auto cards = screen.grid(0)->cards();
    const bool listed = std::any_of(cards.begin(), cards.end(), [&](const auto *card) {
      return card->project().uid == c.project;
    });
    // A project whose deletion failed must still have its card.
    EXPECT_EQ(listed, c.refuse);
  }
  EXPECT_GE(printedCount("[ProjectDelete] failed project=p2 error="), 1);
}

TEST_F(ProjectScreenTest, ScrollingOnPastTheTopRefreshesOnce) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 3);
  ProjectScreenView &screen = open();
  connectivity.online = true; // the refresh waits on the cloud
  ProjectsGridViewDesktop *grid = screen.grid(0);
  QWidget *viewport = grid->scrollArea()->viewport();
  // Sends one scroll step with a pixel delta; positive values scroll up, which at the top of the
  // list pulls beyond it.
  const auto wheelUp = [&](int pixels) {
    QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(0, pixels),
                      QPoint(0, pixels * 2), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(viewport, &wheel);
  };
  // The log may already hold such lines from the opening of the screen, so only the difference is
  // compared at the end.
  const int before = printedCount("[LocalList][UI] refresh requested force=true");
  wheelUp(30);
  EXPECT_FALSE(grid->isRefreshing());
  // The steps add up: 30 was too little, and 30 + 30 = 60 is beyond 40.
  wheelUp(30); // past the displacement of 40
  EXPECT_TRUE(grid->isRefreshing());
  // Two more pulls, each long enough by itself, arrive while the refresh is running and must not
  // start another.
  wheelUp(60);
  wheelUp(60);
  EXPECT_TRUE(waitUntil([&] { return !grid->isRefreshing(); }));
  EXPECT_EQ(printedCount("[LocalList][UI] refresh requested force=true") - before, 1);
}

// A grid whose first cards all fit never scrolls, so list changes and resizes ask for more too.
TEST_F(ProjectScreenTest, ProjectsBeyondTheFirstWindowLoadWhenEveryCardFits) {
  // The ids are padded to two digits, p00 to p24, and each project gets its own day in January.
  for (int i = 0; i < 25; ++i)
    seedProject(QString("p%1").arg(i, 2, 10, QChar('0')), QString("Site %1").arg(i),
                ProjectStatus::ongoing, 1, DateTime::utc(2025, 1, 1 + i));
  // Three columns put 25 cards in 9 rows, which take 9 * 112 + 8 * 14 = 1120 pixels. The window's
  // 2400 hold them all, so no scrolling can ask for more.
  ProjectScreenView &screen = open({2400, 2400});
  EXPECT_TRUE(waitUntil([&] {
    // Settling inside the condition gives each poll a chance to take in another batch.
    listSettled();
    return screen.grid(0)->cards().size() == 25u;
  }));
  EXPECT_FALSE(session->list().state().hasMore);
}

TEST_F(ProjectScreenTest, OpeningACardOpensItsCanvasWithNoPageChosen) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 3);
  ProjectScreenView &screen = open();
  // An index left from earlier, which opening a project has to reset to -1.
  openProject.pageIndex.set(4);
  auto *card = screen.grid(0)->findChild<ProjectGridItemDesktop *>("project_p1");
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(60, 56));
  EXPECT_EQ(selection->activeProject()->uid, "p1");
  EXPECT_FALSE(selection->activePage().has_value());
  EXPECT_EQ(selection->currentPageIndex(), -1);
  EXPECT_EQ(router->current().location, projectCanvasHomePath("p1"));
}

TEST(ProjectCardTextTest, SubtitleAndStatusTexts) {
  Project project;
  project.lastEdited = DateTime::fromMillisecondsSinceEpoch(
      QDateTime(QDate(2025, 3, 7), QTime(12, 0)).toMSecsSinceEpoch());
  project.totalPages = 12;
  EXPECT_EQ(projectCardSubtitle(project), "Updated Mar 7  \u2022  12 pages");
  EXPECT_EQ(projectStatusLabel(ProjectStatus::completed), "Completed");
  EXPECT_EQ(projectStatusLabel(ProjectStatus::ongoing), "In progress");
}

// A card is highlighted only while the pointer is over it, one at most, also when a menu or a
// modal took the pointer away without the card hearing it leave.
TEST_F(ProjectScreenTest, OnlyTheCardUnderThePointerIsHighlighted) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 3);
  seedProject("p2", "Depot", ProjectStatus::ongoing, 1);
  ProjectScreenView &screen = open();
  auto *first = screen.grid(0)->findChild<ProjectGridItemDesktop *>("project_p1");
  auto *second = screen.grid(0)->findChild<ProjectGridItemDesktop *>("project_p2");
  ASSERT_TRUE(first && second);
  // Sends only the enter event. The card left behind gets no leave event, so its highlight has to
  // be taken away by other means.
  const auto enter = [](QWidget *card) {
    QEnterEvent event(QPointF(40, 40), card->mapTo(card->window(), QPointF(40, 40)),
                      card->mapToGlobal(QPointF(40, 40)));
    QApplication::sendEvent(card, &event);
  };

  enter(first);
  EXPECT_TRUE(first->isHighlighted());
  // The pointer reached the second card while the first never heard it leave.
  enter(second);
  EXPECT_FALSE(first->isHighlighted());
  EXPECT_TRUE(second->isHighlighted());

  // A menu takes the pointer; after it closes, nothing stays highlighted until the pointer moves
  // over a card again.
  QMenu *menu = second->menuButton()->openMenu();
  // The highlight goes as soon as the menu opens, not when it closes.
  EXPECT_FALSE(second->isHighlighted());
  menu->close();
  EXPECT_FALSE(first->isHighlighted());
  EXPECT_FALSE(second->isHighlighted());
  // A real move over a card is what brings the highlight back.
  QTest::mouseMove(first, QPoint(60, 40));
  EXPECT_TRUE(first->isHighlighted());

  // So does a modal.
  first->menuButton()->showEditSheet();
  EXPECT_FALSE(first->isHighlighted());
  auto *sheet = m_window->findChild<ProjectActionsSheet *>();
  ASSERT_NE(sheet, nullptr);
  // Closing the sheet hands the pointer back, and the second card, which was highlighted earlier,
  // must not light up again.
  ModalOverlay::pop(sheet);
  QCoreApplication::processEvents();
  // The pointer is still over the first card: only it may show so.
  EXPECT_FALSE(second->isHighlighted());
}

// Held for half a second, a card opens its actions sheet and its release opens nothing; a shorter
// press opens the project.
TEST_F(ProjectScreenTest, HoldingACardOpensItsActionsAndTheReleaseOpensNothing) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 3);
  ProjectScreenView &screen = open();
  auto *card = screen.grid(0)->findChild<ProjectGridItemDesktop *>("project_p1");
  ASSERT_NE(card, nullptr);
  const QPoint at(60, 56);

  QTest::mousePress(card, Qt::LeftButton, {}, at);
  // One millisecond short of the hold nothing opens; the next millisecond reaches it exactly, and
  // the sheet opens with the button still down.
  clock.advance(ProjectGridItemDesktop::kHoldDuration - std::chrono::milliseconds(1));
  EXPECT_EQ(visibleChild<ProjectActionsSheet>(*m_window), nullptr);
  clock.advance(std::chrono::milliseconds(1));
  auto *sheet = m_window->findChild<ProjectActionsSheet *>();
  ASSERT_NE(sheet, nullptr);
  const auto labels = sheet->findChildren<QLabel *>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                          [](const QLabel *label) { return label->text() == "Warehouse"; }));
  QTest::mouseRelease(card, Qt::LeftButton, {}, at);
  // The release after a hold is not a click: the route is unchanged and no project has become
  // active.
  EXPECT_EQ(router->current().location, "/project");
  EXPECT_FALSE(selection->activeProject().has_value());
  // The sheet has to go first, or the second press would be made with a modal still open.
  ModalOverlay::pop(sheet);
  QCoreApplication::processEvents();

  QTest::mousePress(card, Qt::LeftButton, {}, at);
  clock.advance(ProjectGridItemDesktop::kHoldDuration / 2);
  QTest::mouseRelease(card, Qt::LeftButton, {}, at);
  // Runs the clock on beyond the full hold after the release. The sheet must stay away, which
  // shows that letting go cancelled the hold.
  clock.advance(ProjectGridItemDesktop::kHoldDuration);
  EXPECT_EQ(visibleChild<ProjectActionsSheet>(*m_window), nullptr);
  EXPECT_EQ(router->current().location, projectCanvasHomePath("p1"));
}

} // namespace
} // namespace tavrin::test
