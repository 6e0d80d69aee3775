// Figures of the calculator's recomputed values on a large project: 50 pages of 40
// measurements (half of them three-part areas, a quarter of them walled), 50-point outlines.
#include "calculator/model/build_items_controller.h"
#include "calculator/model/calculator_local_notifier.h"
#include "calculator/model/grouped_calculator_pages.h"
#include "calculator/model/pricing_overlay.h"
#include "domain/calculator_row_target.h"
#include "geometry/area_perimeter_geometry.h"
#include "geometry/calculator_rows.h"
#include "measurement_fixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace tavrin {
namespace {

using namespace test;

// A closed outline of `count` points on a circle of radius 100 around (cx, cy).
std::vector<QPointF> ring(double cx, double cy, int count) {
  std::vector<QPointF> points;
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * M_PI * i / count;
    points.emplace_back(cx + 100 * std::cos(angle), cy + 100 * std::sin(angle));
  }
  return points;
}

CanvasMeasurement measurementAt(int page, int index) {
  const QString uid = QString("m%1_%2").arg(page).arg(index);
  CanvasMeasurement m;
  if (index % 2 == 0) {
    m = areaOfParts({part(MeasurementRelation::main, ring(0, 0, 50), uid + "a", 31000),
                     part(MeasurementRelation::add, ring(150, 0, 50), uid + "b", 31000),
                     part(MeasurementRelation::subtract, ring(0, 0, 20), uid + "c", 100)});
    m.area = 61900;
  } else {
    m = linearRun(ring(0, 0, 50));
    m.linearDistance = 600;
  }
  m.uid = uid;
  m.label = "M" + uid;
  return m;
}

struct Project {
  std::vector<ProjectPage> pages;
  CalculatorDoc overlay = CalculatorDoc::empty();
  std::vector<PerimeterPricingState> states; // by page
  std::vector<DerivedMeasurement> derived;
};

// Built in place: the derived measurements point into its pages and states.
void build(Project &p) {
  {
    p.pages.reserve(50);
    for (int page = 0; page < 50; ++page) {
      ProjectPage pg;
      pg.uid = QString("g%1").arg(page);
      pg.projectUID = "p1";
      pg.name = "Page " + pg.uid;
      pg.scale = uniformScale(0.1);
      PerimeterPricingState state{.loaded = true};
      p.overlay.rowOrder.push_back(groupedCalculatorPageMarker(pg.uid));
      for (int i = 0; i < 40; ++i) {
        CanvasMeasurement m = measurementAt(page, i);
        pg.measurements.push_back(m);
        p.overlay.entries.set(m.uid, CalculatorRow{.cost = 2, .markup = 1});
        p.overlay.rowOrder.push_back(m.uid);
        state.doc.entries.set(m.uid, CalculatorRow{.cost = 1});
        if (i % 4 == 0)
          state.doc.walls.set(m.uid, WallEntry{.wallId = "w" + m.uid, .heightFt = 8});
      }
      pg.measurementsCount = 40;
      p.pages.push_back(pg);
      p.states.push_back(state);
    }
    p.derived = derivedMeasurements(p.pages, [&p](const ProjectPage &page) {
      return &p.states[&page - p.pages.data()];
    });
  }
}

const Project &largeProject() {
  static Project project;
  static const bool built = (build(project), true);
  (void)built;
  return project;
}

void BM_Seed(benchmark::State &state) {
  const Project &p = largeProject();
  const auto inputs = std::make_shared<const CalculatorRowInputs>(CalculatorRowInputs{
                                   .grouped = true,
                                   .overlay = pricingOverlay(AsyncValue<CalculatorDoc>::data(p.overlay),
                                                             p.derived)
                                                  .value()
                                                  ? std::optional(p.overlay)
                                                  : std::nullopt,
                                   .pages = p.pages,
                                   .walls = derivedWalls(p.derived)});
  for (auto _ : state)
    benchmark::DoNotOptimize(calculatorRows(inputs));
}
BENCHMARK(BM_Seed)->Unit(benchmark::kMillisecond);

void BM_PagesFingerprint(benchmark::State &state) {
  const Project &p = largeProject();
  for (auto _ : state)
    benchmark::DoNotOptimize(groupedCalculatorPagesFingerprint(p.pages));
}
BENCHMARK(BM_PagesFingerprint)->Unit(benchmark::kMillisecond);

void BM_PricingOverlay(benchmark::State &state) {
  const Project &p = largeProject();
  const auto overlay = AsyncValue<CalculatorDoc>::data(p.overlay);
  for (auto _ : state)
    benchmark::DoNotOptimize(pricingOverlay(overlay, p.derived));
}
BENCHMARK(BM_PricingOverlay)->Unit(benchmark::kMillisecond);

void BM_BuildItemGroupDisplays(benchmark::State &state) {
  BuildItemDoc doc = BuildItemDoc::empty();
  for (int g = 0; g < 40; ++g) {
    BuildMenuItem group{.id = QString("g%1").arg(g), .type = BuildMenuItemType::group,
                        .name = QString("Group %1").arg(g)};
    for (int i = 0; i < 50; ++i) {
      const QString id = QString("i%1_%2").arg(g).arg(i);
      doc.items.set(id, {.id = id, .name = QString("Item %1 paint %2").arg(g).arg(i % 7)});
      group.childOrder.push_back(id);
    }
    doc.items.set(group.id, group);
    doc.rootOrder.push_back(group.id);
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(buildItemGroupDisplays(doc, " Paint 3 "));
}
BENCHMARK(BM_BuildItemGroupDisplays)->Unit(benchmark::kMillisecond);

// The geometry the rows and the fingerprint rest on, for comparison.
void BM_MeasurementGeometry(benchmark::State &state) {
  const Project &p = largeProject();
  for (auto _ : state) {
    for (const ProjectPage &page : p.pages) {
      for (const CanvasMeasurement &m : page.measurements) {
        benchmark::DoNotOptimize(measurementBreakdownFor(m, page.scale));
        benchmark::DoNotOptimize(AreaPerimeterGeometry::calculate(m, page.scale));
        benchmark::DoNotOptimize(AreaPerimeterGeometry::fingerprint(m, page.scale));
      }
    }
  }
}
BENCHMARK(BM_MeasurementGeometry)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavrin


BENCHMARK_MAIN();
