// The canvas store in the local database: rows by page, replaced by uid, and a page's scale
// cleared without touching anything else.
#include "sync/canvas_local_repo.h"

#include "test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::runTask;

// Two calls with the same arguments give equal points, so a test can rebuild a row to compare
// against instead of keeping the one it stored.
MeasurementEntity row(const char *uid, const char *pageId, const char *label) {
  MeasurementEntity entity;
  entity.uid = uid;
  entity.pageId = pageId;
  entity.label = label;
  entity.measurementType = "Linear";
  entity.points = {{1, 2}, {3, 4}};
  return entity;
}

class CanvasLocalRepoTest : public ::testing::Test {
protected:
  // The order of these members matters: the database opens inside dir and repo is built on *db, so
  // each must follow what it uses. Destruction runs in reverse, which lets go of the database
  // before its directory is removed.
  QTemporaryDir dir;
  std::unique_ptr<LocalDatabase> db = LocalDatabase::open(dir.path());
  CanvasLocalRepo repo{*db};
};

TEST_F(CanvasLocalRepoTest, RowsAreFoundByPageAndReplacedByUid) {
  EXPECT_TRUE(runTask(repo.allForPage("g1")).empty());
  runTask(repo.upsert(row("m1", "g1", "Wall")));
  runTask(repo.upsert(row("m2", "g2", "Fence")));
  runTask(repo.upsert(row("m3", "g1", "Curb")));
  // Reuses the uid of the first row, so four upserts leave three stored rows, two of them on g1.
  runTask(repo.upsert(row("m1", "g1", "Wall, moved")));

  const auto rows = runTask(repo.allForPage("g1"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].uid, "m1");
  EXPECT_EQ(rows[0].label, "Wall, moved");
  EXPECT_EQ(rows[0].points, row("m1", "g1", "").points);
  EXPECT_EQ(rows[1].uid, "m3");
  EXPECT_EQ(db->measurementEntitys().count(), 3);
}

TEST_F(CanvasLocalRepoTest, ClearingAScaleTouchesNothingElse) {
  PageEntity page;
  page.uid = "g1";
  page.projectUID = "p1";
  page.name = "Page 1";
  page.scale = ScaleEmb{.feet = 10, .uniformFactor = 0.5};
  page.syncState = SyncState::pending;
  db->writeTxn([&] { db->pageEntitys().put(page); });
  runTask(repo.upsert(row("m1", "g1", "Wall")));

  runTask(repo.clearScaleForPage("g1"));
  // A page that isn't stored must neither fail nor be created; the page count of 1 below checks
  // the latter.
  runTask(repo.clearScaleForPage("missing"));

  PageEntity expected = db->pageEntitys().getByKey("g1").value();
  EXPECT_EQ(expected.scale, std::nullopt);
  EXPECT_TRUE(expected.clearCanvasScale);
  // With the two expected changes checked and put back, one comparison of whole entities covers
  // every other compared field, including the pending syncState.
  expected.scale = page.scale;
  expected.clearCanvasScale = false;
  EXPECT_EQ(expected, page);
  EXPECT_EQ(db->pageEntitys().count(), 1);
  EXPECT_EQ(db->outboxTaskEntitys().count(), 0);
  EXPECT_EQ(runTask(repo.allForPage("g1")).size(), 1u);
}

} // namespace
} // namespace tavrin
