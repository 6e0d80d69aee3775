// Plan PDFs built page by page with their images compressed in bands and written straight to the
// chosen file, read back by qpdf and Poppler's tools.
#include "export/model/plan_pdf_export_service.h"
#include "export/model/plan_pdf_stand_ins.h"

#include "export_test_support.h"
#include "support/durable_file.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/resource.h>

using namespace tavrin;
using tavrin::test::renderPages;
using tavrin::test::runTool;
using tavrin::test::ToolResult;
using tavrin::test::writeTemp;

namespace {

// The pages as a PDF writer draws them with their images in place: on white, each image fitted
// and centred; no card.
QByteArray drawnInPlace(const std::vector<PlanRenderedPdfPage> &pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);
  QPainter painter;
  for (const PlanRenderedPdfPage &page : pages) {
    writer.setPageLayout(
        QPageLayout(QPageSize(page.pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    if (!painter.isActive())
      painter.begin(&writer);
    else
      writer.newPage();
    painter.setRenderHint(QPainter::LosslessImageRendering);
    const QRectF whole(QPointF(), page.pageSize);
    painter.fillRect(whole, Qt::white);
    QRectF target(QPointF(), QSizeF(page.image.size()).scaled(page.pageSize, Qt::KeepAspectRatio));
    target.moveCenter(whole.center());
    painter.drawImage(target, page.image);
  }
  painter.end();
  return bytes;
}

QColor pageColour(int i) { return QColor::fromHsv((i * 47) % 360, 255, 200); }

// Page i: a solid colour, its own width and a card naming it.
PlanRenderedPdfPage numberedPage(int i) {
  PlanRenderedPdfPage page;
  page.page.uid = QStringLiteral("p%1").arg(i);
  page.page.name = QStringLiteral("Sheet %1").arg(i);
  page.page.measurements = {test::exportMeasurement(QStringLiteral("m%1").arg(i),
                                                    CanvasMeasurmentType::linearMeasurement,
                                                    QStringLiteral("Wall run %1").arg(i))};
  page.pageSize = QSizeF(300 + 10 * i, 200);
  page.image = QImage(page.pageSize.toSize(), QImage::Format_RGB32);
  page.image.fill(pageColour(i));
  return page;
}

// Streams `pages` into `path`.
void streamTo(const QString &path, const std::vector<PlanRenderedPdfPage> &pages,
              PlanPdfExportOptions options = {.includeMeasurementCard = true}) {
  PlanPdfExportService stream(options);
  for (const PlanRenderedPdfPage &page : pages)
    test::runTask(stream.add(page));
  test::runTask(stream.finish(path));
}

// The document's bytes.
QByteArray stream(const std::vector<PlanRenderedPdfPage> &pages,
                  PlanPdfExportOptions options = {.includeMeasurementCard = true}) {
  QTemporaryDir dir;
  streamTo(dir.filePath("plan.pdf"), pages, options);
  QFile file(dir.filePath("plan.pdf"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The page as the writer draws it, with a stand-in for its image.
QByteArray standInDocument(const PlanRenderedPdfPage &page) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  PlanPdfDocumentWriter writer(&buffer, {});
  writer.addPageWithStandIn(page, writer.pageImage(page).deviceIndependentSize());
  writer.finish();
  return bytes;
}

// The names in `folder`.
QStringList filesIn(const QString &folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

class PlanPdfStreamedPages : public testing::TestWithParam<int> {};

// Every page in order with its own image, size and card text.
TEST_P(PlanPdfStreamedPages, KeepOrderImagesTextAndFonts) {
  const int count = GetParam();
  std::vector<PlanRenderedPdfPage> pages;
  for (int i = 0; i < count; ++i)
    pages.push_back(numberedPage(i));
  QTemporaryDir dir;
  const QString path = writeTemp(dir, "joined.pdf", stream(pages));

  const ToolResult check = runTool("qpdf", {"--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
  const ToolResult fonts = runTool("pdffonts", {path});
  EXPECT_TRUE(
      fonts.output.contains(QRegularExpression("DejaVuSans\\s+CID TrueType\\s+\\S+\\s+yes")))
      << fonts.output.toStdString();

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::unique_ptr<Poppler::Document> document =
      Poppler::Document::loadFromData(file.readAll());
  ASSERT_TRUE(document);
  ASSERT_EQ(document->numPages(), count);
  const std::vector<QImage> rendered = renderPages(dir, path, 72);
  ASSERT_EQ(rendered.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::unique_ptr<Poppler::Page> page(document->page(i));
    EXPECT_EQ(page->pageSizeF(), pages[i].pageSize) << "page " << i;
    EXPECT_EQ(page->text({}).contains(QStringLiteral("Wall run %1").arg(i)), true)
        << "page " << i << ": " << page->text({}).toStdString();
    EXPECT_EQ(rendered[i].pixel(10, 10), pageColour(i).rgb()) << "page " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, PlanPdfStreamedPages, testing::Values(1, 2, 7));

// The image comes back pixel for pixel, across bands and in grey, which keeps one sample a pixel.
TEST(PlanPdfExportService, ImagesKeepEveryPixel) {
  PlanRenderedPdfPage page = numberedPage(0);
  page.image = QImage(301, 700, QImage::Format_ARGB32_Premultiplied);
  QRandomGenerator random(3);
  for (int y = 0; y < page.image.height(); ++y)
    random.fillRange(reinterpret_cast<quint32 *>(page.image.scanLine(y)), page.image.width());
  page.image = page.image.convertToFormat(QImage::Format_RGB32);
  for (const PlanExportColorMode mode :
       {PlanExportColorMode::color, PlanExportColorMode::grayscale}) {
    QTemporaryDir dir;
    const QString path = writeTemp(dir, "noise.pdf", stream({page}, {.colorMode = mode}));
    EXPECT_EQ(runTool("qpdf", {"--check", path}).exitCode, 0);
    const ToolResult listed = runTool("pdfimages", {"-list", path});
    EXPECT_TRUE(listed.output.contains(mode == PlanExportColorMode::grayscale ? " gray " : " rgb "))
        << listed.output.toStdString();
    const ToolResult images = runTool("pdfimages", {"-png", path, dir.filePath("image")});
    ASSERT_EQ(images.exitCode, 0) << images.output.toStdString();
    const QImage extracted =
        QImage(dir.filePath("image-000.png")).convertToFormat(QImage::Format_RGB32);
    const QImage expected = mode == PlanExportColorMode::grayscale
                                ? page.image.convertToFormat(QImage::Format_Grayscale8)
                                      .convertToFormat(QImage::Format_RGB32)
                                : page.image;
    EXPECT_EQ(extracted, expected) << "mode " << static_cast<int>(mode);
  }
}

// A page that fails on one writer fails the export with its message; no temporary file stays.
TEST(PlanPdfExportService, FailingPageFailsTheExportAndLeavesNoTemporaryFiles) {
  QTemporaryDir temp;
  const QByteArray previous = qgetenv("TMPDIR");
  qputenv("TMPDIR", temp.path().toUtf8());
  std::vector<PlanRenderedPdfPage> pages;
  for (int i = 0; i < 5; ++i)
    pages.push_back(numberedPage(i));
  pages[2].image = {};
  pages[2].pngBytes = "not an image";
  try {
    stream(pages);
    ADD_FAILURE() << "built a document with a broken page";
  } catch (const PlanPdfExportError &e) {
    EXPECT_STREQ(e.what(), "The image of page Sheet 2 could not be read.");
  }
  qputenv("TMPDIR", previous);
  EXPECT_TRUE(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// A document that cannot be written where the user chose fails with the place and the reason,
// and leaves nothing there: no half file, no temporary one, an earlier file as it was.
TEST(PlanPdfExportService, UnwritablePlaceFailsClearlyAndLeavesNoFile) {
  QTemporaryDir dir;
  writeTemp(dir, "plans", "a file, not a folder");
  writeTemp(dir, "kept.pdf", "an earlier export");
  std::vector<PlanRenderedPdfPage> pages{numberedPage(0), numberedPage(1)};
  const QString inFile = dir.filePath("plans/plan.pdf");
  try {
    streamTo(inFile, pages);
    ADD_FAILURE() << "wrote into a file as if it were a folder";
  } catch (const PlanPdfExportError &e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Could not save " + inFile + ": "))
        << e.what();
  }
  EXPECT_EQ(filesIn(dir.path()), (QStringList{"kept.pdf", "plans"}));
}

// A page drawn with its image put in later looks as one drawn with the image in place.
TEST(PlanPdfExportService, PagesLookAsWhenTheImageIsDrawnInPlace) {
  std::vector<PlanRenderedPdfPage> pages;
  for (int i = 0; i < 2; ++i) {
    PlanRenderedPdfPage page = numberedPage(i);
    page.image = QImage(400 + 300 * i, 260, QImage::Format_RGB32); // letterboxed either way
    QRandomGenerator random(i);
    for (int y = 0; y < page.image.height(); ++y)
      random.fillRange(reinterpret_cast<quint32 *>(page.image.scanLine(y)), page.image.width());
    pages.push_back(page);
  }
  QTemporaryDir streamed;
  QTemporaryDir drawn;
  const std::vector<QImage> expected =
      renderPages(drawn, writeTemp(drawn, "drawn.pdf", drawnInPlace(pages)), 100);
  const std::vector<QImage> actual =
      renderPages(streamed, writeTemp(streamed, "streamed.pdf", stream(pages, {})), 100);
  ASSERT_EQ(actual.size(), 2u);
  EXPECT_EQ(actual, expected);
}

// A disk that fills up while the finished document is written, as the export writes it: the
// write fails saying why and the earlier file of the name stays as it was, with nothing beside it.
TEST(PlanPdfStandIns, FullDiskLeavesTheEarlierFile) {
  const PlanRenderedPdfPage page = numberedPage(0);
  const QByteArray standIn = standInDocument(page);
  QByteArray pixels(4 << 20, 'x'); // stands for an image's stream data
  QBuffer data(&pixels);
  data.open(QIODevice::ReadOnly);
  QTemporaryDir dir;
  const QString kept = writeTemp(dir, "plan.pdf", "an earlier export");
  std::optional<QString> error;
  {
    // Past 1 MB a file takes no more, as on a full disk.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    error = writeFileDurably(kept, [&](QIODevice &out) {
      putPlanPdfImages(standIn, {{{1000, 1000}, false, 0, pixels.size()}}, data, out);
    });
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "the disk is full or the file too large");
  EXPECT_EQ(filesIn(dir.path()), QStringList{"plan.pdf"});
  QFile file(kept);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "an earlier export");
}

// Documents that are not what the writer makes with stand-ins are refused, never half-filled.
TEST(PlanPdfStandIns, RefusesOtherDocuments) {
  const PlanRenderedPdfPage page = numberedPage(0);
  const QByteArray standIn = standInDocument(page);
  const QByteArray drawn = drawnInPlace({page});
  QByteArray pixels = "x";
  QBuffer data(&pixels);
  data.open(QIODevice::ReadOnly);
  const PlanPdfImage image{{1, 1}, false, 0, 1};
  QByteArray written;
  QBuffer out(&written);
  out.open(QIODevice::WriteOnly);
  ASSERT_NO_THROW(putPlanPdfImages(standIn, {image}, data, out));
  EXPECT_TRUE(written.startsWith("%PDF-"));
  const struct {
    const char *name;
    QByteArray document;
    std::vector<PlanPdfImage> images;
  } cases[] = {
      {"not a PDF", "hello", {image}},
      {"truncated", standIn.first(standIn.size() / 2), {image}},
      {"no trailer", QByteArray(standIn).replace("trailer", "trailor"), {image}},
      {"moved object", QByteArray(standIn).replace("\n4 0 obj", "\n4  0 obj"), {image}},
      {"unterminated string", QByteArray(standIn).replace("/Title (", "/Title (("), {image}},
      {"image drawn", drawn, {image}},
      {"fewer images", standIn, {}},
      {"image past the data", standIn, {{{1, 1}, 0, 2}}},
  };
  for (const auto &c : cases) {
    written.clear();
    out.seek(0);
    EXPECT_THROW(putPlanPdfImages(c.document, c.images, data, out), PlanPdfExportError) << c.name;
    EXPECT_TRUE(written.isEmpty()) << c.name; // refused before a byte was written
  }
}

} // namespace
