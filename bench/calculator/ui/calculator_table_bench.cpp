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

// Every fourth row an area with its perimeter and an attached item, the rest manual rows.
CalculatorTableInputs rowsOf(int count) {
  const ProjectPage page = tablePage("g1", "Ground floor plan", count / 4);
  CalculatorTableInputs inputs{.pages = {page}, .doc = CalculatorDoc::empty()};
  while (int(inputs.items.size()) < count) {
    const int i = int(inputs.items.size());
    if (i % 4 == 0) {
      CalculatorItem area = measurementRow(tableArea("a" + QString::number(i), "g1"), page, 50, 2);
      inputs.items.push_back(area);
      inputs.items.push_back(perimeterRow(area, 30, 1));
      inputs.doc->entries.set(area.id, entryWith({attached("i" + QString::number(i), "Paint", 3)}));
    } else {
      inputs.items.push_back(manualRow("manual_" + QString::number(i), page, 3, 10));
    }
  }
  return inputs;
}

struct ShownTable {
  ShownTable() {
    source.setInputs(rowsOf(1000));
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
  const CalculatorTableInputs full = rowsOf(1000);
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
  CalculatorTableInputs inputs = rowsOf(1000);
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
