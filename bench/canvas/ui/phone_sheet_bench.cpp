// The phone canvas's sheet dragged over a page of 200 measurements: one pointer move, the
// frame it repaints included, on a 390 × 844 phone.
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/ui/canvas_screen_mobile.h"
#include "canvas/ui/phone_bottom_sheet.h"
#include "canvas_fakes.h"
#include "test_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// 200 measurements over the plan: two-point runs, rectangles and counts of four dots.
std::vector<CanvasMeasurement> phoneSheetScene() {
  std::vector<CanvasMeasurement> shown;
  for (int i = 0; i < 200; ++i) {
    // The integer division gives 20 columns and 10 rows: item 0 starts at (260, 260), item 20
    // opens the second row at (260, 360) and item 199 lands at (1780, 1160). No shape is wider or
    // taller than 60, so neighbours 80 and 100 apart never overlap.
    const QPointF o(260 + (i % 20) * 80, 260 + (i / 20) * 100);
    const auto type = i % 3 == 0   ? CanvasMeasurmentType::linearMeasurement
                      : i % 3 == 1 ? CanvasMeasurmentType::areaMeasurement
                                   : CanvasMeasurmentType::countMarker;
    std::vector<QPointF> points =
        type == CanvasMeasurmentType::linearMeasurement
            ? std::vector<QPointF>{o, o + QPointF(60, 40)}
            : std::vector<QPointF>{o, o + QPointF(60, 0), o + QPointF(60, 60), o + QPointF(0, 60)};
    shown.push_back(CanvasMeasurement::create({.uid = QString("m%1").arg(i),
                                               .fileId = "g1",
                                               .label = QString("Item %1").arg(i),
                                               .measurementType = type,
                                               .pointCount = int(points.size()),
                                               .points = points}));
  }
  return shown;
}

// Takes the global position and derives the local one at the moment of the call, so the two agree
// even though the sheet has moved since the previous event.
void phoneSheetSend(QWidget *target, QEvent::Type type, QPointF global, Qt::MouseButtons held) {
  QMouseEvent event(type, target->mapFromGlobal(global), global, Qt::LeftButton, held,
                    Qt::NoModifier);
  // Delivery is direct, not queued: the handlers have run by the time this returns, which lets the
  // caller read the new geometry at once.
  QApplication::sendEvent(target, &event);
}

void BM_PhoneSheetDragFrame(benchmark::State &state) {
  // Locals are destroyed in reverse order, so the screen goes before the scope, and the scope
  // before the rig whose objects it was started with.
  MobileTarget mobile;
  SessionRig rig;
  CanvasScope scope;
  scope.start(CanvasSessionServices{
      *rig.rows.db, rig.renderer, rig.providers, rig.pageStore, rig.snackbar, rig.connectivity,
      MeasurementSystem::imperial,
      FileProcessingNotifier::Options{.cacheDirectory = rig.cache.path()}, rig.clock, rig.random});
  const ProjectPage page = SessionRig::planPage("g1", phoneSheetScene());
  CanvasScreenMobile screen(CanvasTouchServices{.canvas = scope, .snackbar = rig.snackbar},
                            Project{}, page);
  screen.resize(390, 844);
  screen.show();
  QDeadlineTimer deadline(std::chrono::seconds(30));
  while (!rig.providers.isInitialTransformed.value() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  if (!rig.providers.isInitialTransformed.value()) {
    state.SkipWithError("the page did not open");
    // Skipping does not leave the function, so without this return the drag would be set up on a
    // page that never opened.
    return;
  }
  PhoneBottomSheet *sheet = screen.sheet();
  sheet->jumpTo(0.4);
  QCoreApplication::processEvents();
  // Taken after the jump, since it depends on where the sheet then stands. Every move is an offset
  // from this fixed point, so steps do not add up.
  const QPointF grip = sheet->mapToGlobal(QPointF(sheet->width() / 2.0, 30));
  // One press holds for all iterations; the release comes after the loop.
  phoneSheetSend(sheet, QEvent::MouseButtonPress, grip, Qt::LeftButton);
  int step = 0;
  for (auto _ : state) {
    // Step 1 gives -6 and step 39 gives -234; step 40 gives 0, back at the grip in one move.
    const double dy = (++step % 40) * -6.0; // up across 240 pixels, then back
    const QRect before = sheet->geometry();
    phoneSheetSend(sheet, QEvent::MouseMove, grip + QPointF(0, dy), Qt::LeftButton);
    // The frame the move asks for: where the sheet was and where it is.
    const QRect dirty = before.united(sheet->geometry());
    // The geometry is in the parent's coordinates, hence the mapping. Unlike update(), repaint()
    // paints before returning, so the frame counts towards this iteration.
    screen.repaint(QRect(sheet->parentWidget()->mapTo(&screen, dirty.topLeft()), dirty.size()));
  }
  phoneSheetSend(sheet, QEvent::MouseButtonRelease, grip, Qt::NoButton);
  if (sheet->extent() <= 0.4 - 1e-9 && step > 1)
    state.SkipWithError("the sheet did not move");
}
BENCHMARK(BM_PhoneSheetDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
