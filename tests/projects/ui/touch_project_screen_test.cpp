// The projects home in its phone and tablet forms, under the mobile target.
#include "screen_fixture.h"

#include "accounts/ui/phone_number_widgets.h"
#include "app/model/app_router.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/adaptive_nested_app_bar.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "projects/model/project_local_controller.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/project_search_local_notifier.h"
#include "projects/model/projects_list_controller.h"
#include "projects/ui/page_list_tile.h"
#include "projects/ui/page_sheets.h"
#include "projects/ui/project_detail_screen.h"
#include "projects/ui/project_screen_desktop.h"
#include "projects/ui/project_slidable_item.h"
#include "projects/ui/project_widgets.h"
#include "projects/ui/projects_grid_view_desktop.h"
#include "projects/ui/search_project_screen.h"
#include "projects/ui/search_results_card.h"
#include "screen_checks.h"
#include "storage/local_database.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace tavrin::test {
namespace {

// Checks further down are worked out from these sizes. The pixel samples at the right edge of the
// tab track start from widths 390 and 1024, and the search card reaches its cap of 620 because
// 0.75 of 1366 is more than that.
constexpr QSize kPhone(390, 844);
constexpr QSize kTablet(1024, 1366);

// Keeps the numbers the phone sheet stores.
QCoro::Task<void> storePhone(std::vector<UserPhoneNumber> *stored, UserPhoneNumber phone) {
  // The phone comes in by value, so the coroutine's frame holds its own copy. `stored` is a plain
  // pointer, and the vector behind it has to live until the task has run.
  stored->push_back(std::move(phone));
  co_return;
}

// Phone-number cards over `record` that keep what they store in `stored`.
std::function<QWidget *()> nudgeCards(AppUserNotifier &record,
                                      std::vector<UserPhoneNumber> &stored) {
  // Both arguments are captured by reference, here and again in the card's store callback, so the
  // factory must not be called, nor a card asked to store, once either of them is gone.
  return [&record, &stored] {
    return new MissingPhoneNudgeCard(
        [&stored](UserPhoneNumber phone) { return storePhone(&stored, std::move(phone)); }, record);
  };
}

// Opens the projects home in a window of a given form and size and waits until its list is filled.
// The search and detail fixtures below build on it and reuse `m_window` for their own screens, so
// one window is kept at a time.
class TouchProjectScreenTest : public ScreenFixture {
protected:
  ProjectScreenView &open(DeviceFormFactor form, QSize size) {
    // The new screen and window are built before the assignment lets the previous window go. A
    // test that opens a second form must therefore drop the references, rows and cards it took
    // from the first one.
    auto *screen = new ProjectScreenView(*context, form);
    m_window = window(screen, size);
    QCoreApplication::processEvents(); // the start's first frame
    // The order matters: the first frame sets the start's work going, the engine then has to fall
    // idle, and after that the list can settle on what was stored. Asking the engine before that
    // frame could find it idle simply because nothing had begun.
    waitUntil([&] { return !engine->isWorking(); });
    listSettled();
    return *screen;
  }
  // Tab 0 holds projects of every status and tab 2 the completed ones. The result can be null if
  // the tab holds another kind of view, which is why the first test asserts on it before using it.
  static ProjectsListView *list(ProjectScreenView &screen, int tab) {
    return screen.grid<ProjectsListView>(tab);
  }

  // Declared before the window, so it is built first and destroyed after it: the window and its
  // screen are taken down while the target still stands.
  MobileTarget target;
  std::unique_ptr<QWidget> m_window;
};

TEST_F(TouchProjectScreenTest, AnEmptyTabSaysSoWithoutTheHint) {
  // One ongoing project is enough for both halves: tab 0 has a row to show the hint for, while tab
  // 2, which takes completed projects, has none.
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 2);
  for (const auto &[form, size] :
       {std::pair{DeviceFormFactor::phone, kPhone}, {DeviceFormFactor::tablet, kTablet}}) {
    ProjectScreenView &screen = open(form, size);
    ASSERT_NE(list(screen, 0), nullptr);
    EXPECT_EQ(list(screen, 0)->rows().size(), 1u);
    EXPECT_TRUE(screen.hintCard()->isVisible());
    // The bar is a single widget that paints its tabs, so a tab is picked by where the click
    // lands, here the middle of the third tab's rectangle.
    QTest::mouseClick(screen.tabBar(), Qt::LeftButton, {}, screen.tabBar()->tabRect(2).center());
    EXPECT_TRUE(waitUntil([&] {
      return list(screen, 2)->view() == ProjectsCollectionView::View::empty &&
             !screen.hintCard()->isVisible();
    }));
    EXPECT_NE(visibleChild<QLabel>(*list(screen, 2), "emptyText"), nullptr);
    EXPECT_FALSE(screen.hintCard()->isVisible());
    // fab() is null on the tablet, so code shared by both forms has to check it before use.
    EXPECT_EQ(screen.fab() != nullptr, form == DeviceFormFactor::phone);
    EXPECT_FALSE(screen.appBar()->newProjectButton()->isVisible());
  }
}

// Phone rows pad only their left side and the list keeps them 20 short of its right edge;
// tablet rows pad both sides themselves and the list adds nothing.
TEST_F(TouchProjectScreenTest, RowsStopShortOfTheListsRightEdgeOnPhonesOnly) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 2);
  const struct {
    DeviceFormFactor form;
    QSize size;
    int listPadding;
    int cardToEdge;
  } cases[] = {{DeviceFormFactor::phone, kPhone, 20, 20},
               {DeviceFormFactor::tablet, kTablet, 0, 64}};
  for (const auto &c : cases) {
    ProjectScreenView &screen = open(c.form, c.size);
    const auto rows = list(screen, 0)->rows();
    ASSERT_EQ(rows.size(), 1u);
    QWidget *content = rows[0]->parentWidget();
    // QRect::right() is the last column inside the rectangle, one less than left plus width, hence
    // the extra 1. In a content 390 wide, a row 370 wide at x = 0 has right() = 369, and 390 - 369
    // - 1 = 20.
    EXPECT_EQ(content->width() - rows[0]->geometry().right() - 1, c.listPadding);
    const QWidget *card = rows[0]->findChild<QWidget *>("projectRowCard");
    // Here the mapped point is the card's full width, already one past its last column, so nothing
    // more is taken off. The phone's 20 is the list's padding alone; the tablet's 64 is the row's
    // own padding, as its list adds 0.
    EXPECT_EQ(content->width() - card->mapTo(content, QPoint(card->width(), 0)).x(), c.cardToEdge);
  }
}

// On both touch forms the tabs sit on a 48 high track of #767680 at 0.12 over the screen.
TEST_F(TouchProjectScreenTest, TheTabsSitOnTheTranslucentTrack) {
  EXPECT_EQ(ProjectTabBar::track(true, AppTheme::light()).radius, 14);
  for (const auto &[form, size] :
       {std::pair{DeviceFormFactor::phone, kPhone}, {DeviceFormFactor::tablet, kTablet}}) {
    ProjectScreenView &screen = open(form, size);
    const ProjectTabBar *tabs = screen.tabBar();
    EXPECT_EQ(tabs->height(), 48);
    const QImage shown = m_window->grab().toImage();
    const int middle = tabs->height() / 2;
    // Both samples are taken at half height, y = 24 on the 48 high bar, well clear of corners of
    // radius 14. One lies 4 to the left of the bar, on the bare screen, and the other just inside
    // its left edge.
    const QColor behind = shown.pixelColor(tabs->mapTo(m_window.get(), QPoint(-4, middle)));
    const QColor track = shown.pixelColor(tabs->mapTo(m_window.get(), QPoint(1, middle)));
    QColor ink(0x76, 0x76, 0x80);
    ink.setAlphaF(0.12);
    // The expected colour is worked out from the sampled background, so the check doesn't depend
    // on the theme's exact shade. Over white, red would be 0.12 x 118 + 0.88 x 255, about 239, and
    // blue 0.12 x 128 + 224.4, about 240. The tolerance of 2 takes up rounding.
    const QColor expected = composite(ink, behind);
    EXPECT_NEAR(track.red(), expected.red(), 2);
    EXPECT_NEAR(track.green(), expected.green(), 2);
    EXPECT_NEAR(track.blue(), expected.blue(), 2);
  }
}

