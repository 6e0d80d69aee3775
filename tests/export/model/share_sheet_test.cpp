#include "export/model/share_sheet.h"

#include "export_test_support.h"
#include "fake_share_sheet.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

TEST(ShareSheet, CsvIsSharedFromAPrivateFolderAsTextCsvWithTheByteOrderMark) {
  QTemporaryDir cache;
  test::FakeShareSheet sheet;
  const QString text = QString(QChar(0xFEFF)) + "Item,Qty\r\nFooting,40.00";
  // A name with folders in it stays inside the private folder.
  test::runTask(
      shareCsv(sheet, text, "../calculator_export.csv", QRect(10, 20, 30, 40), cache.path()));
  ASSERT_EQ(sheet.shares.size(), 1u);
  const auto &shared = sheet.shares.front();
  EXPECT_EQ(shared.mimeType, "text/csv");
  EXPECT_EQ(shared.anchor, QRect(10, 20, 30, 40));
  EXPECT_EQ(QFileInfo(shared.path).fileName(), "calculator_export.csv");
  EXPECT_TRUE(shared.bytes.startsWith("\xEF\xBB\xBF"
                                      "Item,Qty"));
  EXPECT_EQ(shared.bytes, text.toUtf8());
  const QString folder = QFileInfo(shared.path).absolutePath();
  EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir(cache.path()).absolutePath());
  EXPECT_EQ(shared.folderPermissions &
                (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                 QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
            QFileDevice::Permissions());
  // Gone once shared.
  EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(ShareSheet, TheSaveDialogFormOffersEachFileUnderItsOwnName) {
  QTemporaryDir dir;
  const QString source = dir.filePath("volume_export.csv");
  {
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF"
               "a,b");
  }
  auto dialog = std::make_shared<test::FakeSaveDialog>(dir.filePath("chosen/mine"));
  SaveDialogShareSheet sheet(dialog);
  test::runTask(sheet.share({source}, "text/csv", {}));
  ASSERT_EQ(dialog->requests.size(), 1u);
  EXPECT_EQ(dialog->requests.front().suggestedName, "volume_export.csv");
  QFile saved(dir.filePath("chosen/mine.csv"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("\xEF\xBB\xBF"
                                        "a,b"));

  // A cancelled dialog skips the file.
  auto cancelled = std::make_shared<test::FakeSaveDialog>(std::nullopt);
  SaveDialogShareSheet skipping(cancelled);
  test::runTask(skipping.share({source, source}, "text/csv", {}));
  EXPECT_EQ(cancelled->requests.size(), 2u);
}

} // namespace
