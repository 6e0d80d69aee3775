/*
 * Follows exported bytes from memory through a private temporary folder to a share sheet or a save
 * dialog, and checks how images are shrunk to fit the sharing limits. Fakes take the place of the
 * system's sheet and dialog and record what they were given. This matters because the folder is
 * deleted once sharing ends, so contents and permissions have to be captured during the share. The
 * image tests cover scaling first and then the search for a JPEG quality, which is the order
 * shareBytes has to produce for a large picture.
 */
#include "export/model/share_sheet.h"

#include "export_test_support.h"
#include "fake_share_sheet.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Nobody but the owner may enter, read or write.
bool ownerOnly(QFileDevice::Permissions permissions) {
  // A single group or other bit makes this false; the owner's own bits are not looked at.
  return !(permissions &
           (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
}

TEST(ShareSheet, CsvIsSharedFromAPrivateFolderAsTextCsvWithTheByteOrderMark) {
  QTemporaryDir cache;
  test::FakeShareSheet sheet;
  // The mark U+FEFF becomes the three bytes EF BB BF in UTF-8, which tell spreadsheet programs how
  // to read the text.
  const QString text = QString(QChar(0xFEFF)) + "Item,Qty\r\nFooting,40.00";
  // A name with folders in it stays inside the private folder.
  test::runTask(shareCsv(sheet, text, "../calculator_export.csv", "Save Calculator Export",
                         QRect(10, 20, 30, 40), cache.path()));
  ASSERT_EQ(sheet.shares.size(), 1u);
  const auto &shared = sheet.shares.front();
  EXPECT_EQ(shared.mimeType, "text/csv");
  EXPECT_EQ(shared.anchor, QRect(10, 20, 30, 40));
  EXPECT_EQ(shared.dialogTitle, "Save Calculator Export");
  EXPECT_EQ(QFileInfo(shared.path).fileName(), "calculator_export.csv");
  EXPECT_TRUE(shared.bytes.startsWith("\xEF\xBB\xBF"
                                      "Item,Qty"));
  EXPECT_EQ(shared.bytes, text.toUtf8());
  const QString folder = QFileInfo(shared.path).absolutePath();
  // The folder sits directly inside the cache, so the "../" in the name did not lead out of it.
  EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir(cache.path()).absolutePath());
  EXPECT_TRUE(ownerOnly(shared.folderPermissions));
  // Gone once shared.
  EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(ShareSheet, TheSaveDialogFormOffersEachFileUnderItsOwnName) {
  QTemporaryDir dir;
  const QString source = dir.filePath("volume_export.csv");
  {
    // The inner block closes the file, which flushes it before the sheet reads it.
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The literal is split on purpose: "a" is a hex digit and would otherwise be read as part of
    // the \xBF escape.
    file.write("\xEF\xBB\xBF"
               "a,b");
  }
  auto dialog = std::make_shared<test::FakeSaveDialog>(dir.filePath("chosen/mine"));
  SaveDialogShareSheet sheet(dialog);
  test::runTask(sheet.share({source}, "text/csv", {}, "Save Volume Export"));
  ASSERT_EQ(dialog->requests.size(), 1u);
  EXPECT_EQ(dialog->requests.front().suggestedName, "volume_export.csv");
  EXPECT_EQ(dialog->requests.front().title, "Save Volume Export");
  // The dialog answered "chosen/mine" without an extension, so the source's .csv is added.
  QFile saved(dir.filePath("chosen/mine.csv"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("\xEF\xBB\xBF"
                                        "a,b"));

  // A cancelled dialog skips the file.
  auto cancelled = std::make_shared<test::FakeSaveDialog>(std::nullopt);
  SaveDialogShareSheet skipping(cancelled);
  test::runTask(skipping.share({source, source}, "text/csv", {}, {}));
  // Two requests for two files: cancelling the first does not end the loop. With no title given,
  // one is made from the file name.
  ASSERT_EQ(cancelled->requests.size(), 2u);
  EXPECT_EQ(cancelled->requests.front().title, "Save volume_export.csv");
}

// Random pixels: the hardest case for JPEG, so the quality walk has to go down.
QImage noise(QSize size, quint32 seed) {
  // RGB32 uses four bytes per pixel, so each scan line takes exactly width 32-bit values. The
  // fixed seed yields the same picture on each run.
  QImage image(size, QImage::Format_RGB32);
  QRandomGenerator random(seed);
  for (int y = 0; y < image.height(); ++y) {
    auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
    random.fillRange(line, image.width());
  }
  return image;
}

// Measures a given quality independently of encodeShareJpeg, so the tests can check the steps it
// rejected.
qint64 jpegSize(const QImage &image, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", quality);
  return bytes.size();
}

TEST(ShareBytes, ImagesAboveTheSideLimitAreScaledTo4096) {
  struct Case {
    QSize in, out;
  };
  // The longer side sets the scale for both: 3000 * 4096 / 5000 = 2457.6, rounded to 2458. A side
  // of exactly 4096 is left alone, and small images are not enlarged.
  const Case cases[] = {{{5000, 3000}, {4096, 2458}},
                        {{3000, 5000}, {2458, 4096}},
                        {{4096, 4096}, {4096, 4096}},
                        {{390, 844}, {390, 844}}};
  for (const Case &c : cases) {
    QImage image(c.in, QImage::Format_RGB32);
    image.fill(Qt::white);
    EXPECT_EQ(ShareService::fitForShare(image).size(), c.out) << c.in.width();
  }
}

TEST(ShareBytes, NoiseWalksTheQualitiesDownUntilTheJpegFits) {
  // Too big at 100, fits before 60.
  const QImage image = noise({2000, 2000}, 7);
  // Guards the premise: if the noise fitted at 100, no walk would take place and the checks below
  // would mean nothing.
  ASSERT_GT(jpegSize(image, 100), ShareService::kShareJpegLimit);
  const ShareService::ShareJpeg jpeg = ShareService::encodeShareJpeg(image);
  EXPECT_LE(jpeg.bytes.size(), ShareService::kShareJpegLimit);
  EXPECT_LT(jpeg.quality, 100);
  // Must stay above 60, because 60 is also returned when nothing fits and would not prove a
  // successful search.
  EXPECT_GT(jpeg.quality, 60);
  EXPECT_EQ(jpeg.quality % 5, 0);
  // The first quality on the way down that fits: the one above it did not.
  EXPECT_GT(jpegSize(image, jpeg.quality + 5), ShareService::kShareJpegLimit);
  EXPECT_EQ(QImage::fromData(jpeg.bytes, "JPEG").size(), image.size());

  // A small image goes out at 100.
  EXPECT_EQ(ShareService::encodeShareJpeg(noise({300, 200}, 3)).quality, 100);
}

TEST(ShareBytes, NoiseThatNeverFitsGoesOutAtSixty) {
  const QImage image = noise({4096, 4096}, 11);
  const ShareService::ShareJpeg jpeg = ShareService::encodeShareJpeg(image);
  // 60 is the floor of the walk. The picture is still returned there, even though it exceeds the
  // limit, so callers cannot take the limit as guaranteed.
  EXPECT_EQ(jpeg.quality, 60);
  EXPECT_GT(jpeg.bytes.size(), ShareService::kShareJpegLimit);
}

TEST(ShareBytes, AnchorSitsAtTheBottomCentreAboveTheInset) {
  struct Case {
    QRectF box;
    double inset;
    QRect anchor;
  };
  // The anchor is centred and lies 12 above the inset: 800 - 34 - 12 = 754. For the small box 10 -
  // 34 - 12 = -36 is lifted to 1.
  const Case cases[] = {
      {{0, 0, 400, 800}, 34, {200, 754, 2, 2}},
      {{0, 0, 400, 800}, 0, {200, 788, 2, 2}},
      {{0, 0, 20, 10}, 34, {10, 1, 2, 2}}, // clamped into the box
      {{}, 0, {1, 1, 2, 2}},               // no box
  };
  for (const Case &c : cases)
    EXPECT_EQ(ShareService::originRectForShare(c.box, c.inset), c.anchor) << c.box.height();
}

TEST(ShareBytes, OneJpegFileFromAPrivateFolderReachesTheShareSheet) {
  QTemporaryDir cache;
  test::FakeShareSheet sheet;
  QImage image(5000, 3000, QImage::Format_RGB32);
  image.fill(QColor(0x0F83FF));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // The input is a PNG although the name ends in .jpg; it is decoded, scaled down to 4096 and
  // encoded again as JPEG.
  test::runTask(ShareService::shareBytes(sheet, png, "composition_1.jpg", QRect(200, 754, 2, 2),
                                         cache.path()));
  ASSERT_EQ(sheet.shares.size(), 1u);
  const auto &shared = sheet.shares.front();
  EXPECT_EQ(shared.mimeType, "image/jpeg");
  EXPECT_EQ(shared.anchor, QRect(200, 754, 2, 2));
  EXPECT_EQ(QFileInfo(shared.path).fileName(), "composition_1.jpg");
  EXPECT_EQ(QImage::fromData(shared.bytes, "JPEG").size(), QSize(4096, 2458));
  EXPECT_EQ(QFileInfo(QFileInfo(shared.path).absolutePath()).absolutePath(),
            QDir(cache.path()).absolutePath());
  EXPECT_TRUE(ownerOnly(shared.folderPermissions));

  // Bytes that are no image share nothing.
  test::runTask(ShareService::shareBytes(sheet, "not an image", "x.jpg", {}, cache.path()));
  // Still the one share from the first call.
  EXPECT_EQ(sheet.shares.size(), 1u);
}

} // namespace