// A tap on a row's pages grows the row in the list as its previews fade in, and shrinks it
// back as they fade out.
TEST_F(TouchProjectScreenTest, ARowGrowsInTheListAsItsPreviewsShow) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 2);
  seedPage("p1", "p1-a", 1, DateTime::utc(2025, 3, 7));
  seedPage("p1", "p1-b", 2, DateTime::utc(2025, 3, 8));
  ProjectScreenView &screen = open(DeviceFormFactor::phone, kPhone);
  // Waits for the previews as well as the row: a row without its two pages would have nothing to
  // unfold, and the tap below would then prove nothing.
  ASSERT_TRUE(waitUntil([&] {
    rebuilt();
    const auto rows = list(screen, 0)->rows();
    return rows.size() == 1u && rows[0]->project().pagesPreview.size() == 2u;
  }));
  ProjectSlidableItem *row = list(screen, 0)->rows()[0];
  // The closed height is measured before the first tap, as it is the yardstick both for the growth
  // and for the return to the same height at the end.
  const int closed = row->heightForWidth(row->width());
  QTest::mouseClick(row->findChild<QWidget *>("pagesToggle"), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return row->pagesShown() == 1.0; }));
  // The fade reaching 1.0 doesn't by itself mean that the list has laid the row out again, so the
  // real height gets a wait of its own.
  EXPECT_TRUE(waitUntil([&] { return row->height() == row->heightForWidth(row->width()); }));
  EXPECT_GT(row->height(), closed);
  QTest::mouseClick(row->findChild<QWidget *>("pagesToggle"), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return row->pagesShown() == 0.0 && row->height() == closed; }));
}

// A project that changes keeps its row, shown as the project is now: a row swiped open stays
// open, an expanded one stays expanded with a line for each page; a row goes only with its
// project.
TEST_F(TouchProjectScreenTest, RowsFollowTheirProjectsInPlace) {
  for (const auto &[form, size, tag] : {std::tuple{DeviceFormFactor::phone, kPhone, "phone-"},
                                        std::tuple{DeviceFormFactor::tablet, kTablet, "tablet-"}}) {
    // Each form its own projects, as the first form's are changed.
    const auto id = [prefix = QString(tag)](const char *name) { return prefix + name; };
    // Three projects for three fates: p1 is expanded and gains a page, p2 is swiped open and
    // changes name and status, and p3 is deleted.
    seedProject(id("p1"), "Warehouse", ProjectStatus::ongoing, 2);
    seedPage(id("p1"), id("p1-a"), 1, DateTime::utc(2025, 3, 7));
    seedPage(id("p1"), id("p1-b"), 2, DateTime::utc(2025, 3, 8));
    seedProject(id("p2"), "North School", ProjectStatus::ongoing, 1);
    seedProject(id("p3"), "Riverside Offices", ProjectStatus::ongoing, 0);
    ProjectScreenView &screen = open(form, size);
    // Looks the row up afresh at each call, as the list may change between calls. Null means that
    // no row shows the project, and the waits use this both for a row that has yet to come and for
    // one that has gone.
    const auto rowOf = [&](const QString &uid) -> ProjectSlidableItem * {
      for (ProjectSlidableItem *row : list(screen, 0)->rows())
        if (row->project().uid == uid)
          return row;
      return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] {
      rebuilt();
      return rowOf(id("p1")) && rowOf(id("p1"))->project().pagesPreview.size() == 2u &&
             rowOf(id("p3"));
    }));
    // Guarded pointers tell a kept row from a replaced one. If the list destroyed a row and made
    // another for the same project, the pointer here would turn null even though rowOf() still
    // found a row.
    QPointer<ProjectSlidableItem> expanded = rowOf(id("p1"));
    QPointer<ProjectSlidableItem> slid = rowOf(id("p2"));
    QPointer<ProjectSlidableItem> gone = rowOf(id("p3"));
    expanded->setExpanded(true);
    slid->setSlideRatio(1);
    // The second action offers the status the project could move to, not the one it has:
    // "Completed" for this ongoing project, and "Ongoing" further down once it is completed.
    ASSERT_EQ(slid->actions()[1]->text(), "Completed");

    // Edits a copy of the stored entity and puts it back in a transaction, going past the
    // controller, so the screen has to learn of the change from the store. The project must be
    // stored already, as the lookup's result is used unchecked.
    const auto change = [&](const QString &uid, const std::function<void(ProjectEntity &)> &edit) {
      ProjectEntity row = *db->projectEntitys().getByKey(uid);
      edit(row);
      db->writeTxn([&] { db->projectEntitys().put(row); });
    };
    // The count goes up together with the page seeded on the next line, so the project's total and
    // its stored pages agree at 3.
    change(id("p1"), [](ProjectEntity &row) { row.totalPages = 3; });
    seedPage(id("p1"), id("p1-c"), 3, DateTime::utc(2025, 3, 9));
    change(id("p2"), [](ProjectEntity &row) {
      row.name = "North School annex";
      row.status = projectStatusName(ProjectStatus::completed);
    });
    session->controller().deleteProject(gone->project());
    // One wait covers every change, so the checks after it see them together. A row that was
    // replaced leaves its pointer null, the wait runs out and the message names the cause.
    ASSERT_TRUE(waitUntil([&] {
      rebuilt();
      return expanded && expanded->project().pagesPreview.size() == 3u && slid &&
             slid->project().status == ProjectStatus::completed && !rowOf(id("p3"));
    })) << "a row was replaced";
    EXPECT_EQ(rowOf(id("p1")), expanded.data());
    EXPECT_EQ(rowOf(id("p2")), slid.data());
    EXPECT_TRUE(expanded->isExpanded());
    // The project can hold its third page before the row has built the line for it, so the lines
    // are waited for separately.
    EXPECT_TRUE(waitUntil([&] { return expanded->pageLines().size() == 3; }));
    EXPECT_EQ(slid->slideRatio(), 1.0);
    EXPECT_EQ(slid->actions()[1]->text(), "Ongoing");
    EXPECT_TRUE(slid->findChild<QWidget *>("projectRowCard")
                    ->accessibleName()
                    .startsWith("North School annex"));
    // A widget let go with deleteLater() lives on until this event is delivered. Sending it by
    // hand makes the pointer's turning null something that can be checked at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
  }
}

// The header's content: a card of fixed height over a wrapped line whose height follows the width.
TEST(CollapsingHeaderTest, CollapsesWithinItsContentAndAsksForWhatStillShows) {
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *card = new QWidget;
  card->setFixedHeight(60);
  column->addWidget(card);
  auto *line = new QLabel(QString("Press and hold a project to quick edit. ").repeated(6));
  line->setWordWrap(true);
  column->addWidget(line);
  CollapsingHeader header(content);
  header.resize(300, header.heightForWidth(300));
  header.show();
  // The full height at width 300 is the unit for the cases below. It is measured and not written
  // down because the wrapped label's height depends on the font.
  const int whole = content->heightForWidth(300);
  ASSERT_GT(content->heightForWidth(150), whole); // narrower, the line wraps more
  EXPECT_EQ(header.heightForWidth(300), whole);

  // The steps add up on one header, so their order matters. From 0, 20 gives 20; -50 would give
  // -30 and stops at 0; whole + 100 stops at whole; -10 leaves whole - 10; and 10 brings it back
  // to whole.
  const struct {
    int collapse;
    int collapsedBy;
  } cases[] = {{20, 20}, {-50, 0}, {whole + 100, whole}, {-10, whole - 10}, {10, whole}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.collapse);
    header.collapse(c.collapse);
    EXPECT_EQ(header.collapsedBy(), c.collapsedBy);
    EXPECT_EQ(header.isWhollyCollapsed(), c.collapsedBy == whole);
    // The collapse is an amount in pixels, not a share of the height. If the content were 100 high
    // at width 300 and 160 at width 150, a collapse of 20 would leave 80 and 140, and a collapse
    // of 100 would still leave 60 at the narrower width.
    for (const int width : {300, 150})
      EXPECT_EQ(header.heightForWidth(width), content->heightForWidth(width) - c.collapsedBy);
    // The content's top goes above the header, its bottom stays at the header's.
    EXPECT_EQ(content->geometry(), QRect(0, -c.collapsedBy, 300, whole));
  }

  // Wholly collapsed, the content shrinks by its card: still wholly collapsed.
  card->hide();
  // Hiding the card posts a layout request, so the header learns of its content's new height once
  // events have run.
  settleScreen();
  // The collapse has to shrink with the content. Were the old amount kept, it would exceed the
  // content's height by the card's 60; instead it falls to whole - 60, and what is left to show is
  // still 0.
  EXPECT_EQ(header.collapsedBy(), whole - 60);
  EXPECT_TRUE(header.isWhollyCollapsed());
  EXPECT_EQ(header.heightForWidth(300), 0);
}

