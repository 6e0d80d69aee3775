#include "export/model/export_takeoffs.h"

#include "export_test_support.h"
#include "measurement_fixtures.h"

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::exportMeasurement;

namespace {

ProjectPage page(const QString &uid, const QString &project) {
  ProjectPage p;
  p.uid = uid;
  p.projectUID = project;
  p.scale = test::uniformScale(0.5);
  p.measurements = {exportMeasurement(QStringLiteral("stored"), CanvasMeasurmentType::note)};
  p.measurementsCount = 1;
  return p;
}

CanvasState openCanvas() {
  CanvasState state;
  state.measurementSystem = MeasurementSystem::metric;
  state.scale = test::uniformScale(0.25);
  state.allLinearLines = {exportMeasurement("lin", CanvasMeasurmentType::linearMeasurement)};
  state.allAreaLines = {exportMeasurement("area", CanvasMeasurmentType::areaMeasurement)};
  state.allCounterMarkers = {exportMeasurement("count", CanvasMeasurmentType::countMarker)};
  // A saved note, and one still being written (no uid yet).
  state.allNotes = {exportMeasurement("note", CanvasMeasurmentType::note),
                    exportMeasurement("", CanvasMeasurmentType::note)};
  return state;
}

std::vector<QString> uidsOf(const std::vector<CanvasMeasurement> &measurements) {
  std::vector<QString> uids;
  for (const CanvasMeasurement &m : measurements)
    uids.push_back(m.uid);
  return uids;
}

TEST(ExportTakeoffs, FinalizedTakeoffsAreLinesAreasAndCountsWithoutNotes) {
  EXPECT_EQ(uidsOf(finalizedTakeoffMeasurementsForExport(openCanvas())),
            (std::vector<QString>{"lin", "area", "count"}));
}

TEST(ExportTakeoffs, OpenPageTakesTheLiveTakeoffsAndKeepsItsSavedNotes) {
  const ProjectPage open = page("p1", "proj");
  const ProjectPage live = preferLiveTakeoffsForExport(open, openCanvas(), open);
  EXPECT_EQ(uidsOf(live.measurements), (std::vector<QString>{"lin", "area", "count", "note"}));
  EXPECT_EQ(live.measurementsCount, 4);
  EXPECT_EQ(live.scale, test::uniformScale(0.25));
  EXPECT_EQ(live.measurementSystem, MeasurementSystem::metric);
}

TEST(ExportTakeoffs, CanvasWithoutScaleTakesTheLivePageScale) {
  CanvasState state = openCanvas();
  state.scale.reset();
  ProjectPage livePage = page("p1", "proj");
  livePage.scale = test::uniformScale(2);
  EXPECT_EQ(preferLiveTakeoffsForExport(livePage, state, page("p1", "proj")).scale,
            test::uniformScale(2));
  livePage.scale.reset();
  EXPECT_FALSE(preferLiveTakeoffsForExport(livePage, state, page("p1", "proj")).scale);
}

TEST(ExportTakeoffs, OtherPagesComeBackUnchanged) {
  const ProjectPage open = page("p1", "proj");
  const CanvasState state = openCanvas();
  for (const ProjectPage &other : {page("p2", "proj"), page("p1", "other")})
    EXPECT_EQ(preferLiveTakeoffsForExport(open, state, other), other);
  EXPECT_EQ(preferLiveTakeoffsForExport(std::nullopt, state, open), open);
  CanvasState onlyNotes;
  onlyNotes.allNotes = state.allNotes;
  EXPECT_EQ(preferLiveTakeoffsForExport(open, onlyNotes, open), open);
}

} // namespace
