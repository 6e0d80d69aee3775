/*
 * Exercises the file store against temporary directories, and the PDF renderer against documents
 * that are mostly drawn in memory by the helpers below, with two read from test data. Calls that
 * return a task are run to their end by test::runTask, so what they throw reaches the EXPECT_THROW
 * around them. File checks compare names and contents on disk, while render checks compare page
 * numbers, point sizes and pixel sizes. The residency test reads counters of the whole process, so
 * other work running beside it would disturb its result.
 */
#include "storage/local_file_service.h"
#include "storage/pdf_raster_service.h"
#include "support/png_pixel_size.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// A file that cannot be opened reads as empty, so compare against non-empty content when the file
// has to exist.
QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A PDF drawn in the test: a Letter portrait page and an A5 landscape page.
QByteArray twoPagePdf() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::Letter));
  QPainter painter(&writer);
  painter.drawRect(100, 100, 2000, 1000);
  // A new layout applies from the next page on, so it is set before newPage; the Letter page
  // already begun keeps its size.
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, {}));
  writer.newPage();
  painter.drawText(200, 200, "second");
  // Ending the painter makes the writer finish the document; bytes copied out before that would
  // lack the end of the PDF.
  painter.end();
  return bytes;
}

// One page of `sizePts` points square per entry, each with a line drawn across it.
QByteArray squarePagesPdf(const std::vector<double> &sizesPts) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  // At 72 dots per inch one painter unit is one point, so the line from 0 to 100 fits on the
  // smallest page used, 200 points square.
  writer.setResolution(72);
  const auto layout = [](double side) {
    return QPageLayout(QPageSize(QSizeF(side, side), QPageSize::Point), QPageLayout::Portrait, {});
  };
  // The first page begins with the painter, so its size has to be set before that. `sizesPts` must
  // not be empty, since front() is read here; later sizes are set in the loop.
  writer.setPageLayout(layout(sizesPts.front()));
  QPainter painter(&writer);
  for (size_t i = 0; i < sizesPts.size(); ++i) {
    if (i > 0) {
      writer.setPageLayout(layout(sizesPts[i]));
      writer.newPage();
    }
    painter.drawLine(0, 0, 100, 100);
  }
  painter.end();
  return bytes;
}

// The process's peak resident memory in bytes, since the last reset.
int64_t peakResidentBytes() {
  QFile status("/proc/self/status");
  status.open(QIODevice::ReadOnly);
  // The kernel reports the line as a number followed by kB, hence the first word after the label
  // times 1024. Without such a line the result is 0.
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
  return 0;
}

// Writing 5 to clear_refs makes Linux lower the recorded peak to the memory resident now. If the
// file cannot be opened nothing happens, and the old peak stays.
void resetPeakResident() {
  QFile clear("/proc/self/clear_refs");
  if (clear.open(QIODevice::WriteOnly))
    clear.write("5");
}

} // namespace

TEST(LocalFileService, NormalisesExtensions) {
  // Blanks are trimmed, letters lowered, one leading dot dropped and jpeg turned into jpg. Only
  // one dot goes, so "..tif" keeps the other. The fallback is returned as given: a blank extension
  // with "jpeg" yields "jpeg", while "jpeg" passed as the extension yields "jpg".
  const struct {
    const char *ext, *fallback, *expected;
  } cases[] = {{"  .JPEG ", "png", "jpg"}, {"PNG", "pdf", "png"},    {".", "pdf", "pdf"},
               {"", "png", "png"},         {"..tif", "png", ".tif"}, {"jpeg", "jpeg", "jpg"},
               {"  ", "jpeg", "jpeg"}};
  for (const auto &c : cases)
    EXPECT_EQ(LocalFileService::normExt(c.ext, c.fallback), c.expected) << c.ext;
}

