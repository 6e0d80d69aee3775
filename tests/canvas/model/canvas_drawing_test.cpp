/*
 * Drives the canvas through taps, mode switches, undo and applied measurements, then reads back
 * its state, the measurements recorded as added or updated, and the editor providers. Drawing
 * sequences sit in a table of steps and checks, each run on a fresh rig; rules that need a clock,
 * a hook or a bare state have tests of their own. Two ways of ending a shape run through the
 * cases: a tap that closes a ring leaves an unsaved draft with an empty uid, open for editing,
 * while a switch of mode saves the draft through the page measurements.
 */
#include "canvas/model/canvas_helper.h"
#include "canvas_fakes.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const QColor kBlack = QColor::fromRgba(0xFF000000);

// The crosshair over `point`, with the identity view.
void crosshairAt(CanvasRig &rig, QPointF point) {
  // Under the identity view 3 local units are also 3 canvas units, which the cases on the closing
  // distance count on.
  rig.useViewport();
  rig.canvas.updateCrosshairPositionFromLocal(point);
}

// Leaves the area open as a draft. The mode must be set before the first tap, and callers keep the
// later points far from the first one, or a tap could close the ring early.
void drawArea(CanvasRig &rig, std::initializer_list<QPointF> points) {
  rig.canvas.setMode(CanvasMeasurmentType::areaMeasurement);
  for (const QPointF &point : points)
    rig.canvas.addPointAt(point);
}

// One scenario: steps act on the rig, then check reads it through a const reference. Both return
// void because a failing ASSERT macro returns from the function it stands in; here it leaves only
// the lambda.
struct DrawingCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits or underscores.
  const char *name;
  std::function<void(CanvasRig &)> steps;
  std::function<void(const CanvasRig &)> check;
};

