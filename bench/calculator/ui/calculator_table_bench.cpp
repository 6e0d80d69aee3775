// Pricing table figures on 1,000 rows: a rebuild with rows added, a cost edit shown, and one
// step of a column drag, each through to a painted table.
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/calculator_table.h"
#include "calculator_table_fixtures.h"
#include "fake_calculator_table_source.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

struct ShownTable {
  ShownTable() {
    source.setInputs(calculatorRowsOf(1000));
    screen.resize(1280, 900);
    screen.show();
    QApplication::processEvents();
  }
  void paint() { screen.table()->viewport()->repaint(); }

  FakeTableSource source;
  StateHolder<CalculatorMode> mode;
  CalculatorScreenDesktop screen{source, mode, nullptr};
};

void BM_TableRebuild1000Rows(benchmark::State &state) {
  ShownTable shown;
  const CalculatorTableInputs full = calculatorRowsOf(1000);
  CalculatorTableInputs shorter = full;
  shorter.items.pop_back();
  bool flip = false;
  for (auto _ : state) {
    shown.source.setInputs((flip = !flip) ? shorter : full);
    shown.paint();
  }
}
BENCHMARK(BM_TableRebuild1000Rows)->Unit(benchmark::kMillisecond);

void BM_CostEditToRepaint(benchmark::State &state) {
  ShownTable shown;
  CalculatorTableInputs inputs = calculatorRowsOf(1000);
  double cost = 1;
  for (auto _ : state) {
    inputs.items[0].cost = cost++;
    shown.source.setInputs(inputs);
    shown.paint();
  }
}
BENCHMARK(BM_CostEditToRepaint)->Unit(benchmark::kMillisecond);

// The pointer holds a column border and moves it a pixel back and forth.
void BM_ColumnDragStep(benchmark::State &state) {
  ShownTable shown;
  ColumnDragOverlay *overlay = shown.screen.dragOverlay();
  const QPointF handle = overlay->handleRect(2).center();
  const auto send = [overlay](QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, overlay->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(overlay, &event);
  };
  send(QEvent::MouseButtonPress, handle);
  double x = handle.x();
  for (auto _ : state) {
    x += x > handle.x() ? -1 : 1;
    send(QEvent::MouseMove, QPointF(x, handle.y()));
    if (state.range(0))
      shown.paint();
  }
  send(QEvent::MouseButtonRelease, QPointF(x, handle.y()));
}
BENCHMARK(BM_ColumnDragStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The paint alone, for comparison with the two above.
void BM_TableRepaint(benchmark::State &state) {
  ShownTable shown;
  for (auto _ : state)
    shown.paint();
}
BENCHMARK(BM_TableRepaint)->Unit(benchmark::kMillisecond);

} // namespace
