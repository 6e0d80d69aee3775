/*
 * Runs a canvas session against fake stores and checks the state it leaves behind. Points placed
 * on the canvas become a draft, finishing the draft moves it into the save panel, and saving there
 * adds to the open page's measurements or changes them. The first tests follow one page from
 * opening to closing and the reasons a session counts as busy. The table of endings then takes
 * each draft or editor from its start to its end and compares what remains. The canvas, the
 * editors and the page share one set of providers, so a step missed in any of them shows up there.
 */
#include "canvas/model/canvas_editor_handlers.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/save_measurement_editor_logic.h"
#include "canvas/model/tool_actions.h"
#include "canvas_fakes.h"
#include "measurement_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The rig is a protected base, so test bodies reach its session and providers directly by name.
class CanvasSessionTest : public ::testing::Test, protected SessionRig {
protected:
  // Hides the rig's own function of this name, so each test page gets the same single run and a
  // canvas filled from it shows exactly one line.
  static ProjectPage planPage(const QString &uid) {
    return SessionRig::planPage(uid, {linearRun({{10, 10}, {90, 10}})});
  }
};

} // namespace

// The check callback records what it sees at the moment it runs. One recorded string therefore
// proves that it ran once, for the right page, and after the picture was in place.
TEST_F(CanvasSessionTest, OpeningAPageShowsItsMeasurementsThenItsPictureThenRepairs) {
  Project project;
  project.uid = "p1";
  project.measurementSystem = MeasurementSystem::metric;
  std::vector<QString> steps;
  const auto check = [&](ProjectPage page) -> QCoro::Task<void> {
    steps.push_back(
        "check " + page.uid +
        (session.fileProcessing().state().background ? " with picture" : " without picture"));
    // This makes the lambda a coroutine, which its Task return type needs as nothing else in the
    // body awaits.
    co_return;
  };
  // The last callback supplies the page index. It returns 2 so that the index expected below can't
  // be confused with a first page or with the -1 of no page.
  runTask(session.openPage(project, planPage("g1"), check, [](const ProjectPage &) { return 2; }));

  // Asserted, not just expected, because the next line dereferences the optional.
  ASSERT_TRUE(providers.activePage.value());
  EXPECT_EQ(providers.activePage.value()->uid, "g1");
  EXPECT_EQ(session.canvas().state().allLinearLines.size(), 1u);
  EXPECT_EQ(session.canvas().state().measurementSystem, MeasurementSystem::metric);
  EXPECT_EQ(steps, std::vector<QString>{"check g1 with picture"});
  EXPECT_EQ(providers.currentPageIndex.value(), 2);

  // Closing has to undo each thing that opening set: the page, its index, the shapes on the canvas
  // and the background picture.
  session.closePage();
  EXPECT_FALSE(providers.activePage.value());
  EXPECT_EQ(providers.currentPageIndex.value(), -1);
  EXPECT_TRUE(session.canvas().state().allLinearLines.empty());
  EXPECT_FALSE(session.fileProcessing().state().background);
}

// All cases share one session, so each must be fully undone before the next begins. The second
// check in the loop ties a leftover to the case that caused it and keeps it from making a later
// case pass wrongly.
TEST_F(CanvasSessionTest, BusyWhileDrawingOrAnEditorIsOpen) {
  EXPECT_FALSE(session.isBusy());
  const struct {
    const char *what;
    std::function<void()> make;
  } cases[] = {
      {"line point",
       [&] {
         session.canvas().setMode(CanvasMeasurmentType::linearMeasurement);
         // One point is enough: the session is busy from the first click, long before the shape
         // could be finished.
         session.canvas().addPointAt({1, 1});
       }},
      {"area point",
       [&] {
         session.canvas().setMode(CanvasMeasurmentType::areaMeasurement);
         session.canvas().addPointAt({1, 1});
       }},
      {"count",
       [&] {
         session.canvas().setMode(CanvasMeasurmentType::countMarker);
         session.canvas().addPointAt({1, 1});
       }},
      {"editing measurement",
       [&] {
         providers.editingMeasurement.set(linearRun({{0, 0}}));
       }},
      {"label editor",
       [&] {
         const auto m = linearRun({{0, 0}});
         // Original and draft are the same measurement here, so an open editor counts as busy even
         // when nothing in it has changed.
         providers.measurementLabelEditor.set(MeasurementLabelEditorSession{m, m});
       }},
      {"note editor", [&] { providers.measurementNoteEditor.set(MeasurementNoteEditorSession{}); }},
  };
  for (const auto &c : cases) {
    c.make();
    EXPECT_TRUE(session.isBusy()) << c.what;
    // The whole cleanup runs after each case, whichever kind it was, so the loop need not know
    // what a case touched. A new kind of case that sets other state needs its own reset here.
    session.canvas().cancelCurrentDrawing();
    session.canvas().setMode(CanvasMeasurmentType::idle, {}, true);
    session.canvas().clearCanvas();
    providers.editingMeasurement.set(std::nullopt);
    providers.measurementLabelEditor.set(std::nullopt);
    providers.measurementNoteEditor.set(std::nullopt);
    EXPECT_FALSE(session.isBusy()) << c.what << " undone";
  }
}

