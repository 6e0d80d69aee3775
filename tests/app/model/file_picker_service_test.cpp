/*
 * Drives the file picker service through a fake platform picker whose answers each test sets
 * beforehand. A pick passes from the platform's answer through the name, extension and type rules
 * to a result with its bytes, or to an empty result. The fake also records what it was asked,
 * which shows how the service restricts the platform dialog. A last test covers the limits on
 * dragging a dialog.
 */
#include "app/model/file_picker_service.h"
#include "app/model/layout_spec.h"
#include "domain/custom_exception.h"
#include "fake_file_picker.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::runTask;

TEST(FilePickerServiceTest, NamesAndTypesFromExtensions) {
  // Entries are trimmed, put in lower case and freed of one leading dot, so "..tif" keeps its
  // second. Blank entries disappear.
  EXPECT_EQ(normalizedExtensions({".PDF", " png ", "", "  ", "..tif"}),
            QStringList({"pdf", "png", ".tif"}));
  struct Case {
    const char *name, *extension;
    ProjectFileType type;
  };
  // Only the part after the last dot counts, and "jpeg" becomes "jpg". A name without a dot, or
  // ending in one, takes the fallback "dat". Extensions other than the PDF and TIFF ones shown are
  // typed as images.
  for (const Case &c : {Case{"photo.JPEG", "jpg", ProjectFileType::image},
                        Case{"Plan.pdf", "pdf", ProjectFileType::pdf},
                        Case{"scan.TIF", "tif", ProjectFileType::tiff},
                        Case{"scan.tiff", "tiff", ProjectFileType::tiff},
                        Case{"archive.tar.gz", "gz", ProjectFileType::image},
                        Case{"README", "dat", ProjectFileType::image},
                        Case{"trailing.", "dat", ProjectFileType::image},
                        Case{"", "dat", ProjectFileType::image}}) {
    EXPECT_EQ(extensionFromName(c.name, "dat"), c.extension) << c.name;
    EXPECT_EQ(fileTypeFromExtension(c.extension), c.type) << c.name;
  }
}

TEST(FilePickerServiceTest, CustomPicksAreFilteredByTheNormalisedList) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Plan.pdf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("%PDF-1.7");
  file.close();

  test::FakeFilePicker platform;
  FilePickerService service(platform);
  // The answer carries a path but no bytes, so the service has to read the file itself.
  platform.answers = {PlatformPickedFile{std::nullopt, "Plan.pdf", path}};
  const auto picked = runTask(service.pickFile(PickerFileType::custom, {".PDF", "png"}));
  ASSERT_TRUE(picked);
  EXPECT_EQ(platform.askedExtensions, QStringList({"pdf", "png"}));
  EXPECT_EQ(picked->bytes, "%PDF-1.7");
  EXPECT_EQ(picked->type, ProjectFileType::pdf);
  EXPECT_EQ(picked->path, path);

  // The platform may return a file outside the requested list. The service checks again and gives
  // nothing, because "tiff" is not in it.
  platform.answers = {PlatformPickedFile{QByteArray("II*"), "scan.tiff", std::nullopt}};
  EXPECT_FALSE(runTask(service.pickFile(PickerFileType::custom, {".PDF", "png"})));

  // Any file: the platform is not restricted, the name falls back to the path.
  platform.answers = {PlatformPickedFile{QByteArray("x"), "", QString("/tmp/notes")}};
  const auto any = runTask(service.pickFile(PickerFileType::any));
  ASSERT_TRUE(any);
  EXPECT_EQ(platform.askedExtensions, QStringList());
  EXPECT_EQ(any->name, "/tmp/notes");
  EXPECT_EQ(any->extension, "dat");
}

TEST(FilePickerServiceTest, CancelledUnreadableAndOversizedPicks) {
  QTemporaryDir dir;
  test::FakeFilePicker platform;
  FilePickerService service(platform);

  // No answer stands for a cancelled dialog.
  platform.answers.clear();
  EXPECT_FALSE(runTask(service.pickFile(PickerFileType::custom, {"pdf"})));
  EXPECT_FALSE(runTask(service.pickFile(PickerFileType::image)));

  // A missing file, like an answer with neither bytes nor path, gives an empty result and no
  // exception.
  platform.answers = {PlatformPickedFile{std::nullopt, "gone.pdf", dir.filePath("gone.pdf")}};
  EXPECT_FALSE(runTask(service.pickFile(PickerFileType::custom, {"pdf"})));
  platform.answers = {PlatformPickedFile{std::nullopt, "nothing.pdf", std::nullopt}};
  EXPECT_FALSE(runTask(service.pickFile(PickerFileType::custom, {"pdf"})));

  // A sparse file past the bound is refused before it is read.
  const QString huge = dir.filePath("huge.pdf");
  QFile file(huge);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Resizing sets the length without writing the data, so a file one byte over the bound is quick
  // to make. Unlike the unreadable picks, this one throws.
  ASSERT_TRUE(file.resize(FilePickerService::kMaxFileBytes + 1));
  file.close();
  platform.answers = {PlatformPickedFile{std::nullopt, "huge.pdf", huge}};
  EXPECT_THROW(runTask(service.pickFile(PickerFileType::custom, {"pdf"})), CustomException);
}

TEST(FilePickerServiceTest, ImagePicksAreImagesNamedFromTheirPath) {
  test::FakeFilePicker platform;
  FilePickerService service(platform);
  platform.answers = {
      PlatformPickedFile{QByteArray("jpeg bytes"), "", QString("/photos/IMG_1.JPEG")}};
  // The "pdf" list does not restrict an image pick. An empty name is filled with the last part of
  // the path, whereas the "any" pick above keeps the whole path.
  const auto picked = runTask(service.pickFile(PickerFileType::image, {"pdf"}));
  ASSERT_TRUE(picked);
  EXPECT_TRUE(platform.askedImage);
  EXPECT_EQ(picked->name, "IMG_1.JPEG");
  EXPECT_EQ(picked->extension, "jpg");
  EXPECT_EQ(picked->type, ProjectFileType::image);
}

TEST(DialogDragTest, OffsetsStayWithinHalfTheScreenLessHalfTheInset) {
  const QSizeF screen(1280, 800);
  const QMarginsF inset(400, 32, 400, 32);
  struct Case {
    QPointF offset, expected;
  };
  // The limits are 1280 / 2 − 400 / 2 = 440 across and 800 / 2 − 32 / 2 = 384 down, the same in
  // both directions. Offsets inside them pass unchanged.
  for (const Case &c : {Case{{0, 0}, {0, 0}}, Case{{100, -50}, {100, -50}},
                        Case{{1000, 1000}, {440, 384}}, Case{{-1000, -1000}, {-440, -384}}})
    EXPECT_EQ(clampDialogDragOffset(c.offset, screen, inset), c.expected);
}

} // namespace
} // namespace tavrin