// A phone on its side leaves the list little room under the phone-number card and the hint. Turned
// a notch at a time, the wheel scrolls them away before the list moves, and brings them back once
// the list shows its top again; a finger dragged by the same steps does just the same.
TEST_F(TouchProjectScreenTest, AShortListScrollsItsHeaderAwayFirstByWheelOrFinger) {
  // Eight rows are more than a window 390 high can show below its header, so the list itself has
  // somewhere to scroll once the header is gone.
  for (int i = 0; i < 8; ++i)
    seedProject(QString("p%1").arg(i), QString("Site %1").arg(i), ProjectStatus::ongoing, 1);
  AppUser user;
  user.uid = uid;
  AppUserNotifier record(user);
  std::vector<UserPhoneNumber> stored;
  context->missingPhoneNudgeCard = nudgeCards(record, stored);
  constexpr int kStep = 60; // a notch's pixels
  constexpr int kSteps = 6;
  // Negative steps move down the list and positive ones back up, for both gestures. Each step is
  // worth 60 pixels, so six of them come to 360 either way and the two end states can be compared
  // directly.
  const auto wheel = [](ProjectScreenView &screen, int steps) {
    QWidget *viewport = list(screen, 0)->scrollArea()->viewport();
    const QPointF at = QRectF(viewport->rect()).center();
    for (int notch = 0; notch < std::abs(steps); ++notch) {
      const int pixels = steps < 0 ? -kStep : kStep;
      // The pixel delta is left empty and the angle delta is twice the pixels, 120 for one notch.
      // That is Qt's usual value for a wheel click, in eighths of a degree.
      QWheelEvent turn(at, viewport->mapToGlobal(at), {}, {0, 2 * pixels}, Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(viewport, &turn);
      // Lets the layout catch up after each notch, so the next one meets the header at its new
      // height.
      QCoreApplication::processEvents();
    }
  };
  // Sends the gesture to the native window, not to the viewport, so Qt finds the widget under the
  // pointer and routes the moves as it would for a real press. The starting point therefore has to
  // be in the window's coordinates.
  const auto finger = [](ProjectScreenView &screen, int steps) {
    QWidget *viewport = list(screen, 0)->scrollArea()->viewport();
    QWidget *top = viewport->window();
    const QPoint from = viewport->mapTo(top, viewport->rect().center());
    QTest::mousePress(top->windowHandle(), Qt::LeftButton, {}, from);
    // Moves are absolute: the third step of a drag upwards is at 180 above the press, not 60 above
    // the second position plus some drift. The release repeats the last position, so it adds no
    // movement.
    for (int step = 1; step <= std::abs(steps); ++step)
      QTest::mouseMove(top->windowHandle(),
                       from + QPoint(0, steps < 0 ? -step * kStep : step * kStep));
    QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, {}, from + QPoint(0, steps * kStep));
  };
  // Empty in the first round, so the wheel's result is merely recorded; the finger's round is then
  // compared with it. The wheel has to stay first in the list below for the name to fit.
  std::optional<std::pair<int, int>> wheeled; // where the wheel left the header and the list
  // The two lambdas have different types, and wrapping both in the same std::function gives the
  // braced list a single element type to loop over.
  for (const auto &[name, scroll] :
       {std::pair{"wheel", std::function<void(ProjectScreenView &, int)>(wheel)},
        std::pair{"finger", std::function<void(ProjectScreenView &, int)>(finger)}}) {
    SCOPED_TRACE(name);
    ProjectScreenView &screen = open(DeviceFormFactor::phone, {844, 390});
    ASSERT_EQ(list(screen, 0)->rows().size(), 8u);
    const CollapsingHeader *header = screen.listHeader();
    const QScrollBar *bar = list(screen, 0)->scrollArea()->verticalScrollBar();
    // The header must be taller than one notch, or a single step could hide it whole and the test
    // wouldn't see it collapse over several.
    ASSERT_GT(header->heightForWidth(header->width()), kStep);

    scroll(screen, -kSteps);
    EXPECT_TRUE(header->isWhollyCollapsed()) << header->collapsedBy();
    EXPECT_GT(bar->value(), 0);
    // Header and list are kept as a pair, so the finger must split the same distance between them
    // just as the wheel did, not merely reach the same total.
    const std::pair shown{header->collapsedBy(), bar->value()};
    if (wheeled)
      EXPECT_EQ(shown, *wheeled);
    wheeled = shown;

    scroll(screen, kSteps);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(header->collapsedBy(), 0);
    // Coming back to the top may set off a refresh, so any that runs is waited out before the next
    // round replaces the screen.
    waitUntil([&] { return !screen.isRefreshing(); });
  }
}

TEST_F(TouchProjectScreenTest, TwoQuickSyncTapsRunOneRefresh) {
  ProjectScreenView &screen = open(DeviceFormFactor::phone, kPhone);
  // Switched on after open(), so the screen's first load is over before the refresh has a cloud to
  // wait for and stays in flight long enough for the second call.
  connectivity.online = true; // the refresh waits on the cloud
  QTest::mouseClick(screen.appBar()->syncButton(), Qt::LeftButton);
  EXPECT_TRUE(screen.isRefreshing());
  screen.refreshProjects(); // the second tap, had the button still taken it
  waitUntil([&] { return !screen.isRefreshing(); });
  // The second call has to turn back before the log line, so a single line stands for a single
  // refresh.
  EXPECT_EQ(printedCount("[ProjectScreenMobile] refresh tapped"), 1);
}

TEST_F(TouchProjectScreenTest, TheCompletedTabLoadsOlderProjectsThatFitWithoutAScroll) {
  // 25 projects, the 5 oldest completed: the first window of 20 holds none of them.
  for (int i = 0; i < 25; ++i)
    seedProject(QString("p%1").arg(i, 2, 10, QChar('0')), QString("Site %1").arg(i),
                i < 5 ? ProjectStatus::completed : ProjectStatus::ongoing, 1,
                DateTime::utc(2025, 1, 1 + i));
  ProjectScreenView &screen = open(DeviceFormFactor::phone, kPhone);
  QTest::mouseClick(screen.tabBar(), Qt::LeftButton, {}, screen.tabBar()->tabRect(2).center());
  EXPECT_TRUE(waitUntil([&] {
    listSettled();
    return list(screen, 2)->rows().size() == 5u;
  }));
  // With no scroll range there was no scrolling that could have asked for more, so the older
  // projects came from the list noticing that it still had room.
  EXPECT_EQ(list(screen, 2)->scrollArea()->verticalScrollBar()->maximum(), 0);
}

TEST_F(TouchProjectScreenTest, SearchOpensTheFormsRoute) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 2);
  ProjectScreenView &phone = open(DeviceFormFactor::phone, kPhone);
  // The app bar has a search button on the phone; the tablet has a search box in its place and
  // returns null here, as a later test checks.
  ASSERT_NE(phone.appBar()->searchButton(), nullptr);
  phone.appBar()->searchButton()->click();
  EXPECT_EQ(router->current().location, "/search_project");
}

using TouchProjectScreenLook = TouchProjectScreenTest;

TEST_F(TouchProjectScreenLook, PhoneAndTabletHomesInBothThemes) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 3);
  seedProject("p2", "Riverside Offices", ProjectStatus::completed, 0);
  seedProject("p3", "North School", ProjectStatus::ongoing, 1);
  for (const auto &[form, size, name] :
       {std::tuple{DeviceFormFactor::phone, kPhone, "projects_phone"},
        std::tuple{DeviceFormFactor::tablet, kTablet, "projects_tablet"}}) {
    walkScreen(
        name,
        [this, form](QWidget &host) {
          // Repeats the waits of open(), which can't be used here: the host window comes from
          // walkScreen(), and the screen has to join that host's layout.
          auto *screen = new ProjectScreenView(*context, form);
          host.layout()->addWidget(screen);
          QCoreApplication::processEvents();
          waitUntil([&] { return !engine->isWorking(); });
          listSettled();
        },
        size);
  }
  // In either theme the tab track spans the row between the side paddings, shared by three equal
  // tabs, and the tablet's title stands at the side padding too.
  for (const auto &[form, size, side] : {std::tuple{DeviceFormFactor::phone, kPhone, 20},
                                         std::tuple{DeviceFormFactor::tablet, kTablet, 64}}) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(side);
      SCOPED_TRACE(dark);
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      ProjectScreenView &shown = open(form, size);
      settleScreen();
      const ProjectTabBar *tabs = shown.tabBar();
      const QImage shot = m_window->grab().toImage();
      const int y = tabs->mapTo(m_window.get(), QPoint(0, tabs->height() / 2)).y();
      // Samples fall just outside and just inside each end of the track. On the phone, x = 17 is
      // screen and 22 is track, and on the right 367 is track and 372 screen. Widget coordinates
      // are used directly as image pixels, which holds at a device pixel ratio of 1.
      const QColor behind = shot.pixelColor(side - 3, y);
      const QColor track = shot.pixelColor(side + 2, y);
      EXPECT_NE(track, behind);
      EXPECT_EQ(shot.pixelColor(size.width() - side - 3, y), track);
      EXPECT_EQ(shot.pixelColor(size.width() - side + 2, y), behind);
      // The track keeps 8 of its width for itself and the three tabs share the rest. On the phone
      // it is 390 - 40 = 350 wide, so each tab gets 342 / 3 = 114; the tolerance of 1 is for
      // widths that don't divide evenly.
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(tabs->tabRect(i).width(), (tabs->width() - 8) / 3.0, 1) << i;
      if (form == DeviceFormFactor::tablet) {
        const auto *title = shown.appBar()->findChild<QLabel *>("appBarTitle");
        EXPECT_EQ(title->mapTo(m_window.get(), QPoint()).x(), side);
      }
    }
  }
  // A theme applies to the whole application, so it is put back to light here; otherwise the dark
  // one from the loop's last turn would carry over into what follows.
  AppTheme::light().apply();
  // One row swiped open and one expanded, on the phone.
  ProjectScreenView &screen = open(DeviceFormFactor::phone, kPhone);
  const auto rows = list(screen, 0)->rows();
  ASSERT_GE(rows.size(), 2u);
  rows[0]->setSlideRatio(1);
  // A row is expanded if it has pages to unfold and isn't the one swiped open, so the grab shows
  // both states side by side. Riverside Offices, with 0 pages, stays as it is.
  for (ProjectSlidableItem *row : rows)
    if (row->project().totalPages > 0 && row != rows[0])
      row->setExpanded(true);
  // Expanding changes the rows' heights, so the list is laid out again before the picture is
  // taken.
  list(screen, 0)->relayout();
  settleScreen();
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    const Grab grab =
        grabToPng(*m_window, dark ? "projects_phone_rows_dark" : "projects_phone_rows_light");
    // A guard against a blank or half-drawn picture: a screen with text, chips and icons has well
    // over 8 colours.
    EXPECT_GT(grab.colours, 8);
  }
  AppTheme::light().apply();
}