TEST(LocalFileService, WritesNamedFilesWholeAndReplacesThem) {
  QTemporaryDir dir;
  LocalFileService files([&] { return dir.path(); });
  // The page number is padded to four digits but not cut, so 7 becomes 0007 and 12345 stays whole.
  // An empty raster extension falls back to png.
  const struct {
    QString (*save)(LocalFileService &, const QByteArray &);
    const char *name;
  } cases[] = {
      {[](LocalFileService &f, const QByteArray &b) {
         return test::runTask(f.saveRaster(b, "png", 7, "p1"));
       },
       "page_p1_0007.png"},
      {[](LocalFileService &f, const QByteArray &b) {
         return test::runTask(f.saveRaster(b, "", 12345, "p1"));
       },
       "page_p1_12345.png"},
      {[](LocalFileService &f, const QByteArray &b) {
         return test::runTask(f.saveOriginal(b, "PDF", "p1"));
       },
       "original_p1.pdf"},
      {[](LocalFileService &f, const QByteArray &b) {
         return test::runTask(f.saveOriginal(b, ".Jpeg", "p1"));
       },
       "original_p1.jpg"},
  };
  for (const auto &c : cases) {
    const QString path = c.save(files, "first");
    EXPECT_EQ(path, QDir(dir.path()).filePath(c.name));
    // Saving under the same name must return the same path and replace the content, not add a
    // second file.
    EXPECT_EQ(c.save(files, "second"), path);
    EXPECT_EQ(readFile(path), "second");
  }
  // Nothing but the four files: no temporary leftovers.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST(LocalFileService, RefusesUnsafeNamesAndReportsWriteErrors) {
  QTemporaryDir dir;
  const QString inner = QDir(dir.path()).filePath("store");
  // The store's directory does not exist yet. The refusals below must come before anything is
  // written, and the parent directory is checked for stray files because "../p1" would land there.
  LocalFileService files([&] { return inner; });
  for (const char *id : {"../p1", "a/b", "", "p 1", "p1\\x"})
    EXPECT_THROW(test::runTask(files.saveOriginal("x", "pdf", id)), FileWriteError) << id;
  EXPECT_THROW(test::runTask(files.saveRaster("x", "p/ng", 1, "p1")), FileWriteError);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);

  // A plain file stands where the store's directory should be, so the directory cannot be made and
  // the save has to report the error.
  QFile blocker(QDir(dir.path()).filePath("file"));
  blocker.open(QIODevice::WriteOnly);
  LocalFileService broken([&] { return blocker.fileName(); });
  EXPECT_THROW(test::runTask(broken.saveOriginal("x", "pdf", "p1")), FileWriteError);
}

TEST(LocalFileService, RemovesAProjectsOrAPagesFilesAndNothingElse) {
  QTemporaryDir dir;
  QTemporaryDir elsewhere;
  LocalFileService files([&] { return dir.path(); });
  const auto make = [](const QString &path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
  };
  // The names are near misses on purpose: "p1_b" begins with "p1", "notes_p1.txt" ends with it,
  // and the database file shares the directory.
  const QStringList names{"original_p1.pdf",   "page_p1_0001.png",   "page_p1_0002.jpg",
                          "original_p1_b.pdf", "page_p1_b_0001.png", "original_p2.pdf",
                          "page_p2_0001.png",  "default.sqlite",     "notes_p1.txt"};
  for (const QString &name : names)
    make(QDir(dir.path()).filePath(name));
  const QString foreign = QDir(elsewhere.path()).filePath("page_p2_0001.png");
  make(foreign);

  // One page: its image goes; a path outside the store or of another kind stays.
  EXPECT_TRUE(files.removeFile(QDir(dir.path()).filePath("page_p2_0001.png")));
  EXPECT_FALSE(files.removeFile(QDir(dir.path()).filePath("page_p2_0001.png"))); // gone already
  EXPECT_FALSE(files.removeFile(foreign));
  EXPECT_FALSE(files.removeFile(QDir(dir.path()).filePath("default.sqlite")));
  // Resolved, this path names the database file inside the store, so being inside the directory is
  // not enough for removal.
  EXPECT_FALSE(files.removeFile(QDir(dir.path()).filePath("sub/../default.sqlite")));
  EXPECT_FALSE(files.removeFile(""));
  EXPECT_TRUE(QFile::exists(foreign));

  // A project: its original and page images, not those of "p1_b" nor "p2".
  EXPECT_EQ(files.removeProjectFiles("p1"), 3);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
            (QStringList{"default.sqlite", "notes_p1.txt", "original_p1_b.pdf", "original_p2.pdf",
                         "page_p1_b_0001.png"}));
  EXPECT_EQ(files.removeProjectFiles("p1"), 0);
  // Read as a file pattern, "*" would match the files of other projects, so it is refused as an id
  // with an error and not answered with 0.
  EXPECT_THROW(files.removeProjectFiles("*"), FileWriteError);
}

