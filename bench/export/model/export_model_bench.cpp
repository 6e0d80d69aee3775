// The plan PDF builder on rendered plan sheets (speed on one core, size a page, peak memory of a
// streamed build) and the pricing CSV of a large project.
#include "bench_main.h"
#include "canvas/model/plan_page_drawing.h"
#include "export/model/csv_text.h"
#include "export/model/export_test_support.h"
#include "export/model/fake_plan_pages.h"
#include "export/model/full_page_painter.h"
#include "export/model/plan_pdf_export_controller.h"
#include "export/model/plan_pdf_export_service.h"
#include "export/model/pricing_export_rows.h"
#include "export/model/share_capture.h"
#include "export/model/share_sheet.h"
#include "storage/pdf_raster_service.h"
#include "support/png_pixel_size.h"
#include "test_support.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <utility>

using namespace tavrin;

namespace {

QByteArray plans(const char *name) {
  QFile f(QStringLiteral(TAVRIN_PLANS_DIR) + "/" + name);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

double statusMb(const char *key) {
  QFile status("/proc/self/status");
  status.open(QIODevice::ReadOnly);
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(qstrlen(key)).trimmed().split(' ').front().toDouble() / 1024;
  return 0;
}

void resetPeakRss() {
  QFile clear("/proc/self/clear_refs");
  if (clear.open(QIODevice::WriteOnly))
    clear.write("5");
}

CanvasMeasurement measurement(int i) {
  CanvasMeasurement m;
  m.uid = QStringLiteral("m%1").arg(i);
  m.label = QStringLiteral("Room %1").arg(i);
  m.measurementType =
      i % 3 == 0 ? CanvasMeasurmentType::linearMeasurement : CanvasMeasurmentType::areaMeasurement;
  m.area = 100.0 + i;
  m.linearDistance = 20.0 + i;
  m.fillColor = QColor::fromHsv((i * 37) % 360, 200, 220);
  m.outlineColor = m.fillColor;
  return m;
}

PlanRenderedPdfPage renderedPage(RasterPage raster) {
  PlanRenderedPdfPage page;
  page.page.uid = QStringLiteral("page%1").arg(raster.pdfPageIndex);
  for (int i = 0; i < 12; ++i)
    page.page.measurements.push_back(measurement(i));
  const PixelSize pixels = pngPixelSize(raster.pngBytes).value_or(PixelSize{1, 1});
  page.pageSize =
      resolvePlanPdfPageSize(raster.widthPts, raster.heightPts,
                             QSizeF(pixels.width, pixels.height) / PdfRasterService::kScale);
  page.pngBytes = std::move(raster.pngBytes);
  return page;
}

// The export panel captures a page with its longer side at 4096 px at most: an ARCH D sheet
// becomes 4096 x 2731.
constexpr int64_t kCapturePixels = 4096LL * 2731;

// The 40 sheets as PNG, rendered once at the panel's capture size.
const std::vector<PlanRenderedPdfPage> &sheets() {
  static std::vector<PlanRenderedPdfPage> cache;
  if (cache.empty()) {
    const PdfRasterService service(PdfRasterLimits{.maxPagePixels = kCapturePixels});
    for (RasterPage &raster : test::runTask(service.rasterize(plans("plan-set-40.pdf"))))
      cache.push_back(renderedPage(std::move(raster)));
  }
  return cache;
}

PlanPdfExportOptions optionsOf(const benchmark::State &state) {
  return {.colorMode = state.range(0) ? PlanExportColorMode::grayscale : PlanExportColorMode::color,
          .includeMeasurementCard = true};
}

// The document of `pages` built as the export builds it, into `path`; its size in bytes.
qint64 buildInto(const QString &path, const std::vector<PlanRenderedPdfPage> &pages,
                 PlanPdfExportOptions options) {
  PlanPdfExportService service(options);
  for (const PlanRenderedPdfPage &page : pages)
    test::runTask(service.add(page), std::chrono::minutes(30));
  test::runTask(service.finish(path), std::chrono::minutes(30));
  return QFileInfo(path).size();
}

// Pages a second into a file: from the painted images the panel hands over (png:0), or from PNG
// bytes that are decoded first (png:1).
void BM_BuildPlanPdf(benchmark::State &state) {
  std::vector<PlanRenderedPdfPage> pages(sheets().begin(), sheets().begin() + 4);
  if (!state.range(1)) {
    for (PlanRenderedPdfPage &page : pages)
      page.image = QImage::fromData(std::exchange(page.pngBytes, {}));
  }
  QTemporaryDir dir;
  qint64 bytes = 0;
  for (auto _ : state)
    bytes = buildInto(dir.filePath("plan.pdf"), pages, optionsOf(state));
  state.counters["pages_per_s"] =
      benchmark::Counter(4.0 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["MB_per_page"] = bytes / 4.0 / 1e6;
}
BENCHMARK(BM_BuildPlanPdf)
    ->ArgNames({"grey", "png"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A whole 40-page document written to a file.
void BM_PlanPdf40Pages(benchmark::State &state) {
  const std::vector<PlanRenderedPdfPage> &pages = sheets();
  QTemporaryDir dir;
  qint64 bytes = 0;
  for (auto _ : state)
    bytes = buildInto(dir.filePath("plan.pdf"), pages, optionsOf(state));
  state.counters["pages"] = static_cast<double>(pages.size());
  state.counters["MB_per_page"] = bytes / static_cast<double>(pages.size()) / 1e6;
}
BENCHMARK(BM_PlanPdf40Pages)
    ->ArgName("grey")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Pages rendered one after another and handed straight to the export, which writes them to a
// file: the peak memory added should not grow with the page count.
void BM_StreamedPlanPdfPeakMemory(benchmark::State &state) {
  const int pageCount = static_cast<int>(state.range(0));
  QByteArray pdf = plans("plan-set-40.pdf");
  const PdfRasterService service(PdfRasterLimits{.workers = 1, .maxPagePixels = kCapturePixels});
  QTemporaryDir dir;
  double addedMb = 0;
  for (auto _ : state) {
    // Every sheet is rendered either way; the export takes the first `pageCount`.
    const double before = statusMb("VmRSS:");
    resetPeakRss();
    PlanPdfExportService document({.includeMeasurementCard = true});
    int taken = 0;
    test::runTask(service.rasterizeEach(pdf,
                                        [&](RasterPage raster) -> QCoro::Task<void> {
                                          if (taken++ < pageCount)
                                            return document.add(renderedPage(std::move(raster)));
                                          return []() -> QCoro::Task<void> { co_return; }();
                                        }),
                  std::chrono::minutes(30));
    test::runTask(document.finish(dir.filePath("plan.pdf")), std::chrono::minutes(30));
    addedMb = statusMb("VmHWM:") - before;
  }
  state.counters["pages"] = pageCount;
  state.counters["peak_added_MB"] = addedMb;
}
BENCHMARK(BM_StreamedPlanPdfPeakMemory)
    ->ArgName("pages")
    ->Arg(3)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// A sheet of plan-set-40's size with some line work, and 50 measurements on it.
ImageBackground benchSheet() {
  ImageBackground sheet = test::FakePlanPages::pictureOf({2592, 1728});
  QPainter painter(&sheet.image);
  painter.setPen(QPen(Qt::black, 2));
  for (int x = 40; x < 2592; x += 120)
    painter.drawLine(x, 40, x, 1688);
  return sheet;
}

std::vector<ProjectPage> benchPages(int count) {
  std::vector<ProjectPage> pages;
  for (int p = 0; p < count; ++p) {
    ProjectPage page;
    page.uid = QStringLiteral("P%1").arg(p);
    page.projectUID = QStringLiteral("proj");
    page.name = QStringLiteral("Sheet %1").arg(p + 1);
    page.pdfPageWidthPts = 2592;
    page.pdfPageHeightPts = 1728;
    for (int i = 0; i < 50; ++i) {
      CanvasMeasurement m = measurement(i);
      const double x = 100 + (i % 10) * 240;
      const double y = 100 + (i / 10) * 320;
      m.points = {{x, y}, {x + 200, y}, {x + 200, y + 260}, {x, y + 260}};
      m.pointCount = 4;
      page.measurements.push_back(m);
    }
    page.measurementsCount = 50;
    pages.push_back(page);
  }
  return pages;
}

// The panel's full-sheet export of `pages` stored sheets (card on) and, in the same run, the same
// sheets painted alone by the page painter, one over the other; their times, the ratio, and the
// peak memory the export adds.
void BM_PlanFullSheetExport(benchmark::State &state) {
  const int pageCount = static_cast<int>(state.range(0));
  const std::vector<ProjectPage> pages = benchPages(pageCount);
  test::FakePlanPages stored;
  for (const ProjectPage &page : pages)
    stored.stored[page.uid] = page;
  const ImageBackground sheet = benchSheet();
  stored.pictureFor = [&sheet](const ProjectPage &) { return sheet; };
  QTemporaryDir dir;
  test::FakeSaveDialog dialog(dir.filePath("plan.pdf"));
  const std::optional<LogoPicture> logo = SvgToPicture::loadPreserveAspect();
  double addedMb = 0;
  double exportMs = 0;
  double paintMs = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    QImage reused; // each sheet painted over the one before, sparing new memory as the export does
    for (const ProjectPage &page : pages) {
      PlanPageDrawing drawing{sheet, page.measurements, page.scale, page.measurementSystem, {}};
      // As the export paints a page: texts on, the footer with the logo.
      FullPagePainter painter;
      painter.state = planPageState(drawing);
      painter.background = sheet;
      painter.showMeasurementText = true;
      painter.showWatermark = logo.has_value();
      painter.logo = logo;
      const QImage image = test::runTask(ShareService::captureOffscreen(
          FullPagePainter::logicalSizeFor(sheet, 1),
          [painter](QPainter &p, QSizeF size) { painter.paint(p, size); }, 1,
          PlanPdfExportController::kFullSheetMultiplier, Qt::white, std::move(reused)));
      benchmark::DoNotOptimize(image.constBits());
      reused = image;
    }
    paintMs = clock.restart();

    const double before = statusMb("VmRSS:");
    resetPeakRss();
    Project project;
    project.uid = QStringLiteral("proj");
    auto *controller = new PlanPdfExportController(stored.services(dialog, [](const QString &) {}),
                                                   project, std::nullopt);
    controller->setPageList(pages, false);
    test::runTask(controller->exportPdf(), std::chrono::minutes(30));
    controller->release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    exportMs = clock.elapsed();
    addedMb = statusMb("VmHWM:") - before;
  }
  state.counters["pages"] = pageCount;
  state.counters["paint_ms"] = paintMs;
  state.counters["export_ms"] = exportMs;
  state.counters["export_per_paint"] = paintMs > 0 ? exportMs / paintMs : 0;
  state.counters["peak_added_MB"] = addedMb;
}
BENCHMARK(BM_PlanFullSheetExport)
    ->ArgName("pages")
    ->Arg(3)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// 40 pages of 125 rows: areas with their perimeter and wall rows and attached build items, runs
// and manual rows.
struct PricingProject {
  std::vector<ProjectPage> pages;
  std::vector<CalculatorItem> rows;
  CalculatorDoc doc;
};

PricingProject pricingProject() {
  PricingProject project;
  for (int p = 0; p < 40; ++p) {
    ProjectPage page;
    page.uid = QStringLiteral("P%1").arg(p);
    page.name = QStringLiteral("Level %1").arg(p);
    project.pages.push_back(page);
    int i = 0;
    while (i < 125) {
      const CanvasMeasurement m = measurement(p * 1000 + i);
      CalculatorItem own = CalculatorItem::fromMeasurement(m, nullptr, page.uid, page.name,
                                                           MeasurementSystem::imperial);
      own.cost = 2.5;
      own.markup = 0.75;
      project.rows.push_back(own);
      CalculatorRow entry;
      for (int a = 0; a < 2; ++a) {
        const QString id = QStringLiteral("abi_%1_%2").arg(m.uid).arg(a);
        entry.attachedItemsOrder.push_back(id);
        entry.attachedItems.set(id, {.id = id, .name = "Drywall", .cost = 1.2, .markup = 0.3});
      }
      project.doc.entries.set(own.id, entry);
      ++i;
      if (m.measurementType != CanvasMeasurmentType::areaMeasurement || i + 2 > 125)
        continue;
      CalculatorItem perimeter = own;
      perimeter.id = "perimeter:" + page.uid + ":" + m.uid;
      perimeter.derived = DerivedInfo{
          .kind = DerivedKind::perimeter, .perimeter = AreaPerimeter::ready(44), .priced = true};
      perimeter.name = "Total perimeter";
      perimeter.unit = "ft";
      perimeter.qty = 44;
      CalculatorItem wall = perimeter;
      wall.id = "wall:" + page.uid + ":" + m.uid;
      wall.derived = DerivedInfo{.kind = DerivedKind::wall,
                                 .perimeter = AreaPerimeter::ready(44),
                                 .heightFt = 8.5,
                                 .wallId = QStringLiteral("w"),
                                 .priced = true};
      wall.name = "Wall area";
      wall.unit = "sq ft";
      wall.qty = 44 * 8.5;
      project.rows.push_back(perimeter);
      project.rows.push_back(wall);
      i += 2;
    }
  }
  return project;
}

// A shared image of 4096 x 4096 random pixels: no quality fits 6,291,456 bytes, so the walk
// encodes all nine qualities from 100 down to 60. Counter: the final size in MB.
void BM_ShareJpegFitNoise(benchmark::State &state) {
  QImage noise(4096, 4096, QImage::Format_RGB32);
  QRandomGenerator random(5);
  for (int y = 0; y < noise.height(); ++y)
    random.fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)), noise.width());
  ShareService::ShareJpeg jpeg;
  for (auto _ : state)
    jpeg = ShareService::encodeShareJpeg(ShareService::fitForShare(noise));
  state.counters["quality"] = jpeg.quality;
  state.counters["jpeg_MB"] = jpeg.bytes.size() / 1e6;
}
BENCHMARK(BM_ShareJpegFitNoise)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PricingCsv(benchmark::State &state) {
  const PricingProject project = pricingProject();
  const bool grouped = state.range(0) != 0;
  qsizetype length = 0;
  for (auto _ : state) {
    const QString csv = encodeCsv(
        buildPricingExportRows(grouped, false, false, project.pages, project.rows, &project.doc));
    length = csv.size();
  }
  state.counters["rows"] = static_cast<double>(project.rows.size());
  state.counters["csv_kB"] = length / 1e3;
}
BENCHMARK(BM_PricingCsv)->ArgName("grouped")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  return runBenchmarks<QGuiApplication>(argc, argv, "default.debug=false");
}