TEST_F(TouchProjectScreenTest, TheTabletSearchBoxDropsDownAFullHeightCard) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 3);
  seedProject("p2", "Riverside Offices", ProjectStatus::completed, 0);
  seedProject("p3", "North School", ProjectStatus::ongoing, 1);
  ProjectScreenView &screen = open(DeviceFormFactor::tablet, kTablet);
  EXPECT_EQ(screen.appBar()->searchButton(), nullptr);
  ASSERT_NE(screen.searchBox(), nullptr);
  EXPECT_EQ(screen.searchBox()->size(), QSize(286, 48));
  QTest::mouseClick(screen.searchBox(), Qt::LeftButton);
  SearchResultsOverlay *overlay = screen.searchResults();
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->isVisible());
  SearchResultsCard *card = overlay->card();
  // It opens a little small and transparent, then grows to its size and fades in.
  EXPECT_DOUBLE_EQ(card->revealScale(), SearchResultsCard::kOpeningScale);
  // Read straight after the click, before the animation has had time to move; any wait placed
  // above these two checks would make them fail.
  EXPECT_DOUBLE_EQ(card->revealOpacity(), 0);
  EXPECT_TRUE(
      waitUntil([&] { return card->revealScale() == 1.0 && card->revealOpacity() == 1.0; }));
  ASSERT_TRUE(waitUntil([&] { return card->rows().size() == 3u; }));
  // min(0.75 of 1366, 620), however few the rows.
  EXPECT_EQ(card->size(), QSize(396, 620));
  // The wording stays in the singular whatever the count; another test expects "25 search result".
  EXPECT_EQ(card->header()->text(), "3 search result");
  const QPoint boxCorner = screen.searchBox()->mapTo(m_window.get(), QPoint(286, 0));
  // topRight() is the last column inside the card, so one is added before it is compared with the
  // box's right edge, which is its full width. The two match if the overlay starts at the window's
  // origin, as the card's geometry is relative to its parent.
  EXPECT_EQ(card->geometry().topRight() + QPoint(1, 0), boxCorner);
  settleScreen();
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    const Grab grab = grabToPng(*m_window, dark ? "projects_tablet_search_card_dark"
                                                : "projects_tablet_search_card_light");
    EXPECT_GT(grab.colours, 8);
  }
  AppTheme::light().apply();

  // A tap beside the card: with an empty field it closes; with text it stays.
  QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(40, 1200));
  EXPECT_FALSE(overlay->isVisible());
  // Opening again shows the same overlay and card as before, so the pointers taken at the first
  // opening go on being used.
  screen.openSearchCard();
  card->searchField()->lineEdit()->setText("North");
  QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(40, 1200));
  EXPECT_TRUE(overlay->isVisible());
  // Clearing closes it and resets the search.
  card->searchField()->clearButton()->click();
  // Clearing the text is enough to close the card here, without a tap outside it.
  EXPECT_FALSE(overlay->isVisible());
}

// While the signed-in user has no phone number, a card under the tabs offers to add one; it
// opens the phone sheet, and goes once the record has a number, giving its room back.
TEST_F(TouchProjectScreenTest, TheNudgeCardOffersAPhoneNumberUntilTheUserHasOne) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 2);
  AppUser user;
  user.uid = uid;
  user.email = "ann@example.com";
  AppUserNotifier record(user);
  std::vector<UserPhoneNumber> stored;
  context->missingPhoneNudgeCard = nudgeCards(record, stored);
  const struct {
    DeviceFormFactor form;
    QSize size;
    int side;
    bool divider;
  } cases[] = {{DeviceFormFactor::phone, kPhone, 20, true},
               {DeviceFormFactor::tablet, kTablet, 64, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.side);
    // The previous round ended with a number on the record, so it is put back to the user without
    // one before the next form opens; otherwise there would be no card to find.
    record.set(user);
    ProjectScreenView &screen = open(c.form, c.size);
    // The screen knows the card as a plain widget made by the context's factory, so the test casts
    // it back to reach its button.
    auto *card = qobject_cast<MissingPhoneNudgeCard *>(screen.missingPhoneNudgeCard());
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isVisible());
    QStringList texts;
    for (const QLabel *label : card->findChildren<QLabel *>())
      texts << label->text();
    EXPECT_TRUE(texts.contains("Complete Profile")) << texts.join(" | ").toStdString();
    EXPECT_EQ(card->addButton()->text(), "Add Phone No");
    const QRect placed(card->mapTo(m_window.get(), QPoint(0, 0)), card->size());
    EXPECT_EQ(placed.left(), c.side);
    EXPECT_EQ(m_window->width() - placed.right() - 1, c.side);
    const int tabsBottom =
        screen.tabBar()->mapTo(m_window.get(), QPoint(0, 0)).y() + screen.tabBar()->height();
    // Positions are taken in the window's coordinates because the tab bar and the card may sit in
    // different parents. The card has to start at least 12 below the tabs.
    EXPECT_GE(placed.top(), tabsBottom + 12);
    EXPECT_EQ(visibleChild<QWidget>(screen, "projectsDivider") != nullptr, c.divider);
    // Kept as the baseline for the last check of the round: when the card goes, the hint has to
    // stand higher than it does now.
    const int hintTop = screen.hintCard()->mapTo(m_window.get(), QPoint(0, 0)).y();
    EXPECT_GT(hintTop, placed.bottom());

    QTest::mouseClick(card->addButton(), Qt::LeftButton);
    settleScreen();
    auto *sheet = visibleChild<AddPhoneNumberSheet>(*m_window);
    ASSERT_NE(sheet, nullptr);
    // The sheet is dismissed without saving, so nothing goes through the store callback and
    // `stored` is still empty at the end. The number that removes the card arrives through the
    // record alone.
    ModalOverlay::pop(sheet);
    settleScreen();

    // The record gains a number: the card goes and the hint moves up.
    AppUser withPhone = user;
    withPhone.phone = UserPhoneNumber{"US", "+1", "5551234567"};
    record.set(withPhone);
    settleScreen();
    EXPECT_FALSE(card->isVisible());
    EXPECT_LT(screen.hintCard()->mapTo(m_window.get(), QPoint(0, 0)).y(), hintTop);
  }
  EXPECT_TRUE(stored.empty());
}

// The list's last item is a spinner while more projects are stored than it holds; once the rest
// is loaded it goes. (A form a test: the list's window, once widened, stays so.)
class TouchLoadingMoreTest : public TouchProjectScreenTest,
                             public ::testing::WithParamInterface<bool> {};

