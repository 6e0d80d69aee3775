// The desktop volume table over 1,000 rows: a rebuild at new widths, a rebuild where every row is
// another measurement, and a refresh of the values when an edit comes back.
#include "bench_main.h"
#include "calculator/ui/volume_calculator_table.h"

#include <QApplication>

using namespace tavrin;

namespace {

// Builds a synthetic project of pages, items and entries, then times setData on a volume table in
// three situations: changed widths, changed item ids, and one changed entry. Each benchmark
// alternates between two inputs, so successive calls do not receive the same data. The row count
// comes from the Arg value of each registration through state.range(0).
struct Project {
  std::vector<ProjectPage> pages;
  std::vector<VolumeCalculatorItem> items;
  OrderedMap<VolumeCalculatorRow> entries;
};

Project project(int rows) {
  Project p;
  for (int i = 0; i < 20; ++i) {
    ProjectPage page;
    page.uid = QStringLiteral("P%1").arg(i);
    page.name = QStringLiteral("Level %1").arg(i);
    p.pages.push_back(page);
  }
  for (int i = 0; i < rows; ++i) {
    VolumeCalculatorItem item;
    item.id = QStringLiteral("m%1").arg(i);
    // Spreads the rows over the 20 pages in turn: row 23 goes to page P3.
    item.pageUid = p.pages[i % p.pages.size()].uid;
    item.pageName = p.pages[i % p.pages.size()].name;
    item.measurement.measurementType =
        i % 2 ? CanvasMeasurmentType::linearMeasurement : CanvasMeasurmentType::areaMeasurement;
    item.name = QStringLiteral("Footing %1").arg(i);
    item.qty = 10 + i;
    // Comes after the measurement type is set, because the unit is worked out from the
    // measurement.
    item.unit = VolumeCalculatorItem::resolveUnit(item.measurement, item.system);
    p.items.push_back(item);
    p.entries.set(item.id,
                  VolumeCalculatorRow{VolumeMaterialType::concrete, 4, VolumeInputUnit::inches, 12,
                                      VolumeInputUnit::inches});
  }
  return p;
}

void BM_VolumeTableRebuild(benchmark::State &state) {
  const Project p = project(int(state.range(0)));
  VolumeCalculatorTable table({});
  double width = 1240;
  for (auto _ : state) {
    width = width == 1240 ? 1300 : 1240; // new widths rebuild every row
    table.setData(p.items, p.pages, &p.entries, width, 120);
  }
}

void BM_VolumeTableFresh(benchmark::State &state) {
  Project a = project(int(state.range(0)));
  Project b = a;
  // Emptied before refilling, so that no entry remains under an id that b no longer uses.
  b.entries = {};
  for (auto &item : b.items) {
    item.id += "b";
    // Chopping the added letter gives the id in a, so "m1b" takes the entry of "m1". The lookup is
    // dereferenced unchecked, which relies on project() making an entry for each item.
    b.entries.set(item.id, *a.entries.find(item.id.chopped(1)));
  }
  VolumeCalculatorTable table({});
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    const Project &p = flip ? a : b;
    table.setData(p.items, p.pages, &p.entries, 1240, 120);
  }
}

void BM_VolumeTableRefresh(benchmark::State &state) {
  Project p = project(int(state.range(0)));
  VolumeCalculatorTable table({});
  // Fills the table before timing, so the loop measures updates of existing rows and not their
  // first creation.
  table.setData(p.items, p.pages, &p.entries, 1240, 120);
  double depth = 4;
  for (auto _ : state) {
    depth = depth == 4 ? 5 : 4;
    // Only row m1 changes, its depth going 5, 4, 5 and so on; ids and widths stay the same. The
    // row has to exist, so the benchmark needs at least two rows.
    p.entries.set("m1", p.entries.find("m1")->copyWith(
                            {.depthValue = depth, .clearDepth = false, .clearWidth = false}));
    table.setData(p.items, p.pages, &p.entries, 1240, 120);
  }
}

} // namespace

BENCHMARK(BM_VolumeTableRebuild)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VolumeTableFresh)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VolumeTableRefresh)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return runBenchmarks<QApplication>(argc, argv); }
