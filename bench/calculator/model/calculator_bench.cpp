// Figures of the calculator's recomputed values on a large project: 50 pages of 40
// measurements (half of them three-part areas, a quarter of them walled), 50-point outlines;
// and of its pricing overlay against the in-process cloud: loading every page's document, and
// the merged document an edit shows before its save.
#include "../../sync/sync_bench_rig.h"
#include "bench_main.h"
#include "calculator/model/calculator_overlay_controller.h"
#include "calculator/model/build_items_controller.h"
#include "calculator/model/calculator_local_notifier.h"
#include "calculator/model/grouped_calculator_pages.h"
#include "calculator/model/pricing_overlay.h"
#include "domain/calculator_row_target.h"
#include "geometry/area_perimeter_geometry.h"
#include "geometry/calculator_rows.h"
#include "measurement_fixtures.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cmath>

namespace tavrin {
namespace {

using namespace test;

// A closed outline of `count` points on a circle of radius 100 around (cx, cy).
std::vector<QPointF> ring(double cx, double cy, int count) {
  std::vector<QPointF> points;
  for (int i = 0; i < count; ++i) {
    // The angle stops one step short of the full circle, so the first point is not repeated at the
    // end: 50 points are 7.2 degrees apart and the last lies at 352.8.
    const double angle = 2 * M_PI * i / count;
    points.emplace_back(cx + 100 * std::cos(angle), cy + 100 * std::sin(angle));
  }
  return points;
}

// Even indexes give an area of three parts, odd ones a linear run, so a page of 40 holds 20 of
// each.
CanvasMeasurement measurementAt(int page, int index) {
  // The underscore keeps ids unique across pages: page 1, index 12 gives m1_12, while page 11,
  // index 2 gives m11_2. The pricing entries of the whole project are keyed by these ids.
  const QString uid = QString("m%1_%2").arg(page).arg(index);
  CanvasMeasurement m;
  if (index % 2 == 0) {
    m = areaOfParts({part(MeasurementRelation::main, ring(0, 0, 50), uid + "a", 31000),
                     part(MeasurementRelation::add, ring(150, 0, 50), uid + "b", 31000),
                     part(MeasurementRelation::subtract, ring(0, 0, 20), uid + "c", 100)});
    // Agrees with the parts above: 31000 + 31000 - 100 = 61900.
    m.area = 61900;
  } else {
    m = linearRun(ring(0, 0, 50));
    m.linearDistance = 600;
  }
  // Set after the branches, because each of them assigns the whole measurement and would overwrite
  // an earlier uid.
  m.uid = uid;
  m.label = "M" + uid;
  return m;
}

// Must stay where it was built: in a copy, derived would still point into the pages and states of
// the original.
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
      // Each page's marker goes in ahead of its 40 rows, so the finished order has 50 * 41 = 2050
      // entries.
      p.overlay.rowOrder.push_back(groupedCalculatorPageMarker(pg.uid));
      for (int i = 0; i < 40; ++i) {
        CanvasMeasurement m = measurementAt(page, i);
        pg.measurements.push_back(m);
        // The project's overlay prices a row at 2 and the page's own document below prices it at
        // 1, so the two sources stay distinguishable.
        p.overlay.entries.set(m.uid, CalculatorRow{.cost = 2, .markup = 1});
        p.overlay.rowOrder.push_back(m.uid);
        state.doc.entries.set(m.uid, CalculatorRow{.cost = 1});
        // Picks indexes 0, 4, up to 36: ten walls a page, 500 in all. These indexes are even, so
        // the walls belong to areas and not to linear runs.
        if (i % 4 == 0)
          state.doc.walls.set(m.uid, WallEntry{.wallId = "w" + m.uid, .heightFt = 8});
      }
      pg.measurementsCount = 40;
      p.pages.push_back(pg);
      p.states.push_back(state);
    }
    // Runs only after both vectors are complete. A push_back afterwards could move their elements
    // and leave the derived measurements with dangling pointers.
    p.derived = derivedMeasurements(p.pages, [&p](const ProjectPage &page) {
      // Finds the page's index from its address and returns the state at the same index. This
      // needs a reference to an element of p.pages itself, not to a copy, and needs pages and
      // states to be filled in step.
      return &p.states[&page - p.pages.data()];
    });
  }
}

const Project &largeProject() {
  static Project project;
  // A static initialiser runs once, so the first caller pays for the build and later benchmarks
  // share the result. They get it as const, and it has to stay unchanged for their figures to be
  // comparable.
  static const bool built = (build(project), true);
  (void)built;
  return project;
}

