// Canvas model figures: drags, in-drawing and page undo, page backgrounds and page turns.
#include "bench_main.h"
#include "canvas/model/canvas_fakes.h"
#include "canvas/model/file_processing_notifier.h"
#include "storage/pdf_page_renderer.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Times canvas work on a page of 1000 areas, and the loading and turning of page backgrounds. The
// benchmarks drive the canvas, page list and picture notifiers directly, without a window, and
// wait for asynchronous calls with runTask. Preparation is done before the loop or with the timer
// paused.
constexpr int kMeasurements = 1000;

std::vector<CanvasMeasurement> manyAreas() {
  std::vector<CanvasMeasurement> areas;
  for (int i = 0; i < kMeasurements; ++i) {
    // Lays the areas out 40 to a row at a pitch of 120. Each is 100 by 80, so neighbours do not
    // overlap: index 500 falls in column 20 of row 12, with its corner at (2600, 1640).
    const double x = 200 + (i % 40) * 120;
    const double y = 200 + (i / 40) * 120;
    const std::vector<QPointF> points{{x, y}, {x + 100, y}, {x + 100, y + 80}, {x, y + 80}};
    areas.push_back(CanvasMeasurement::create(
        {.uid = QString::number(i + 1),
         .fileId = "g1",
         .measurementType = CanvasMeasurmentType::areaMeasurement,
         .pointCount = 4,
         .points = points,
         .parts = std::vector<MeasurementPart>{MeasurementPart::create(
             {.points = points, .metric = 8000, .id = QStringLiteral("main")})}}));
  }
  return areas;
}

// The uid matches the fileId that manyAreas() gives its measurements, so they belong to this page.
ProjectPage pageWith(std::vector<CanvasMeasurement> measurements) {
  ProjectPage page;
  page.uid = "g1";
  page.projectUID = "p1";
  page.measurements = std::move(measurements);
  page.scale = Scale{.uniformFactor = 0.05};
  return page;
}

void BM_DragUpdateAt1000Measurements(benchmark::State &state) {
  CanvasRig rig;
  rig.canvas.applyProjectMeasurements(manyAreas(), Scale{.uniformFactor = 0.05},
                                      MeasurementSystem::imperial);
  rig.providers.draggableSheetMode.set(MeasurementSheetMode::editing);
  // Takes hold of the first point of the area at index 500, halfway down the list, after the sheet
  // has been put into editing mode.
  rig.canvas.startDragging({.shapeIndex = 500, .partIndex = 0, .pointIndex = 0, .isArea = true,
                            .mode = CanvasMeasurmentType::areaMeasurement});
  int step = 0;
  // The x value cycles through 400 to 449, so each update moves the point.
  for (auto _ : state)
    rig.canvas.updateDraggingPoint(QPointF(400 + (step++ % 50), 300));
}
BENCHMARK(BM_DragUpdateAt1000Measurements)->Unit(benchmark::kMicrosecond);

// 1,000 points drawn, then each undone and redone: the time is per step.
void BM_TempUndoRedoStep(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A new rig for each iteration starts the drawing and its undo history from nothing.
    CanvasRig rig;
    rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
    for (int i = 0; i < 1000; ++i)
      rig.canvas.addPointAt(QPointF(200 + i, 200 + (i % 2) * 30));
    state.ResumeTiming();
    for (int i = 0; i < 1000; ++i)
      rig.canvas.undoTemp();
    for (int i = 0; i < 1000; ++i)
      rig.canvas.redoTemp();
  }
  // Counts 1000 undos and 1000 redos per iteration, from which the library reports steps per
  // second.
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_TempUndoRedoStep)->Unit(benchmark::kMillisecond);

void BM_PageUndoAt1000Measurements(benchmark::State &state) {
  PageListRig rig(pageWith(manyAreas()));
  rig.canvas.applyProjectMeasurements(manyAreas(), Scale{.uniformFactor = 0.05},
                                      MeasurementSystem::imperial);
  for (auto _ : state) {
    state.PauseTiming();
    // A copy, so the label is changed through updateMeasurement and not in the page directly.
    auto changed = rig.providers.activePage.value()->measurements[10];
    changed.label = QStringLiteral("Renamed");
    // Gives the undo below exactly one fresh edit to take back, and keeps making that edit off the
    // clock.
    runTask(rig.pageList.updateMeasurement(changed));
    state.ResumeTiming();
    runTask(rig.pageList.undo());
  }
}
BENCHMARK(BM_PageUndoAt1000Measurements)->Unit(benchmark::kMillisecond);

