// The phone calculator on 300 rows: one scroll step of the table through to its painted
// viewport.
#include "app/ui/layout_spec_scope.h"
#include "calculator/ui/calculator_screen_touch.h"
#include "calculator/ui/calculator_table.h"
#include "calculator_table_fixtures.h"
#include "fake_calculator_table_source.h"

#include <QApplication>
#include <QScrollBar>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Shows the phone calculator in a 390 by 844 window and times scroll steps, each followed by an
// immediate repaint. The platform variable is set before the screen and its layout scope are made
// and is removed by the destructor, so it does not leak into other benchmarks of the process. The
// source and mode are declared ahead of the window, so they are still alive when it is destroyed.
struct PhoneCalculator {
  PhoneCalculator() {
    qputenv("TAVRIN_TARGET_PLATFORM", "mobile");
    CalculatorTableInputs inputs = calculatorRowsOf(300);
    inputs.pages.clear();
    inputs.singlePage = true;
    source.setInputs(std::move(inputs));
    screen = new CalculatorScreenMobile(source, mode, nullptr, {});
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LayoutSpecScope(screen));
    window.resize(390, 844);
    window.show();
    QApplication::processEvents();
  }
  ~PhoneCalculator() { qunsetenv("TAVRIN_TARGET_PLATFORM"); }

  FakeTableSource source;
  StateHolder<CalculatorMode> mode;
  QWidget window;
  CalculatorScreenMobile *screen = nullptr;
};

void BM_PhoneCalculatorScrollFrame300Rows(benchmark::State &state) {
  PhoneCalculator phone;
  CalculatorTable *table = phone.screen->table();
  QScrollBar *bar = table->verticalScrollBar();
  int step = 40;
  for (auto _ : state) {
    // Turns round before a step would leave the range, so the bar is not clamped in place. With a
    // maximum of 1000, value 980 would reach 1020, so the step becomes -40 and the bar goes to
    // 940.
    if (bar->value() + step > bar->maximum() || bar->value() + step < 0)
      step = -step;
    bar->setValue(bar->value() + step);
    table->viewport()->repaint();
  }
}
BENCHMARK(BM_PhoneCalculatorScrollFrame300Rows)->Unit(benchmark::kMillisecond);

} // namespace
