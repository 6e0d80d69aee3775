/*
 * Drags vertices, labels and notes on a canvas backed by fakes and checks where each change lands.
 * A drag is a fixed sequence: startDragging takes a selection and may refuse it,
 * updateDraggingPoint applies pointer positions, and stopDragging writes the result. Moved
 * vertices appear in the canvas state, while resized labels and notes appear in the draft of their
 * open editor. On stopping, a vertex goes to the page store and a label goes through the page's
 * measurement list. The last test inserts a point without any drag.
 */
#include "canvas/model/measurement_note_layout.h"
#include "canvas_fakes.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The corners run (0,0), (side,0), (side,side), (0,side), and tests refer to them by these
// indexes. The same points serve as outline and as main part, and the metric agrees with them: 100
// for the default side, 10000 for a side of 100.
CanvasMeasurement square(const char *uid, double side = 10) {
  const std::vector<QPointF> points{{0, 0}, {side, 0}, {side, side}, {0, side}};
  return CanvasMeasurement::create({.uid = uid,
                                    .measurementType = CanvasMeasurmentType::areaMeasurement,
                                    .pointCount = 4,
                                    .points = points,
                                    .parts = std::vector<MeasurementPart>{MeasurementPart::create(
                                        {.points = points, .metric = side * side,
                                         .id = QStringLiteral("main")})}});
}

CanvasMeasurement note(const char *uid) {
  CanvasMeasurementNoteConfig config;
  config.position = QPointF(200, 200);
  return CanvasMeasurement::create(
      {.uid = uid, .measurementType = CanvasMeasurmentType::note, .noteConfig = config});
}

// Points at a corner of the first area's first part. Tests that need a hole or a line change the
// returned selection.
PointSelection vertex(int pointIndex) {
  return {.shapeIndex = 0, .partIndex = 0, .pointIndex = pointIndex, .isArea = true,
          .mode = CanvasMeasurmentType::areaMeasurement};
}

// Tells which editors a guard case opens before it tries to drag.
struct Session {
  bool label = false;
  bool note = false;
};

struct GuardCase {
  const char *name;
  MeasurementSheetMode sheet;
  PointSelection selection;
  Session session;
  bool starts;
};

// Three rules are covered: a vertex moves only while the sheet is in editing mode, a label or note
// can be moved while viewing, and a resize needs the editor of its own kind. Editing mode is no
// substitute for that editor, as the two cases without a session show.
TEST(CanvasDrag, GuardsNeedEditingModeOrTheirEditorSession) {
  const PointSelection label{.isLabel = true, .mode = CanvasMeasurmentType::areaMeasurement};
  const PointSelection labelResize{.isLabelResize = true,
                                   .mode = CanvasMeasurmentType::areaMeasurement};
  const PointSelection noteMove{.isNote = true};
  const PointSelection noteResize{.isNoteResize = true};
  using enum MeasurementSheetMode;
  const GuardCase cases[] = {
      {"vertex while viewing", viewing, vertex(0), {}, false},
      {"vertex while editing", editing, vertex(0), {}, true},
      {"label while viewing", viewing, label, {}, true},
      {"label resize without session", editing, labelResize, {}, false},
      {"label resize with session", viewing, labelResize, {.label = true}, true},
      {"note while viewing", viewing, noteMove, {}, true},
      {"note resize without session", editing, noteResize, {}, false},
      {"note resize with session", viewing, noteResize, {.note = true}, true},
  };
  for (const auto &c : cases) {
    CanvasRig rig;
    rig.canvas.applyProjectMeasurements({square("a"), note("n")}, std::nullopt,
                                        MeasurementSystem::imperial);
    // Sheet mode and editors have to be set before the drag starts, because startDragging is where
    // the guards decide.
    rig.providers.draggableSheetMode.set(c.sheet);
    if (c.session.label)
      rig.providers.measurementLabelEditor.set(
          MeasurementLabelEditorSession{square("a"), square("a")});
    if (c.session.note)
      rig.providers.measurementNoteEditor.set(
          MeasurementNoteEditorSession{note("n"), note("n"), false});
    rig.canvas.startDragging(c.selection);
    // A refused drag must leave neither the flag nor a selected point behind, so both are
    // compared.
    EXPECT_EQ(rig.canvas.state().isDragging, c.starts) << c.name;
    EXPECT_EQ(rig.canvas.state().draggingPoint.has_value(), c.starts) << c.name;
  }
}

