/*
 * Tests the SQLite file behind DocumentCache from the outside. The first test builds a queue table
 * by hand in an older layout, lets the cache open it, and reopens it to see what was stored. The
 * second checks the permission bits of a file the cache creates and of one that already exists.
 */
#include "cloud/document_cache.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace tavrin {
namespace {

TEST(DocumentCacheTest, AQueueFromBeforeCommitIdsIsKeptAndItsCommitIdsPersist) {
  QTemporaryDir dir;
  const QString file = dir.filePath("cache.sqlite");
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
  // The table has no column for commit ids, so the cache must cope with that layout when it opens
  // the file. The JSON row is the same write as `old` below.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE queued_writes (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "user TEXT NOT NULL, write TEXT NOT NULL);"
                         "INSERT INTO queued_writes (user, write) VALUES ('u1', "
                         "'{\"op\":\"set\",\"path\":\"users/u1/things/t1\",\"data\":{\"v\":1}}')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  const CloudDocumentWrite old{CloudDocumentWrite::Kind::set, "users/u1/things/t1", {{"v", 1}}};
  qint64 added = 0;
  {
    // The inner scope destroys this cache before the file is opened again, so the later reads come
    // from disk and not from its memory.
    DocumentCache cache(file);
    const auto queued = cache.queuedWrites();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].write, old);
    EXPECT_TRUE(queued[0].commitId.isEmpty());
    added = cache.enqueue("u1", old);
    // One commit id goes to both the row of the older layout and the newly queued one.
    cache.setCommitId({queued[0].id, added}, "c1");
  }
  DocumentCache reopened(file);
  auto queued = reopened.queuedWrites();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].commitId, "c1");
  EXPECT_EQ(queued[1].commitId, "c1");
  // A null string clears the id of the row named here and leaves the other at "c1".
  reopened.setCommitId({added}, QString());
  queued = reopened.queuedWrites();
  EXPECT_EQ(queued[0].commitId, "c1");
  EXPECT_TRUE(queued[1].commitId.isEmpty());
}

TEST(DocumentCacheTest, TheCacheFileIsTheOwnersOnly) {
  // With this mask a file created as 0666 ends up as 0644, so a mode of 0600 must come from the
  // cache itself.
  const mode_t previous = ::umask(022);
  QTemporaryDir dir;
  const QString fresh = dir.filePath("fresh.sqlite");
  const QString older = dir.filePath("older.sqlite");
  // Leaves an empty file, which SQLite accepts as an empty database.
  QFile(older).open(QIODevice::WriteOnly); // made by an earlier version under the umask
  for (const QString &file : {fresh, older}) {
    DocumentCache cache(file);
    cache.enqueue("u1", {CloudDocumentWrite::Kind::set, "users/u1/things/t1", {{"v", 1}}});
    // The mask 0777 drops the file type bits that st_mode also carries.
    struct stat info {};
    ASSERT_EQ(::stat(file.toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file.toStdString();
  }
  ::umask(previous);
}

} // namespace
} // namespace tavrin