const DrawingCase kDrawingCases[] = {
    {"TapAtExactlyThreeUnitsClosesTheArea",
     [](CanvasRig &rig) {
       drawArea(rig, {{0, 0}, {100, 0}, {100, 100}});
       // The point (3, 0) lies exactly 3 units from the first point (0, 0). The limit itself still
       // closes the ring; 3.01 in the next case does not.
       crosshairAt(rig, {3, 0});
       rig.canvas.addPointAt({3, 0});
     },
     [](const CanvasRig &rig) {
       const auto &state = rig.canvas.state();
       EXPECT_TRUE(state.currentAreaPoints.empty());
       ASSERT_EQ(state.allAreaLines.size(), 1u);
       // The closing tap adds no point of its own: the ring keeps the three drawn ones.
       EXPECT_EQ(state.allAreaLines[0].points.size(), 3u);
       EXPECT_EQ(state.mode, CanvasMeasurmentType::idle);
       ASSERT_TRUE(rig.providers.editingMeasurement.value());
       // The empty uid marks a draft not yet saved, so the sheet opens for editing while nothing
       // has been added.
       EXPECT_EQ(rig.providers.editingMeasurement.value()->uid, "");
       EXPECT_EQ(rig.pageMeasurements.sheetModes,
                 std::vector<MeasurementSheetMode>{MeasurementSheetMode::editing});
       EXPECT_TRUE(rig.pageMeasurements.added.empty());
     }},
    {"TapJustBeyondThreeUnitsAddsAFourthPoint",
     [](CanvasRig &rig) {
       drawArea(rig, {{0, 0}, {100, 0}, {100, 100}});
       crosshairAt(rig, {3.01, 0});
       rig.canvas.addPointAt({3.01, 0});
     },
     [](const CanvasRig &rig) {
       EXPECT_EQ(rig.canvas.state().currentAreaPoints.size(), 4u);
       EXPECT_TRUE(rig.canvas.state().allAreaLines.empty());
     }},
    {"TwoPointAreaNeverCloses",
     [](CanvasRig &rig) {
       drawArea(rig, {{0, 0}, {100, 0}});
       crosshairAt(rig, {0, 0});
       // The crosshair is right on the first point, yet two points enclose nothing, so the tap
       // below adds a third point at the same place instead of closing.
       EXPECT_FALSE(rig.canvas.canCloseArea());
       rig.canvas.addPointAt({0, 0});
     },
     [](const CanvasRig &rig) {
       EXPECT_EQ(rig.canvas.state().currentAreaPoints.size(), 3u);
       EXPECT_TRUE(rig.canvas.state().allAreaLines.empty());
     }},
    {"ArcEndNearTheFirstPointClosesTheRingWithAnArc",
     [](CanvasRig &rig) {
       drawArea(rig, {{0, 0}, {100, 0}, {100, 100}});
       rig.canvas.toggleArcMode();
       // In arc mode the first tap sets the middle point and the second the end. The end (2, 1) is
       // about 2.24 units from (0, 0), within the closing distance, so it becomes the first point.
       rig.canvas.addPointAt({40, 80});
       rig.canvas.addPointAt({2, 1});
     },
     [](const CanvasRig &rig) {
       const auto &state = rig.canvas.state();
       ASSERT_EQ(state.allAreaLines.size(), 1u);
       const auto &area = state.allAreaLines[0];
       EXPECT_EQ(area.points.size(), 3u);
       ASSERT_FALSE(area.segments.empty());
       // The arc runs from point 2 back to point 0; no fourth point is stored for its end.
       EXPECT_EQ(area.segments.back(), CanvasMeasurementSegment::arc(2, 0, {40, 80}));
       EXPECT_EQ(state.arcDraft, ArcDrawingState{});
     }},
    {"ArcInTheLinearToolAppendsAnArcSegment",
     [](CanvasRig &rig) {
       rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
       rig.canvas.addPointAt({0, 0});
       rig.canvas.toggleArcMode();
       rig.canvas.addPointAt({50, 50});
       rig.canvas.addPointAt({100, 0});
     },
     [](const CanvasRig &rig) {
       const auto &state = rig.canvas.state();
       // The middle point (50, 50) is kept in the segment alone. The line's points are the two
       // ends, which the segment names by index.
       EXPECT_EQ(state.currentLinePoints, (std::vector<QPointF>{{0, 0}, {100, 0}}));
       EXPECT_EQ(state.currentLineSegments,
                 std::vector<CanvasMeasurementSegment>{
                     CanvasMeasurementSegment::arc(0, 1, {50, 50})});
     }},
    {"ArcModeNeedsAPlacedPoint",
     [](CanvasRig &rig) {
       rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
       // An arc starts from the last placed point, so with none placed the toggle leaves the arc
       // draft at its default.
       rig.canvas.toggleArcMode();
     },
     [](const CanvasRig &rig) { EXPECT_EQ(rig.canvas.state().arcDraft, ArcDrawingState{}); }},
    {"SwitchingFromAreaToLinearSavesTheAreaAndStartsBlack",
     [](CanvasRig &rig) {
       drawArea(rig, {{0, 0}, {100, 0}, {100, 100}});
       // Leaving the area mode finalises the three-point draft, which is why a save is recorded
       // without any closing tap.
       rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
     },
     [](const CanvasRig &rig) {
       const auto &state = rig.canvas.state();
       ASSERT_EQ(rig.pageMeasurements.added.size(), 1u);
       EXPECT_EQ(rig.pageMeasurements.added[0].measurementType,
                 CanvasMeasurmentType::areaMeasurement);
       EXPECT_EQ(rig.pageMeasurements.added[0].points.size(), 3u);
       ASSERT_EQ(state.allAreaLines.size(), 1u);
       // The listed area carries the uid it got on saving, not the empty one of a draft.
       EXPECT_EQ(state.allAreaLines[0].uid, "m1");
       EXPECT_EQ(state.currentLinearColor, kBlack);
       EXPECT_EQ(state.mode, CanvasMeasurmentType::linearMeasurement);
       EXPECT_TRUE(state.currentAreaPoints.empty());
     }},
    {"SkipFinalizationKeepsTheDraftsAndTheArc",
     [](CanvasRig &rig) {
       drawArea(rig, {{0, 0}, {100, 0}});
       rig.canvas.toggleArcMode();
       // The last argument skips finalising: the two points stay, and the arc still waits for its
       // middle point.
       rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement, std::nullopt, true);
     },
     [](const CanvasRig &rig) {
       const auto &state = rig.canvas.state();
       EXPECT_EQ(state.currentAreaPoints.size(), 2u);
       EXPECT_EQ(state.arcDraft.stage, ArcDrawingStage::awaitingMiddlePoint);
       EXPECT_TRUE(rig.pageMeasurements.added.empty());
     }},
    {"UndoOfTheFirstPointLeavesAnEmptyDraft",
     [](CanvasRig &rig) {
       rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
       rig.canvas.addPointAt({10, 10});
       rig.canvas.undoTemp();
     },
     [](const CanvasRig &rig) {
       EXPECT_TRUE(rig.canvas.state().currentLinePoints.empty());
       // Undoing the only point also drops the line's colour, so no part of the draft is left
       // behind.
       EXPECT_FALSE(rig.canvas.state().currentLinearColor);
     }},
    {"RedoPutsTheUndonePointBack",
     [](CanvasRig &rig) {
       rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
       rig.canvas.addPointAt({10, 10});
       rig.canvas.addPointAt({20, 10});
       rig.canvas.undoTemp();
       rig.canvas.redoTemp();
     },
     [](const CanvasRig &rig) {
       EXPECT_EQ(rig.canvas.state().currentLinePoints, (std::vector<QPointF>{{10, 10}, {20, 10}}));
     }},
    {"LineFinalisesWithItsLengthOnATwoPointDraft",
     [](CanvasRig &rig) {
       // The scale has to be in place before the line is finalised, since the length is worked out
       // then: (0, 0) to (30, 40) is 50 units, times 0.5 gives 25.
       rig.canvas.applyProjectMeasurements({}, Scale{.uniformFactor = 0.5},
                                           MeasurementSystem::imperial);
       rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
       rig.canvas.addPointAt({0, 0});
       rig.canvas.addPointAt({30, 40});
       rig.canvas.setMode(CanvasMeasurmentType::idle);
     },
     [](const CanvasRig &rig) {
       ASSERT_EQ(rig.pageMeasurements.added.size(), 1u);
       EXPECT_DOUBLE_EQ(*rig.pageMeasurements.added[0].linearDistance, 25.0);
       EXPECT_EQ(rig.pageMeasurements.added[0].outlineColor, kBlack);
       EXPECT_EQ(rig.canvas.state().allLinearLines.size(), 1u);
     }},
    {"CountDraftWithoutUidIsAppendedAndAdded",
     [](CanvasRig &rig) {
       rig.canvas.setMode(CanvasMeasurmentType::countMarker);
       // No time is advanced between these taps, so they must differ in place, or the second would
       // be dropped as a double tap.
       rig.canvas.addPointAt({1, 1});
       rig.canvas.addPointAt({2, 2});
       rig.canvas.setMode(CanvasMeasurmentType::idle);
     },
     [](const CanvasRig &rig) {
       ASSERT_EQ(rig.canvas.state().allCounterMarkers.size(), 1u);
       EXPECT_EQ(rig.canvas.state().allCounterMarkers[0].pointCount, 2);
       EXPECT_EQ(rig.pageMeasurements.added.size(), 1u);
       EXPECT_FALSE(rig.canvas.state().inProgressCounterMeasurement);
     }},
    {"CountDraftOfAShownCountReplacesItAndUpdates",
     [](CanvasRig &rig) {
       const auto shown = CanvasMeasurement::create(
           {.uid = "c1", .measurementType = CanvasMeasurmentType::countMarker, .pointCount = 1,
            .points = {{5, 5}}});
       rig.canvas.applyProjectMeasurements({shown}, std::nullopt, MeasurementSystem::imperial);
       // The draft takes over the shown count with its uid and its point (5, 5). Because of that
       // uid, finalising updates "c1" in place and adds nothing.
       rig.canvas.resumeCountMarkerMode(shown);
       rig.canvas.addPointAt({6, 6});
       rig.canvas.setMode(CanvasMeasurmentType::idle);
     },
     [](const CanvasRig &rig) {
       ASSERT_EQ(rig.canvas.state().allCounterMarkers.size(), 1u);
       EXPECT_EQ(rig.canvas.state().allCounterMarkers[0].points.size(), 2u);
       EXPECT_TRUE(rig.pageMeasurements.added.empty());
       ASSERT_EQ(rig.pageMeasurements.updated.size(), 1u);
       EXPECT_EQ(rig.pageMeasurements.updated[0].uid, "c1");
     }},
};