// The slop is 5 and the limit itself counts as leaving it: 4.99 stays and 5 moves. The point (3,4)
// moves too, since its straight distance is 5 although neither axis reaches that.
TEST(CanvasDrag, AVertexMovesOnlyOnceThePointerLeavesTheSlop) {
  struct Case {
    QPointF to;
    bool moves;
  };
  for (const auto c : {Case{{4.99, 0}, false}, Case{{5, 0}, true}, Case{{3, 4}, true}}) {
    CanvasRig rig;
    rig.canvas.applyProjectMeasurements({square("a")}, std::nullopt, MeasurementSystem::imperial);
    rig.providers.draggableSheetMode.set(MeasurementSheetMode::editing);
    rig.canvas.startDragging(vertex(0));
    rig.canvas.updateDraggingPoint(c.to);
    const QPointF moved = rig.canvas.state().allAreaLines[0].parts[0].points[0];
    // Once past the slop the vertex lands on the pointer itself; the 5 is not subtracted from the
    // movement.
    EXPECT_EQ(moved, c.moves ? c.to : QPointF(0, 0)) << c.to.x();
  }
}

TEST(CanvasDrag, DraggingAVertexOfASubtractedPartLowersTheArea) {
  CanvasRig rig;
  // With a factor of 1, canvas units and feet are equal, so the expected areas can be read
  // straight from the coordinates.
  const Scale scale{.uniformFactor = 1};
  auto area = square("a", 100);
  const std::vector<QPointF> hole{{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  area.parts.push_back(MeasurementPart::create(
      {.points = hole, .relation = MeasurementRelation::subtract, .metric = 100,
       .id = QStringLiteral("hole")}));
  rig.canvas.applyProjectMeasurements({area}, scale, MeasurementSystem::imperial);
  rig.providers.draggableSheetMode.set(MeasurementSheetMode::editing);
  PointSelection corner = vertex(2);
  // Part 0 is the outer square and part 1 the hole, so this turns corner 2 of the square into
  // corner 2 of the hole, at (20,20).
  corner.partIndex = 1;
  rig.canvas.startDragging(corner);
  // The hole becomes a trapezoid with parallel sides of 10 and 20 and a height of 10, hence (10 +
  // 20) / 2 * 10 = 150.
  rig.canvas.updateDraggingPoint({30, 20}); // the hole grows from 100 to 150 square feet
  const auto &shown = rig.canvas.state().allAreaLines[0];
  EXPECT_NEAR(*shown.area, 10000 - 150, 1e-6);
  // The area was built with a count of 4 and the hole was added without changing it, so 8 shows
  // that the drag counts the points of both parts anew.
  EXPECT_EQ(shown.pointCount, 8);
}

// The scale follows the ratio of pointer distances from the label and is held between 0.5 and 2.5.
TEST(CanvasDrag, LabelResizeIsClampedToItsScaleRange) {
  struct Case {
    double distance;
    double scale;
  };
  for (const auto c : {Case{30, 2.5}, Case{2, 0.5}, Case{15, 1.5}}) {
    CanvasRig rig;
    auto area = square("a").copyWith({.labelPosition = QPointF(100, 100)});
    rig.canvas.applyProjectMeasurements({area}, std::nullopt, MeasurementSystem::imperial);
    rig.providers.measurementLabelEditor.set(MeasurementLabelEditorSession{area, area});
    rig.canvas.startDragging({.isLabelResize = true, .mode = CanvasMeasurmentType::areaMeasurement});
    // The first position only sets the reference, 10 away from the label at (100,100). The second
    // is measured against it: 30 gives 3 and is cut to 2.5, 2 gives 0.2 and is raised to 0.5, and
    // 15 gives 1.5 unchanged.
    rig.canvas.updateDraggingPoint({110, 100});
    rig.canvas.updateDraggingPoint({100 + c.distance, 100});
    EXPECT_DOUBLE_EQ(rig.providers.measurementLabelEditor.value()->draft.labelConfig.scale, c.scale)
        << c.distance;
  }
}

TEST(CanvasDrag, ANoteResizedBelowItsMinimumKeepsItsTopLeftCorner) {
  CanvasRig rig;
  const auto shown = note("n");
  rig.canvas.applyProjectMeasurements({shown}, std::nullopt, MeasurementSystem::imperial);
  rig.providers.measurementNoteEditor.set(MeasurementNoteEditorSession{shown, shown, false});
  // Taken before the drag, as both the pointer position and the final comparison are relative to
  // the original corner.
  const QPointF topLeft = MeasurementNoteLayout::rectFor(shown).topLeft();
  rig.canvas.startDragging({.isNoteResize = true});
  // Asks for a note of 10 by 10, far below the minimum of 96 by 72. Raising the size must not
  // shift the corner that the user isn't dragging.
  rig.canvas.updateDraggingPoint(topLeft + QPointF(10, 10));
  const auto &draft = rig.providers.measurementNoteEditor.value()->draft;
  EXPECT_EQ(draft.noteConfig.size, QSizeF(96, 72));
  EXPECT_EQ(MeasurementNoteLayout::rectFor(draft).topLeft(), topLeft);
}

// The page takes the moved point where its shape is drawn from: an area's parts and outline, a
// line's own points (its first run).
TEST(CanvasDrag, StoppingAVertexDragWritesThePageWithoutAHistoryStep) {
  const std::vector<QPointF> run{{0, 0}, {10, 0}, {10, 10}};
  const CanvasMeasurement line =
      CanvasMeasurement::create({.uid = "l",
                                 .measurementType = CanvasMeasurmentType::linearMeasurement,
                                 .pointCount = 3,
                                 .points = run});
  PointSelection lineVertex = vertex(1);
  // The helper builds selections for areas, so a line needs both this flag and the mode changed.
  lineVertex.isArea = false;
  lineVertex.mode = CanvasMeasurmentType::linearMeasurement;
  for (const auto &[shape, selection] :
       {std::pair{square("a"), vertex(1)}, std::pair{line, lineVertex}}) {
    SCOPED_TRACE(shape.uid.toStdString());
    CanvasRig rig;
    ProjectPage page;
    page.uid = "A";
    page.measurements = {shape};
    // The page has to be open as well as shown, because stopping the drag writes to the active
    // page.
    rig.providers.openPage.open(page);
    rig.canvas.applyProjectMeasurements(page.measurements, std::nullopt,
                                        MeasurementSystem::imperial);
    rig.providers.draggableSheetMode.set(MeasurementSheetMode::editing);
    rig.canvas.startDragging(selection);
    // Vertex 1 sits at (10,0) in both shapes, so this moves it by 10, well past the slop.
    rig.canvas.updateDraggingPoint({20, 0});
    rig.canvas.stopDragging();
    ASSERT_EQ(rig.pageStore.measurementWrites.size(), 1u);
    EXPECT_EQ(rig.pageStore.measurementWrites[0].reason, "dragStop");
    // The page handed to the store and the page still open must agree, or later work on the open
    // page would start from the old point.
    for (const auto &written : {rig.pageStore.measurementWrites[0].page.measurements[0],
                                rig.providers.activePage.value()->measurements[0]}) {
      EXPECT_EQ(written.points.at(1), QPointF(20, 0));
      EXPECT_EQ(written.parts.at(0).points.at(1), QPointF(20, 0));
    }
    // A vertex drag must not also go through the measurement list, which is the path a label drag
    // takes.
    EXPECT_TRUE(rig.pageMeasurements.updated.empty());
    EXPECT_FALSE(rig.canvas.state().isDragging);
    // The drag is over but the vertex stays selected.
    EXPECT_TRUE(rig.canvas.state().draggingPoint);
  }
}

TEST(CanvasDrag, StoppingALabelDragSavesThroughThePageList) {
  CanvasRig rig;
  ProjectPage page;
  page.uid = "A";
  page.measurements = {square("a")};
  rig.providers.openPage.open(page);
  rig.canvas.applyProjectMeasurements(page.measurements, std::nullopt, MeasurementSystem::imperial);
  // Neither editing mode nor a label editor is set up, since moving a label needs neither.
  rig.canvas.startDragging({.isLabel = true, .mode = CanvasMeasurmentType::areaMeasurement});
  rig.canvas.updateDraggingPoint({50, 50});
  rig.canvas.stopDragging();
  ASSERT_EQ(rig.pageMeasurements.updated.size(), 1u);
  EXPECT_EQ(rig.pageMeasurements.updated[0].labelConfig.position, QPointF(50, 50));
  // The reverse of the vertex drag: the change goes through the measurement list and nothing is
  // written to the store directly.
  EXPECT_TRUE(rig.pageStore.measurementWrites.empty());
}

TEST(CanvasDrag, InsertingAPointSplitsTheAreaPart) {
  CanvasRig rig;
  rig.canvas.applyProjectMeasurements({square("a")}, std::nullopt, MeasurementSystem::imperial);
  // The new point goes in at index 1, on the edge from (0,0) to (10,0), so the old corner 1 moves
  // to index 2 and the count rises from 4 to 5.
  rig.canvas.insertPointInMeasurement(1, square("a"), 0, {5, 0}, 0);
  const auto &shown = rig.canvas.state().allAreaLines[0];
  EXPECT_EQ(shown.pointCount, 5);
  EXPECT_EQ(shown.parts[0].points[1], QPointF(5, 0));
}

} // namespace
