// Measurement list figures: building and laying out a long list, repainting it after one label
// changes, the two-line decision, and loading the save editor on a full page.
#include "canvas/model/canvas_fakes.h"
#include "canvas/model/canvas_row_services.h"
#include "canvas/model/save_measurement_editor_logic.h"
#include "shared/ui/measurement_list_item.h"
#include "shared/ui/measurement_row_layout.h"

#include <QApplication>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Every fifth an area of three parts with a wall, the others linear runs.
std::vector<CanvasMeasurement> listOf(int count) {
  // Cells lie on a 150-unit pitch, 40 to a row, so item 41 starts at (150, 150). A shape reaches
  // at most 130 units from its corner and stays clear of its neighbours.
  std::vector<CanvasMeasurement> list;
  for (int i = 0; i < count; ++i) {
    const double x = (i % 40) * 150.0, y = (i / 40) * 150.0;
    const std::vector<QPointF> room{{x, y}, {x + 100, y}, {x + 100, y + 100}, {x, y + 100}};
    // Indices 0, 5, 10 and so on become areas. The benchmarks below pick 250, 500 and 505 because
    // of this, so a change of the step changes what they measure.
    if (i % 5 == 0) {
      // The bay shares the room's right edge. The metrics are typed in to match the 0.1 factor of
      // pageOf: the room is 10 by 10, or 100, the bay 3 by 3, or 9, and the triangular hole 0.5,
      // giving 100 + 9 - 0.5 = 108.5.
      const std::vector<QPointF> bay{{x + 100, y}, {x + 130, y}, {x + 130, y + 30}, {x + 100, y + 30}};
      const std::vector<QPointF> hole{{x + 10, y + 10}, {x + 20, y + 10}, {x + 20, y + 20}};
      list.push_back(CanvasMeasurement::create(
          {.uid = QString::number(i + 1),
           .label = QStringLiteral("Room %1 with a longer name").arg(i),
           .measurementType = CanvasMeasurmentType::areaMeasurement,
           .pointCount = 4,
           .points = room,
           .parts = std::vector<MeasurementPart>{
               MeasurementPart::create({.points = room, .metric = 100, .id = QStringLiteral("m")}),
               MeasurementPart::create({.points = bay, .relation = MeasurementRelation::add,
                                        .metric = 9, .id = QStringLiteral("b")}),
               MeasurementPart::create({.points = hole, .relation = MeasurementRelation::subtract,
                                        .metric = 0.5, .id = QStringLiteral("h")})},
           .area = 108.5}));
    } else {
      // A run of 100 units at the factor 0.1 gives the distance of 10 stated here.
      list.push_back(CanvasMeasurement::create({.uid = QString::number(i + 1),
                                                .label = QStringLiteral("Run %1").arg(i),
                                                .pointCount = 2,
                                                .points = {{x, y}, {x + 100, y}},
                                                .linearDistance = 10}));
    }
  }
  return list;
}

ProjectPage pageOf(std::vector<CanvasMeasurement> measurements) {
  ProjectPage page;
  page.uid = "P";
  page.projectUID = "p1";
  Scale scale;
  scale.uniformFactor = 0.1;
  page.scale = scale;
  page.measurements = std::move(measurements);
  return page;
}

// Keys each wall by its measurement's uid and skips the runs, so a list of 500 yields 100 walls.
PerimeterPricingDoc wallsOn(const std::vector<CanvasMeasurement> &list) {
  OrderedMap<WallEntry> walls;
  for (const auto &measurement : list)
    if (measurement.measurementType == CanvasMeasurmentType::areaMeasurement)
      walls.set(measurement.uid, WallEntry{.wallId = "w" + measurement.uid, .heightFt = 8});
  return PerimeterPricingDoc{}.copyWith({.walls = walls});
}

