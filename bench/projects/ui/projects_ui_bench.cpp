// The desktop projects grid: building and laying out 200 cards (target 50 ms), and laying them
// out again when the window is resized (target 8 ms). The phone list: 200 swipe rows built and
// laid out (target 50 ms).
#include "sync_bench_rig.h"

#include "app/model/app_router.h"
#include "app/model/fake_auth.h"
#include "bench_main.h"
#include "canvas/model/canvas_providers.h"
#include "fake_file_picker.h"
#include "fake_snackbar.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_grid_item_desktop.h"
#include "projects/ui/projects_grid_view_desktop.h"
#include "projects/ui/projects_providers.h"
#include "storage/local_database.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace tavrin {
namespace {

// 200 listed projects behind a projects session.
struct GridRig {
  static constexpr int kProjects = 200;

  GridRig() {
    rig.connectivity.online = false;
    rig.db->writeTxn([&] {
      for (int i = 0; i < kProjects; ++i) {
        ProjectEntity row;
        row.uid = QString("p%1").arg(i, 3, 10, QChar('0'));
        row.name = QString("Project %1 on a long street name").arg(i);
        row.measurementSystem = "imperial";
        row.status = i % 3 ? "ongoing" : "completed";
        row.totalPages = i % 17;
        rig.db->projectEntitys().put(row);
      }
    });
    session = std::make_unique<ProjectsSession>(
        ProjectsSessionServices{*rig.db, *rig.app, rig.connectivity, *rig.engine, rig.dir.path(),
                                projectActive, canvas.activePage, noPage, noPage, snackbar, picker,
                                [] { return UserPreferences{}; }, rig.clock, rig.timers});
    ProjectsListController &list = session->list();
    while (list.state().projects.size() < size_t(kProjects) && list.state().hasMore) {
      test::runTask(list.loadMoreProjects());
      rig.clock.advance(ProjectsListController::kRebuildDebounce);
      QCoreApplication::processEvents();
      rig.clock.advance(ProjectsListController::kRebuildDebounce);
    }
    auth.set(AuthenticationState::Status::authenticated, rig.uid);
    selection = std::make_unique<ProjectsActiveSelection>(projectActive, canvas);
    context = std::make_unique<ProjectsScreenContext>(
        ProjectsScreenContext{*session, *selection, router, snackbar, rig.clock, {}});
  }

  bench::Rig rig;
  ProjectActiveHolder projectActive;
  CanvasProviders canvas;
  NoOpenPage noPage;
  test::FakeSnackbar snackbar;
  test::FakeFilePicker pickerPlatform;
  FilePickerService picker{pickerPlatform};
  std::unique_ptr<ProjectsSession> session;
  test::FakeAuth auth;
  AppRouter router{auth, "/project"};
  std::unique_ptr<ProjectsActiveSelection> selection;
  std::unique_ptr<ProjectsScreenContext> context;
};

void BM_BuildAndLayOutGridOf200(benchmark::State &state) {
  GridRig grid;
  if (grid.session->list().state().projects.size() != size_t(GridRig::kProjects)) {
    state.SkipWithError("the list did not hold every project");
    return;
  }
  for (auto _ : state) {
    ProjectsGridViewDesktop view(*grid.context, std::nullopt);
    view.resize(1280, 700);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    view.relayout();
    benchmark::DoNotOptimize(view.cards().size());
  }
}
BENCHMARK(BM_BuildAndLayOutGridOf200)->Unit(benchmark::kMillisecond);

void BM_RelayoutOnResize(benchmark::State &state) {
  GridRig grid;
  ProjectsGridViewDesktop view(*grid.context, std::nullopt);
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.resize(1280, 700);
  view.show();
  QCoreApplication::processEvents();
  const int before = view.cards().front()->width();
  view.resize(1040, 700);
  if (view.cards().front()->width() == before) {
    state.SkipWithError("a resize did not lay the cards out");
    return;
  }
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    view.resize(wide ? 1040 : 1280, 700); // the viewport's resize lays the cards out
    benchmark::DoNotOptimize(view.columns());
  }
}
BENCHMARK(BM_RelayoutOnResize)->Unit(benchmark::kMillisecond);

void BM_BuildAndLayOutPhoneListOf200(benchmark::State &state) {
  GridRig grid;
  if (grid.session->list().state().projects.size() != size_t(GridRig::kProjects)) {
    state.SkipWithError("the list did not hold every project");
    return;
  }
  for (auto _ : state) {
    ProjectsListView view(*grid.context, std::nullopt, false);
    view.resize(390, 700);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    view.relayout();
    benchmark::DoNotOptimize(view.rows().size());
  }
}
BENCHMARK(BM_BuildAndLayOutPhoneListOf200)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavrin

int main(int argc, char **argv) {
  return tavrin::runBenchmarks<QApplication>(argc, argv);
}
