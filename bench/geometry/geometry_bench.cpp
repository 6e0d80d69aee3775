// Figures for the geometry a canvas page recomputes on every edit: area perimeters (computed and
// memoised), scaled run lengths with arcs, and the totals of a busy page.
#include "geometry/area_perimeter_geometry.h"
#include "geometry/measurement_segment_geometry.h"
#include "geometry/measurement_totals.h"
#include "measurement_fixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A wavy ring of `count` vertices that never crosses itself.
std::vector<QPointF> wavyRing(int count, QPointF center, double radius) {
  std::vector<QPointF> points;
  points.reserve(count);
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * std::numbers::pi * i / count;
    const double r = radius * (1 + 0.05 * std::sin(7 * angle));
    points.emplace_back(center.x() + r * std::cos(angle), center.y() + r * std::sin(angle));
  }
  return points;
}

// Main part, 10 added and 10 removed rectangles that overlap it and each other.
CanvasMeasurement areaWithParts() {
  std::vector<MeasurementPart> parts;
  parts.push_back(MeasurementPart::create(
      {.points = wavyRing(200, {1000, 1000}, 600), .relation = MeasurementRelation::main}));
  for (int i = 0; i < 10; ++i) {
    parts.push_back(
        MeasurementPart::create({.points = rectPoints(300 + 140 * i, 250 + 37 * i, 180, 160),
                                 .relation = MeasurementRelation::add}));
    parts.push_back(
        MeasurementPart::create({.points = rectPoints(500 + 90 * i, 700 + 41 * i, 70, 90),
                                 .relation = MeasurementRelation::subtract}));
  }
  return areaOfParts(std::move(parts));
}

// 1999 vertices: with its closing point the boundary ring holds 2000 points, the most that the
// self-crossing test accepts.
constexpr int kVertices = 1999;

void BM_AreaPerimeter2000PointsUncached(benchmark::State &state) {
  CanvasMeasurement measurement = plainArea(wavyRing(kVertices, {5000, 5000}, 3000));
  double nudge = 0;
  for (auto _ : state) {
    // A new geometry every time, so the memo never answers.
    nudge += 1e-7;
    measurement.points.front().rx() = 8000 + nudge;
    benchmark::DoNotOptimize(AreaPerimeterGeometry::calculate(measurement, uniformScale(0.01)));
  }
}
BENCHMARK(BM_AreaPerimeter2000PointsUncached)->Unit(benchmark::kMillisecond);

void BM_AreaPerimeter2000PointsMemoised(benchmark::State &state) {
  const CanvasMeasurement measurement = plainArea(wavyRing(kVertices, {5000, 5000}, 3000));
  const std::optional<Scale> scale = uniformScale(0.01);
  AreaPerimeterGeometry::calculate(measurement, scale);
  for (auto _ : state)
    benchmark::DoNotOptimize(AreaPerimeterGeometry::calculate(measurement, scale));
}
BENCHMARK(BM_AreaPerimeter2000PointsMemoised)->Unit(benchmark::kMicrosecond);

void BM_AreaPerimeter20PartsUncached(benchmark::State &state) {
  CanvasMeasurement measurement = areaWithParts();
  double nudge = 0;
  for (auto _ : state) {
    nudge += 1e-7;
    measurement.parts.front().points.front().rx() = 1630 + nudge;
    benchmark::DoNotOptimize(AreaPerimeterGeometry::calculate(measurement, uniformScale(0.01)));
  }
}
BENCHMARK(BM_AreaPerimeter20PartsUncached)->Unit(benchmark::kMillisecond);

// 500 segments, every other one a quarter-circle arc.
void runLengthWithArcs(benchmark::State &state, const std::optional<Scale> &scale) {
  std::vector<QPointF> points;
  std::vector<CanvasMeasurementSegment> segments;
  for (int i = 0; i <= 500; ++i)
    points.emplace_back(100.0 * i, (i % 2) * 100.0);
  for (int i = 0; i < 500; ++i) {
    if (i % 2 == 0) {
      // Quarter circle about (100 i, 100) from (100 i, 0) to (100 i + 100, 100).
      const QPointF control(100.0 * i + 100 * std::sin(std::numbers::pi / 4),
                            100 - 100 * std::cos(std::numbers::pi / 4));
      segments.push_back(CanvasMeasurementSegment::arc(i, i + 1, control));
    } else {
      segments.push_back({.startIndex = i, .endIndex = i + 1});
    }
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(
        MeasurementSegmentGeometry::calculateDistanceInFeet(false, points, scale, segments));
}

void BM_RunLength500SegmentsUniformScale(benchmark::State &state) {
  runLengthWithArcs(state, uniformScale(0.05));
}
BENCHMARK(BM_RunLength500SegmentsUniformScale)->Unit(benchmark::kMicrosecond);

void BM_RunLength500SegmentsAxisScale(benchmark::State &state) {
  runLengthWithArcs(state, axisScale(0.05, 0.06));
}
BENCHMARK(BM_RunLength500SegmentsAxisScale)->Unit(benchmark::kMicrosecond);

// 1000 measurements of 20 points, half areas and half linear runs, after a scale change.
void BM_PageTotals1000Measurements(benchmark::State &state) {
  std::vector<CanvasMeasurement> page;
  for (int i = 0; i < 1000; ++i) {
    std::vector<QPointF> points = wavyRing(20, {100.0 * (i % 40), 100.0 * (i / 40)}, 40);
    if (i % 2 == 0) {
      page.push_back(areaOfParts({MeasurementPart::create(
          {.points = std::move(points), .relation = MeasurementRelation::main})}));
    } else {
      page.push_back(linearRun(std::move(points)));
    }
  }
  page = refreshMeasurementTotals(page, uniformScale(0.1)).measurements;
  const std::optional<Scale> changed = uniformScale(0.2);
  for (auto _ : state)
    benchmark::DoNotOptimize(refreshMeasurementTotals(page, changed));
}
BENCHMARK(BM_PageTotals1000Measurements)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