void BM_Seed(benchmark::State &state) {
  const Project &p = largeProject();
  // The inputs are put together once, outside the loop, so only calculatorRows is timed. The
  // result of pricingOverlay merely decides whether an overlay is passed; the one passed is
  // p.overlay itself.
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

// Searches 40 groups of 50 items, 2000 items in all. Names end in "paint 0" to "paint 6", so
// "paint 3" occurs at i = 3, 10, up to 45: seven items in each group. The query differs from the
// names in its capital letter and outer spaces.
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
    // Stored after the inner loop, when childOrder already holds all 50 ids.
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
  // One iteration covers all 2000 measurements with three calculations each, so the figure is for
  // the whole project and not for one measurement.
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

// A signed-in device whose pages each hold a priced document in the cloud.
struct PricingRig : bench::Rig {
  CalculatorOverlayRepository repository{*app, clock};
  CalculatorOverlayStore store{*db, *engine, clock};

  // Writes one priced document per page and waits for each, so the documents are in place before a
  // controller asks for them.
  explicit PricingRig(const std::vector<ProjectPage> &pages) {
    for (const ProjectPage &page : pages) {
      OrderedMap<CalculatorRow> rows;
      for (const CanvasMeasurement &m : page.measurements)
        rows.set(m.uid, CalculatorRow{.cost = 2, .markup = 1});
      test::runTask(repository.upsertEntries(rows, page.uid, "p1", {}, uid));
    }
  }

  // Returns only when every page has been awaited. A caller that times this therefore measures the
  // loading and not just the construction of the controller.
  std::unique_ptr<CalculatorOverlayController> loaded(const std::vector<ProjectPage> &pages) {
    auto controller = std::make_unique<CalculatorOverlayController>(
        CalculatorInputs{.uid = uid, .projectId = "p1", .pages = pages, .grouped = true},
        repository, store, clock);
    for (const ProjectPage &page : pages)
      test::runTask(controller->awaitPageLoaded(page.uid));
    return controller;
  }
};

// Copies the pages out of the shared project. The count must not exceed its 50 pages, or the end
// iterator would lie past the vector.
std::vector<ProjectPage> firstPages(size_t count) {
  const std::vector<ProjectPage> &pages = largeProject().pages;
  return {pages.begin(), pages.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Made anew on every change of the project's calculator measurements.
void BM_GroupedLoad(benchmark::State &state) {
  const std::vector<ProjectPage> pages = firstPages(20);
  PricingRig rig(pages);
  // The controller is a temporary, so its destruction falls within the timed iteration too.
  for (auto _ : state)
    benchmark::DoNotOptimize(rig.loaded(pages));
}
BENCHMARK(BM_GroupedLoad)->Unit(benchmark::kMillisecond);

// From a price edit to the merged document of all 50 pages that shows it; the save that
// follows (kept local: the device is offline) is not counted.
void BM_MergedEmit(benchmark::State &state) {
  const std::vector<ProjectPage> pages = firstPages(50);
  PricingRig rig(pages);
  const auto controller = rig.loaded(pages);
  // Switched off only after the rig has written its documents and the controller has loaded them,
  // and before the first edit.
  rig.connectivity.online = false;
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> shown;
  // Keeps the time of the first state change since the last reset; later changes within the same
  // edit do not move it.
  QObject::connect(controller.get(), &NotifierSignals::stateChanged, [&] {
    if (!shown)
      shown = Clock::now();
  });
  const QString rowId = pages.back().measurements.front().uid;
  double cost = 0;
  for (auto _ : state) {
    shown.reset();
    const Clock::time_point start = Clock::now();
    // The cost rises with each edit, so no edit sets the price the row already has.
    test::runTask(controller->upsertEntry(rowId, ++cost, std::nullopt));
    // Without a state change there is no time to read, and dereferencing the empty optional below
    // would be undefined.
    if (!shown) {
      state.SkipWithError("the edit showed no document");
      break;
    }
    // Ends at the first state change and not at the end of the task, which is how the save stays
    // out of the figure.
    state.SetIterationTime(std::chrono::duration<double>(*shown - start).count());
  }
}
BENCHMARK(BM_MergedEmit)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavrin

int main(int argc, char **argv) {
  return tavrin::runBenchmarks<QCoreApplication>(argc, argv);
}
