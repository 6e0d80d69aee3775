/*
 * Checks which floating panel the canvas shows, how large it may grow and where it sits. The
 * choice is a priority list over provider sessions, sheet mode, tool mode and the add-point flag,
 * while the size depends on panel kind and viewport height. Placement is stateful:
 * FloatingPanelPlacement remembers the last panel and viewport sizes and any dragged offset, so
 * the order of calls in the drag test matters.
 */
#include "canvas/model/floating_panel.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

TEST(FloatingPanelChoice, FirstMatchWins) {
  CanvasMeasurement note;
  note.measurementType = CanvasMeasurmentType::note;
  struct Case {
    const char *name;
    bool label, noteSession, editing, fab;
    CanvasMeasurmentType mode;
    FloatingPanelKind expected;
  };
  using K = FloatingPanelKind;
  using T = CanvasMeasurmentType;
  // The conditions are switched off from the top down, so each of the first four rows shows what
  // wins once the stronger ones are gone: label editor, note editor, save sheet, tool panel. The
  // last two rows show that the tool panel needs both a non-idle mode and the add-point flag.
  const Case cases[] = {
      {"label and note open", true, true, true, true, T::linearMeasurement, K::labelEditor},
      {"note over the save panel", false, true, true, true, T::linearMeasurement, K::noteEditor},
      {"editing sheet", false, false, true, true, T::linearMeasurement, K::saveMeasurement},
      {"tool with its add-point panel", false, false, false, true, T::areaMeasurement,
       K::toolPanel},
      {"idle shows no tool panel", false, false, false, true, T::idle, K::none},
      {"tool without the add-point panel", false, false, false, false, T::countMarker, K::none},
  };
  for (const Case &row : cases) {
    // Built anew for each row, so a session set by one case can't decide the next.
    OpenProjectPage openProjectPage;
    CanvasProviders providers{openProjectPage};
    if (row.label)
      providers.measurementLabelEditor.set(MeasurementLabelEditorSession{note, note});
    if (row.noteSession)
      providers.measurementNoteEditor.set(MeasurementNoteEditorSession{note, note, false});
    if (row.editing)
      providers.draggableSheetMode.set(MeasurementSheetMode::editing);
    CanvasState state;
    state.mode = row.mode;
    EXPECT_EQ(chooseFloatingPanel(providers, state, row.fab), row.expected) << row.name;
  }
}

TEST(FloatingPanelSize, EditorsAreCappedAndEveryPanelGetsAtLeast320) {
  using K = FloatingPanelKind;
  struct Case {
    K kind;
    double viewportHeight;
    QSizeF expected;
  };
  // Height is the viewport less 64, capped at 500 for the label editor and 560 for the note
  // editor, and never under 320. So 600 gives 536, and 383 gives 319, which is raised to 320 even
  // though the panel then nearly fills the view.
  const Case cases[] = {
      {K::labelEditor, 820, {330, 500}},   {K::noteEditor, 820, {330, 560}},
      {K::noteEditor, 600, {330, 536}},    {K::saveMeasurement, 820, {290, 756}},
      {K::toolPanel, 300, {290, 320}},     {K::labelEditor, 300, {330, 320}},
      {K::saveMeasurement, 383, {290, 320}},
  };
  for (const Case &row : cases)
    EXPECT_EQ(floatingPanelMaxSize(row.kind, row.viewportHeight), row.expected)
        << int(row.kind) << " at " << row.viewportHeight;
}

TEST(FloatingPanelPlacement, DefaultsToTheRightEdgeCentredAndStaysInside) {
  struct Case {
    const char *name;
    QSizeF viewport, panel;
    QPointF expected;
  };
  // The first row is 1000 - 290 - 28 = 682 across and (800 - 420) / 2 = 190 down. In the others
  // one axis comes out negative (-118, then -60) and is raised to 16 while the other axis keeps
  // its normal value.
  const Case cases[] = {
      {"28 from the right, centred", {1000, 800}, {290, 420}, {682, 190}},
      {"too narrow keeps 16 on the left", {200, 800}, {290, 420}, {16, 190}},
      {"too low keeps 16 on top", {1000, 300}, {290, 420}, {682, 16}},
  };
  for (const Case &row : cases)
    EXPECT_EQ(FloatingPanelPlacement::defaultOffset(row.viewport, row.panel), row.expected)
        << row.name;
}

TEST(FloatingPanelPlacement, ADragPastTheEdgeStops16InsideAndAShrinkPullsItBack) {
  FloatingPanelPlacement placement;
  const QSizeF viewport{1000, 800};
  EXPECT_TRUE(placement.syncMetrics({300, 400}, viewport));
  EXPECT_FALSE(placement.syncMetrics({300, 400}, viewport)) << "nothing changed";
  EXPECT_EQ(placement.effectiveOffset(viewport), QPointF(672, 200));

  EXPECT_FALSE(placement.dragUpdate({5, 5}, viewport)) << "no drag started";
  placement.dragStart({700, 300}, viewport);
  // The offset moves by the pointer's travel since dragStart: (-100, 50) takes (672, 200) to (572,
  // 250).
  EXPECT_TRUE(placement.dragUpdate({600, 350}, viewport));
  EXPECT_EQ(placement.effectiveOffset(viewport), QPointF(572, 250));
  EXPECT_TRUE(placement.dragUpdate({-2000, 5000}, viewport));
  // The lower limit is 800 - 400 - 16 = 384. A further pull gives the same clamped offset, so
  // dragUpdate then reports no change.
  EXPECT_EQ(placement.effectiveOffset(viewport), QPointF(16, 384)) << "16 inside";
  EXPECT_FALSE(placement.dragUpdate({-3000, 6000}, viewport)) << "already at the edge";
  placement.dragEnd();
  EXPECT_FALSE(placement.dragUpdate({0, 0}, viewport)) << "drag ended";

  const QSizeF shrunk{800, 500};
  EXPECT_TRUE(placement.syncMetrics({300, 400}, shrunk)) << "the dragged place is pulled back";
  // The new lower limit is 500 - 400 - 16 = 84.
  EXPECT_EQ(placement.panelOffset(), QPointF(16, 84));
  EXPECT_TRUE(placement.syncMetrics({300, 600}, shrunk)) << "a taller panel";
  // A 600 high panel can't fit in 500, so the top margin wins over the bottom one.
  EXPECT_EQ(placement.effectiveOffset(shrunk), QPointF(16, 16));
}

} // namespace