// The members are declared in order of need: providers refers to openProjectPage, and pictures to
// providers and renderer. Reordering them would hand out references to objects not yet
// constructed.
struct Backgrounds {
  OpenProjectPage openProjectPage;
  CanvasProviders providers{openProjectPage};
  PdfPageRenderer renderer;
  FileProcessingNotifier pictures{providers, renderer, nullptr, {}};

  void load(const ProjectPage &page) {
    // Clears the last result first, so the background check below can only be met by this load.
    pictures.clearState();
    runTask(pictures.loadFileFromDocument(page));
    // A failed load throws with its error text, so it cannot pass as a very fast one.
    if (!pictures.state().background)
      throw std::runtime_error(pictures.state().error.value_or("no background").toStdString());
  }
};

ProjectPage planPage(const QString &path, ProjectFileType type) {
  ProjectPage page;
  page.uid = "g1";
  page.localPath = path;
  page.type = type;
  page.pxPerPdfPoint = 2.0;
  return page;
}

void BM_PlanSet3Page1AtScale2(benchmark::State &state) {
  Backgrounds backgrounds;
  const auto page =
      planPage(QDir(TAVRIN_PLANS_DIR).filePath("plan-set-3.pdf"), ProjectFileType::pdf);
  for (auto _ : state)
    backgrounds.load(page);
}
// Wall time also counts work on other threads and waiting, which the main thread's CPU time would
// leave out.
BENCHMARK(BM_PlanSet3Page1AtScale2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlanSet3Page1CachedPng(benchmark::State &state) {
  Backgrounds backgrounds;
  // Renders the PDF page once, untimed, and saves the picture as a PNG. The loop then loads that
  // file as an image page, which can be set against the PDF figure above.
  backgrounds.load(
      planPage(QDir(TAVRIN_PLANS_DIR).filePath("plan-set-3.pdf"), ProjectFileType::pdf));
  QTemporaryDir dir;
  const QString png = dir.filePath("g1.png");
  backgrounds.pictures.state().background->image.save(png);
  const auto page = planPage(png, ProjectFileType::image);
  for (auto _ : state)
    backgrounds.load(page);
}
BENCHMARK(BM_PlanSet3Page1CachedPng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TurnLargeBackgroundWith1000Measurements(benchmark::State &state) {
  QTemporaryDir dir;
  const QString png = dir.filePath("large.png");
  // At four bytes a pixel this is 5184 * 3456 * 4 = 71,663,616 bytes, about 72 MB for each full
  // copy of the picture.
  QImage large(5184, 3456, QImage::Format_RGB32);
  large.fill(Qt::white);
  large.save(png);
  PageListRig rig(pageWith(manyAreas()));
  PdfPageRenderer renderer;
  FileProcessingNotifier pictures{rig.providers, renderer, nullptr, {}};
  runTask(pictures.loadFileFromDocument(planPage(png, ProjectFileType::image)));
  // The canvas gets the notifier after the picture is loaded, so the first turn already has a
  // background to work on.
  rig.canvas.setFileProcessing(&pictures);
  rig.canvas.applyProjectMeasurements(manyAreas(), Scale{.uniformFactor = 0.05},
                                      MeasurementSystem::imperial);
  // The turns add up: each starts from the result of the one before.
  for (auto _ : state)
    runTask(rig.canvas.applyViewTransform(CanvasViewTransform::rotateLeft));
}
BENCHMARK(BM_TurnLargeBackgroundWith1000Measurements)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  // The rules are separated by a newline and silence only info and debug messages of this
  // category; its warnings still show.
  return runBenchmarks<QCoreApplication>(argc, argv,
                                         "tavrin.canvas.info=false\ntavrin.canvas.debug=false");
}