class DrawingSequence : public testing::TestWithParam<DrawingCase> {};

// Each case gets its own rig, so no drafts or recorded calls carry over from one case to the next.
TEST_P(DrawingSequence, EndsInTheExpectedState) {
  CanvasRig rig;
  GetParam().steps(rig);
  GetParam().check(rig);
}

INSTANTIATE_TEST_SUITE_P(Canvas, DrawingSequence, testing::ValuesIn(kDrawingCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The second tap of a double tap on Add Count (the crosshair unmoved, within a double click's
// time) adds no second dot there; a tap later, or elsewhere, adds one as usual.
TEST(CanvasNotifier, ADoubleTapOnAddCountPlacesOneDot) {
  // A tap is dropped only when both time and place match: 120 ms at the same point leaves one dot,
  // while 1500 ms there, or 120 ms at a point 40 units away, leaves two.
  const struct {
    const char *what;
    std::chrono::milliseconds gap;
    QPointF second;
    int dots;
  } cases[] = {
      {"a double tap", std::chrono::milliseconds(120), {100, 100}, 1},
      {"two taps apart in time", std::chrono::milliseconds(1500), {100, 100}, 2},
      {"a quick tap elsewhere", std::chrono::milliseconds(120), {140, 100}, 2},
  };
  for (const auto &c : cases) {
    CanvasRig rig;
    rig.canvas.setMode(CanvasMeasurmentType::countMarker);
    rig.canvas.addPointAt({100, 100});
    rig.clock.advance(c.gap);
    rig.canvas.addPointAt(c.second);
    // The count draft is optional and is dereferenced on the next line, so the test must stop here
    // if there is none.
    ASSERT_TRUE(rig.canvas.state().inProgressCounterMeasurement) << c.what;
    EXPECT_EQ(int(rig.canvas.state().inProgressCounterMeasurement->points.size()), c.dots)
        << c.what;
  }
}

TEST(CanvasState, ClearFlagsWinAndOnlyTheSelectionCanBeSetToNone) {
  CanvasState state;
  state.currentLinearColor = kBlack;
  state.draggingPoint = PointSelection{.shapeIndex = 2};
  state.scale = Scale{.uniformFactor = 1};
  state.currentScalePoints = {{1, 1}};

  // For the colour, an empty optional means "not given", so the old value stays; only the clear
  // flag removes it.
  const auto kept = state.copyWith({.currentLinearColor = std::nullopt});
  EXPECT_EQ(kept.currentLinearColor, kBlack);
  // Given both a new colour and the clear flag, the flag wins and red is ignored.
  const auto cleared =
      state.copyWith({.currentLinearColor = QColor(Qt::red), .clearCurrentLinearColor = true});
  EXPECT_FALSE(cleared.currentLinearColor);
  // A Scale without a factor counts as no scale, so passing one empties the field without a flag.
  const auto noScale = state.copyWith({.scale = Scale{}, .clearCurrentScalePoints = true});
  EXPECT_FALSE(noScale.scale);
  EXPECT_TRUE(noScale.currentScalePoints.empty());
  // The explicitly typed empty optional is itself a given value, meaning "no selection". Leaving
  // the field out, as on the next line, keeps the selection.
  EXPECT_FALSE(state.copyWith({.draggingPoint = std::optional<PointSelection>{}}).draggingPoint);
  EXPECT_TRUE(state.copyWith({}).draggingPoint);
}

TEST(CanvasNotifier, AppliedMeasurementsSplitByTypeAndANoneScaleKeepsTheCurrentOne) {
  CanvasRig rig;
  const Scale scale{.uniformFactor = 0.25};
  // Sets a scale first, so that the second call, which passes none, has something to keep. The
  // measurement system is replaced all the same.
  rig.canvas.applyProjectMeasurements({}, scale, MeasurementSystem::imperial);
  rig.canvas.applyProjectMeasurements(
      {CanvasMeasurement::create({.uid = "a", .measurementType = CanvasMeasurmentType::areaMeasurement}),
       CanvasMeasurement::create({.uid = "c", .measurementType = CanvasMeasurmentType::countMarker}),
       CanvasMeasurement::create({.uid = "n", .measurementType = CanvasMeasurmentType::note}),
       CanvasMeasurement::create({.uid = "s", .measurementType = CanvasMeasurmentType::setScale})},
      std::nullopt, MeasurementSystem::metric);
  const auto &state = rig.canvas.state();
  EXPECT_EQ(state.scale, scale);
  EXPECT_EQ(state.measurementSystem, MeasurementSystem::metric);
  EXPECT_EQ(state.allAreaLines.size(), 1u);
  ASSERT_EQ(state.allCounterMarkers.size(), 1u);
  // The count was created without a dot radius and is listed with 32.
  EXPECT_EQ(state.allCounterMarkers[0].counterDotRadius, 32.0);
  EXPECT_EQ(state.allNotes.size(), 1u);
  // The setScale entry must not fall through into the linear list.
  EXPECT_TRUE(state.allLinearLines.empty());
}

// The page list refreshes the canvas from the stored page before the add completes, so the
// saved area is already listed when finalising resumes.
TEST(CanvasNotifier, SavedAreaShowsOnceAfterThePageListRefreshedTheCanvas) {
  CanvasRig rig;
  // The hook runs inside the add, so the canvas already lists "m1" when finalizeArea goes on.
  // Finalising has to find that entry by its uid; appending blindly would list the area twice.
  rig.pageMeasurements.onAdd = [&](const CanvasMeasurement &saved) {
    rig.canvas.applyProjectMeasurements({saved}, std::nullopt, MeasurementSystem::imperial);
  };
  drawArea(rig, {{0, 0}, {100, 0}, {100, 100}});
  runTask(rig.canvas.finalizeArea(CanvasHelper::defaultAreaMeasurement(rig.canvas.state())));
  ASSERT_EQ(rig.canvas.state().allAreaLines.size(), 1u);
  EXPECT_EQ(rig.canvas.state().allAreaLines[0].uid, "m1");
  // The editor moves on from the draft to the saved measurement.
  EXPECT_EQ(rig.providers.editingMeasurement.value()->uid, "m1");
}

TEST(CanvasNotifier, ReplacingADraftKeepsTheSavedEntryInItsPlace) {
  CanvasRig rig;
  const auto line = [](const char *uid) {
    return CanvasMeasurement::create(
        {.uid = uid, .measurementType = CanvasMeasurmentType::linearMeasurement});
  };
  // The entry with the empty uid is the draft; "x" is already listed, as after a refresh.
  rig.canvas.applyProjectMeasurements({line("x"), line("y"), line("")}, std::nullopt,
                                      MeasurementSystem::imperial);
  auto saved = line("x");
  saved.label = "Saved";
  rig.canvas.replaceDraftWith(saved);
  const auto &lines = rig.canvas.state().allLinearLines;
  // Three entries become two: the draft goes, and the saved "x" takes the place of the old "x" at
  // index 0, ahead of "y".
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].label, "Saved");
  EXPECT_EQ(lines[1].uid, "y");
}

TEST(CanvasNotifier, DraftingWithNothingDrawableIsAStateError) {
  CanvasRig rig;
  rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
  rig.canvas.addPointAt({1, 1});
  // A single point makes no line, so there is nothing to turn into a draft and the call throws
  // instead of returning an empty shape.
  EXPECT_THROW(rig.canvas.finalizeCurrentShapeAsDraft(), std::logic_error);
}

TEST(CanvasNotifier, ANoteDraftReplacesAnEarlierUnsavedNoteAndOpensItsEditor) {
  CanvasRig rig;
  rig.canvas.createNoteDraftAt({10, 10});
  // Only one unsaved note can exist at a time, so the second call replaces the first note instead
  // of adding to it.
  rig.canvas.createNoteDraftAt({50, 60});
  const auto &notes = rig.canvas.state().allNotes;
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].noteConfig.position, QPointF(50, 60));
  ASSERT_TRUE(rig.providers.measurementNoteEditor.value());
  EXPECT_TRUE(rig.providers.measurementNoteEditor.value()->isNew);
  // The session is for a new note, so there is no earlier version to restore and the note is
  // removed.
  rig.canvas.restoreNoteEditorSession(*rig.providers.measurementNoteEditor.value());
  EXPECT_TRUE(rig.canvas.state().allNotes.empty());
}

} // namespace
