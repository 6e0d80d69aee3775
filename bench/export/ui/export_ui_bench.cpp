// Thumbnails of a 40-page export panel from a warm disk cache, one step of dragging the share
// preview's card, and the share sheet's full-page capture.
#include "canvas/model/canvas_fakes.h"
#include "canvas/model/canvas_row_services.h"
#include "cloud/page_file_service.h"
#include "export/ui/draggable_resizable_card.h"
#include "export/ui/page_thumbnail.h"
#include "export/ui/share_bottom_sheet.h"
#include "export/ui/share_preview_screen_desktop.h"
#include "export/ui/thumbnail_http_server.h"
#include "test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

constexpr int kPages = 40;
constexpr int kMeasurementsPerPage = 50;
const QSize kCard(220, 160); // a page card's thumbnail in the export grid

QByteArray planBytes(const char *name) {
  QFile file(QDir(TAVRIN_PLANS_DIR).filePath(name));
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// Lays the measurements out ten to a row and cycles through line, area and count marker. Number 23
// has its corner at x = 250 + 3 * 150 = 700, y = 250 + 2 * 180 = 610, and is a count marker since
// 23 % 3 is 2.
std::vector<CanvasMeasurement> measurements(int count) {
  std::vector<CanvasMeasurement> list;
  for (int i = 0; i < count; ++i) {
    const double x = 250 + (i % 10) * 150, y = 250 + (i / 10) * 180;
    const auto type = i % 3 == 0   ? CanvasMeasurmentType::linearMeasurement
                      : i % 3 == 1 ? CanvasMeasurmentType::areaMeasurement
                                   : CanvasMeasurmentType::countMarker;
    list.push_back(CanvasMeasurement::create({.uid = QString::number(i),
                                              .label = QStringLiteral("Room %1").arg(i),
                                              .measurementType = type,
                                              .pointCount = 3,
                                              .points = {{x, y}, {x + 120, y}, {x + 120, y + 90}},
                                              .area = 120,
                                              .linearDistance = 42}));
  }
  return list;
}

ProjectPage page(int index, const QUrl &url) {
  ProjectPage page;
  page.uid = QStringLiteral("P%1").arg(index);
  page.serverPath = url.toString();
  page.measurements = measurements(kMeasurementsPerPage);
  return page;
}

// A thumbnail that failed counts as settled too, so one bad page cannot keep the caller waiting
// forever.
bool allSettled(const std::vector<PageThumbnail *> &thumbnails) {
  return std::all_of(thumbnails.begin(), thumbnails.end(), [](const PageThumbnail *t) {
    return t->status() != PageThumbnail::Status::loading;
  });
}

// From building the grid to every thumbnail painted with its takeoffs; the disk cache already
// holds every page. `fromDisk`: a new loader each round, as after a restart, so the thumbnails come
// from the disk cache; otherwise from the loader's memory. Counters: the largest
// decoded thumbnail in bytes, pages that failed and requests that reached the server.
void runWarmThumbnails(benchmark::State &state, const char *planFile, bool fromDisk) {
  QTemporaryDir cache;
  test::ThumbnailHttpServer server;
  server.body = planBytes(planFile);
  auto files = std::make_unique<PageFileService>(cache.path());
  // The loader is built on the file service, so it is declared after it and destroyed before it.
  auto loader = std::make_unique<PageThumbnailLoader>(*files);
  std::vector<ProjectPage> pages;
  // Each page has an address of its own, although the server holds a single body for them.
  for (int i = 0; i < kPages; ++i)
    pages.push_back(page(i, server.url(QStringLiteral("page-%1").arg(i))));

  // Captures `loader` by reference, so a call made after the loader was replaced uses the new one.
  const auto build = [&](QWidget &window, std::vector<PageThumbnail *> &thumbnails) {
    auto *grid = new QGridLayout(&window);
    for (int i = 0; i < kPages; ++i) {
      auto *thumbnail = new PageThumbnail(*loader, pages[i], true);
      thumbnail->setFixedSize(kCard);
      // Eight cards to a row: page 13 sits in row 1, column 5.
      grid->addWidget(thumbnail, i / 8, i % 8);
      thumbnails.push_back(thumbnail);
    }
    window.show();
    // Keeps the event loop turning while pages load. There is no overall time limit: the loop ends
    // only when no thumbnail is still loading.
    while (!allSettled(thumbnails))
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Renders the window at once instead of leaving the paint to a later event, so the painting
    // falls within the measured time.
    window.grab();
  };
  {
    // An untimed first round fills the disk cache and the loader's memory. Its widgets are gone
    // before the measuring starts.
    QWidget warm;
    std::vector<PageThumbnail *> thumbnails;
    build(warm, thumbnails);
  }
  // Requests made by the warm-up, subtracted at the end: 40 here and 40 after the last round give
  // a counter of 0.
  const int fetched = server.requests;
  qsizetype largest = 0;
  int failed = 0;
  for (auto _ : state) {
    if (fromDisk) {
      // Replacing the loader is kept out of the time. The old loader goes first, because it was
      // built on the service that the next line destroys; the new service opens the same cache
      // directory.
      state.PauseTiming();
      loader.reset();
      files = std::make_unique<PageFileService>(cache.path());
      loader = std::make_unique<PageThumbnailLoader>(*files);
      state.ResumeTiming();
    }
    // The window lives for one round and deletes its thumbnails with it, so none of them is left
    // when the next round drops the loader. That teardown is part of the measured time.
    QWidget window;
    std::vector<PageThumbnail *> thumbnails;
    build(window, thumbnails);
    for (const PageThumbnail *t : thumbnails) {
      largest = std::max(largest, t->image().image.sizeInBytes());
      // Adds up over the rounds: 3 failing pages in each of 2 rounds give 6.
      failed += t->status() != PageThumbnail::Status::loaded;
    }
  }
  state.counters["max_decoded_bytes"] = double(largest);
  state.counters["failed"] = failed;
  state.counters["network_hits_after_warmup"] = server.requests - fetched;
}

void BM_WarmThumbnails(benchmark::State &state) {
  runWarmThumbnails(state, "plan-page.png", false);
}
void BM_WarmDiskThumbnailsPng(benchmark::State &state) {
  runWarmThumbnails(state, "plan-page.png", true);
}
void BM_WarmDiskThumbnailsJpeg(benchmark::State &state) {
  runWarmThumbnails(state, "plan-page.jpg", true);
}

// One pointer move of a drag on the card, with the repaint it causes.
void BM_ShareCardDragStep(benchmark::State &state) {
  ProjectPage open;
  open.uid = "P1";
  open.projectUID = "p1";
  open.scale = Scale{.uniformFactor = 0.1};
  open.measurements = measurements(10);
  test::PageListRig rig(open);
  rig.pageList.replaceAllMeasurements(open.measurements);
  // The callback returns null for every page, so no perimeter pricing takes part.
  const MeasurementRowServices services = measurementRowServices(
      rig.providers, rig.canvas, rig.pageList, rig.snackbar,
      [](const ProjectPage &) -> const PerimeterPricingDoc * { return nullptr; });
  QImage plan(QDir(TAVRIN_PLANS_DIR).filePath("plan-page.png"));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The screen takes encoded bytes, so the plan is written back to PNG here, before the timed
  // loop.
  plan.save(&buffer, "PNG");
  SharePreviewScreenDesktop screen(services, png, [] {});
  screen.resize(1280, 820);
  screen.show();
  // Lets the pending show and layout events run before the card's position is read below.
  QCoreApplication::processEvents();
  DraggableResizableCard *card = screen.canvas()->card();
  const QPointF start = card->mapToGlobal(QPointF(120, 30));
  // The button goes down once and is not released before the loop, so all the moves belong to one
  // drag.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(120, 30), start, Qt::LeftButton,
                    Qt::LeftButton, {});
  QCoreApplication::sendEvent(card, &press);
  int step = 0;
  for (auto _ : state) {
    // Offsets are taken from the starting point and do not add up, so the pointer stays within 20
    // px across and 15 px down of it. Step 0 gives (-20, -15) and step 45 gives (-15, 0); the path
    // repeats after 120 steps.
    const QPointF global = start + QPointF((step % 40) - 20, (step % 30) - 15);
    ++step;
    // The local position is worked out anew for each move, since the card may have shifted under
    // the pointer. A move names no button of its own but reports the left one as held.
    QMouseEvent move(QEvent::MouseMove, card->mapFromGlobal(global), global, Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(card, &move);
    // Repaints asked for with update() are only queued; handling the events here puts them into
    // the step's time.
    QCoreApplication::processEvents();
  }
}

} // namespace

