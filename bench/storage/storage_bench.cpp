// Local database writes and reads, and PDF rasterising against pdftoppm.
#include "storage/local_file_service.h"
#include "storage/local_queries.h"
#include "storage/pdf_raster_service.h"
#include "storage_fixtures.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

using namespace tavrin;

namespace {

// A fully populated measurement of six corners, shifted by `variant` so pages differ.
MeasurementEmb measurement(const QString &uid, int variant) {
  MeasurementEmb m = test::sampleMeasurementEmb(uid, 6);
  for (PointEmb &point : m.points)
    point.dx += variant;
  return m;
}

PageEntity page(const QString &uid, const QString &project, int measurements, int variant = 0) {
  PageEntity g;
  g.uid = uid;
  g.projectUID = project;
  g.name = "Page " + uid;
  g.localPath = "/data/page_" + uid + ".png";
  g.type = "image";
  g.createdAt = DateTime::fromMicrosecondsSinceEpoch(variant);
  for (int i = 0; i < measurements; ++i)
    g.measurements.push_back(measurement(uid + "-" + QString::number(i), variant));
  g.measurementsCount = measurements;
  g.syncState = SyncState::pending;
  return g;
}

// The watchers a running application keeps on pages and the outbox.
struct Watchers {
  explicit Watchers(LocalDatabase &db)
      : pages(livePagesOfProject(db, "p").watch(nullptr)),
        anyPage(db.pageEntitys().watchLazy(nullptr)),
        outbox(outboxTasksWithStatus(db, OutboxTaskStatus::pending).watch(nullptr)) {}
  std::unique_ptr<QObject> pages, anyPage, outbox;
};

void BM_SavePageWith100Measurements(benchmark::State &state) {
  QTemporaryDir dir;
  auto db = LocalDatabase::open(dir.path());
  Watchers watchers(*db);
  PageEntity g = page("g1", "p", 100);
  db->writeTxn([&] { db->pageEntitys().put(g); });
  int variant = 0;
  for (auto _ : state) {
    g.measurements[0].points[0].dx = ++variant; // one edited measurement
    db->writeTxn([&] { db->pageEntitys().put(g); });
  }
}
BENCHMARK(BM_SavePageWith100Measurements)->Unit(benchmark::kMillisecond);

void BM_Write1000PagesWith100Measurements(benchmark::State &state) {
  std::vector<PageEntity> pages;
  for (int i = 0; i < 1000; ++i)
    pages.push_back(page("g" + QString::number(i), "p", 100, i));
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    auto db = LocalDatabase::open(dir.path());
    Watchers watchers(*db);
    std::vector<PageEntity> fresh = pages;
    state.ResumeTiming();
    for (PageEntity &g : fresh) // one write transaction per page, as an import writes them
      db->writeTxn([&] { db->pageEntitys().put(g); });
  }
}
BENCHMARK(BM_Write1000PagesWith100Measurements)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Read200PagesOfAProject(benchmark::State &state) {
  QTemporaryDir dir;
  auto db = LocalDatabase::open(dir.path());
  const int measurements = static_cast<int>(state.range(0));
  db->writeTxn([&] {
    for (int i = 0; i < 400; ++i) { // two projects, 200 pages each
      PageEntity g = page("g" + QString::number(i), i % 2 ? "p" : "q", measurements, i);
      db->pageEntitys().put(g);
    }
  });
  for (auto _ : state) {
    auto rows = livePagesOfProject(*db, "p").findAll();
    benchmark::DoNotOptimize(rows);
    if (rows.size() != 200)
      state.SkipWithError("wrong page count");
  }
  state.counters["measurements_per_page"] = measurements;
}
BENCHMARK(BM_Read200PagesOfAProject)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// --- rasterising

QByteArray plans(const char *name) {
  QFile f(QStringLiteral(TAVRIN_PLANS_DIR) + "/" + name);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

QCoro::Task<void> savePage(const LocalFileService *files, RasterPage page) {
  co_await files->saveRaster(page.pngBytes, "png", page.pdfPageIndex, "bench");
}

long peakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Rasterises a plan set at scale 2.0 and writes each page as a PNG file. Run one benchmark per
// process to read its peak memory.
void rasterizePlans(benchmark::State &state, const char *file, int pageCount) {
  const QByteArray pdf = plans(file);
  const int workers = static_cast<int>(state.range(0));
  PdfRasterService raster(workers);
  for (auto _ : state) {
    QTemporaryDir dir;
    LocalFileService files([&] { return dir.path(); });
    const int pages = test::runTask(
        raster.rasterizeEach(
            pdf, [&files](RasterPage page) { return savePage(&files, std::move(page)); }),
        std::chrono::minutes(10));
    if (pages != pageCount)
      state.SkipWithError("pages missing");
  }
  state.counters["workers"] = workers;
  state.counters["peak_rss_MB"] = static_cast<double>(peakRssMb());
}

void BM_RasterizePlanSet40(benchmark::State &state) {
  rasterizePlans(state, "plan-set-40.pdf", 40);
}

// The same sheets, 3 instead of 40: peak memory should not differ.
void BM_RasterizePlanSet3(benchmark::State &state) { rasterizePlans(state, "plan-set-3.pdf", 3); }
BENCHMARK(BM_RasterizePlanSet3)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RasterizePlanSet40)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(QThread::idealThreadCount())
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The same file with pdftoppm at 144 dpi: one process, or one process per core on page ranges.
void BM_PdftoppmPlanSet40(benchmark::State &state) {
  const int processes = static_cast<int>(state.range(0));
  const QString pdf = QStringLiteral(TAVRIN_PLANS_DIR) + "/plan-set-40.pdf";
  for (auto _ : state) {
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> running;
    for (int p = 0; p < processes; ++p) {
      const int first = 1 + p * 40 / processes;
      const int last = (p + 1) * 40 / processes;
      auto proc = std::make_unique<QProcess>();
      proc->start("pdftoppm", {"-r", "144", "-png", "-f", QString::number(first), "-l",
                               QString::number(last), pdf, dir.filePath("page")});
      running.push_back(std::move(proc));
    }
    for (auto &proc : running)
      if (!proc->waitForFinished(-1) || proc->exitCode() != 0)
        state.SkipWithError("pdftoppm failed");
  }
  state.counters["processes"] = processes;
}
BENCHMARK(BM_PdftoppmPlanSet40)
    ->Arg(1)
    ->Arg(QThread::idealThreadCount())
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  qputenv("QT_LOGGING_RULES", "default.debug=false");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
