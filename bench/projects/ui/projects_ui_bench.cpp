// The desktop projects grid: building and laying out 200 cards (target 50 ms), and laying them
// out again when the window is resized (target 8 ms). The phone list: 200 swipe rows built and
// laid out (target 50 ms; taking it down is left out). Over 200 projects under the mobile target:
// a frame of the phone's tab switch (target 8 ms), the tablet's search card dropped down and
// painted (target 16 ms), and a resize across 600 swapping phone and tablet (target 150 ms).
#include "sync_bench_rig.h"

#include "app/model/app_router.h"
#include "app/model/fake_auth.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/touch_shells.h"
#include "bench_main.h"
#include "fake_file_picker.h"
#include "fake_snackbar.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_grid_item_desktop.h"
#include "projects/ui/project_screen_desktop.h"
#include "projects/ui/projects_grid_view_desktop.h"
#include "projects/ui/projects_scope.h"
#include "projects/ui/search_results_card.h"
#include "storage/local_database.h"
#include "test_support.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <benchmark/benchmark.h>

namespace tavrin {
namespace {

// 200 listed projects behind a projects session.
struct GridRig {
  static constexpr int kProjects = 200;

  // Rows are written before the session exists, the list is then paged in, and the context comes
  // last because it refers to the session and the selection.
  GridRig() {
    rig.connectivity.online = false;
    rig.db->writeTxn([&] {
      for (int i = 0; i < kProjects; ++i) {
        ProjectEntity row;
        // Padding to three digits, as in p007, makes the text order of the uids match their
        // numeric order.
        row.uid = QString("p%1").arg(i, 3, 10, QChar('0'));
        row.name = QString("Project %1 on a long street name").arg(i);
        row.measurementSystem = "imperial";
        // Multiples of three are completed: 67 of the 200 rows, with the other 133 ongoing.
        row.status = i % 3 ? "ongoing" : "completed";
        row.totalPages = i % 17;
        rig.db->projectEntitys().put(row);
      }
    });
    session = std::make_unique<ProjectsSession>(ProjectsSessionServices{
        *rig.db, *rig.app, rig.connectivity, *rig.engine, rig.dir.path(), open.project, open.page,
        noPage, noPage, snackbar, picker, [] { return UserPreferences{}; }, rig.clock, rig.timers});
    ProjectsListController &list = session->list();
    // One load may not bring in all the rows, so loading repeats until 200 are listed or no more
    // are offered. If the list runs out early the loop still ends, which is why the build
    // benchmarks check the size before timing.
    while (list.state().projects.size() < size_t(kProjects) && list.state().hasMore) {
      test::runTask(list.loadMoreProjects());
      // The list rebuilds after a debounce on the rig's clock, which moves only when advanced.
      // Advancing before and after the event loop runs lets a rebuild scheduled on either side
      // come due.
      rig.clock.advance(ProjectsListController::kRebuildDebounce);
      QCoreApplication::processEvents();
      rig.clock.advance(ProjectsListController::kRebuildDebounce);
    }
    auth.set(AuthenticationState::Status::authenticated, rig.uid);
    selection = std::make_unique<ProjectsActiveSelection>(open);
    context = std::make_unique<ProjectsScreenContext>(
        ProjectsScreenContext{*session, *selection, router, snackbar, rig.clock, {}});
  }