TEST_P(TouchLoadingMoreTest, ASpinnerEndsTheListWhileMoreProjectsAreStored) {
  const bool tablet = GetParam();
  constexpr int kStored = 70;
  // Every project gets a time of its own within January: i = 27 falls on the 28th at hour 0 and i
  // = 28 on the 1st at hour 1. Wrapping the day at 28 keeps the dates valid for all 70, and
  // distinct times leave no ties in a sort by date.
  for (int i = 0; i < kStored; ++i)
    seedProject(QString("p%1").arg(i, 2, 10, QChar('0')), QString("Site %1").arg(i),
                ProjectStatus::ongoing, 1, DateTime::utc(2025, 1, 1 + i % 28, i / 28));
  ProjectScreenView &screen =
      open(tablet ? DeviceFormFactor::tablet : DeviceFormFactor::phone, tablet ? kTablet : kPhone);
  ProjectsListView *all = list(screen, 0);
  ASSERT_TRUE(waitUntil([&] {
    listSettled();
    return !session->list().state().isLoading;
  }));
  ASSERT_TRUE(session->list().state().hasMore);
  // Together with hasMore this makes sure that the spinner is being tested in the state it is
  // meant for; a first window holding all 70 would leave nothing to wait for.
  ASSERT_LT(all->rows().size(), size_t(kStored));
  QWidget *spinner = all->loadingMoreIndicator();
  EXPECT_FALSE(spinner->isHidden());
  EXPECT_EQ(spinner->accessibleName(), "Loading more projects");
  const QRect last = all->rows().back()->geometry();
  // bottom() is the last line inside the row, so adding 1 gives the first line under it. A row
  // ending at 999 puts the spinner at 1000 plus the padding.
  EXPECT_EQ(spinner->y(), last.bottom() + 1 + ProjectsListView::kLoadingMorePadding);
  EXPECT_NEAR(spinner->x() + spinner->width() / 2.0, all->scrollArea()->viewport()->width() / 2.0,
              1);

  auto *bar = all->scrollArea()->verticalScrollBar();
  // Every pass goes to the bottom again, because each window that loads makes the list longer and
  // moves the maximum down. A single jump might bring in no more than one window.
  EXPECT_TRUE(waitUntil([&] {
    bar->setValue(bar->maximum());
    listSettled();
    return all->rows().size() == size_t(kStored);
  }));
  EXPECT_FALSE(session->list().state().hasMore);
  EXPECT_TRUE(spinner->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Forms, TouchLoadingMoreTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Tablet" : "Phone"; });

// Tablet lists hold tablet rows: the pane opens over 62 % of the row; phones keep the phone row.
TEST_F(TouchProjectScreenTest, EachFormListsItsOwnRows) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 2);
  for (const auto &[form, size] :
       {std::pair{DeviceFormFactor::phone, kPhone}, {DeviceFormFactor::tablet, kTablet}}) {
    ProjectScreenView &screen = open(form, size);
    const auto rows = list(screen, 0)->rows();
    ASSERT_EQ(rows.size(), 1u);
    const bool tablet = form == DeviceFormFactor::tablet;
    // The two row types are checked as opposites, so a list of the wrong kind fails on either
    // form.
    EXPECT_EQ(qobject_cast<ProjectSlidableItemTablet *>(rows[0]) != nullptr, tablet);
    EXPECT_EQ(qobject_cast<ProjectSlidableItemMobile *>(rows[0]) != nullptr, !tablet);
    rows[0]->setSlideRatio(1);
    // The pane's share is taken of the row without its own padding: 64 on both sides on the
    // tablet, 20 on the left on the phone. A tablet row 1024 wide gives 896 x 0.62 = 555.52, so
    // 556; a phone row 370 wide gives 350 x 0.75 = 262.5, so 263.
    const int padded = rows[0]->width() - (tablet ? 128 : 20);
    EXPECT_EQ(rows[0]->actions()[0]->parentWidget()->width(),
              int(std::round(padded * (tablet ? 0.62 : 0.75))));
  }
}

// The tablet home with the phone-number card, one row swiped open and one expanded.
TEST_F(TouchProjectScreenLook, TabletRowsAndTheNudgeCardInBothThemes) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 3);
  seedProject("p2", "Riverside Offices", ProjectStatus::completed, 0);
  seedProject("p3", "North School", ProjectStatus::ongoing, 1);
  AppUser user;
  user.uid = uid;
  AppUserNotifier record(user);
  std::vector<UserPhoneNumber> stored;
  // Set before any screen is built, so that the screens made below can ask the context for the
  // card.
  context->missingPhoneNudgeCard = nudgeCards(record, stored);
  for (const auto &[form, size, name] :
       {std::tuple{DeviceFormFactor::phone, kPhone, "projects_phone_nudge"},
        std::tuple{DeviceFormFactor::tablet, kTablet, "projects_tablet_rows"}}) {
    walkScreen(
        name,
        [this, form](QWidget &host) {
          auto *screen = new ProjectScreenView(*context, form);
          host.layout()->addWidget(screen);
          QCoreApplication::processEvents();
          waitUntil([&] { return !engine->isWorking(); });
          listSettled();
          const auto rows = screen->grid<ProjectsListView>(0)->rows();
          // Keeps the index below within the list. The row count is asserted on further down,
          // outside this callback.
          if (rows.size() < 2u)
            return;
          rows[1]->setExpanded(true);
          screen->grid<ProjectsListView>(0)->relayout();
        },
        size);
  }
  // A tablet row swiped open: its actions keep the white-on-colour tiles of the phone's pane,
  // whose contrast the walk's check would refuse, so they are grabbed on their own.
  ProjectScreenView &screen = open(DeviceFormFactor::tablet, kTablet);
  const auto rows = list(screen, 0)->rows();
  ASSERT_GE(rows.size(), 2u);
  // Done after the walk and not inside it, so the walk's contrast check sees closed rows and the
  // open pane is still pictured in both themes.
  rows[0]->setSlideRatio(1);
  list(screen, 0)->relayout();
  settleScreen();
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    const Grab grab = grabToPng(*m_window, dark ? "projects_tablet_rows_open_dark"
                                                : "projects_tablet_rows_open_light");
    EXPECT_GT(grab.colours, 8);
  }
  AppTheme::light().apply();
}

TEST_F(TouchProjectScreenTest, TheSearchCardBuildsFurtherRowsAsItScrolls) {
  for (int i = 0; i < 25; ++i)
    seedProject(QString("p%1").arg(i, 2, 10, QChar('0')), QString("Site %1").arg(i),
                ProjectStatus::ongoing, 1, DateTime::utc(2025, 1, 1 + i));
  ProjectScreenView &screen = open(DeviceFormFactor::tablet, kTablet);
  screen.openSearchCard();
  SearchResultsCard *card = screen.searchResults()->card();
  ASSERT_TRUE(waitUntil([&] { return !card->rows().empty(); }));
  settleScreen();
  // The header counts what the search found, while rows() holds what has been built so far, so the
  // two differ until the card has been scrolled to its end.
  EXPECT_LT(card->rows().size(), 25u);
  EXPECT_EQ(card->header()->text(), "25 search result");
  auto *bar = card->findChild<QScrollArea *>()->verticalScrollBar();
  // Each jump to the bottom lets the card build further rows, which raises the maximum, so the
  // jump is repeated until all 25 are there.
  EXPECT_TRUE(waitUntil([&] {
    bar->setValue(bar->maximum());
    return card->rows().size() == 25u;
  }));
}

// Adds a search screen and three projects, one ongoing and two completed, so that a filter on
// completed projects leaves 2 of 3. Seeding comes before openSearch(), while filters that should
// survive have to be set after it.
class TouchSearchScreenTest : public TouchProjectScreenTest {
protected:
  // Because opening resets the search, whatever a test sets beforehand is gone when this returns.
  // The visit test relies on that to show that the reset takes place.
  SearchProjectScreenView &openSearch(DeviceFormFactor form, QSize size) {
    auto *screen = new SearchProjectScreenView(*context, form);
    m_window = window(screen, size);
    QCoreApplication::processEvents(); // the first frame resets the search
    settleScreen();
    return *screen;
  }
  void seedThree() {
    seedProject("p1", "Warehouse", ProjectStatus::ongoing, 2);
    seedProject("p2", "Riverside Offices", ProjectStatus::completed, 1);
    seedProject("p3", "North School", ProjectStatus::completed, 1);
    // The list must have settled first, as the search is handed whatever projects the list's state
    // holds at that moment.
    listSettled();
    session->search().initializeProjects(session->list().state().projects);
  }
};

// The tablet's app bar is 112 high with its controls 40 in from the top and sides; its rows
// stand 40 in from the list's sides and 24 from its top, each padding itself 64 more.
TEST_F(TouchSearchScreenTest, TheTabletSearchKeepsItsInsets) {
  seedThree();
  SearchProjectScreenView &screen = openSearch(DeviceFormFactor::tablet, kTablet);
  QWidget *window = m_window.get();
  // Gives a widget's top left corner in the window, so parts of the app bar can be compared
  // whatever their parents are. The rows are measured in the list's content instead, where the
  // scroll position plays no part.
  auto at = [&](const QWidget *widget) { return widget->mapTo(window, QPoint()); };
  const QWidget *bar = screen.findChild<QWidget *>("searchAppBar");
  const QWidget *back = screen.findChild<QWidget *>("searchBack");
  const QWidget *field = screen.searchField();
  const QWidget *filter = screen.filterButton();
  EXPECT_EQ(bar->height(), 112);
  EXPECT_EQ(at(back), QPoint(40, 40));
  // The field is 48 high from y = 40 and so ends at 88, which leaves 24 of the bar's 112 below it.
  EXPECT_EQ(at(field).y(), 40);
  EXPECT_EQ(field->height(), 48);
  EXPECT_EQ(at(field).x() - (at(back).x() + back->width()), 40);
  EXPECT_EQ(at(filter).x() - (at(field).x() + field->width()), 10);
  EXPECT_EQ(at(filter).y(), 40);
  EXPECT_EQ(window->width() - (at(filter).x() + filter->width()), 40);

  const auto rows = screen.rows();
  ASSERT_EQ(rows.size(), 3u);
  const QWidget *content = rows.front()->parentWidget();
  EXPECT_EQ(rows.front()->geometry().topLeft(), QPoint(40, 24));
  EXPECT_EQ(content->width() - rows.front()->geometry().right() - 1, 40);
  const QWidget *card = rows.front()->findChild<QWidget *>("projectRowCard");
  // Two paddings add up: the list places the row at 40 and the row insets its card by 64, so the
  // card starts at 104.
  EXPECT_EQ(card->mapTo(content, QPoint()).x(), 40 + 64);
}

