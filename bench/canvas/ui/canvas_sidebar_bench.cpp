// Desktop page sidebar figures over a project of 200 pages: a row's click to the new page's 1,000
// measurements painted over the cached raster of plan-set-3 p. 1 (target 500 ms; the screen's
// share beyond the file's loading 50 ms), the sidebar built (30 ms) and rebuilt after a save
// (5 ms), and one step of a floating panel's drag (2 ms); and the tablet's page chooser switching
// from plan-set-3 p. 1 to p. 2 (700 ms).
#include "sync_bench_rig.h"

#include "app/ui/app_theme.h"
#include "canvas/model/canvas_editor_handlers.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/file_processing_notifier.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_screen_tablet.h"
#include "canvas/ui/canvas_sidebar_desktop.h"
#include "canvas_fakes.h"
#include "fake_file_picker.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_session.h"
#include "storage/local_database.h"
#include "storage/record_mappers.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

constexpr int kPages = 200;

// Runs events until `done` holds, for at most a minute.
bool pumpUntil(const std::function<bool()> &done) {
  QDeadlineTimer deadline(std::chrono::minutes(1));
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  return done();
}

// Runs what is queued, and what that queues, to the end.
void drain() {
  for (int pass = 0; pass < 4; ++pass) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// `count` two-point runs in a grid over the sheet.
std::vector<CanvasMeasurement> runsOn(const QString &pageId, int count) {
  std::vector<CanvasMeasurement> runs;
  for (int i = 0; i < count; ++i) {
    const double x = 150 + (i % 40) * 110, y = 150 + (i / 40) * 110;
    runs.push_back(CanvasMeasurement::create(
        {.uid = QString("%1-m%2").arg(pageId).arg(i),
         .fileId = pageId,
         .label = QString("Run %1").arg(i),
         .measurementType = CanvasMeasurmentType::linearMeasurement,
         .pointCount = 2,
         .points = std::vector<QPointF>{{x, y}, {x + 90, y + 30}}}));
  }
  return runs;
}

QString pageId(int index) { return QString("g%1").arg(index, 3, 10, QChar('0')); }

// A project of 200 pages, all over plan-set-3 p. 1, behind a projects session and a started
// canvas; the first two pages hold `openPageMeasurements` measurements, the others three. With
// `secondSheet` the second page is p. 2 of the set.
struct SidebarRig {
  explicit SidebarRig(int openPageMeasurements, bool secondSheet = false) {
    AppTheme::light().apply(); // the application's style sheet, as the rows meet it
    rig.connectivity.online = false;
    const QString plan = QDir(TAVRIN_PLANS_DIR).filePath("plan-set-3.pdf");
    rig.db->writeTxn([&] {
      ProjectEntity row;
      row.uid = "p1";
      row.name = "Warehouse";
      row.measurementSystem = "imperial";
      row.totalPages = kPages;
      rig.db->projectEntitys().put(row);
      for (int i = 0; i < kPages; ++i) {
        ProjectPage page;
        page.uid = pageId(i);
        page.projectUID = "p1";
        page.name = QString("Sheet %1").arg(i + 1);
        page.localPath = plan;
        page.type = ProjectFileType::pdf;
        page.pdfPageIndex = secondSheet && i == 1 ? 2 : 1;
        page.scale = Scale{.uniformFactor = 0.05};
        page.createdAt = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000 + i * 1000, true);
        page.measurements = runsOn(page.uid, i < 2 ? openPageMeasurements : 3);
        page.measurementsCount = int64_t(page.measurements.size());
        PageEntity stored = PageMapper::toEntity(page);
        rig.db->pageEntitys().put(stored);
      }
    });
    canvas.start(CanvasSessionServices{
        *rig.db, renderer, providers, pageStore, snackbar, connectivity,
        MeasurementSystem::imperial,
        FileProcessingNotifier::Options{.cacheDirectory = cache.path()}, rig.clock, random});
    projects = std::make_unique<ProjectsSession>(ProjectsSessionServices{
        *rig.db, *rig.app, rig.connectivity, *rig.engine, rig.dir.path(), projectActive,
        providers.openPage, *canvas.session(), *canvas.session(), snackbar, picker,
        [] { return UserPreferences{}; }, rig.clock, rig.timers});
    project = Project{.uid = "p1", .name = "Warehouse"};
    projectActive.set(project);
    ProjectPagesController &list = projects->pageLists().of("p1");
    for (int step = 0; step < 100 && (list.state().isLoading || list.state().pages.size() <
                                                                     size_t(kPages));
         ++step) {
      QCoreApplication::processEvents();
      rig.clock.advance(ProjectPagesController::kRebuildDebounce);
    }
  }
  bool listed() const {
    return projects->pageLists().of("p1").state().pages.size() == size_t(kPages);
  }
  ProjectPage listedPage(int index) const {
    return projects->pageLists().of("p1").state().pages.at(index);
  }
  // The page open, its file loaded.
  bool shows(const QString &uid) {
    const auto &open = providers.activePage.value();
    const FileConversionState &file = canvas.session()->fileProcessing().state();
    return open && open->uid == uid && !file.isLoading && file.background &&
           file.sourcePageId == uid;
  }

  bench::Rig rig;
  QTemporaryDir cache;
  PdfPageRenderer renderer;
  OpenProjectPage openProjectPage;
  CanvasProviders providers{openProjectPage};
  FakePageStore pageStore{&providers.openPage};
  FakeSnackbar snackbar;
  FakeConnectivity connectivity;
  SeededRandomSource random{42};
  CanvasScope canvas;
  ProjectActiveHolder projectActive;
  test::FakeFilePicker pickerPlatform;
  FilePickerService picker{pickerPlatform};
  std::unique_ptr<ProjectsSession> projects;
  Project project;
};