  // Declaration order matters here: later members are given references to earlier ones, and
  // destruction runs in reverse, so the context goes first and the rig with its database last.
  bench::Rig rig;
  OpenProjectPage open;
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
    // The view lives on the stack inside the loop, so its destruction is timed too, unlike in the
    // phone list's benchmark.
    ProjectsGridViewDesktop view(*grid.context, std::nullopt);
    view.resize(1280, 700);
    // Must be set before show(): the widget then goes through showing and layout without a window
    // appearing on the screen.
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
  // Reading the width right after the resize, with no event processing between, proves the layout
  // happens within resize() itself. Otherwise the loop would time passes that lay out nothing.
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
    auto view = std::make_unique<ProjectsListView>(*grid.context, std::nullopt, false);
    view->resize(390, 700);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
    view->relayout();
    benchmark::DoNotOptimize(view->rows().size());
    // Built and laid out; taking the list down is not part of it.
    state.PauseTiming();
    // Events still queued for the live view are delivered first. The deferred deletions are then
    // asked for by type, because a plain flush outside a running event loop leaves them waiting,
    // and old widgets would pile up from pass to pass.
    QCoreApplication::sendPostedEvents();
    view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildAndLayOutPhoneListOf200)->Unit(benchmark::kMillisecond);

// A window of `size` holding `content`, laid out but never on a screen.
std::unique_ptr<QWidget> offscreenWindow(QWidget *content, QSize size) {
  auto window = std::make_unique<QWidget>();
  window->setAttribute(Qt::WA_DontShowOnScreen);
  auto *column = new QVBoxLayout(window.get());
  column->setContentsMargins(0, 0, 0, 0);
  // The layout makes the content a child of the window, so the window deletes it. Callers' raw
  // pointers are good only while they hold the returned window.
  column->addWidget(content);
  window->resize(size);
  window->show();
  QCoreApplication::processEvents();
  return window;
}

void BM_PhoneTabSwitchFrame(benchmark::State &state) {
  // Declared first so that it is in force while the grid and the screen are built and is undone
  // only after both are gone.
  test::MobileTarget target;
  GridRig grid;
  auto *screen = new ProjectScreenView(*grid.context, DeviceFormFactor::phone);
  const auto window = offscreenWindow(screen, {390, 844});
  // Emitting the tab bar's signal takes the path of a real tap and starts the page animation,
  // which the next lines then take over.
  emit screen->tabBar()->tabTapped(1);
  QVariantAnimation *animation = screen->pageView()->animation();
  // Paused so that real time does not move it; each pass sets the position itself and paints
  // exactly one frame.
  animation->pause();
  int at = 0;
  for (auto _ : state) {
    // Steps of 16 ms, about one frame at 60 Hz. The remainder keeps the time below the full
    // duration, so the animation never reaches its end: were the duration 300, 288 would be
    // followed by 4.
    at = (at + 16) % ProjectPageView::kAnimationMs;
    animation->setCurrentTime(at); // the pages and the tab indicator move
    window->repaint();
  }
  state.counters["rows"] = double(screen->grid<ProjectsListView>(0)->rows().size());
}
BENCHMARK(BM_PhoneTabSwitchFrame)->Unit(benchmark::kMillisecond);

void BM_TabletSearchCardShown(benchmark::State &state) {
  test::MobileTarget target;
  GridRig grid;
  auto *screen = new ProjectScreenView(*grid.context, DeviceFormFactor::tablet);
  const auto window = offscreenWindow(screen, {1024, 1366});
  QCoreApplication::processEvents(); // the search takes in the projects
  size_t rows = 0;
  for (auto _ : state) {
    screen->openSearchCard();
    window->repaint();
    rows = screen->searchResults()->card()->rows().size();
    state.PauseTiming();
    // Deleted at once and untimed, so the next pass has to open a card again instead of finding
    // this one.
    delete screen->searchResults();
    QCoreApplication::sendPostedEvents();
    state.ResumeTiming();
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_TabletSearchCardShown)->Unit(benchmark::kMillisecond);

void BM_PhoneTabletSwitchOnResize(benchmark::State &state) {
  test::MobileTarget target;
  GridRig grid;
  auto *shell = new TouchShellFrame(grid.router, [](QWidget *) {});
  const auto window = offscreenWindow(new LayoutSpecScope(shell), {390, 844});
  // The builder runs again for a new form factor and holds the grid by reference. That is sound
  // because the grid is declared before the window and so outlives it.
  shell->setBody(new ResponsiveLayout(
      [&grid](DeviceFormFactor form) { return new ProjectScreenView(*grid.context, form); }));
  QCoreApplication::processEvents();
  bool tablet = false;
  for (auto _ : state) {
    tablet = !tablet;
    // Widths alternate 1024, 390, 1024, starting from a 390 window, so every pass crosses 600 and
    // forces a swap.
    window->resize(tablet ? QSize(1024, 1366) : QSize(390, 844));
    QCoreApplication::processEvents(); // the new shell and screen, and their start
    window->repaint();
    // The shell is fetched anew each pass because a swap replaces it. The cast gives null for
    // anything but a tablet shell, so the test fails whenever the shell and the requested size
    // disagree.
    if ((qobject_cast<TabletShell *>(shell->shell()) != nullptr) != tablet) {
      state.SkipWithError("the resize did not swap the shell");
      return;
    }
  }
}
BENCHMARK(BM_PhoneTabletSwitchOnResize)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavrin

int main(int argc, char **argv) { return tavrin::runBenchmarks<QApplication>(argc, argv); }