TEST_F(TouchSearchScreenTest, EachVisitStartsEmptyWithTheDefaultFilters) {
  seedThree();
  // The filter is applied and confirmed before the screen exists, so that finding it off
  // afterwards can be put down to the opening.
  session->search().setStatusFilter(ProjectStatus::completed);
  runTask(session->search().applyFilters());
  ASSERT_TRUE(session->search().state().filtersApplied);
  SearchProjectScreenView &screen = openSearch(DeviceFormFactor::phone, kPhone);
  EXPECT_TRUE(screen.searchField()->lineEdit()->text().isEmpty());
  EXPECT_FALSE(session->search().state().filtersApplied);
  EXPECT_FALSE(screen.filterTinted());
  EXPECT_EQ(screen.view(), SearchProjectScreenView::View::results);
  EXPECT_EQ(screen.rows().size(), 3u);

  // The same filter again, this time after the opening, has to stay: the button is tinted and two
  // of the three rows are left.
  session->search().setStatusFilter(ProjectStatus::completed);
  runTask(session->search().applyFilters());
  EXPECT_TRUE(screen.filterTinted());
  EXPECT_EQ(screen.rows().size(), 2u);
  session->search().resetFilters();
  EXPECT_FALSE(screen.filterTinted());

  runTask(session->search().onSubmit("no such site"));
  // No project has such a name, so the screen has to change from its results to the empty view,
  // which is waited for before its text is read.
  EXPECT_TRUE(waitUntil([&] { return screen.view() == SearchProjectScreenView::View::empty; }));
  ASSERT_NE(visibleChild<QLabel>(screen, "emptySearchText"), nullptr);
  EXPECT_EQ(visibleChild<QLabel>(screen, "emptySearchText")->text(), "No projects found");
}

TEST_F(TouchSearchScreenTest, TheFilterIsASheetOnPhonesAndADialogOnTablets) {
  seedThree();
  for (const auto &[form, size] :
       {std::pair{DeviceFormFactor::phone, kPhone}, {DeviceFormFactor::tablet, kTablet}}) {
    SearchProjectScreenView &screen = openSearch(form, size);
    screen.filterButton()->click();
    settleScreen();
    auto *modal = m_window->findChild<ModalOverlay *>();
    ASSERT_NE(modal, nullptr);
    // bottom() is the last line inside the panel. A sheet resting on the edge of the 844 high
    // phone window has bottom() = 843, which is the size's height less 1; the dialog has to end
    // above the same limit on the tablet.
    const QRect panel = modal->panelGeometry();
    // A bottom sheet rests on the window's bottom edge; a dialog floats clear of it.
    EXPECT_EQ(panel.bottom() >= size.height() - 1, form == DeviceFormFactor::phone)
        << panel.bottom();
    grabToPng(*m_window,
              form == DeviceFormFactor::phone ? "search_filter_phone" : "search_filter_tablet");
  }
}

using TouchSearchScreenLook = TouchSearchScreenTest;

TEST_F(TouchSearchScreenLook, SearchInBothThemes) {
  seedThree();
  for (const auto &[form, size, name] :
       {std::tuple{DeviceFormFactor::phone, kPhone, "search_phone"},
        std::tuple{DeviceFormFactor::tablet, kTablet, "search_tablet"}}) {
    walkScreen(
        name,
        [this, form](QWidget &host) {
          // No waiting for the list is needed in here: seedThree() has already settled it and
          // passed its projects to the search.
          host.layout()->addWidget(new SearchProjectScreenView(*context, form));
          QCoreApplication::processEvents();
        },
        size);
  }
}

// Opens a project's detail from the list's own record of it, so the project has to be seeded
// first. The router isn't touched by this; tests about closing push the routes themselves.
class TouchDetailScreenTest : public TouchProjectScreenTest {
protected:
  ProjectDetailScreenView &openDetail(const QString &uid, DeviceFormFactor form, QSize size) {
    listSettled();
    // Stays a default project if no listed one has the uid, so a misspelt uid gives an empty
    // screen and not a failure at this point. Letting the list settle first is what makes a seeded
    // project findable.
    Project project;
    for (const Project &listed : session->list().state().projects)
      if (listed.uid == uid)
        project = listed;
    auto *screen = new ProjectDetailScreenView(*context, project, form);
    m_window = window(screen, size);
    settleScreen();
    return *screen;
  }
};

TEST_F(TouchDetailScreenTest, WithoutPagesOnlyTheHeaderShows) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 0);
  ProjectDetailScreenView &screen = openDetail("p1", DeviceFormFactor::phone, kPhone);
  // The absence of rows means something only after the page list has finished loading; before that
  // it would be empty for any project.
  waitUntil([&] { return !session->pageLists().of("p1").state().isLoading; });
  settleScreen();
  EXPECT_EQ(visibleChild<QLabel>(screen, "projectName")->text(), "Warehouse");
  EXPECT_TRUE(screen.pageRows().isEmpty());
  EXPECT_FALSE(screen.hintCard()->isVisible());
  EXPECT_EQ(screen.newPageButton()->objectName(), "fab-project-detail-p1");
}

// From the chip down: 8 to the name, the description's gap (only with one), the gap above
// "Pages", then 8 and the form's bottom padding to the hint.
TEST_F(TouchDetailScreenTest, TheHeaderSpacesItsLinesByForm) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 1);
  // The description is added to the stored row afterwards, and p2 is left without one, so each
  // form is measured both with the extra line and without it.
  ProjectEntity row = *db->projectEntitys().getByKey("p1");
  row.description = "Two storeys of racking";
  db->writeTxn([&] { db->projectEntitys().put(row); });
  seedProject("p2", "North School", ProjectStatus::ongoing, 1);
  seedPage("p1", "p1-a", 1, DateTime::utc(2025, 3, 7));
  seedPage("p2", "p2-a", 1, DateTime::utc(2025, 3, 7));
  const struct {
    DeviceFormFactor form;
    QSize size;
    int description, pages, hint;
  } cases[] = {{DeviceFormFactor::phone, kPhone, 6, 24, 8},
               {DeviceFormFactor::tablet, kTablet, 4, 32, 20}};
  for (const auto &c : cases) {
    for (const QString uid : {"p1", "p2"}) {
      SCOPED_TRACE(uid.toStdString());
      ProjectDetailScreenView &screen = openDetail(uid, c.form, c.size);
      ASSERT_TRUE(waitUntil([&] {
        rebuilt();
        return screen.pageRows().size() == 1;
      }));
      settleScreen();
      // The header's lines share this parent, and distances are taken inside it, so neither the
      // app bar's height nor the scroll position enters into them.
      const QWidget *content = screen.findChild<QLabel *>("projectName")->parentWidget();
      auto top = [&](const QWidget *widget) { return widget->mapTo(content, QPoint()).y(); };
      auto bottom = [&](const QWidget *widget) { return top(widget) + widget->height(); };
      const auto *chip = content->findChild<ProjectStatusChip *>();
      const auto *name = content->findChild<QLabel *>("projectName");
      const auto *description = content->findChild<QLabel *>("projectDescription");
      const auto *pages = content->findChild<QLabel *>("pagesTitle");
      EXPECT_EQ(top(chip), 12);
      EXPECT_EQ(top(name) - bottom(chip), 8);
      const QWidget *abovePages = name;
      if (uid == "p1") {
        ASSERT_TRUE(description->isVisible());
        // The description's gap is measured to its text, so the label's own top margin is counted
        // in. A label placed directly under the name with a top margin of 6 gives 0 + 6 = 6, the
        // phone's value.
        EXPECT_EQ(top(description) + description->contentsMargins().top() - bottom(name),
                  c.description);
        // The gap above "Pages" is measured from the last visible line: the description if there
        // is one, otherwise the name.
        abovePages = description;
      } else {
        EXPECT_FALSE(description->isVisible());
      }
      EXPECT_EQ(top(pages) - bottom(abovePages), c.pages);
      ASSERT_TRUE(screen.hintCard()->isVisible());
      // The phone's 8 has no bottom padding in it, while the tablet's 20 is the same 8 plus 12.
      EXPECT_EQ(top(screen.hintCard()) - bottom(pages), c.hint);
    }
  }
}

