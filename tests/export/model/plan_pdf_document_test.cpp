// Plan PDFs built from real rendered plan pages, read back by tools written elsewhere: qpdf,
// Poppler, pdffonts and pdftoppm.
#include "export/model/plan_measurement_card_layout.h"
#include "export/model/plan_pdf_document_writer.h"
#include "export/model/plan_pdf_export_service.h"

#include "export_test_support.h"
#include "storage/pdf_raster_service.h"
#include "support/png_pixel_size.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <memory>

using namespace tavrin;
using tavrin::test::linearMeasurements;
using tavrin::test::renderPages;
using tavrin::test::runTool;
using tavrin::test::ToolResult;
using tavrin::test::writeTemp;

namespace {

std::vector<RasterPage> rasterize(const char *file) {
  QFile pdf(QStringLiteral(TAVRIN_PLANS_DIR "/") + file);
  if (!pdf.open(QIODevice::ReadOnly))
    throw std::runtime_error(std::string("missing plan ") + file);
  const PdfRasterService service(PdfRasterLimits{.workers = 2});
  return test::runTask(service.rasterize(pdf.readAll()));
}

// Carries the encoded bytes and leaves page.image unset, so the picture has to come from decoding
// them. Nine measurements are one more than the card has rows for, which brings in its counting
// line. Pixels divided by kScale give the raster's size in points, which is passed along with the
// width and height the raster reports.
PlanRenderedPdfPage renderedPage(const RasterPage &raster, const QString &uid) {
  PlanRenderedPdfPage page;
  page.page.uid = uid;
  page.page.measurements = linearMeasurements(9);
  page.pngBytes = raster.pngBytes;
  const PixelSize pixels = pngPixelSize(raster.pngBytes).value();
  page.pageSize =
      resolvePlanPdfPageSize(raster.widthPts, raster.heightPts,
                             QSizeF(pixels.width, pixels.height) / PdfRasterService::kScale);
  return page;
}

// The document the export builds of `pages`, read back from its file.
QByteArray build(std::vector<PlanRenderedPdfPage> pages, PlanPdfExportOptions options) {
  QTemporaryDir dir;
  PlanPdfExportService service(options);
  // The pages came in by value, so they can be moved out while a caller's own list stays whole.
  // Each add is awaited before the next one starts, which keeps the pages in order.
  for (PlanRenderedPdfPage &page : pages)
    test::runTask(service.add(std::move(page)));
  test::runTask(service.finish(dir.filePath("plan.pdf")));
  QFile file(dir.filePath("plan.pdf"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PlanPdfDocument : public testing::TestWithParam<PlanPdfExportOptions> {
protected:
  // Three ARCH D sheets and a landscape letter page, rendered once for every case.
  static void SetUpTestSuite() {
    s_pages = std::make_unique<std::vector<PlanRenderedPdfPage>>();
    int n = 0;
    for (const char *file : {"plan-set-3.pdf", "letter-1.pdf"}) {
      for (const RasterPage &raster : rasterize(file))
        s_pages->push_back(renderedPage(raster, QStringLiteral("page%1").arg(++n)));
    }
  }
  static void TearDownTestSuite() { s_pages.reset(); }

  // Shared by the cases of the suite, so a case must not change it. Passing it to build hands over
  // a copy.
  static std::unique_ptr<std::vector<PlanRenderedPdfPage>> s_pages;
};

std::unique_ptr<std::vector<PlanRenderedPdfPage>> PlanPdfDocument::s_pages;

TEST_P(PlanPdfDocument, ReadersAcceptEveryPage) {
  const PlanPdfExportOptions options = GetParam();
  const QByteArray pdf = build(*s_pages, options);
  QTemporaryDir dir;
  const QString path = writeTemp(dir, "plan.pdf", pdf);

  // With --check, qpdf exits with 0 when it finds neither errors nor warnings, so a mere warning
  // fails the test too.
  const ToolResult check = runTool("qpdf", {"--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();

  const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
  ASSERT_TRUE(document);
  // Stops here on any other count, as the loop below uses the page number as an index into
  // expected. Sizes are in points: 36 by 24 inches is 2592 by 1728.
  ASSERT_EQ(document->numPages(), 4);
  const QSizeF expected[] = {{2592, 1728}, {2592, 1728}, {2592, 1728}, {792, 612}};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(document->page(i)->pageSizeF(), expected[i]) << "page " << i;

  const ToolResult fonts = runTool("pdffonts", {path});
  ASSERT_EQ(fonts.exitCode, 0);
  // The pattern lets a plus sign precede the name because an embedded subset carries a tag such as
  // ABCDEF+. White space must follow the name, so the row of DejaVuSans-Bold does not count as one
  // for DejaVuSans.
  for (const char *face : {"DejaVuSans", "DejaVuSans-Bold"}) {
    // Each face is listed and embedded ("yes" in the emb column) exactly when the card is drawn.
    const bool embedded = fonts.output.contains(QRegularExpression(
        QStringLiteral("(^|\\n|\\+)%1\\s+CID TrueType\\s+\\S+\\s+yes").arg(face)));
    EXPECT_EQ(embedded, options.includeMeasurementCard) << face << "\n"
                                                        << fonts.output.toStdString();
  }

  // At 20 dots an inch a 2592 by 1728 point sheet comes to 720 by 480 pixels, few enough to look
  // at each one.
  const std::vector<QImage> rendered = renderPages(dir, path, 20);
  ASSERT_EQ(rendered.size(), 4u);
  for (const QImage &page : rendered) {
    ASSERT_FALSE(page.isNull());
    // Grey means equal red, green and blue. The assertion ends the test at the first coloured
    // pixel instead of reporting thousands, and the case with the card holds the card's own
    // colours to the same rule.
    if (options.colorMode != PlanExportColorMode::grayscale)
      continue;
    for (int y = 0; y < page.height(); ++y) {
      const QRgb *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
      for (int x = 0; x < page.width(); ++x)
        ASSERT_TRUE(qRed(line[x]) == qGreen(line[x]) && qGreen(line[x]) == qBlue(line[x]))
            << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PlanPdfDocument,
    testing::Values(PlanPdfExportOptions{.colorMode = PlanExportColorMode::color},
                    PlanPdfExportOptions{.colorMode = PlanExportColorMode::grayscale},
                    PlanPdfExportOptions{.colorMode = PlanExportColorMode::grayscale,
                                         .includeMeasurementCard = true}),
    [](const auto &info) {
      // The card is looked at first because that case is grayscale as well: it would otherwise be
      // a second "grey", and gtest requires unique names.
      return std::string(info.param.includeMeasurementCard                        ? "card"
                         : info.param.colorMode == PlanExportColorMode::grayscale ? "grey"
                                                                                  : "colour");
    });

// A new QImage has uninitialised pixels, so the fill is what makes the page blank.
QImage blankPage(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// The smallest rectangle holding every pixel that is not white.
QRect inkBounds(const QImage &page) {
  // Starts as a null rectangle, which united with the first inked pixel gives just that pixel. A
  // page that is white throughout returns it still null. The mask leaves the alpha byte out of the
  // comparison.
  QRect bounds;
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) {
      if ((page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
        bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

TEST(PlanPdfCard, SitsEighteenPointsFromTheBottomRightCorner) {
  PlanRenderedPdfPage page;
  page.page.measurements = linearMeasurements(2);
  page.page.measurements[1].outlineColor = QColor::fromRgba(0x80FF0000); // drawn opaque
  page.image = blankPage({1224, 1584});
  page.pageSize = {612, 792};
  const QByteArray pdf = build({page}, {.includeMeasurementCard = true});
  QTemporaryDir dir;
  const std::vector<QImage> rendered = renderPages(dir, writeTemp(dir, "card.pdf", pdf), 72);
  ASSERT_EQ(rendered.size(), 1u);
  const QImage &sheet = rendered.front(); // one pixel a point

  const PlanMeasurementCardLayout card = *PlanMeasurementCardLayout::compute(
      page.page.measurements, MeasurementSystem::imperial, {}, {612, 792});
  const QRect ink = inkBounds(sheet);
  // QRect::right() and bottom() name the last pixel inside, so 1 is added to reach the edge: 593 +
  // 1 = 594. The page picture is plain white, so whatever ink is found belongs to the card.
  EXPECT_NEAR(ink.right() + 1, 612 - 18, 1.5);
  EXPECT_NEAR(ink.bottom() + 1, 792 - 18, 1.5);
  EXPECT_NEAR(ink.left(), card.rect.left(), 1.5);
  EXPECT_NEAR(ink.top(), card.rect.top(), 1.5);

  // The second row's swatch is pure red.
  EXPECT_EQ(sheet.pixel(card.rows[1].swatchRect.center().toPoint()) & 0xFFFFFF, 0xFF0000u);
}

TEST(PlanPdfDocumentWriter, EmptyListFails) {
  try {
    // With no pages the loop in build adds nothing, and the error comes from finish. FAIL returns
    // from the test instead of throwing, so the catch below cannot swallow it.
    build({}, {});
    FAIL() << "built a document without pages";
  } catch (const PlanPdfExportError &e) {
    EXPECT_STREQ(e.what(), "Select at least one page to export.");
  }
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  // The writer refuses an empty document by itself too, without the service around it.
  PlanPdfDocumentWriter writer(&buffer, {});
  EXPECT_THROW(writer.finish(), PlanPdfExportError);
}

TEST(PlanPdfDocumentWriter, UndecodablePageFailsNamingThePage) {
  PlanRenderedPdfPage broken;
  broken.page.name = "Ground floor";
  // No image is set, so these bytes are the page's sole picture. build waits for both add and
  // finish, so an error from either one reaches the catch.
  broken.pngBytes = "not an image";
  broken.pageSize = {200, 100};
  try {
    build({broken}, {.colorMode = PlanExportColorMode::grayscale});
    FAIL() << "built a document with a blank page";
  } catch (const PlanPdfExportError &e) {
    EXPECT_STREQ(e.what(), "The image of page Ground floor could not be read.");
  }
}

// The card's text comes out of the PDF as it was drawn, signs and accents included.
TEST(PlanPdfCard, TextExtractsAsDrawn) {
  PlanRenderedPdfPage page;
  page.page.measurements = linearMeasurements(PlanMeasurementCardLayout::kMaxRows + 1);
  page.page.measurements[0].label = QStringLiteral("K\u00fcche \u2013 \u00d8 2,5 m");
  page.page.measurementSystem = MeasurementSystem::metric;
  page.image = blankPage({612, 792});
  page.pageSize = {612, 792};
  const PlanMeasurementCardLayout card = *PlanMeasurementCardLayout::compute(
      page.page.measurements, MeasurementSystem::metric, {}, {612, 792});
  // Makes sure that there is a counting line to look for before the PDF is searched for it.
  ASSERT_EQ(card.moreText, "+ 1 more");
  QTemporaryDir dir;
  const QString path = writeTemp(dir, "text.pdf", build({page}, {.includeMeasurementCard = true}));
  // The dash sends the text to standard output. Letters can be recovered if the embedded fonts map
  // their glyphs back to Unicode, which a rendered picture of the page would not show.
  const ToolResult text = runTool("pdftotext", {path, "-"});
  ASSERT_EQ(text.exitCode, 0);
  EXPECT_TRUE(text.output.contains(QStringLiteral("K\u00fcche \u2013 \u00d8 2,5 m")))
      << text.output.toStdString();
  EXPECT_TRUE(text.output.contains("+ 1 more")) << text.output.toStdString();
}

} // namespace
