// Reading a project's live pages, as the page list, the calculator and the back-fill read them:
// 50, 200 and 800 pages of 100 measurements beside as many pages of another project. Each run
// reads the pages as rows, then every measurement of them, and beside both (bare_ms) the same
// rows' bytes read by a bare SQLite program from the same file. Budget: 50 → 800 pages at most
// 20 × the time, and the rows at most 3 × bare.
#include "bench_main.h"
#include "storage_fixtures.h"

#include "storage/local_queries.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

namespace tavrin {
namespace {

using std::chrono::steady_clock;

double msSince(steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(steady_clock::now() - start).count();
}

// Pages of projects "p" and "q" in turn, each with 100 measurements of six corners.
void seedPages(LocalDatabase &db, int pagesEach) {
  db.writeTxn([&] {
    for (int i = 0; i < 2 * pagesEach; ++i) {
      PageEntity page;
      page.uid = QString("g%1").arg(i);
      page.projectUID = i % 2 ? "p" : "q";
      page.name = "Page " + page.uid;
      page.localPath = "/data/page_" + page.uid + ".png";
      page.type = "image";
      page.createdAt = DateTime::fromMicrosecondsSinceEpoch(i);
      for (int m = 0; m < 100; ++m) {
        MeasurementEmb measurement = test::sampleMeasurementEmb(QString("%1-%2").arg(i).arg(m), 6);
        for (PointEmb &point : measurement.points)
          point.dx += i;
        page.measurements.push_back(std::move(measurement));
      }
      page.measurementsCount = 100;
      db.pageEntitys().put(page);
    }
  });
}

// Every column of the project's live pages handed out by SQLite through the project index, on a
// connection of its own set up as the local database's. Unsorted: SQLite's sorter would copy the
// whole rows.
class BareRead {
public:
  explicit BareRead(const QString &path) {
    sqlite3_open(path.toUtf8().constData(), &m_db);
    sqlite3_exec(m_db, "PRAGMA mmap_size=1073741824; PRAGMA cache_size=-32768", nullptr, nullptr,
                 nullptr);
    sqlite3_prepare_v2(m_db,
                       R"(SELECT * FROM "PageEntity" WHERE "projectUID" = 'p' AND "isDeleted" = 0)",
                       -1, &m_stmt, nullptr);
  }
  ~BareRead() {
    sqlite3_finalize(m_stmt);
    sqlite3_close(m_db);
  }
  BareRead(const BareRead &) = delete;
  BareRead &operator=(const BareRead &) = delete;

  // The rows read.
  int run() {
    int rows = 0;
    uint64_t lastChars = 0;
    while (sqlite3_step(m_stmt) == SQLITE_ROW) {
      ++rows;
      for (int c = 0; c < sqlite3_column_count(m_stmt); ++c) {
        const auto *text = sqlite3_column_text(m_stmt, c);
        const int size = sqlite3_column_bytes(m_stmt, c);
        lastChars += text && size > 0 ? text[size - 1] : 0;
      }
    }
    sqlite3_reset(m_stmt);
    benchmark::DoNotOptimize(lastChars);
    return rows;
  }

private:
  sqlite3 *m_db = nullptr;
  sqlite3_stmt *m_stmt = nullptr;
};

void BM_ReadLivePagesOfAProject(benchmark::State &state) {
  const int pages = static_cast<int>(state.range(0));
  test::TempDatabase data;
  seedPages(*data.db, pages);
  BareRead bare(data.db->path());
  // Timed warm, as a screen reads pages the list has read before.
  bare.run();
  for (const PageEntity &page : livePagesOfProject(*data.db, "p").findAll())
    benchmark::DoNotOptimize(page.measurements.size());
  double rowsMs = 0, measurementsMs = 0, bareMs = 0;
  for (auto _ : state) {
    auto start = steady_clock::now();
    std::vector<PageEntity> rows = livePagesOfProject(*data.db, "p").findAll();
    rowsMs += msSince(start);
    size_t read = 0;
    for (const PageEntity &page : rows)
      read += page.measurements.size();
    measurementsMs += msSince(start);
    benchmark::DoNotOptimize(read);

    state.PauseTiming();
    start = steady_clock::now();
    const int bareRows = bare.run();
    bareMs += msSince(start);
    if (rows.size() != size_t(pages) || bareRows != pages || read != size_t(pages) * 100)
      state.SkipWithError("wrong page or measurement count");
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["rows_ms"] = rowsMs / runs;
  state.counters["measurements_ms"] = measurementsMs / runs;
  state.counters["bare_ms"] = bareMs / runs;
  state.counters["rows_per_bare"] = rowsMs / bareMs;
  state.counters["rows_us_per_page"] = rowsMs / runs / pages * 1e3;
}
BENCHMARK(BM_ReadLivePagesOfAProject)
    ->ArgName("pages")
    ->Arg(50)
    ->Arg(200)
    ->Arg(800)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavrin
