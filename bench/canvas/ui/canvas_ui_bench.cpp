// Desktop canvas tool figures: the tool panel following the crosshair, and the Scale button
// opening its sheet.
#include "app/ui/modals.h"
#include "canvas/model/canvas_fakes.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/home_notifier.h"
#include "canvas/ui/canvas_bottom_toolbar_desktop.h"
#include "canvas/ui/canvas_measure_tool_panel_desktop.h"
#include "canvas/ui/scale_sheets.h"
#include "shared/ui/toolbar_button.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

constexpr int kMeasurements = 1000;

std::vector<CanvasMeasurement> manyRuns() {
  std::vector<CanvasMeasurement> runs;
  for (int i = 0; i < kMeasurements; ++i) {
    const double x = 200 + (i % 40) * 120;
    const double y = 200 + (i / 40) * 120;
    runs.push_back(
        CanvasMeasurement::create({.uid = QString::number(i + 1),
                                   .fileId = "g1",
                                   .measurementType = CanvasMeasurmentType::linearMeasurement,
                                   .pointCount = 2,
                                   .points = std::vector<QPointF>{{x, y}, {x + 100, y + 40}}}));
  }
  return runs;
}

// Counts the layout passes a widget asks for.
class LayoutCounter : public QObject {
public:
  int requests = 0;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::LayoutRequest)
      ++requests;
    return false;
  }
};

// A crosshair move while a run is drawn on a page of 1,000 runs. Argument 1: each move changes
// the chip's values; 0: the moves stay within one displayed inch; 2: as 0 with no panel, the
// canvas's own share.
void BM_ToolPanelOnCrosshairMove(benchmark::State &state) {
  const bool textsChange = state.range(0) == 1;
  SessionRig rig;
  CanvasLocalNotifier &canvas = rig.session.canvas();
  canvas.applyProjectMeasurements(manyRuns(), Scale{.uniformFactor = 0.05},
                                  MeasurementSystem::imperial);
  const ViewportRegistration viewport =
      canvas.registerViewport([] { return QSizeF(1200, 800); });
  canvas.setMode(CanvasMeasurmentType::linearMeasurement);
  canvas.addPointAt({100, 100});
  std::optional<CanvasMeasureToolPanelDesktop> shown;
  if (state.range(0) != 2)
    shown.emplace(rig.session);
  QWidget placeholder;
  QWidget &panel = shown ? static_cast<QWidget &>(*shown) : placeholder;
  panel.resize(290, 420);
  panel.show();
  QCoreApplication::processEvents();
  LayoutCounter counter;
  panel.installEventFilter(&counter);
  int step = 0;
  for (auto _ : state) {
    const double x = textsChange ? 300 + (step % 200) * 20.0 : 300 + (step % 2) * 0.01;
    canvas.updateCrosshairPositionFromLocal(QPointF(x, 300));
    ++step;
  }
  QCoreApplication::sendPostedEvents();
  state.counters["relayouts"] = counter.requests;
}
BENCHMARK(BM_ToolPanelOnCrosshairMove)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// From the Scale button's click to the option sheet painted in its dialog.
void BM_ScaleClickToPaintedSheet(benchmark::State &state) {
  SessionRig rig;
  ProjectPage page = SessionRig::planPage("g1", {});
  rig.providers.openPage.open(page);
  HomeNotifier home(rig.session.canvas());
  QWidget window;
  window.resize(1280, 820);
  auto *layout = new QVBoxLayout(&window);
  auto *toolbar = new CanvasBottomToolbarDesktop(rig.session, home, rig.snackbar);
  layout->addWidget(toolbar);
  window.show();
  QCoreApplication::processEvents();
  ToolbarButton *scale = toolbar->button(CanvasMeasurmentType::setScale);
  for (auto _ : state) {
    scale->click();
    auto *sheet = window.findChild<SetScaleOptionSheet *>();
    if (!sheet) {
      state.SkipWithError("no sheet opened");
      break;
    }
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(window.grab());
    state.PauseTiming();
    ModalOverlay::pop(sheet);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScaleClickToPaintedSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