// Until the project list has loaded anything, the screen is a centred spinner.
TEST_F(TouchDetailScreenTest, AnEmptyLoadingListShowsOnlyASpinner) {
  Project project;
  project.uid = "p1";
  project.name = "Warehouse";
  // This screen is built without a window and isn't shown, so isVisible() would be false for its
  // button in any case. isVisibleTo() answers whether the button would show if the screen did.
  ProjectDetailScreenView screen(*context, project, DeviceFormFactor::phone);
  EXPECT_FALSE(screen.isWaitingForProjects());
  // Starts a load with nothing seeded, which gives the one state that counts as waiting: loading,
  // and no projects yet. The check before it shows that an empty list alone isn't enough.
  session->list().loadMoreProjects();
  ASSERT_TRUE(session->list().state().isLoading);
  ASSERT_TRUE(session->list().state().projects.empty());
  EXPECT_TRUE(screen.isWaitingForProjects());
  EXPECT_FALSE(screen.newPageButton()->isVisibleTo(&screen));
  // The list is still empty when the load ends, so it is the end of loading that takes the spinner
  // away and brings the button back.
  EXPECT_TRUE(waitUntil([&] {
    listSettled();
    return !screen.isWaitingForProjects();
  }));
  EXPECT_TRUE(screen.newPageButton()->isVisibleTo(&screen));
}

TEST_F(TouchDetailScreenTest, TheScreenClosesWhenItsProjectIsDeleted) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 0);
  seedProject("p2", "North School", ProjectStatus::ongoing, 0);
  seedProject("p3", "Riverside Offices", ProjectStatus::ongoing, 0);
  const struct {
    DeviceFormFactor form;
    QSize size;
    QString uid;
  } cases[] = {{DeviceFormFactor::phone, kPhone, "p1"}, {DeviceFormFactor::tablet, kTablet, "p2"}};
  // Each form deletes a project of its own, as p1 is gone after the first round. p3 is left over,
  // so the list doesn't run empty and the closing can be put down to the missing project.
  for (const auto &c : cases) {
    // Rebuilds the route stack by hand, the list below and the detail on top, so there is a place
    // to return to. The screen itself is built separately by openDetail(), and its closing is read
    // from the router's location.
    router->go("/project");
    listSettled();
    Project shown;
    for (const Project &listed : session->list().state().projects)
      if (listed.uid == c.uid)
        shown = listed;
    router->push("/project_detail", shown);
    ProjectDetailScreenView &screen = openDetail(c.uid, c.form, c.size);
    session->controller().deleteProject(screen.project());
    EXPECT_TRUE(waitUntil([&] {
      listSettled();
      return router->current().location == "/project";
    })) << c.uid.toStdString();
  }
  // The tablet says why it closed, in the debug log.
  EXPECT_GE(printedCount("[ProjectDetailTablet][projects] update isLoading=false hasError=false"
                         " prevHad=true nowHas=false"),
            1);
  // Exactly one, while the update line above may come more than once: further list updates after
  // the deletion must not pop a second route.
  EXPECT_EQ(printedCount("[ProjectDetailTablet][projects] popping route because project was"
                         " removed"),
            1);
}

// Deleted while a page of it is open over the detail (the canvas), the detail goes with it: back
// to what lay beneath, with nothing left open on a project that is gone.
TEST_F(TouchDetailScreenTest, DeletedWithAPageOpenOverItTheScreenClosesWithThePage) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 1);
  router->go("/project");
  listSettled();
  const Project shown = session->list().state().projects.front();
  router->push("/project_detail", shown);
  ProjectDetailScreenView &screen = openDetail("p1", DeviceFormFactor::tablet, kTablet);
  // Tells the screen which route is its own, as it is no longer the top one once the canvas is
  // pushed over it.
  setRouteLocation(&screen, "/project_detail");
  // The stack is now the list, the detail and the canvas. Popping one route would leave the detail
  // of a deleted project showing, so the location has to come all the way back to the list.
  router->push("/canvas_top", shown);
  session->controller().deleteProject(screen.project());
  EXPECT_TRUE(waitUntil([&] {
    listSettled();
    return router->current().location == "/project";
  })) << router->current().location.toStdString();
}

using TouchDetailScreenLook = TouchDetailScreenTest;

TEST_F(TouchDetailScreenLook, PagesSwipedAndTheRenameSheetInBothThemes) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 3);
  // The pages differ in what their rows show: g1 has measurements and a source, g2 has a source
  // but no measurements, and g3 has no source. The last one is expected to be marked as missing
  // its source.
  const struct {
    const char *uid;
    int measurements;
    bool source;
  } pages[] = {{"g1", 4, true}, {"g2", 0, true}, {"g3", 2, false}};
  for (const auto &seeded : pages) {
    // seedPage() returns the entity it stored, so the remaining fields are filled in on that copy
    // and written back in a transaction.
    PageEntity row = seedPage("p1", seeded.uid, std::nullopt, DateTime::utc(2025, 3, 7));
    row.name = QString("Level %1 floor plan").arg(seeded.uid);
    row.measurementsCount = seeded.measurements;
    row.serverPath = seeded.source ? QString("pages/%1.png").arg(seeded.uid) : QString();
    db->writeTxn([&] { db->pageEntitys().put(row); });
  }
  for (const auto &[form, size, name] :
       {std::tuple{DeviceFormFactor::phone, kPhone, "detail_pages_phone"},
        std::tuple{DeviceFormFactor::tablet, kTablet, "detail_pages_tablet"}}) {
    ProjectDetailScreenView &screen = openDetail("p1", form, size);
    ASSERT_TRUE(waitUntil([&] {
      rebuilt();
      return screen.pageRows().size() == 3;
    }));
    EXPECT_TRUE(screen.hintCard()->isVisible());
    // The first row is swiped open and the third is asked about its source, so the checks lean on
    // the rows keeping the order g1, g2, g3.
    auto *swiped = qobject_cast<PageListTile *>(screen.pageRows()[0]);
    ASSERT_NE(swiped, nullptr);
    swiped->setSlideRatio(1);
    EXPECT_TRUE(qobject_cast<PageListTile *>(screen.pageRows()[2])->isMissingSource());
    settleScreen();
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      EXPECT_GT(grabToPng(*m_window, QString(name) + (dark ? "_dark" : "_light")).colours, 8);
    }
    AppTheme::light().apply();
    swiped->actions()[0]->click(); // "Edit"
    // The sheet is looked for inside the window and waited for, so that the second pair of
    // pictures has it in view. It goes with the window when the next form opens.
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<EditPageView *>() != nullptr; }));
    settleScreen();
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      EXPECT_GT(
          grabToPng(*m_window, QString(name) + "_rename" + (dark ? "_dark" : "_light")).colours, 8);
    }
    AppTheme::light().apply();
  }
}

TEST_F(TouchDetailScreenTest, PullingPastTheTopReloadsThePagesOnce) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 0);
  ProjectDetailScreenView &screen = openDetail("p1", DeviceFormFactor::phone, kPhone);
  // The first load also marks the pages loading, so it has to be over before the counter below is
  // connected.
  waitUntil([&] { return !session->pageLists().of("p1").state().isLoading; });
  connectivity.online = true; // the reload waits on the cloud
  QWidget *viewport = screen.findChild<QScrollArea *>()->viewport();
  // Each reload marks the pages loading.
  ProjectPagesController &pages = session->pageLists().of("p1");
  int reloads = 0;
  // Counts the state changes that arrive while loading is true, which equals the number of reloads
  // as long as each one reports its loading state once. The viewport is the context object, so the
  // connection ends with it.
  QObject::connect(&pages, &ProjectPagesController::stateChanged, viewport, [&] {
    if (pages.state().isLoading)
      ++reloads;
  });
  // A drag down from the top, as a mouse or a finger gives it, then a wheel past the top.
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 100));
  // Built by hand to say exactly what is held: a move has no button of its own but carries the
  // left one as pressed. It goes from y = 100 to 160, a pull of 60.
  QMouseEvent drag(QEvent::MouseMove, QPointF(100, 160), viewport->mapToGlobal(QPointF(100, 160)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &drag);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 160));
  EXPECT_TRUE(screen.isRefreshing());
  // Has both a pixel delta of 60 and an angle delta of 120, with an update phase as a touchpad
  // would send. The pointer is away from the drag's path, so the two gestures share nothing but
  // the viewport.
  QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(0, 60),
                    QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
  QCoreApplication::sendEvent(viewport, &wheel); // while one runs: no second
  EXPECT_TRUE(waitUntil([&] { return !screen.isRefreshing(); }));
  EXPECT_EQ(reloads, 1);
  // The same event now starts a reload, so what held the earlier one back was the refresh in
  // progress. The count is checked at once because the loading state is reported before
  // sendEvent() returns.
  QCoreApplication::sendEvent(viewport, &wheel);
  EXPECT_EQ(reloads, 2);
  // Lets the second reload finish before the test ends and takes the screen and the counter with
  // it.
  waitUntil([&] { return !screen.isRefreshing(); });
}

// A finger dragged up a page row scrolls the pages as far and lets the row go: held on past a long
// press and lifted over the row, it neither opens the page nor its actions. Dragged sideways, it
// slides the row open and the pages stay put.
TEST_F(TouchDetailScreenTest, AFingerScrollsThePagesUpAndSlidesARowSideways) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 20);
  for (int i = 0; i < 20; ++i) {
    PageEntity row = seedPage("p1", QString("g%1").arg(i), std::nullopt, DateTime::utc(2025, 3, 7));
    // With no source a tap might open nothing anyway, and the check that the drag doesn't open the
    // page would then pass for the wrong reason.
    row.serverPath = QString("pages/g%1.png").arg(i); // a tap opens it
    db->writeTxn([&] { db->pageEntitys().put(row); });
  }
  // Each drag strays a little off its axis, 8 across on the way up and 10 down on the way
  // sideways, so the gesture has to settle on its main direction. The upward one must scroll by
  // exactly its 150.
  const struct {
    const char *name;
    QPoint moved;
    int scrolled;
    bool slid;
  } cases[] = {{"up", {8, -150}, 150, false}, {"sideways", {-150, 10}, 0, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ProjectDetailScreenView &screen = openDetail("p1", DeviceFormFactor::phone, kPhone);
    ASSERT_TRUE(waitUntil([&] {
      rebuilt();
      return screen.pageRows().size() == 20;
    }));
    settleScreen();
    const QString location = router->current().location;
    const QScrollBar *bar = screen.findChild<QScrollArea *>()->verticalScrollBar();
    // Needs more range than the drag's length, or the scroll would stop at the end and fall short
    // of the 150 expected.
    ASSERT_GT(bar->maximum(), 150);
    auto *row = qobject_cast<PageListTile *>(screen.pageRows()[1]);
    ASSERT_NE(row, nullptr);
    QWidget *card = row->findChild<QWidget *>("pageCard");
    ASSERT_NE(card, nullptr);
    QWindow *window = m_window->windowHandle();
    const QPoint from = card->mapTo(m_window.get(), card->rect().center());
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    // Five even steps, as a finger moves, not one jump: the upward drag goes 30 further each time.
    // QPoint's division rounds, so the 8 across starts as 1.6 rounded to 2, but the fifth step
    // lands on the full distance.
    for (int step = 1; step <= 5; ++step)
      QTest::mouseMove(window, from + c.moved * step / 5);
    // The finger stays down 200 ms beyond the long-press time. If the drag had not called the long
    // press off, the row's actions would open now and be found as a modal below.
    QTest::qWait(SwipeGesture::kLongPressMs + 200);
    QTest::mouseRelease(window, Qt::LeftButton, {}, from + c.moved);
    settleScreen();
    EXPECT_EQ(bar->value(), c.scrolled);
    // A ratio above 0 is enough, as it isn't the point here how far the row settles open after the
    // release.
    EXPECT_EQ(row->slideRatio() > 0, c.slid);
    EXPECT_EQ(visibleChild<ModalOverlay>(*m_window), nullptr);
    // The location was noted before the press, so this catches a page opened by the release,
    // together with the check on the open page just below.
    EXPECT_EQ(router->current().location, location);
    EXPECT_FALSE(session->services().openPage.page().has_value());
    EXPECT_FALSE(screen.isRefreshing());
  }
}

TEST_F(TouchDetailScreenTest, TabletEditAndActionsDialogsIgnoreTapsOutside) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 0);
  ProjectDetailScreenView &screen = openDetail("p1", DeviceFormFactor::tablet, kTablet);
  for (QToolButton *button : {screen.editButton(), screen.moreButton()}) {
    button->click();
    ModalOverlay *modal = nullptr;
    // The assignment inside the condition is intended: the wait ends once a visible modal is found
    // and leaves it in `modal` for the steps below.
    ASSERT_TRUE(waitUntil([&] { return (modal = visibleChild<ModalOverlay>(*m_window)); }));
    // The point is close to the overlay's corner, outside the centred panel. Escape is tried as
    // well, as it is the other usual way to dismiss a dialog.
    QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(8, 8));
    QTest::keyClick(modal, Qt::Key_Escape);
    EXPECT_TRUE(modal->isVisible()) << button->accessibleName().toStdString();
    // Guarded because closing may delete the overlay, and the wait accepts either a deleted or a
    // hidden one. It has to be gone before the next button is clicked, or that round could find
    // this dialog again.
    QPointer<ModalOverlay> shown = modal;
    ModalOverlay::pop(modal->panel());
    EXPECT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
  }
}

TEST_F(TouchDetailScreenTest, TheTabletAppBarNamesTheProjectAndHoldsItsActions) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 0);
  for (const auto &[form, size] :
       {std::pair{DeviceFormFactor::tablet, kTablet}, {DeviceFormFactor::phone, kPhone}}) {
    // Puts the list beneath the detail on each round, so the back button at the end has a route to
    // return to.
    router->go("/project");
    listSettled();
    router->push("/project_detail", session->list().state().projects.front());
    ProjectDetailScreenView &screen = openDetail("p1", form, size);
    auto *bar = screen.findChild<AdaptiveNestedAppBar *>("projectDetailAppBar");
    if (form == DeviceFormFactor::phone) {
      EXPECT_EQ(bar, nullptr);
      continue;
    }
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), 64);
    QList<QPushButton *> crumbs = bar->findChildren<QPushButton *>("crumb");
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_EQ(crumbs.front()->text(), "Warehouse");
    // The buttons are reached through the screen, so their place is checked separately: on the
    // tablet they have to sit inside this bar.
    EXPECT_TRUE(bar->isAncestorOf(screen.editButton()));
    EXPECT_TRUE(bar->isAncestorOf(screen.moreButton()));
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      EXPECT_GT(
          grabToPng(*m_window, dark ? "detail_app_bar_tablet_dark" : "detail_app_bar_tablet_light")
              .colours,
          8);
    }
    AppTheme::light().apply();
    bar->findChild<QToolButton *>("backButton")->click();
    EXPECT_EQ(router->current().location, "/project");
  }
}

TEST_F(TouchDetailScreenLook, DetailInBothThemes) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 0);
  listSettled();
  const Project project = session->list().state().projects.front();
  for (const auto &[form, size, name] :
       {std::tuple{DeviceFormFactor::phone, kPhone, "detail_phone"},
        std::tuple{DeviceFormFactor::tablet, kTablet, "detail_tablet"}}) {
    walkScreen(
        name,
        [this, form, project](QWidget &host) {
          // The project is captured by value, so the callback can build a screen from it as often
          // as walkScreen() calls it.
          host.layout()->addWidget(new ProjectDetailScreenView(*context, project, form));
        },
        size);
  }
  // The "New Page" button's plus begins 12 in from its edge, in either theme and form.
  const QImage plus = AppIcons::material("add", 20, Qt::white).toImage();
  // Finds how far the glyph's own ink stands in from the edge of its 20 pixel picture, as the
  // first column with a pixel more than half opaque. It starts at the full width, so any such
  // pixel lowers it.
  int plusInk = plus.width();
  for (int y = 0; y < plus.height(); ++y)
    for (int x = 0; x < plus.width(); ++x)
      if (qAlpha(plus.pixel(x, y)) > 128)
        plusInk = std::min(plusInk, x);
  for (const auto &[form, size] :
       {std::pair{DeviceFormFactor::phone, kPhone}, {DeviceFormFactor::tablet, kTablet}}) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(dark);
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      ProjectDetailScreenView &screen = openDetail("p1", form, size);
      const QImage button = screen.newPageButton()->grab().toImage();
      // Rows clear of its rounded corners, where the screen shows behind it.
      int ink = button.width();
      // Finds the leftmost bright pixel, taking the button's fill to be darker than 200 and its
      // plus and label lighter. The plus comes before the label, so the smallest x belongs to the
      // plus.
      for (int y = 16; y < button.height() - 16; ++y)
        for (int x = 0; x < button.width(); ++x)
          if (qGray(button.pixel(x, y)) > 200)
            ink = std::min(ink, x);
      // The icon's picture starts 12 in and its ink a little later. If the glyph's first inked
      // column were 4, the button's would be expected at 16, give or take 1 for smoothing.
      EXPECT_NEAR(ink, 12 + plusInk, 1);
    }
  }
  AppTheme::light().apply();
}

} // namespace
} // namespace tavrin::test
