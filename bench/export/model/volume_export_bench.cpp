// The volume CSV of a large project: rows, encoding and byte-order mark for 1,000 items.
#include "export/model/volume_export_rows.h"

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

// The pages, items and calculator rows are built once before the loop, so only row building and
// text encoding are timed.
void BM_VolumeCsv(benchmark::State &state) {
  const bool grouped = state.range(0) != 0;
  std::vector<ProjectPage> pages;
  for (int p = 0; p < 20; ++p) {
    ProjectPage page;
    page.uid = QStringLiteral("P%1").arg(p);
    page.name = QStringLiteral("Level %1").arg(p);
    pages.push_back(page);
  }
  std::vector<VolumeCalculatorItem> items;
  VolumeCalculatorDoc doc;
  for (int i = 0; i < 1000; ++i) {
    VolumeCalculatorItem item;
    item.id = QStringLiteral("m%1").arg(i);
    // Items are dealt to the pages in turn: item 23 lands on P3, each of the 20 pages ends up with
    // 50, and neighbouring items lie on different pages.
    item.pageUid = pages[i % pages.size()].uid;
    item.pageName = pages[i % pages.size()].name;
    item.measurement.measurementType =
        i % 2 ? CanvasMeasurmentType::linearMeasurement : CanvasMeasurmentType::areaMeasurement;
    // The comma makes this a field that CSV has to quote.
    item.name = QStringLiteral("Slab, east %1").arg(i);
    item.qty = 10 + i;
    // The unit is derived from the measurement, so its type must be set first.
    item.unit = VolumeCalculatorItem::resolveUnit(item.measurement, item.system);
    items.push_back(item);
    doc.entries.set(item.id,
                    VolumeCalculatorRow{VolumeMaterialType::concrete, 4, VolumeInputUnit::inches,
                                        12, VolumeInputUnit::inches});
  }
  qsizetype length = 0;
  for (auto _ : state) {
    const QString text = csvFileText(buildVolumeExportRows(grouped, pages, items, &doc));
    length = text.size();
    benchmark::DoNotOptimize(text);
  }
  // The length counts UTF-16 units of the QString, not bytes on disk.
  state.counters["csv_kB"] = length / 1e3;
}

} // namespace

BENCHMARK(BM_VolumeCsv)->ArgName("grouped")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