namespace {

// A page holding a saved area "Hall" and a saved note, calibrated, with the editors' handlers of
// a screen.
struct DrawingRig : SessionRig {
  // Built from the session in the base class, which is constructed before this member and
  // destroyed after it.
  CanvasEditorHandlers handlers{session};

  // The order matters: the page has to be open before a scale is applied to it, and the history is
  // cleared last. The hall goes in first and the note second, which fixes the indexes 0 and 1 that
  // the cases pass to stored().
  DrawingRig() {
    auto hall = areaOfParts({part(MeasurementRelation::main, rectPoints(100, 100, 600, 400))});
    hall.uid = "hall";
    hall.label = "Hall";
    CanvasMeasurement note = CanvasMeasurement::create(
        {.uid = "note", .label = "Note", .measurementType = CanvasMeasurmentType::note});
    note.noteConfig.position = QPointF(900, 900);
    // Both callbacks are left empty, as the endings depend on neither a repair check nor a page
    // index.
    runTask(session.openPage(Project{}, planPage("g1", {hall, note}), {}, {}));
    session.canvas().applyDirectUniformScale(uniformScale(0.05), QSizeF(2592, 1728), "1:48");
    // leftovers() reports any undo entry, so one remaining from the setup would be blamed on the
    // case under test.
    session.localUndoRedo().clear(); // the calibration is no part of what a case draws
  }

  CanvasLocalNotifier &canvas() { return session.canvas(); }
  // Looks the measurement up in the open page on each call, so after a save it gives the current
  // one. A page must be open, and at() throws on an index past the end, for example index 1 once
  // the note is deleted.
  const CanvasMeasurement &stored(int i) {
    return providers.activePage.value()->measurements.at(std::size_t(i));
  }
  // The tool is chosen first because a point goes to whichever tool is active when it is added.
  void place(CanvasMeasurmentType tool, const std::vector<QPointF> &points) {
    canvas().setMode(tool);
    for (const QPointF &point : points)
      canvas().addPointAt(point);
  }
  // Saves what the save panel shows, as its Save button does.
  void save() {
    // Needs a measurement in the editing provider, put there by finishShapeIntoEditor or
    // editMeasurement. Without one the optional is empty and must not be dereferenced.
    SaveMeasurementEditorLogic editor({providers, canvas(), session.pageMeasurements(), snackbar},
                                      providers.editingMeasurement.value()->measurementType,
                                      providers.editingMeasurement.value());
    // The editor is a local object, so its save has to finish here, before the function returns
    // and destroys it.
    runTask(editor.saveMeasurement());
  }
  void openLabelEditor() {
    CanvasMeasurement draft = stored(0);
    // The draft has to differ from the stored label so that there is real unsaved text to save or
    // cancel.
    draft.label = "Hall 2";
    providers.measurementLabelEditor.set(MeasurementLabelEditorSession{stored(0), draft});
  }

  // What is left of a drawing or an editor.
  std::vector<std::string> leftovers() {
    // Returns names instead of a yes or no, so that a failed comparison with the empty list prints
    // exactly what stayed behind.
    const CanvasState &state = canvas().state();
    std::vector<std::string> left;
    const auto note = [&](bool holds, const char *what) {
      if (holds)
        left.emplace_back(what);
    };
    note(!state.currentLinePoints.empty(), "line points");
    note(!state.currentAreaPoints.empty(), "area points");
    note(!state.currentScalePoints.empty(), "scale points");
    note(state.inProgressCounterMeasurement.has_value(), "count draft");
    note(state.extraParentUid || state.extraLinearParentUid, "sub-area or run target");
    note(state.mode != CanvasMeasurmentType::idle, "a tool");
    note(providers.editingMeasurement.value().has_value(), "editing measurement");
    note(providers.draggableSheetMode.value() != MeasurementSheetMode::viewing, "save panel");
    note(providers.measurementLabelEditor.value().has_value(), "label editor");
    note(providers.measurementNoteEditor.value().has_value(), "note editor");
    // Walks the four lists through pointers to avoid copying them. A shape on the canvas with an
    // empty uid has not been stored, so it is a draft that outlived its ending.
    for (const auto *list :
         {&state.allLinearLines, &state.allAreaLines, &state.allCounterMarkers, &state.allNotes})
      for (const CanvasMeasurement &m : *list)
        note(m.uid.isEmpty(), "an unsaved shape");
    note(!session.localUndoRedo().state().undoList.empty(), "drawing history");
    return left;
  }
};

const std::vector<QPointF> kRoom = rectPoints(1000, 200, 300, 300);

} // namespace