// The member order matters: rig and doc are both built from list, which must therefore be declared
// first. Rows are given a callback holding this object's address, so it has to stay in place and
// outlive the columns it builds.
struct RowsRig {
  explicit RowsRig(int count) : list(listOf(count)), rig(pageOf(list)), doc(wallsOn(list)) {}
  MeasurementRowServices services() {
    // The callback ignores the page it is asked about and returns the one doc.
    return measurementRowServices(rig.providers, rig.canvas, rig.pageList, rig.snackbar,
                                  [this](const ProjectPage &) { return &doc; });
  }
  // The list as the sidebar shows it, laid out at 320 wide.
  std::unique_ptr<QWidget> build(std::vector<MeasurementListItem *> *items = nullptr) {
    auto column = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(column.get());
    for (int i = 0; i < int(list.size()); ++i) {
      auto *item = new MeasurementListItem(services(), list[size_t(i)], i, std::nullopt, {});
      // Adding the row to the column's layout makes the column its parent. The pointers put in
      // items are therefore valid only as long as the returned column.
      layout->addWidget(item);
      if (items)
        items->push_back(item);
    }
    column->setFixedWidth(320);
    column->resize(320, column->sizeHint().height());
    // Places the rows now, without waiting for a posted layout request.
    layout->activate();
    return column;
  }

  std::vector<CanvasMeasurement> list;
  PageListRig rig;
  PerimeterPricingDoc doc;
};

// Budget: 30 ms.
void BM_BuildAndLayOut500Rows(benchmark::State &state) {
  RowsRig rows(500);
  for (auto _ : state) {
    auto column = rows.build();
    QCoreApplication::sendPostedEvents(); // the layout requests, as the event loop would
    state.PauseTiming();
    // The rows are destroyed with the timer paused, so only building and layout count.
    column.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildAndLayOut500Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

// Budget: 8 ms.
void BM_RepaintAfterALabelChange(benchmark::State &state) {
  RowsRig rows(500);
  std::vector<MeasurementListItem *> items;
  auto column = rows.build(&items);
  // What a sidebar shows around the changed row.
  QImage target(320, 800, QImage::Format_ARGB32_Premultiplied);
  // Gives every pass a label different from the last, so the row is never set to the text it
  // already has.
  int round = 0;
  for (auto _ : state) {
    auto changed = items[250]->measurement();
    changed.label = QStringLiteral("Renamed %1").arg(++round);
    items[250]->setMeasurement(changed);
    column->layout()->activate();
    // The 800-pixel window starts 400 above the row, or at the top if the row is nearer: a row at
    // y 10000 shows 9600 to 10399. Rendering maps the region's corner to the target's origin, so
    // the small image is enough.
    const QRect shown(0, std::max(0, items[250]->y() - 400), 320, 800);
    column->render(&target, {}, QRegion(shown));
  }
}
BENCHMARK(BM_RepaintAfterALabelChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// Budget: 5 ms.
void BM_TwoLineDecisionOver1000Rows(benchmark::State &state) {
  const QFont name = MeasurementRowStyles::name(12), value = MeasurementRowStyles::value(12);
  std::vector<MeasurementRowText> rows;
  for (const auto &measurement : listOf(1000))
    rows.push_back({measurementRowTitle(measurement),
                    name,
                    measurementQuantityText(measurement, MeasurementSystem::imperial),
                    value,
                    MeasurementRowSecondary{QStringLiteral("Perimeter 40.00 ft"), {}},
                    60});
  // The texts are prepared above, outside the timing. The available width of 100000 is far more
  // than any of these rows takes.
  for (auto _ : state)
    benchmark::DoNotOptimize(measurementRowGroupNeedsTwoLines(rows, 100000));
}
BENCHMARK(BM_TwoLineDecisionOver1000Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

// Budget: 2 ms. Loads one measurement of a 1000-measurement page, then another.
void BM_EditorLoadOnAFullPage(benchmark::State &state) {
  const auto list = listOf(1000);
  PageListRig rig(pageOf(list));
  // The canvas gets the same list and scale as the open page. The active page is dereferenced
  // unchecked, so the rig must have set it by now.
  rig.canvas.applyProjectMeasurements(list, rig.providers.activePage.value()->scale,
                                      MeasurementSystem::imperial);
  SaveMeasurementEditorLogic editor({rig.providers, rig.canvas, rig.pageList, rig.snackbar},
                                    CanvasMeasurmentType::areaMeasurement, list[500]);
  bool flip = false;
  for (auto _ : state) {
    // The editor starts on 500 and the first pass flips to 505, the next back to 500, so each pass
    // loads a different measurement. Both are areas of three parts, which keeps the passes
    // comparable.
    editor.setHostMeasurement(list[(flip = !flip) ? 505 : 500]);
    benchmark::DoNotOptimize(editor.parts());
  }
}
BENCHMARK(BM_EditorLoadOnAFullPage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
