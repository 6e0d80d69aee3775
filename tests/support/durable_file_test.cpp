/*
 * Exercises whole-file replacement in a fresh temporary folder per test. A write returns no value
 * on success and an error text on failure, so each setup write is asserted before the contents,
 * folder listing or permissions are looked at.
 */
#include "support/durable_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using namespace tavrin;

namespace {

// A file that cannot be opened reads as empty, so callers compare with non-empty bytes.
QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(DurableFile, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  const QTemporaryDir dir;
  const QString path = dir.filePath("plan.json");
  ASSERT_EQ(writeFileDurably("old", path), std::nullopt);
  // The length is given because the bytes hold a NUL: 3 + 1 + 5 = 9. Built from the literal alone,
  // the array would stop after "new".
  ASSERT_EQ(writeFileDurably(QByteArray("new\0bytes", 9), path), std::nullopt);

  EXPECT_EQ(readAll(path), QByteArray("new\0bytes", 9));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"plan.json"});
}

TEST(DurableFile, OwnerOnlyWhateverTheEarlierFileAllowed) {
  using std::filesystem::perms;
  const QTemporaryDir dir;
  const QString path = dir.filePath("blob");
  const auto mode = [&path] {
    return std::filesystem::status(path.toStdString()).permissions() & perms::all;
  };
  const perms readable =
      perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
  ASSERT_EQ(writeFileDurably("shared", path), std::nullopt);
  // Widened by hand to 0644, so that the next write shows the mode being kept and the one after it
  // shows it being narrowed to 0600.
  std::filesystem::permissions(path.toStdString(), readable);

  ASSERT_EQ(writeFileDurably("kept mode", path), std::nullopt);
  EXPECT_EQ(mode(), readable);

  ASSERT_EQ(writeFileDurably("private", path, FileAccess::OwnerOnly), std::nullopt);
  EXPECT_EQ(mode(), perms::owner_read | perms::owner_write);
  EXPECT_EQ(readAll(path), "private");
}

TEST(DurableFile, AMissingFolderIsAnErrorAndWritesNothing) {
  const QTemporaryDir dir;
  const QString path = dir.filePath("missing/plan.json");

  const std::optional<QString> error = writeFileDurably("bytes", path, FileAccess::OwnerOnly);

  ASSERT_TRUE(error.has_value());
  // The error must carry some text; its wording is left open.
  EXPECT_FALSE(error->isEmpty());
  EXPECT_FALSE(QFile::exists(path));
}