TEST(PdfRasterService, RendersEveryPageAtTwiceItsPointSizeInPageOrder) {
  PdfRasterService raster({.workers = 2});
  const auto pages = test::runTask(raster.rasterize(twoPagePdf()));
  ASSERT_EQ(pages.size(), 2u);
  // Letter is 612 x 792 points. A5 landscape is 210 x 148 mm, which at 72 / 25.4 points per mm
  // gives 595.28 x 419.53.
  const struct { double w, h; } expected[] = {{612, 792}, {595.28, 419.53}};
  for (size_t i = 0; i < pages.size(); ++i) {
    const RasterPage &p = pages[i];
    // Page numbers count from 1 and the vector follows them, even with two workers that may finish
    // in either order.
    EXPECT_EQ(p.pdfPageIndex, static_cast<int>(i) + 1);
    EXPECT_NEAR(p.widthPts, expected[i].w, 0.5);
    EXPECT_NEAR(p.heightPts, expected[i].h, 0.5);
    const QImage image = QImage::fromData(p.pngBytes, "PNG");
    // The image has whole pixels, so twice a fractional point size can be off by up to one: 595.28
    // points ask for 1190.56 pixels.
    EXPECT_NEAR(image.width(), p.widthPts * 2, 1.0);
    EXPECT_NEAR(image.height(), p.heightPts * 2, 1.0);
    EXPECT_NEAR(p.pxPerPdfPoint, 2.0, 0.01);
  }
  EXPECT_EQ(pages[0].pxPerPdfPoint, 2.0); // 1224 px over 612 pt
}

TEST(PdfRasterService, HonoursPageRotation) {
  QFile file(QStringLiteral(TAVRIN_PLANS_DIR) + "/plan-set-3-rotated.pdf");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  PdfRasterService raster({.workers = 3});
  std::vector<RasterPage> pages;
  // Pages are handed over one by one. Each is moved into the vector before the inner lambda makes
  // its task, and that lambda captures nothing, so the task refers to nothing that ends with the
  // callback.
  const int count = test::runTask(raster.rasterizeEach(file.readAll(), [&](RasterPage page) {
    pages.push_back(std::move(page));
    return []() -> QCoro::Task<void> { co_return; }();
  }));
  ASSERT_EQ(count, 3);
  ASSERT_EQ(pages.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pages[i].pdfPageIndex, i + 1);
    const bool rotated = i == 1; // page 2 carries /Rotate 90
    // Rotation swaps the sides: 2592 x 1728 points become 1728 x 2592, and at two pixels per point
    // the image is 3456 x 5184.
    EXPECT_EQ(pages[i].widthPts, rotated ? 1728 : 2592);
    EXPECT_EQ(pages[i].heightPts, rotated ? 2592 : 1728);
    EXPECT_EQ(pngPixelSize(pages[i].pngBytes),
              (rotated ? PixelSize{3456, 5184} : PixelSize{5184, 3456}));
  }
}

TEST(PdfRasterService, DocumentThatCannotBeOpenedFailsClearly) {
  PdfRasterService raster({.workers = 1});
  QByteArray truncated = twoPagePdf();
  // Forty bytes keep the start of a real PDF but lose its page data and cross-reference table,
  // unlike the text that is no PDF at all.
  truncated.truncate(40);
  for (const QByteArray &bad : {QByteArray("not a pdf"), QByteArray(), truncated})
    EXPECT_THROW(test::runTask(raster.rasterize(bad)), PdfRasterError);
}