// "Full page" on a plan-sized sheet (2592 x 1728 units) with 50 measurements: painted at the
// capped ratio on a worker and encoded as PNG, until the preview would open. Counter: the PNG's
// size in MB.
void BM_FullPageShareCapture(benchmark::State &state) {
  QImage plan(QDir(TAVRIN_PLANS_DIR).filePath("plan-page.png"));
  FullPagePainter page;
  // The ratio is image pixels per sheet unit: a plan 5184 pixels wide would give 2.
  page.background = ImageBackground{
      .width = 2592, .height = 1728, .image = plan, .pixelRatio = plan.width() / 2592.0};
  // All 50 go into this one list, areas and count markers included.
  page.state.allLinearLines = measurements(kMeasurementsPerPage);
  page.showMeasurementText = true;
  QByteArray png;
  // Both callbacks refer to locals declared above, which therefore outlive the sheet. The preview
  // callback only keeps the bytes, so no preview window is opened or timed.
  ShareBottomSheet sheet({.fullPage = [&page] { return std::optional(page); },
                          .openPreview = [&png](const QByteArray &bytes) { png = bytes; },
                          .devicePixelRatio = 2});
  for (auto _ : state) {
    // Emptied each round, so that a capture left from the round before cannot hide a failed one.
    png.clear();
    test::runTask(sheet.captureFullPage());
    if (png.isEmpty())
      state.SkipWithError("no capture");
  }
  state.counters["png_MB"] = png.size() / 1e6;
}

BENCHMARK(BM_WarmThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WarmDiskThumbnailsPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WarmDiskThumbnailsJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShareCardDragStep)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall-clock time takes in the painting done on the worker, which the main thread's CPU time would
// leave out.
BENCHMARK(BM_FullPageShareCapture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
