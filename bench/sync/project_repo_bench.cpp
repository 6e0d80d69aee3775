// The project repository on the editing road and in the project list: saving a page of 200
// measurements with one changed (locally, and with the loopback call and its settle), and a
// local search over 1,000 projects of 5 pages.
#include "sync_bench_rig.h"

#include "storage/local_file_service.h"
#include "storage/pdf_raster_service.h"
#include "storage/record_mappers.h"
#include "sync/project_repo.h"

#include <benchmark/benchmark.h>

namespace tavrin {
namespace {

using bench::Rig;

struct RepoRig : Rig {
  LocalFileService files{[this] { return QDir(dir.path()).filePath("files"); }};
  PdfRasterService raster{{.workers = 1}};
  ProjectRepo repo{ProjectRepoServices{*db, *app, connectivity, *engine, files, raster, clock}};
};

// An area of eight points, as a drawn room.
CanvasMeasurement room(int index, const QString &label) {
  std::vector<QPointF> points;
  for (int i = 0; i < 8; ++i)
    points.emplace_back(100.0 * index + 40 * (i % 4), 30.0 * (i / 4) + i);
  return CanvasMeasurement::create({.uid = QString("m%1").arg(index),
                                    .fileId = "g1",
                                    .label = label,
                                    .measurementType = CanvasMeasurmentType::areaMeasurement,
                                    .pointCount = 8,
                                    .points = points,
                                    .area = 1200.0 + index});
}

// Project p1 with page g1 in the cloud and locally, holding 200 rooms saved online.
ProjectPage seedPage(RepoRig &rig) {
  test::runTask(
      rig.app->documents().set(FirebasePaths::projectDoc(rig.uid, "p1"),
                               {{"uid", "p1"}, {"name", "Bench"}, {"status", "Ongoing"}}));
  test::runTask(rig.app->documents().set(FirebasePaths::fileDoc(rig.uid, "p1", "g1"),
                                         {{"uid", "g1"}, {"projectUID", "p1"}, {"name", "Page"}}));
  test::runTask(rig.engine->pullFromServer(true));
  ProjectPage page = PageEntityMapper::toRemote(rig.db->pageEntitys().getByKey("g1").value());
  for (int i = 0; i < 200; ++i)
    page.measurements.push_back(room(i, "Room"));
  test::runTask(rig.repo.updateProjectPageMeasurements(page));
  return PageEntityMapper::toRemote(rig.db->pageEntitys().getByKey("g1").value());
}

// One of 200 measurements changed per save. Mode 0, offline: the plan, the local write and the
// queued task, one shape edited again and again; mode 1, offline: each save changes another
// shape, so the queued task gathers up to 200 operations; mode 2, online: the plan, the local
// write, the loopback call and the settle of its answer.
void BM_UpdateProjectPageMeasurements(benchmark::State &state) {
  const int mode = int(state.range(0));
  RepoRig rig;
  ProjectPage page = seedPage(rig);
  rig.connectivity.online = mode == 2;
  int edit = 0;
  for (auto _ : state) {
    page.measurements[size_t(mode == 0 ? 7 : edit % 200)].label = QString("Room %1").arg(edit);
    ++edit;
    test::runTask(rig.repo.updateProjectPageMeasurements(page));
  }
  if (rig.db->pageEntitys().getByKey("g1")->measurementsCount != 200)
    state.SkipWithError("the page lost measurements");
}
BENCHMARK(BM_UpdateProjectPageMeasurements)
    ->ArgName("mode")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

// One keystroke of the project search over 1,000 projects of 5 pages each.
void BM_SearchProjects(benchmark::State &state) {
  static const char *const queries[] = {"", "kitchen 4", "zzz"};
  const QString query = queries[state.range(0)];
  RepoRig rig;
  rig.db->writeTxn([&] {
    for (int p = 0; p < 1000; ++p) {
      ProjectEntity project;
      project.uid = QString("p%1").arg(p);
      project.name = QString("%1 %2").arg(p % 3 ? "Kitchen" : "Garage").arg(p);
      project.description = "Renovation of the ground floor";
      project.measurementSystem = "imperial";
      project.created = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000 + p * 1000);
      for (int g = 0; g < 5; ++g) {
        PageEntity page;
        page.uid = QString("p%1g%2").arg(p).arg(g);
        page.projectUID = project.uid;
        page.name = QString("Page %1").arg(g + 1);
        page.createdAt = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000 + p * 1000 + g);
        for (int m = 0; m < 10; ++m)
          page.measurements.push_back(MeasMapper::toEmb(room(m, "Room")));
        page.measurementsCount = 10;
        rig.db->pageEntitys().put(page);
        if (g < 3) {
          PagePreviewEmb preview;
          preview.uid = page.uid;
          preview.name = page.name;
          preview.createdAt = page.createdAt;
          project.pagesPreview.push_back(preview);
        }
      }
      rig.db->projectEntitys().put(project);
    }
  });
  size_t found = 0;
  for (auto _ : state)
    found = rig.repo.searchProjects(std::nullopt, query, SortOption::newest).size();
  state.counters["results"] = double(found);
}
BENCHMARK(BM_SearchProjects)
    ->ArgName("query")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavrin
