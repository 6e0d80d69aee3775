// The projects model at the sizes users reach: the project list's rebuild (window 100 over
// 5,000 pages), a page list's rebuild after a save of one of 50, 200 and 800 pages of 100
// measurements each,
// an offline save of a 1,000-measurement page through the open-project controller, and the
// totals rewrite of 1,000 measurements.
#include "sync_bench_rig.h"

#include "bench_main.h"
#include "fake_file_picker.h"
#include "fake_snackbar.h"
#include "geometry/measurement_totals.h"
#include "projects/model/open_page.h"
#include "projects/model/project_local_controller.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_session.h"
#include "storage/local_file_service.h"
#include "storage/local_queries.h"
#include "storage/pdf_raster_service.h"
#include "storage/record_mappers.h"
#include "sync/project_rows.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace tavrin {
namespace {

using bench::Rig;

CanvasMeasurement wall(int index, double length) {
  return CanvasMeasurement::create({.uid = QString("m%1").arg(index),
                                    .fileId = "g1",
                                    .label = "Wall",
                                    .measurementType = CanvasMeasurmentType::linearMeasurement,
                                    .pointCount = 2,
                                    .points = {{0, 10.0 * index}, {length, 10.0 * index}}});
}

PageEntity pageRow(const QString &projectId, const QString &uid, int index) {
  PageEntity row;
  row.uid = uid;
  row.projectUID = projectId;
  row.name = "Page " + uid;
  row.serverPath = "https://files.example/" + uid + ".png";
  row.pdfPageIndex = index;
  row.measurementsCount = 12;
  return row;
}

void BM_ProjectListRebuild(benchmark::State &state) {
  QTemporaryDir dir;
  const std::unique_ptr<LocalDatabase> db = LocalDatabase::open(dir.path());
  db->writeTxn([&] {
    for (int p = 0; p < 100; ++p) {
      ProjectEntity project;
      project.uid = QString("p%1").arg(p);
      project.name = "Project " + project.uid;
      project.measurementSystem = "imperial";
      for (int g = 0; g < 50; ++g) {
        PageEntity page = pageRow(project.uid, QString("%1-g%2").arg(project.uid).arg(g), g + 1);
        db->pageEntitys().put(page);
        if (g < 3)
          project.pagesPreview.push_back(previewOf(page));
      }
      project.totalPages = 50;
      db->projectEntitys().put(project);
    }
  });
  for (auto _ : state) {
    const std::vector<Project> projects =
        listedProjects(*db, liveProjectsNewestFirst(*db, 100).findAll());
    benchmark::DoNotOptimize(projects.data());
  }
}
BENCHMARK(BM_ProjectListRebuild)->Unit(benchmark::kMillisecond);

// One page of `pages` renamed or, with `measurement_saved`, one of its measurements changed, then
// the list rebuilt; pages hold `measurements` each. Linear when the time a page takes
// (`per_page`) is the same at every size.
void BM_PageListRebuild(benchmark::State &state) {
  const int pages = static_cast<int>(state.range(0));
  const bool measurementSaved = state.range(2) != 0;
  Rig rig;
  rig.connectivity.online = false;
  std::vector<MeasurementEmb> measurements;
  for (int m = 0; m < state.range(1); ++m)
    measurements.push_back(MeasMapper::toEmb(wall(m, 10.0 + m)));
  rig.db->writeTxn([&] {
    for (int g = 0; g < pages; ++g) {
      PageEntity page = pageRow("p1", QString("g%1").arg(g), pages - g);
      page.measurements = measurements;
      rig.db->pageEntitys().put(page);
    }
  });
  ProjectActiveHolder projectActive;
  ProjectPagesController list({*rig.db, *rig.engine, rig.timers, projectActive}, "p1");
  QCoreApplication::processEvents();
  rig.clock.advance(ProjectPagesController::kRebuildDebounce);
  PageEntity touched = rig.db->pageEntitys().getByKey("g0").value();
  for (auto _ : state) {
    state.PauseTiming();
    if (measurementSaved)
      touched.measurements[0].label += "+";
    else
      touched.name += "+";
    rig.db->writeTxn([&] { rig.db->pageEntitys().put(touched); });
    QCoreApplication::processEvents();
    state.ResumeTiming();
    rig.clock.advance(ProjectPagesController::kRebuildDebounce);
  }
  if (list.state().pages.size() != static_cast<size_t>(pages))
    state.SkipWithError("the list did not hold every page");
  state.counters["per_page"] = benchmark::Counter(
      pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageListRebuild)
    ->ArgNames({"pages", "measurements", "measurement_saved"})
    ->Args({50, 100, 0})
    ->Args({200, 100, 0})
    ->Args({800, 100, 0})
    ->Args({800, 100, 1})
    ->Args({800, 0, 0})
    ->Unit(benchmark::kMillisecond);

void BM_OfflineSaveThroughController(benchmark::State &state) {
  Rig rig;
  rig.connectivity.online = false;
  LocalFileService files{[&] { return QDir(rig.dir.path()).filePath("files"); }};
  PdfRasterService raster{{.workers = 1}};
  ProjectRepo repo{ProjectRepoServices{*rig.db, *rig.app, rig.connectivity, *rig.engine, files,
                                       raster, rig.clock}};
  ProjectActiveHolder projectActive;
  ProjectPagesControllers pageLists({*rig.db, *rig.engine, rig.timers, projectActive});
  OpenPage openPage;
  NoOpenPage canvas;
  NoOpenPage &geometry = canvas;
  test::FakeSnackbar snackbar;
  test::FakeFilePicker platform;
  FilePickerService picker{platform};
  ProjectLocalController controller({*rig.db, repo, pageLists, projectActive, openPage, canvas,
                                     geometry, snackbar, picker, rig.clock});
  ProjectEntity project;
  project.uid = "p1";
  project.name = "Bench";
  project.measurementSystem = "imperial";
  // A page synced with 1,000 measurements; the edits queue one operation.
  PageEntity row = pageRow("p1", "g1", 1);
  for (int i = 0; i < 1000; ++i)
    row.measurements.push_back(MeasMapper::toEmb(wall(i, 100)));
  row.measurementsCount = 1000;
  rig.db->writeTxn([&] {
    rig.db->projectEntitys().put(project);
    rig.db->pageEntitys().put(row);
  });
  ProjectPage page = PageEntityMapper::toRemote(row);
  openPage.open(page);
  // One shape edited again and again, as when a wall is dragged.
  int edit = 0;
  for (auto _ : state) {
    page.measurements[0] = wall(0, 100 + ++edit);
    test::runTask(controller.updateProjectPageMeasurements(page, "bench"));
  }
}
BENCHMARK(BM_OfflineSaveThroughController)->Unit(benchmark::kMillisecond);

// The totals of a page of 1,000 walls recomputed for a new scale, as a scale change does in its
// write.
void BM_RewriteTotals(benchmark::State &state) {
  std::vector<CanvasMeasurement> measurements;
  for (int i = 0; i < 1000; ++i)
    measurements.push_back(wall(i, 100));
  int flip = 0;
  for (auto _ : state) {
    Scale scale;
    scale.uniformFactor = ++flip % 2 ? 0.5 : 0.25;
    MeasurementTotalsRefresh refreshed = refreshMeasurementTotals(measurements, scale);
    benchmark::DoNotOptimize(refreshed);
  }
}
BENCHMARK(BM_RewriteTotals)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavrin

int main(int argc, char **argv) { return tavrin::runBenchmarks<QCoreApplication>(argc, argv); }