void sendAt(QWidget *target, QEvent::Type type, QPointF global, Qt::MouseButtons held) {
  QMouseEvent event(type, target->mapFromGlobal(global), global, Qt::LeftButton, held,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

void send(QWidget *target, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
  sendAt(target, type, target->mapToGlobal(at), held);
}

// A click on a row beside its name.
void clickRow(PageListTileDesktopView *tile) {
  const QPointF at(tile->nameLabel()->geometry().right() + 24, tile->height() / 2.0);
  send(tile, QEvent::MouseButtonPress, at, Qt::LeftButton);
  send(tile, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// From a row's click to the screen painted with the page's measurements; each iteration opens
// the other of the first two pages, whose rasters are cached.
void BM_SidebarClickToPaintedPage(benchmark::State &state) {
  SidebarRig sidebarRig(1000);
  if (!sidebarRig.listed()) {
    state.SkipWithError("the page list did not load");
    return;
  }
  CanvasScreenDesktop screen(sidebarRig.canvas, sidebarRig.projects.get(),
                             &sidebarRig.projectActive, nullptr, sidebarRig.snackbar,
                             sidebarRig.project, sidebarRig.listedPage(0));
  screen.resize(1280, 820);
  screen.show();
  CanvasSidebarDesktop *sidebar = screen.sidebar();
  const QString pages[2] = {pageId(0), pageId(1)};
  const auto &lines = sidebarRig.canvas.session()->canvas().state().allLinearLines;
  // The row scrolled into view first: the tree makes only the rows on and near the screen.
  const auto reveal = [&](int index) {
    sidebar->revealTile(pages[index]);
    drain();
    return sidebar->revealTile(pages[index]);
  };
  const auto open = [&](int index, PageListTileDesktopView *tile) {
    if (!tile)
      return false;
    clickRow(tile);
    return pumpUntil([&] { return sidebarRig.shows(pages[index]) && lines.size() == 1000; });
  };
  // Both rasters rendered and cached once.
  if (!pumpUntil([&] { return sidebarRig.shows(pages[0]); }) || !open(1, reveal(1)) ||
      !open(0, reveal(0))) {
    state.SkipWithError("the first pages did not open");
    return;
  }
  drain();
  FileProcessingNotifier &file = sidebarRig.canvas.session()->fileProcessing();
  QElapsedTimer clock;
  qint64 loadedAt = -1;
  QObject::connect(&file, &FileProcessingNotifier::stateChanged, &screen, [&] {
    if (loadedAt < 0 && !file.state().isLoading && file.state().background)
      loadedAt = clock.nsecsElapsed();
  });
  double loading = 0, beyond = 0;
  int next = 1;
  for (auto _ : state) {
    PageListTileDesktopView *tile = reveal(next);
    loadedAt = -1;
    clock.start();
    if (!open(next, tile)) {
      state.SkipWithError("the page did not open");
      break;
    }
    drain();
    benchmark::DoNotOptimize(screen.grab());
    const qint64 total = clock.nsecsElapsed();
    loading += double(loadedAt < 0 ? 0 : loadedAt) / 1e6;
    beyond += double(total - (loadedAt < 0 ? 0 : loadedAt)) / 1e6;
    next = 1 - next;
  }
  state.counters["loading_ms"] = benchmark::Counter(loading, benchmark::Counter::kAvgIterations);
  state.counters["beyond_loading_ms"] =
      benchmark::Counter(beyond, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SidebarClickToPaintedPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sidebar of 200 pages built and laid out, the first page open and expanded.
void BM_SidebarOf200PagesBuilt(benchmark::State &state) {
  SidebarRig sidebarRig(3);
  if (!sidebarRig.listed()) {
    state.SkipWithError("the page list did not load");
    return;
  }
  sidebarRig.providers.openPage.open(sidebarRig.listedPage(0));
  CanvasEditorHandlers handlers(*sidebarRig.canvas.session());
  for (auto _ : state) {
    auto sidebar = std::make_unique<CanvasSidebarDesktop>(CanvasSidebarServices{
        *sidebarRig.canvas.session(), *sidebarRig.projects, sidebarRig.projectActive,
        sidebarRig.snackbar, handlers});
    sidebar->resize(CanvasSidebarDesktop::kWidth, 820);
    sidebar->setAttribute(Qt::WA_DontShowOnScreen);
    sidebar->show();
    drain();
    benchmark::DoNotOptimize(sidebar->tileOf(pageId(0)));
    state.PauseTiming();
    sidebar.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SidebarOf200PagesBuilt)->Unit(benchmark::kMillisecond)->UseRealTime();

// The built sidebar brought up to date after a save added a measurement to the open page.
void BM_SidebarUpdatedAfterSave(benchmark::State &state) {
  SidebarRig sidebarRig(3);
  if (!sidebarRig.listed()) {
    state.SkipWithError("the page list did not load");
    return;
  }
  ProjectPage open = sidebarRig.listedPage(0);
  sidebarRig.providers.openPage.open(open);
  CanvasEditorHandlers handlers(*sidebarRig.canvas.session());
  CanvasSidebarDesktop sidebar(CanvasSidebarServices{*sidebarRig.canvas.session(),
                                                     *sidebarRig.projects,
                                                     sidebarRig.projectActive,
                                                     sidebarRig.snackbar, handlers});
  sidebar.resize(CanvasSidebarDesktop::kWidth, 820);
  sidebar.setAttribute(Qt::WA_DontShowOnScreen);
  sidebar.show();
  drain();
  ProjectPagesController &list = sidebarRig.projects->pageLists().of("p1");
  const std::vector<CanvasMeasurement> base = open.measurements;
  int saves = 0;
  for (auto _ : state) {
    // One more measurement, then back to three, so the list does not grow.
    std::vector<CanvasMeasurement> measurements = base;
    if (++saves % 2)
      measurements.push_back(runsOn(open.uid, 4).back());
    const ProjectPage saved = open.copyWith(
        {.measurements = measurements, .measurementsCount = int64_t(measurements.size())});
    list.upsertPageInState(saved);
    sidebarRig.providers.openPage.open(saved);
    drain();
  }
  benchmark::DoNotOptimize(sidebar.tileOf(open.uid));
}
BENCHMARK(BM_SidebarUpdatedAfterSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pointer move of the tool panel's drag over a page of 1,000 runs, repaint included.
void BM_FloatingPanelDragStep(benchmark::State &state) {
  SidebarRig sidebarRig(1000);
  if (!sidebarRig.listed()) {
    state.SkipWithError("the page list did not load");
    return;
  }
  CanvasScreenDesktop screen(sidebarRig.canvas, nullptr, nullptr, nullptr, sidebarRig.snackbar,
                             sidebarRig.project, sidebarRig.listedPage(0));
  screen.resize(1280, 820);
  screen.show();
  if (!pumpUntil([&] { return sidebarRig.shows(pageId(0)); })) {
    state.SkipWithError("the page did not open");
    return;
  }
  sidebarRig.canvas.session()->canvas().setMode(CanvasMeasurmentType::countMarker);
  if (!pumpUntil([&] { return screen.floatingPanelKind() == FloatingPanelKind::toolPanel; })) {
    state.SkipWithError("no tool panel");
    return;
  }
  drain();
  QWidget *panel = screen.floatingPanel();
  const QPointF grip = panel->mapToGlobal(QPointF(20, 20));
  sendAt(panel, QEvent::MouseButtonPress, grip, Qt::LeftButton);
  int step = 0;
  const QPoint start = panel->pos();
  bool moved = false;
  for (auto _ : state) {
    const double dx = (++step % 40) * -10.0; // leftwards across 400 pixels, then back
    sendAt(panel, QEvent::MouseMove, grip + QPointF(dx, 0), Qt::LeftButton);
    QCoreApplication::processEvents();
    moved = moved || panel->pos() != start;
  }
  sendAt(panel, QEvent::MouseButtonRelease, grip, Qt::NoButton);
  if (!moved)
    state.SkipWithError("the panel did not move");
}
BENCHMARK(BM_FloatingPanelDragStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The tablet's page chooser: from a chosen page to the other page's file loaded and its 1,000
// measurements painted; each iteration switches between p. 1 and p. 2, whose rasters are cached.
void BM_TabletPageSwitch(benchmark::State &state) {
  SidebarRig sidebarRig(1000, true);
  if (!sidebarRig.listed()) {
    state.SkipWithError("the page list did not load");
    return;
  }
  CanvasScreenTablet screen(CanvasTouchServices{.canvas = sidebarRig.canvas,
                                                .snackbar = sidebarRig.snackbar,
                                                .projects = sidebarRig.projects.get(),
                                                .projectActive = &sidebarRig.projectActive},
                            sidebarRig.project, sidebarRig.listedPage(0));
  screen.resize(1024, 1366);
  screen.show();
  const QString pages[2] = {pageId(0), pageId(1)};
  const auto listed = [&](int index) {
    for (const ProjectPage &page : sidebarRig.projects->pageLists().of("p1").state().pages)
      if (page.uid == pages[index])
        return page;
    return ProjectPage{};
  };
  const auto &lines = sidebarRig.canvas.session()->canvas().state().allLinearLines;
  const auto open = [&](int index) {
    screen.core().goToPage(listed(index));
    return pumpUntil([&] { return sidebarRig.shows(pages[index]) && lines.size() == 1000; });
  };
  // Both rasters rendered and cached once.
  if (!pumpUntil([&] { return sidebarRig.shows(pages[0]); }) || !open(1) || !open(0)) {
    state.SkipWithError("the first pages did not open");
    return;
  }
  drain();
  int next = 1;
  for (auto _ : state) {
    if (!open(next)) {
      state.SkipWithError("the page did not open");
      break;
    }
    drain();
    benchmark::DoNotOptimize(screen.grab());
    next = 1 - next;
  }
}
BENCHMARK(BM_TabletPageSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
