// Local database writes and reads, and PDF rasterising against pdftoppm.
#include "bench_main.h"
#include "storage/local_database_p.h"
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

#include <sqlite3.h>

#include <chrono>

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

// A bare SQLite connection to the same file, set up as the local database is: the reference
// each database benchmark is read beside.
struct BareSqlite {
  explicit BareSqlite(const QString &path) {
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA mmap_size=1073741824;"
                 "PRAGMA cache_size=-32768",
                 nullptr, nullptr, nullptr);
  }
  ~BareSqlite() {
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
  void prepare(const char *sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  void exec(const char *sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  sqlite3 *db = nullptr;
  sqlite3_stmt *stmt = nullptr;
};

// The JSON text the database stores for one embedded measurement.
std::string storedJson(const MeasurementEmb &m) {
  stored::JsonWriter json;
  stored::toJson(json, m);
  return json.json();
}

// One edited measurement of a page of 100, saved 10,000 times; the first and last thousand
// saves show whether the cost stays steady. With `read_by_key` each edit is made as the
// application makes it: the page read by key, one measurement changed, the page written back.
void BM_SavePageWith100Measurements(benchmark::State &state) {
  const bool readByKey = state.range(0) != 0;
  QTemporaryDir dir;
  auto db = LocalDatabase::open(dir.path());
  Watchers watchers(*db);
  PageEntity g = page("g1", "p", 100);
  db->writeTxn([&] { db->pageEntitys().put(g); });
  int variant = 0;
  std::vector<double> seconds;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    db->writeTxn([&] {
      if (readByKey)
        g = std::move(*db->pageEntitys().getByKey("g1"));
      g.measurements[0].points[0].dx = ++variant; // one edited measurement
      db->pageEntitys().put(g);
    });
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const auto meanMs = [&](size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
      sum += seconds[i];
    return to > from ? sum / static_cast<double>(to - from) * 1e3 : 0.0;
  };
  const size_t n = seconds.size();
  state.counters["first_1000_ms"] = meanMs(0, std::min<size_t>(n, 1000));
  state.counters["last_1000_ms"] = meanMs(n - std::min<size_t>(n, 1000), n);
}
BENCHMARK(BM_SavePageWith100Measurements)
    ->ArgName("read_by_key")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10'000);

// Reference: a bare SQLite program writing the changed bytes (the edited measurement's JSON)
// into a row, one transaction a save; and writing the whole page's measurement list.
void BM_BareSqliteSave(benchmark::State &state) {
  const bool wholePage = state.range(0) != 0;
  QTemporaryDir dir;
  BareSqlite bare(dir.filePath("bare.sqlite"));
  bare.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, json TEXT)");
  PageEntity g = page("g1", "p", 100);
  stored::JsonWriter list;
  stored::toJson(list, g.measurements);
  std::string bytes = wholePage ? list.json() : storedJson(g.measurements[0]);
  bare.exec("INSERT INTO t VALUES (1, '')");
  bare.prepare("UPDATE t SET json = ? WHERE id = 1");
  for (auto _ : state) {
    bytes[bytes.size() / 2] ^= 1; // different bytes every save
    bare.exec("BEGIN IMMEDIATE");
    sqlite3_bind_text(bare.stmt, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    sqlite3_step(bare.stmt);
    sqlite3_reset(bare.stmt);
    bare.exec("COMMIT");
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_BareSqliteSave)->ArgName("whole_page")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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

// A project of `pages` pages beside another of 50, in a database of their own. Kept between the
// runs of one size, which Google Benchmark makes several of.
struct TwoProjects {
  static TwoProjects &of(int pages, int measurements) {
    static std::unique_ptr<TwoProjects> kept;
    if (!kept || kept->pages != pages || kept->measurements != measurements) {
      kept.reset();
      kept.reset(new TwoProjects(pages, measurements));
    }
    return *kept;
  }

  QTemporaryDir dir;
  std::unique_ptr<LocalDatabase> db = LocalDatabase::open(dir.path());
  const int pages;
  const int measurements;
  size_t measurementBytes = 0; // the stored text of project p's measurements

private:
  TwoProjects(int pages, int measurements) : pages(pages), measurements(measurements) {
    db->writeTxn([&] {
      for (int i = 0; i < pages + 50; ++i) {
        PageEntity g = page("g" + QString::number(i), i < pages ? "p" : "q", measurements, i);
        db->pageEntitys().put(g);
      }
    });
    detail::Statement st(*db, R"(SELECT sum(length(CAST("measurements" AS BLOB)))
                                 FROM "PageEntity" WHERE "projectUID" = 'p')");
    st.step();
    measurementBytes = static_cast<size_t>(st.integer(0));
  }
};

// The time a page takes, beside the pages a run reads and their measurements' stored text: equal
// at every size when reading grows linearly with the pages.
void countPages(benchmark::State &state, const TwoProjects &data) {
  state.counters["pages"] = data.pages;
  state.counters["measurements_MB"] = static_cast<double>(data.measurementBytes) / 1e6;
  state.counters["per_page"] = benchmark::Counter(
      data.pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Reading a project's pages as rows, and with `measurements_read` also every page's
// measurements, which are decoded when first read. The sizes of 50, 200 and 800 pages show how
// the read grows (`per_page`); 200 pages of 10 measurements, what the page count alone costs.
void BM_ReadPagesOfAProject(benchmark::State &state) {
  const int pages = static_cast<int>(state.range(0));
  const int measurements = static_cast<int>(state.range(1));
  const bool readMeasurements = state.range(2) != 0;
  TwoProjects &data = TwoProjects::of(pages, measurements);
  for (auto _ : state) {
    auto rows = livePagesOfProject(*data.db, "p").findAll();
    size_t read = 0;
    if (readMeasurements)
      for (const PageEntity &g : rows)
        read += g.measurements.size();
    benchmark::DoNotOptimize(rows);
    benchmark::DoNotOptimize(read);
    if (rows.size() != static_cast<size_t>(pages))
      state.SkipWithError("wrong page count");
  }
  countPages(state, data);
}
BENCHMARK(BM_ReadPagesOfAProject)
    ->ArgNames({"pages", "measurements", "measurements_read"})
    ->Args({50, 100, 0})
    ->Args({200, 100, 0})
    ->Args({800, 100, 0})
    ->Args({200, 10, 0})
    ->Args({200, 100, 1})
    ->Unit(benchmark::kMillisecond);

// The page list's read after a save: the same pages without their measurements, and the digests
// of their stored measurements, by which it tells the pages it reads again whole.
void BM_ListPagesOfAProject(benchmark::State &state) {
  const int pages = static_cast<int>(state.range(0));
  TwoProjects &data = TwoProjects::of(pages, 100);
  for (auto _ : state) {
    auto rows = livePagesOfProject(*data.db, "p").without("measurements").findAll();
    const QHash<QString, uint64_t> digests =
        livePagesOfProject(*data.db, "p").storedDigests("measurements");
    benchmark::DoNotOptimize(rows);
    if (rows.size() != static_cast<size_t>(pages) || digests.size() != pages)
      state.SkipWithError("wrong page count");
  }
  countPages(state, data);
}
BENCHMARK(BM_ListPagesOfAProject)
    ->ArgName("pages")
    ->Arg(50)
    ->Arg(200)
    ->Arg(800)
    ->Unit(benchmark::kMillisecond);

// Reference: a bare SQLite program reading the same rows' bytes from the same file through the
// project index: every column's value handed out by SQLite, as the database's reader takes them;
// with `list`, every column but the measurements, as the page list reads them.
void BM_BareSqliteReadPages(benchmark::State &state) {
  const int pages = static_cast<int>(state.range(0));
  const int measurements = static_cast<int>(state.range(1));
  const bool list = state.range(2) != 0;
  TwoProjects &data = TwoProjects::of(pages, measurements);
  BareSqlite bare(data.db->path());
  uint64_t measurementsBit = 1;
  for (const auto &f : PageEntity::fields()) {
    if (std::string_view(f.name) == "measurements")
      break;
    measurementsBit <<= 1;
  }
  const std::string columns = list ? detail::columnList<PageEntity>(measurementsBit) : "*";
  bare.prepare(
      ("SELECT " + columns + R"( FROM "PageEntity" WHERE "projectUID" = 'p' AND "isDeleted" = 0)")
          .c_str());
  for (auto _ : state) {
    int rows = 0;
    uint64_t lastChars = 0;
    while (sqlite3_step(bare.stmt) == SQLITE_ROW) {
      ++rows;
      for (int c = 0; c < sqlite3_column_count(bare.stmt); ++c) {
        const auto *text = sqlite3_column_text(bare.stmt, c);
        const int size = sqlite3_column_bytes(bare.stmt, c);
        lastChars += text && size > 0 ? text[size - 1] : 0;
      }
    }
    sqlite3_reset(bare.stmt);
    benchmark::DoNotOptimize(lastChars);
    if (rows != pages)
      state.SkipWithError("wrong page count");
  }
  countPages(state, data);
}
BENCHMARK(BM_BareSqliteReadPages)
    ->ArgNames({"pages", "measurements", "list"})
    ->Args({50, 100, 0})
    ->Args({200, 100, 0})
    ->Args({800, 100, 0})
    ->Args({200, 10, 0})
    ->Args({50, 100, 1})
    ->Args({200, 100, 1})
    ->Args({800, 100, 1})
    ->Unit(benchmark::kMillisecond);

// --- rasterising

QByteArray plans(const char *name) {
  QFile f(QStringLiteral(TAVRIN_PLANS_DIR) + "/" + name);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

QCoro::Task<void> savePage(const LocalFileService *files, RasterPage page) {
  co_await files->saveRaster(page.pngBytes, "png", page.pdfPageIndex, "bench");
}

// Peak resident memory since the last reset, in MB.
double peakRssMb() {
  QFile status("/proc/self/status");
  status.open(QIODevice::ReadOnly);
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
  return 0;
}

void resetPeakRss() {
  QFile clear("/proc/self/clear_refs");
  if (clear.open(QIODevice::WriteOnly))
    clear.write("5");
}

// Four sheets of 8,000 pt square with a grid drawn on them, written by hand: at scale 2.0 each
// would pass the pixel cap, so they render capped.
QByteArray giantSheetSet() {
  std::vector<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>"};
  for (int i = 0; i < 4; ++i)
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 8000 8000] /Contents 7 0 R >>");
  QByteArray grid;
  for (int x = 0; x <= 8000; x += 250)
    grid += QByteArray::number(x) + " 0 m " + QByteArray::number(x) + " 8000 l 0 " +
            QByteArray::number(x) + " m 8000 " + QByteArray::number(x) + " l\n";
  grid += "S\n";
  objects.push_back("<< /Length " + QByteArray::number(grid.size()) + " >>\nstream\n" + grid +
                    "endstream");
  QByteArray pdf = "%PDF-1.4\n";
  std::vector<qsizetype> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += QByteArray::number(static_cast<int>(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(static_cast<int>(objects.size() + 1)) +
         "\n0000000000 65535 f \n";
  for (const qsizetype offset : offsets)
    pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(static_cast<int>(objects.size() + 1)) +
         " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

// Rasterises a PDF at scale 2.0 (capped) and writes each page as a PNG file, at the default
// memory budget or at `budgetMb`; reports the peak memory the run added.
void rasterize(benchmark::State &state, const QByteArray &pdf, int pageCount, int workers,
               int64_t budgetMb) {
  PdfRasterService raster({.workers = workers, .memoryBudgetBytes = budgetMb * 1024 * 1024});
  double peakMb = 0;
  for (auto _ : state) {
    QTemporaryDir dir;
    LocalFileService files([&] { return dir.path(); });
    resetPeakRss();
    const double before = peakRssMb();
    const int pages = test::runTask(
        raster.rasterizeEach(
            pdf, [&files](RasterPage page) { return savePage(&files, std::move(page)); }),
        std::chrono::minutes(10));
    peakMb = std::max(peakMb, peakRssMb() - before);
    if (pages != pageCount)
      state.SkipWithError("pages missing");
  }
  state.counters["workers"] = workers;
  state.counters["budget_MB"] = static_cast<double>(budgetMb);
  state.counters["peak_added_MB"] = peakMb;
}

void BM_RasterizePlanSet40(benchmark::State &state) {
  rasterize(state, plans("plan-set-40.pdf"), 40, static_cast<int>(state.range(0)), 0);
}
BENCHMARK(BM_RasterizePlanSet40)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(4)
    ->Arg(QThread::idealThreadCount())
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Four 8,000 pt sheets on every core: at the default budget, and at budgets of 1 GB and of one
// page (the budget bounds the peak, not the cores).
void BM_RasterizeGiantSheets(benchmark::State &state) {
  static const QByteArray pdf = giantSheetSet();
  rasterize(state, pdf, 4, QThread::idealThreadCount(), state.range(0));
}
BENCHMARK(BM_RasterizeGiantSheets)
    ->ArgName("budget_MB")
    ->Arg(0)
    ->Arg(1024)
    ->Arg(1)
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
  return runBenchmarks<QCoreApplication>(argc, argv, "default.debug=false");
}