// Each way a drawing or an editor ends: nothing of it is left, and a close has nothing to ask;
// until it ends a close asks.
TEST(CanvasEndings, NoDraftIsLeftAndACloseAsksOnlyWhileSomethingIsUnsaved) {
  // A case is a pair of steps, begin and end, and the checks between and after them are common to
  // all cases.
  struct Case {
    const char *what;
    std::function<void(DrawingRig &)> begin, end;
    int storedAfter; // of the page's 2
    // Only the scale calibration turns this off.
    bool asksBefore = true;
  };
  // Takes the drawing as far as the save panel without saving, which is the state discard starts
  // from.
  const auto done = [](DrawingRig &r) { finishShapeIntoEditor(r.session); };
  const auto doneAndSaved = [](DrawingRig &r) {
    finishShapeIntoEditor(r.session);
    r.save();
  };
  const auto discard = [](DrawingRig &r) { r.handlers.discard(); };
  const Case cases[] = {
      {"line saved",
       [&](DrawingRig &r) {
         // The finished line is a measurement of its own, so the page grows from 2 to 3.
         r.place(CanvasMeasurmentType::linearMeasurement, {{100, 900}, {500, 900}});
       },
       doneAndSaved, 3},
      {"line discarded",
       [&](DrawingRig &r) {
         r.place(CanvasMeasurmentType::linearMeasurement, {{100, 900}, {500, 900}});
         done(r);
       },
       discard, 2},
      {"line closed",
       [&](DrawingRig &r) {
         // Left with a single point and never finished, so the tool is closed directly and the
         // page stays at 2.
         r.place(CanvasMeasurmentType::linearMeasurement, {{100, 900}});
       },
       [](DrawingRig &r) { leaveTool(r.canvas()); }, 2},
      {"area saved", [&](DrawingRig &r) { r.place(CanvasMeasurmentType::areaMeasurement, kRoom); },
       doneAndSaved, 3},
      {"area discarded",
       [&](DrawingRig &r) {
         r.place(CanvasMeasurmentType::areaMeasurement, kRoom);
         done(r);
       },
       discard, 2},
      {"count saved",
       [&](DrawingRig &r) {
         r.place(CanvasMeasurmentType::countMarker, {{50, 50}, {80, 50}});
       },
       doneAndSaved, 3},
      {"count discarded",
       [&](DrawingRig &r) {
         r.place(CanvasMeasurmentType::countMarker, {{50, 50}});
         done(r);
       },
       discard, 2},
      {"count closed",
       [&](DrawingRig &r) {
         r.place(CanvasMeasurmentType::countMarker, {{50, 50}});
       },
       [](DrawingRig &r) { leaveTool(r.canvas()); }, 2},
      {"count kept by another tool",
       [&](DrawingRig &r) {
         // Begins exactly like the case above but ends in another way: choosing another tool
         // stores the count, giving 3, while closing the tool drops it, giving 2.
         r.place(CanvasMeasurmentType::countMarker, {{50, 50}});
       },
       [](DrawingRig &r) {
         r.canvas().setMode(CanvasMeasurmentType::linearMeasurement);
         // The line tool chosen a moment ago is itself a leftover until it is closed.
         leaveTool(r.canvas());
       },
       3},
      {"sub-area saved",
       [&](DrawingRig &r) {
         // A sub-area becomes part of the hall, not a measurement of its own, so the page still
         // holds 2 after the save.
         r.canvas().startExtraArea(r.stored(0), MeasurementRelation::subtract);
         for (const QPointF &point : rectPoints(200, 200, 100, 100))
           r.canvas().addPointAt(point);
       },
       doneAndSaved, 2},
      {"sub-area discarded",
       [&](DrawingRig &r) {
         r.canvas().startExtraArea(r.stored(0), MeasurementRelation::subtract);
         for (const QPointF &point : rectPoints(200, 200, 100, 100))
           r.canvas().addPointAt(point);
         done(r);
       },
       discard, 2},
      {"new note saved",
       [](DrawingRig &r) {
         r.canvas().createNoteDraftAt({400, 1000});
       },
       [](DrawingRig &r) { runTask(r.handlers.saveNoteEditor()); }, 3},
      {"new note cancelled",
       [](DrawingRig &r) {
         r.canvas().createNoteDraftAt({400, 1000});
       },
       [](DrawingRig &r) { r.handlers.cancelNoteEditor(); }, 2},
      {"new note deleted",
       [](DrawingRig &r) {
         // The note was never stored, so deleting it only drops the draft and the page keeps 2.
         // Deleting the stored note in the next case brings it to 1.
         r.canvas().createNoteDraftAt({400, 1000});
       },
       [](DrawingRig &r) { runTask(r.handlers.deleteNoteEditor()); }, 2},
      {"note edited and deleted", [](DrawingRig &r) { r.handlers.editMeasurement(r.stored(1)); },
       [](DrawingRig &r) { runTask(r.handlers.deleteNoteEditor()); }, 1},
      {"label saved", [](DrawingRig &r) { r.openLabelEditor(); },
       [](DrawingRig &r) { runTask(r.handlers.saveLabelEditor()); }, 2},
      {"label cancelled", [](DrawingRig &r) { r.openLabelEditor(); },
       [](DrawingRig &r) { r.handlers.cancelLabelEditor(); }, 2},
      {"saved measurement edited and saved",
       [](DrawingRig &r) { r.handlers.editMeasurement(r.stored(0)); },
       [&](DrawingRig &r) { r.save(); }, 2},
      {"saved measurement edited and discarded",
       [](DrawingRig &r) { r.handlers.editMeasurement(r.stored(0)); }, discard, 2},
      {"scale calibration cancelled",
       [](DrawingRig &r) {
         // A calibration point is no unsaved work, so a close doesn't ask, yet the point and the
         // tool must still be gone afterwards.
         r.canvas().startUniformScaleMode(14, std::nullopt, 0, std::nullopt);
         r.canvas().addPointAt({100, 100});
       },
       [](DrawingRig &r) { leaveTool(r.canvas()); }, 2, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh rig for each case keeps the stored count starting at 2 and the history empty.
    DrawingRig rig;
    c.begin(rig);
    // Checked before the ending as well, since a session that never reported unsaved work would
    // pass the check after it.
    EXPECT_EQ(rig.session.holdsUnsavedWork(), c.asksBefore) << "before it ends";
    c.end(rig);
    EXPECT_FALSE(rig.session.holdsUnsavedWork());
    EXPECT_EQ(rig.leftovers(), std::vector<std::string>{});
    EXPECT_EQ(int(rig.providers.activePage.value()->measurements.size()), c.storedAfter);
  }
}

// A write of another measurement under way does not stand for an editor's unsaved text; the
// editor's own write does.
TEST(CanvasEndings, AnEditorIsUnsavedUntilItsOwnWriteStarts) {
  DrawingRig rig;
  // The closed gate holds page writes back, which gives the test time to look at the session while
  // they are under way.
  rig.pageStore.measurementsGate.closed = true;
  // The task is kept, not awaited, because waiting for it here with the gate closed would never
  // end.
  auto other = rig.session.pageMeasurements().addMeasurement(
      linearRun({{100, 900}, {500, 900}}).copyWith({.uid = QString()}));
  rig.openLabelEditor();
  EXPECT_TRUE(rig.session.holdsUnsavedWork());
  // The answer changes as soon as the save is started, before anything has been written.
  auto label = rig.handlers.saveLabelEditor();
  EXPECT_FALSE(rig.session.holdsUnsavedWork()) << "its Save was pressed";
  // Both tasks wait on this gate, so it has to open before either is run to its end.
  rig.pageStore.measurementsGate.open();
  runTask(std::move(other));
  runTask(std::move(label));
  EXPECT_FALSE(rig.providers.measurementLabelEditor.value());
  // Equal to a default value means that no editor is still marked as writing once both writes are
  // done.
  EXPECT_EQ(rig.providers.editorWrites.value(), EditorWrites{});
}

// The project's system is imperial and the user's is metric, so the two can be told apart after
// the clear. A separate notifier is built over the rig's fakes because the user's system is given
// in the constructor.
TEST(CanvasNotifier, AClearedCanvasShowsTheUsersMeasurementSystem) {
  CanvasRig rig;
  CanvasNotifierMobile canvas(rig.providers, rig.localUndoRedo, rig.pageStore, rig.random,
                              MeasurementSystem::metric);
  canvas.applyProjectMeasurements({}, std::nullopt, MeasurementSystem::imperial);
  canvas.clearCanvas();
  EXPECT_EQ(canvas.state().measurementSystem, MeasurementSystem::metric);
}
