/*
 * Checks how a page about to be exported is combined with the canvas the user has open. The page
 * and the canvas are built with different scales and uids, so a check can tell which side a value
 * came from. The last argument of preferLiveTakeoffsForExport is the page to export. It takes the
 * canvas contents only when it is the open page and the canvas holds more than notes; otherwise it
 * comes back as it was.
 */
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
  // This uid appears nowhere on the canvas, so finding it in a result means the stored
  // measurements were kept.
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
  const ProjectPage live = preferLiveTakeoffsForExport(open, openCanvas(), {}, open);
  // The canvas lists replace the stored ones in the order lines, areas, counts, notes. The page's
  // own "stored" note is gone, and the canvas note without a uid is skipped, which leaves 4.
  EXPECT_EQ(uidsOf(live.measurements), (std::vector<QString>{"lin", "area", "count", "note"}));
  EXPECT_EQ(live.measurementsCount, 4);
  EXPECT_EQ(live.scale, test::uniformScale(0.25));
  EXPECT_EQ(live.measurementSystem, MeasurementSystem::metric);
}

TEST(ExportTakeoffs, CanvasWithoutScaleTakesTheLivePageScale) {
  CanvasState state = openCanvas();
  state.scale.reset();
  ProjectPage livePage = page("p1", "proj");
  // 2 differs from the 0.5 of the page being exported, so the result shows that the open page's
  // scale is the one used.
  livePage.scale = test::uniformScale(2);
  EXPECT_EQ(preferLiveTakeoffsForExport(livePage, state, {}, page("p1", "proj")).scale,
            test::uniformScale(2));
  livePage.scale.reset();
  // With no scale on the canvas or the open page the result has none; it does not fall back to the
  // 0.5 of the exported page.
  EXPECT_FALSE(preferLiveTakeoffsForExport(livePage, state, {}, page("p1", "proj")).scale);
}

TEST(ExportTakeoffs, OtherPagesComeBackUnchanged) {
  const ProjectPage open = page("p1", "proj");
  const CanvasState state = openCanvas();
  // The uid and the project must both match: each of these pages differs from the open one in just
  // one of them.
  for (const ProjectPage &other : {page("p2", "proj"), page("p1", "other")})
    EXPECT_EQ(preferLiveTakeoffsForExport(open, state, {}, other), other);
  EXPECT_EQ(preferLiveTakeoffsForExport(std::nullopt, state, {}, open), open);
  // Notes alone do not count as live takeoffs, so the stored measurements stay, even though the
  // canvas has a saved note.
  CanvasState onlyNotes;
  onlyNotes.allNotes = state.allNotes;
  EXPECT_EQ(preferLiveTakeoffsForExport(open, onlyNotes, {}, open), open);
}

// The canvas of a turned page shows its shapes turned; the export keeps the page's own frame.
TEST(ExportTakeoffs, TurnedPageExportsItsShapesInTheStoredFrame) {
  const ProjectPage open = page("p1", "proj");
  PageOrientation turned;
  // QTransform applies the last added step first, so a point is rotated and then moved: (10, 0)
  // turns into (0, 10) and lands at (500, 10). The export has to undo this and give (10, 0) again.
  turned.storedToShown = QTransform().translate(500, 0).rotate(90);
  turned.axesSwapped = true;
  CanvasState state = openCanvas();
  for (auto *list :
       {&state.allLinearLines, &state.allAreaLines, &state.allCounterMarkers, &state.allNotes})
    for (CanvasMeasurement &m : *list)
      for (QPointF &p : m.points)
        p = turned.storedToShown.map(p);
  // Unequal factors make the exchange of axes visible: 1 and 2 on the turned canvas must come out
  // as 2 and 1 in the page's own frame.
  state.scale = test::axisScale(1, 2);
  const ProjectPage live = preferLiveTakeoffsForExport(open, state, turned, open);
  ASSERT_EQ(live.measurements.size(), 4u);
  for (const CanvasMeasurement &m : live.measurements) {
    // Asserted rather than expected, because points[1] is read next.
    ASSERT_EQ(m.points.size(), 3u);
    EXPECT_NEAR(m.points[1].x(), 10, 1e-9) << m.uid.toStdString();
    EXPECT_NEAR(m.points[1].y(), 0, 1e-9) << m.uid.toStdString();
  }
  ASSERT_TRUE(live.scale);
  EXPECT_EQ(live.scale->horizontalFactor, 2);
  EXPECT_EQ(live.scale->verticalFactor, 1);
}

} // namespace