TEST(PdfRasterService, GiantSheetRendersAtTheCappedScaleWithItsTrueSize) {
  // 14,400 pt square, the largest page PDF allows; the cap keeps its image to a million pixels.
  PdfRasterService raster({.workers = 1, .maxPagePixels = 1'000'000});
  const auto pages = test::runTask(raster.rasterize(squarePagesPdf({14'400})));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NEAR(pages[0].widthPts, 14'400, 0.5);
  EXPECT_NEAR(pages[0].heightPts, 14'400, 0.5);
  const auto px = pngPixelSize(pages[0].pngBytes);
  ASSERT_TRUE(px);
  // At the usual scale the side would be 28,800 pixels, about 829 million in all. A cap of one
  // million leaves a side of 1000, a scale of about 0.069, while the size in points stays true.
  EXPECT_NEAR(static_cast<double>(px->width), 1000, 1);
  EXPECT_NEAR(static_cast<double>(px->height), 1000, 1);
  // The scale reported is the one the whole-pixel image really has, so pixel positions convert
  // back to points exactly.
  EXPECT_DOUBLE_EQ(pages[0].pxPerPdfPoint, static_cast<double>(px->width) / pages[0].widthPts);
}

TEST(PdfRasterService, PageThePdfRendererRefusesIsLeftOutAndTheOthersKeepTheirNumbers) {
  // Without a cap, Poppler answers the giant middle page with a 1 x 1 image.
  PdfRasterService raster({.workers = 2, .maxPagePixels = int64_t{1} << 40});
  const auto pages = test::runTask(raster.rasterize(squarePagesPdf({200, 14'400, 300})));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].pdfPageIndex, 1);
  // The third page keeps number 3 although it is second in the vector, so callers must go by the
  // number and not by the position.
  EXPECT_EQ(pages[1].pdfPageIndex, 3);
  EXPECT_NEAR(pages[1].widthPts, 300, 0.5);
}

TEST(PdfRasterResidency, PagesInFlightStayWithinTheMemoryBudget) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine: peak residency means nothing";
#endif
#endif
  // Four pages of 4,000 px square: 64 MB each as an image, four times that all at once.
  const QByteArray pdf = squarePagesPdf({2000, 2000, 2000, 2000});
  // At two pixels per point a 2000 point page is 4000 pixels wide. The bound is what a single page
  // may hold while in flight.
  const int64_t onePage = int64_t{4000} * 4000 * PdfRasterService::kBytesPerPixelInFlight;
  // No page fits a budget of one byte, so each has to be let through alone or nothing would
  // render. Four workers would otherwise take all four pages at once.
  PdfRasterService raster({.workers = 4, .memoryBudgetBytes = 1});
  // Loading the renderer and starting the workers is not what is measured.
  test::runTask(raster.rasterize(squarePagesPdf({200, 200, 200, 200})));
  // The reset comes after the warm-up and right before the first reading, so the difference below
  // is the growth caused by this run alone.
  resetPeakResident();
  const int64_t before = peakResidentBytes();
  // The callback drops each page at once, so finished PNG data does not pile up and count towards
  // the peak.
  const int count = test::runTask(raster.rasterizeEach(
      pdf, [](RasterPage) -> QCoro::Task<void> { co_return; }));
  EXPECT_EQ(count, 4);
  EXPECT_LT(peakResidentBytes() - before, onePage);
}

TEST(PdfRasterService, EncryptedPdfOpensWithItsPasswordOnly) {
  QFile file(QStringLiteral(TAVRIN_STORAGE_TEST_DATA "/encrypted-letter.pdf"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray pdf = file.readAll();
  PdfRasterService raster({.workers = 1});
  // A missing password and a wrong one must both fail with the renderer's own error.
  for (const QString &wrong : {QString(), QStringLiteral("guess")})
    EXPECT_THROW(test::runTask(raster.rasterize(pdf, wrong)), PdfRasterError) << wrong.toStdString();
  const auto pages = test::runTask(raster.rasterize(pdf, QStringLiteral("secret")));
  ASSERT_EQ(pages.size(), 1u);
  // 792 points is the long side of Letter, so this page lies on its side.
  EXPECT_NEAR(pages[0].widthPts, 792, 0.5);
}
