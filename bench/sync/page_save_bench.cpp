// Saving the open page's measurements at 10, 100 and 1,000 measurements, beside a bare SQLite
// program writing the same row's measurement text in one transaction: the page saved whole and
// one measurement saved as an edit. Offline, so each save is the local write transaction with
// its queued task.
#include "sync_bench_rig.h"

#include "storage/local_file_service.h"
#include "storage/pdf_raster_service.h"
#include "storage/record_mappers.h"
#include "storage/stored_json.h"
#include "storage/stored_records.h"
#include "sync/project_repo.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

namespace tavrin {
namespace {

using bench::Rig;

struct PageRig : Rig {
  explicit PageRig(int measurements) {
    connectivity.online = false;
    db->writeTxn([&] {
      ProjectEntity project;
      project.uid = "p1";
      project.name = "Bench";
      project.measurementSystem = "imperial";
      PagePreviewEmb preview;
      preview.uid = "g1";
      preview.name = "Page";
      project.pagesPreview.push_back(preview);
      db->projectEntitys().put(project);
      PageEntity page;
      page.uid = "g1";
      page.projectUID = "p1";
      page.name = "Page";
      for (int i = 0; i < measurements; ++i)
        page.measurements.push_back(MeasMapper::toEmb(room(i)));
      page.measurementsCount = measurements;
      db->pageEntitys().put(page);
    });
  }

  // An area of eight points, as a drawn room.
  static CanvasMeasurement room(int index) {
    std::vector<QPointF> points;
    for (int i = 0; i < 8; ++i)
      points.emplace_back(100.0 * index + 40 * (i % 4), 30.0 * (i / 4) + i);
    return CanvasMeasurement::create({.uid = QString("m%1").arg(index),
                                      .fileId = "g1",
                                      .label = "Room",
                                      .measurementType = CanvasMeasurmentType::areaMeasurement,
                                      .pointCount = 8,
                                      .points = points,
                                      .area = 1200.0 + index});
  }

  ProjectPage storedPage() {
    return PageEntityMapper::toRemote(db->pageEntitys().getByKey("g1").value());
  }

  LocalFileService files{[this] { return QDir(dir.path()).filePath("files"); }};
  PdfRasterService raster{{.workers = 1}};
  ProjectRepo repo{ProjectRepoServices{*db, *app, connectivity, *engine, files, raster, clock}};
};

// One measurement of the page relabelled per save. `how` 0: the page save, the whole list of
// the page held in memory; 1: the same after reading the page by key; 2: the edit path, the one
// changed measurement handed over as an edit (the repository reads the row by key).
void BM_SaveOpenPage(benchmark::State &state) {
  const int measurements = int(state.range(0));
  const int how = int(state.range(1));
  PageRig rig(measurements);
  ProjectPage page = rig.storedPage();
  const size_t changed = size_t(measurements / 2);
  int edit = 0;
  for (auto _ : state) {
    if (how == 1)
      page = rig.storedPage();
    page.measurements[changed].label = QString("Room %1").arg(++edit);
    if (how == 2)
      test::runTask(rig.repo.applyMeasurementEdit(
          "g1", "p1", {MeasurementEdit::Kind::update, page.measurements[changed]}));
    else
      test::runTask(rig.repo.updateProjectPageMeasurements(page));
  }
  const auto row = rig.db->pageEntitys().getByKey("g1");
  if (row->measurementsCount != measurements ||
      row->measurements.items()[changed].label != page.measurements[changed].label)
    state.SkipWithError("the page was not saved");
}
BENCHMARK(BM_SaveOpenPage)
    ->ArgNames({"measurements", "how"})
    ->ArgsProduct({{10, 100, 1000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// Reference: a bare SQLite program writing the same page's measurement text, one byte changed
// each time, into one row in one transaction.
void BM_BareSqlitePageRow(benchmark::State &state) {
  const int measurements = int(state.range(0));
  PageRig rig(measurements);
  const PageEntity row = rig.db->pageEntitys().getByKey("g1").value();
  stored::JsonWriter json;
  stored::toJson(json, row.measurements.items());
  std::string bytes = json.json();
  sqlite3 *bare = nullptr;
  sqlite3_open(QDir(rig.dir.path()).filePath("bare.sqlite").toUtf8().constData(), &bare);
  sqlite3_exec(bare,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
               "CREATE TABLE t(id INTEGER PRIMARY KEY, json TEXT); INSERT INTO t VALUES (1, '')",
               nullptr, nullptr, nullptr);
  sqlite3_stmt *update = nullptr;
  sqlite3_prepare_v2(bare, "UPDATE t SET json = ? WHERE id = 1", -1, &update, nullptr);
  for (auto _ : state) {
    bytes[bytes.size() / 2] ^= 1;
    sqlite3_exec(bare, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_text(update, 1, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    sqlite3_step(update);
    sqlite3_reset(update);
    sqlite3_exec(bare, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(update);
  sqlite3_close(bare);
  state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_BareSqlitePageRow)
    ->ArgName("measurements")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tavrin
