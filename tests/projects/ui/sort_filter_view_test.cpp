/*
 * Tests the sort and filter sheet together with a search notifier: what it shows when it opens,
 * what applying sends back, and what reset and the close button do. The fixture owns the
 * repository and the search, and open() puts the sheet over the fixture's window for the tests
 * that click through it. Chips hold a draft, so those tests compare the search's state before a
 * click, after it and once the sheet has closed.
 */
#include "sheets_fixture.h"

#include "app/ui/primary_button.h"
#include "projects/model/project_search_local_notifier.h"
#include "projects/ui/sort_filter_view.h"
#include "sync/project_search.h"

#include <QPushButton>
#include <QTest>

namespace tavrin::test {
namespace {

class SortFilterTest : public SheetsFixture {
protected:
  // Runs after the members below are built, so the search is already usable here.
  SortFilterTest() { search.onScreenOpened(); }
  SortFilterView *open() {
    showSortFilter(&window, search);
    return shown<SortFilterView>();
  }

  ProjectRepository cloud{*app};
  // Declared after `cloud` because its initialiser takes it; members are built in the order they
  // are declared.
  ProjectSearchLocalNotifier search{ProjectSearchServices{*repo, cloud, connectivity, timers}};
};

TEST_F(SortFilterTest, EveryControlCanBeReachedInAShortWindow) {
  for (const int height : {820, 600, 320}) {
    window.resize(1280, height);
    expectEveryControlReachable(open(), QString("sort_filter_%1").arg(height));
    // Ends this sheet before the window changes height, so the next round's open() gets a sheet of
    // its own.
    openModal()->finish({});
  }
}

TEST_F(SortFilterTest, TheSheetStartsFromTheSearchesChoices) {
  const struct {
    SortOption sort;
    std::optional<ProjectStatus> status;
    const char *sortLabel;
    const char *statusLabel;
  } cases[] = {
      {SortOption::name, std::nullopt, "Name", "All"},
      {SortOption::newest, ProjectStatus::ongoing, "Newest", "Ongoing"},
      {SortOption::oldest, ProjectStatus::completed, "Oldest", "Completed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sortLabel);
    search.setSortOption(c.sort);
    search.setStatusFilter(c.status);
    // Built after the two setters, since the starting choices come from the search's state.
    SortFilterView view(search);
    EXPECT_EQ(view.selectedSort(), c.sortLabel);
    EXPECT_EQ(view.selectedStatus(), c.statusLabel);
    // One chip of each group is checked: for the second case "Newest" and "Ongoing", with the
    // others off.
    for (const QString &label : SortFilterView::kSortLabels + SortFilterView::kStatusLabels)
      EXPECT_EQ(view.chip(label)->isChecked(), label == c.sortLabel || label == c.statusLabel)
          << label.toStdString();
  }
}

TEST_F(SortFilterTest, ApplyingMapsTheChosenLabelsAndCloses) {
  const struct {
    const char *sortLabel;
    const char *statusLabel;
    SortOption sort;
    std::optional<ProjectStatus> status;
  } cases[] = {
      {"Name", "Completed", SortOption::name, ProjectStatus::completed},
      {"Oldest", "Ongoing", SortOption::oldest, ProjectStatus::ongoing},
      {"Newest", "All", SortOption::newest, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sortLabel);
    const ProjectSearchState before = search.state();
    // Guarded, as the sheet is still asked about after it closes.
    QPointer<SortFilterView> view = open();
    QTest::mouseClick(view->chip(c.sortLabel), Qt::LeftButton);
    QTest::mouseClick(view->chip(c.statusLabel), Qt::LeftButton);
    EXPECT_EQ(view->selectedSort(), c.sortLabel);
    EXPECT_TRUE(search.state() == before); // nothing reaches the search before applying
    QTest::mouseClick(view->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed(view); }));
    EXPECT_EQ(search.state().sortOption, c.sort);
    EXPECT_EQ(search.state().statusFilter, c.status);
  }
}

TEST_F(SortFilterTest, ResetClearsTheSearchesChoicesAndClosingKeepsThem) {
  search.setSortOption(SortOption::oldest);
  search.setStatusFilter(ProjectStatus::completed);
  runTask(search.applyFilters());
  QPointer<SortFilterView> view = open();
  screenshot("sort_and_filter");
  QTest::mouseClick(view->chip("Name"), Qt::LeftButton);
  QTest::mouseClick(view->findChild<QWidget *>("closeButton"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return closed(view); }));
  EXPECT_EQ(search.state().sortOption, SortOption::oldest);
  EXPECT_EQ(search.state().statusFilter, ProjectStatus::completed);

  // The click on "Name" was dropped with the first sheet, so this one starts from the search
  // again.
  view = open();
  EXPECT_EQ(view->selectedStatus(), "Completed");
  QTest::mouseClick(view->resetButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return closed(view); }));
  const ProjectSearchState defaults;
  EXPECT_EQ(search.state().sortOption, defaults.sortOption);
  EXPECT_EQ(search.state().statusFilter, std::nullopt);
  EXPECT_FALSE(search.state().filtersApplied);
}

} // namespace
} // namespace tavrin::test
