/*
 * Drives the logic behind the form that names, styles and saves a measurement, using a page list
 * and canvas over fakes. EditorRig opens a page, draws its measurements and builds an editor wired
 * as a screen would wire it. An edit in the form is previewed through the canvas and the
 * editingMeasurement holder, whose change comes back to the editor as its host measurement; the
 * form has to survive that loop without losing input. Saving writes to the active page, which the
 * tests read back together with the snackbar messages and the state of the holders.
 */
#include "canvas/model/save_measurement_editor_logic.h"
#include "canvas_fakes.h"
#include "test_support.h"

#include "sync/project_repo.h"

#include <gtest/gtest.h>

#include <set>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const std::vector<QPointF> kEditorSquare{{0, 0}, {100, 0}, {100, 100}, {0, 100}};

CanvasMeasurement area(const QString &uid, const QString &label = {}) {
  return CanvasMeasurement::create({.uid = uid,
                                    .label = label,
                                    .measurementType = CanvasMeasurmentType::areaMeasurement,
                                    .pointCount = 4,
                                    .points = kEditorSquare,
                                    .area = 10});
}

CanvasMeasurement count(const QString &uid, double radius) {
  return CanvasMeasurement::create({.uid = uid,
                                    .label = "Outlets",
                                    .measurementType = CanvasMeasurmentType::countMarker,
                                    .pointCount = 1,
                                    .points = {{5, 5}},
                                    .counterDotRadius = radius});
}

ProjectPage pageWith(std::vector<CanvasMeasurement> measurements) {
  ProjectPage page;
  page.uid = "P";
  page.projectUID = "p1";
  page.measurements = std::move(measurements);
  return page;
}

// The page list over a page holding `measurements`, drawn on the canvas.
struct EditorRig : PageListRig {
  // The list is copied into the page rather than moved, because the body needs it again for the
  // canvas.
  explicit EditorRig(std::vector<CanvasMeasurement> measurements)
      : PageListRig(pageWith(measurements)) {
    canvas.applyProjectMeasurements(measurements, std::nullopt, MeasurementSystem::imperial);
  }

  // An editor whose host shows the editing measurement, as the screens feed it.
  std::unique_ptr<SaveMeasurementEditorLogic> editor(CanvasMeasurmentType type,
                                                     std::optional<CanvasMeasurement> shown) {
    auto logic = std::make_unique<SaveMeasurementEditorLogic>(
        SaveMeasurementEditorLogic::Services{providers, canvas, pageList, snackbar}, type, shown);
    // The editor is the connection's context object, so Qt drops the connection when the editor is
    // destroyed and the raw pointer is not used after that. The lambda also captures the rig,
    // which must outlive the editor.
    QObject::connect(&providers.editingMeasurement, &StateHolderSignals::changed, logic.get(),
                     [this, raw = logic.get()] {
                       // An empty holder means editing has ended, as after a successful save, and
                       // is not passed on as a measurement to load.
                       if (providers.editingMeasurement.value())
                         raw->setHostMeasurement(providers.editingMeasurement.value());
                     });
    return logic;
  }
};

TEST(SaveMeasurementEditor, ANewMeasurementIsNamedAfterThoseOfItsType) {
  // Numbering goes by type: two areas make the next one Area 3, and the count on the page does not
  // make the first line anything but Linear 1.
  EditorRig rig({area("a1"), area("a2"), count("c1", 10)});
  EXPECT_EQ(rig.editor(CanvasMeasurmentType::areaMeasurement, std::nullopt)->name(), "Area 3");
  EXPECT_EQ(rig.editor(CanvasMeasurmentType::linearMeasurement, std::nullopt)->name(), "Linear 1");
  EditorRig empty({});
  const auto counts = empty.editor(CanvasMeasurmentType::countMarker, std::nullopt);
  EXPECT_EQ(counts->name(), "Count 1");
  EXPECT_EQ(counts->widthText(), "2.0");
  EXPECT_EQ(counts->fillText(), "50");
  EXPECT_EQ(counts->radiusText(), "32.0");
}

TEST(SaveMeasurementEditor, SteppersTakeTheNextOptionAboveOrBelow) {
  struct Case {
    const char *what;
    std::optional<double> width, opacity, radius;
    int step;
    int expected;
  };
  // A value between options moves to its neighbour: width 5 goes up to 8 or down to 4. Values at
  // or past an end stay in range, so 56 stays 56 and 100 comes down to 56. Fill is held as a
  // fraction and shown in percent, so 0.2 steps up to 25. The radius moves by one between 1 and
  // 99.
  const Case cases[] = {
      {"width", 4, {}, {}, +1, 8},      {"width", 56, {}, {}, +1, 56},
      {"width", 5, {}, {}, +1, 8},      {"width", 5, {}, {}, -1, 4},
      {"width", 100, {}, {}, -1, 56},   {"width", 1, {}, {}, -1, 1},
      {"fill", {}, 1.0, {}, +1, 100},   {"fill", {}, 0.25, {}, -1, 25},
      {"fill", {}, 0.2, {}, +1, 25},    {"radius", {}, {}, 99, +1, 99},
      {"radius", {}, {}, 1, -1, 1},     {"radius", {}, {}, 40, +1, 41},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << " " << c.step << " → " << c.expected);
    // A case with a radius needs a count; width and fill cases use an area.
    auto measurement = c.radius ? count("m", *c.radius) : area("m");
    if (c.width)
      measurement.outlineWidth = c.width;
    if (c.opacity)
      measurement.fillColorOpacity = c.opacity;
    EditorRig rig({measurement});
    auto editor = rig.editor(measurement.measurementType, measurement);
    if (c.width) {
      editor->stepWidth(c.step);
      EXPECT_EQ(editor->shownWidth(), c.expected);
      // The canvas previews the new width.
      EXPECT_EQ(rig.canvas.state().allAreaLines[0].outlineWidth, c.expected);
    } else if (c.opacity) {
      editor->stepOpacity(c.step);
      EXPECT_EQ(editor->shownFill(), c.expected);
    } else {
      editor->stepRadius(c.step);
      EXPECT_EQ(editor->shownRadius(), c.expected);
      // Nothing has set editingMeasurement in this rig before, so the value read here was
      // published by the step itself.
      EXPECT_EQ(rig.providers.editingMeasurement.value()->counterDotRadius, c.expected);
    }
  }
}

TEST(SaveMeasurementEditor, ABlankNameCannotBeSaved) {
  EditorRig rig({area("a1", "Hall")});
  auto editor = rig.editor(CanvasMeasurmentType::areaMeasurement, area("a1", "Hall"));
  EXPECT_TRUE(editor->canSave());
  // Spaces alone count as blank, so testing for an empty string would not be enough.
  editor->setName("   ");
  EXPECT_FALSE(editor->canSave());
}

// Every preview replaces the host's measurement; the form keeps what the user did.
TEST(SaveMeasurementEditor, ANewAreaKeepsItsStepsAndNameThroughThePreviews) {
  EditorRig rig({area("a1")});
  rig.canvas.setMode(CanvasMeasurmentType::areaMeasurement);
  for (const QPointF point : {QPointF(0, 0), QPointF(300, 0), QPointF(300, 300)})
    rig.canvas.addLinePoint(point);
  const auto draft = rig.canvas.finalizeCurrentShapeAsDraft();
  // Set before the editor exists, so the draft arrives through the constructor and the holder's
  // later changes are the previews.
  rig.providers.editingMeasurement.set(draft);
  auto editor = rig.editor(CanvasMeasurmentType::areaMeasurement, draft);
  // The draft itself is not counted: one stored area makes this one the second.
  ASSERT_EQ(editor->name(), "Area 2");
  editor->stepWidth(+1);
  editor->stepWidth(+1);
  editor->setName("Kitchen");
  // Comes after the name on purpose: this preview sends the measurement back to the editor, which
  // must not put the old name back over the typed one.
  editor->stepOpacity(+1);
  EXPECT_EQ(editor->name(), "Kitchen");

  runTask(editor->saveMeasurement());
  const auto &stored = rig.providers.activePage.value()->measurements;
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].label, "Kitchen");
  // Two steps up pass 3 and end at 4, so the second step started from the first one's result and
  // not from the draft's width.
  EXPECT_EQ(stored[1].outlineWidth, 4.0);
  EXPECT_EQ(stored[1].fillColorOpacity, 0.75);
  // A successful save ends editing: the holder is emptied and the sheet goes back to viewing.
  EXPECT_FALSE(rig.providers.editingMeasurement.value());
  EXPECT_EQ(rig.providers.draggableSheetMode.value(), MeasurementSheetMode::viewing);
  EXPECT_FALSE(editor->isSaving());
}

// Counts drawn and saved one after another on one page, as Done and Save leave them.
TEST(SaveMeasurementEditor, EachCountSavedInARowCountsOnlyItsOwnDots) {
  EditorRig rig({});
  // Runs on across the rounds and is not reset, so the dots sit at 50, 100, then 150, 200, then
  // 250 and no two coincide.
  double x = 0;
  for (const int dots : {2, 2, 1}) {
    SCOPED_TRACE(dots);
    rig.canvas.setMode(CanvasMeasurmentType::countMarker);
    // Dots left over from the round before would add up, and the saved counts would be 2, 4 and 5
    // instead of 2, 2 and 1.
    EXPECT_FALSE(rig.canvas.state().inProgressCounterMeasurement) << "a count starts empty";
    for (int i = 0; i < dots; ++i)
      rig.canvas.addPointAt({x += 50, 100});
    const auto draft = rig.canvas.finalizeCurrentShapeAsDraft();
    rig.providers.editingMeasurement.set(draft);
    auto editor = rig.editor(CanvasMeasurmentType::countMarker, draft);
    runTask(editor->saveMeasurement());
    EXPECT_FALSE(rig.canvas.state().inProgressCounterMeasurement);
  }
  const auto &stored = rig.providers.activePage.value()->measurements;
  ASSERT_EQ(stored.size(), 3u);
  std::vector<int> counted;
  std::set<QRgb> colours;
  for (const auto &count : stored) {
    counted.push_back(int(count.points.size()));
    // The colour is optional and is dereferenced here, so each saved count must have been given
    // one.
    colours.insert(count.outlineColor->rgba());
  }
  EXPECT_EQ(counted, (std::vector<int>{2, 2, 1}));
  EXPECT_EQ(colours.size(), 3u) << "each count has a colour of its own";
  EXPECT_EQ(rig.canvas.state().allCounterMarkers.size(), 3u);
}

TEST(SaveMeasurementEditor, AnotherMeasurementReloadsTheForm) {
  EditorRig rig({area("a1", "Hall"), area("a2", "Porch")});
  auto editor = rig.editor(CanvasMeasurmentType::areaMeasurement, area("a1", "Hall"));
  editor->setName("Typed");
  // The same uid with another width is treated as a preview, so the typed name stays. A different
  // uid, as below, is another measurement and replaces the form's contents.
  editor->setHostMeasurement(area("a1", "Hall").copyWith({.outlineWidth = 8.0}));
  EXPECT_EQ(editor->name(), "Typed");
  editor->setHostMeasurement(area("a2", "Porch"));
  EXPECT_EQ(editor->name(), "Porch");
  EXPECT_EQ(editor->uid(), "a2");
}

TEST(SaveMeasurementEditor, ALoadDoesNotCarryTheLastFillColourOver) {
  auto coloured = area("a1", "Hall");
  coloured.fillColor = QColor(Qt::red);
  EditorRig rig({coloured, area("a2", "Porch")});
  auto editor = rig.editor(CanvasMeasurmentType::areaMeasurement, coloured);
  EXPECT_EQ(editor->fillColor(), QColor(Qt::red));
  // The second area has no fill colour of its own. The form must fall back to its default here
  // instead of keeping the red it loaded first.
  editor->setHostMeasurement(area("a2", "Porch"));
  EXPECT_EQ(editor->fillColor(), QColor::fromRgba(SaveMeasurementEditorLogic::kDefaultFill));
}

TEST(SaveMeasurementEditor, ACompositeDraftUpdatesItsParent) {
  EditorRig rig({area("a1", "Hall")});
  // The draft has neither uid nor name; parentUid is its only link to a stored measurement. The
  // editor takes both from that parent, so saving replaces a1 in place and the page still holds
  // one measurement.
  auto composite = area("", "");
  composite.parentUid = "a1";
  auto editor = rig.editor(CanvasMeasurmentType::areaMeasurement, composite);
  EXPECT_EQ(editor->name(), "Hall");
  EXPECT_EQ(editor->uid(), "a1");
  editor->setName("Hall and bay");
  runTask(editor->saveMeasurement());
  const auto &stored = rig.providers.activePage.value()->measurements;
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].uid, "a1");
  EXPECT_EQ(stored[0].label, "Hall and bay");
}

TEST(SaveMeasurementEditor, ACompositeDraftWithoutItsParentLeavesTheFormEmpty) {
  EditorRig rig({area("a1", "Hall")});
  auto composite = area("");
  // No measurement on the page has this uid, so there is nothing to take a name or style from. The
  // editor records the reason in loadError, leaves its fields empty and refuses to save.
  composite.parentUid = "gone";
  auto editor = rig.editor(CanvasMeasurmentType::areaMeasurement, composite);
  EXPECT_EQ(editor->loadError(), "[_load] composite draft but parentUid=gone missing");
  EXPECT_EQ(editor->name(), "");
  EXPECT_EQ(editor->widthText(), "");
  EXPECT_FALSE(editor->canSave());
}

// The ids are parameters so that tests can make them clash or leave one empty. The second part has
// no name, which the form reports as an empty string.
CanvasMeasurement twoParts(const QString &firstId, const QString &secondId) {
  const std::vector<QPointF> bay{{100, 0}, {120, 0}, {120, 20}};
  auto measurement = area("a1", "Hall");
  measurement.parts = {
      MeasurementPart::create({.points = kEditorSquare, .metric = 10, .id = firstId, .name = "Main"}),
      MeasurementPart::create({.points = bay, .relation = MeasurementRelation::add, .metric = 2,
                               .id = secondId})};
  // The second part is added to the first, so the total is 10 + 2 = 12.
  measurement.area = 12;
  return measurement;
}

TEST(SaveMeasurementEditor, PartNamesAreSavedAndABlankOneShowsTheDefault) {
  const auto measurement = twoParts("p1", "p2");
  EditorRig rig({measurement});
  auto editor = rig.editor(CanvasMeasurmentType::areaMeasurement, measurement);
  const auto parts = editor->parts();
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->components.size(), 2u);
  EXPECT_EQ(editor->partName("p1"), "Main");
  EXPECT_EQ(editor->partName("p2"), "");

  // Focusing a part's field highlights that part, identified by the measurement's uid and the
  // part's id. The highlight must be gone once the save is done.
  editor->setPartFocused("p2", true);
  EXPECT_EQ(rig.providers.highlightedMeasurementPart.value(), (MeasurementPartRef{"a1", "p2"}));
  // A name of spaces removes the stored one, so the saved part has no name at all rather than a
  // blank one.
  editor->setPartName("p1", "  ");
  editor->setPartName("p2", "Bay");
  runTask(editor->saveMeasurement());
  const auto &saved = rig.providers.activePage.value()->measurements[0];
  EXPECT_FALSE(saved.parts[0].name);
  EXPECT_EQ(saved.parts[1].name, "Bay");
  EXPECT_FALSE(rig.providers.highlightedMeasurementPart.value());
}

TEST(SaveMeasurementEditor, AmbiguousPartIdsHideTheParts) {
  // Part names are looked up by id, so two equal ids or an empty one cannot tell the parts apart.
  // parts() then returns nothing, while the rest of the form keeps working, as the width step
  // shows.
  for (const auto &ids : {std::pair<QString, QString>{"p", "p"}, {"", "p2"}}) {
    const auto measurement = twoParts(ids.first, ids.second);
    EditorRig rig({measurement});
    auto editor = rig.editor(CanvasMeasurmentType::areaMeasurement, measurement);
    EXPECT_FALSE(editor->parts()) << ids.first.toStdString() << "/" << ids.second.toStdString();
    editor->stepWidth(+1);
    EXPECT_EQ(editor->shownWidth(), 3);
  }
}

// A stale save and one into a page deleted on another device (whose writer said so) add no
// message; another failure shows its text in words, never an exception's dump. The deletion
// closes the editor.
TEST(SaveMeasurementEditor, AStaleSaveIsSilentAndAnotherFailureShowsItsText) {
  struct Case {
    std::function<void()> fail;
    std::optional<QString> shown;
    bool closes = false;
  };
  const Case cases[] = {
      {[] { throw PageWriteRejected("stale", true); }, std::nullopt},
      {[] { throw std::runtime_error("disk full"); }, "Unable to save measurement: disk full"},
      {[] { throw VersionedSyncException(VersionedSyncErrorReason::notFound, {}, "not-found"); },
       "Unable to save measurement: It no longer exists on the server"},
      {[] { throw DeletedElsewhere(DeletedElsewhere::Kind::page); }, std::nullopt, true},
  };
  for (const Case &c : cases) {
    EditorRig rig({area("a1", "Hall")});
    // The store throws from inside the write, so each failure reaches the editor while its save is
    // running.
    rig.pageStore.onMeasurementsWrite = [&](const ProjectPage &, const QString &) { c.fail(); };
    rig.providers.editingMeasurement.set(area("a1", "Hall"));
    auto editor = rig.editor(CanvasMeasurmentType::areaMeasurement, area("a1", "Hall"));
    editor->setName("Renamed");
    runTask(editor->saveMeasurement());
    std::vector<QString> errors;
    // Only messages with this prefix are collected, so a message posted by another part of the
    // save does not disturb the comparison.
    for (const QString &text : rig.snackbar.messages())
      if (text.startsWith("Unable to save measurement"))
        errors.push_back(text);
    EXPECT_EQ(errors, c.shown ? std::vector<QString>{*c.shown} : std::vector<QString>{});
    EXPECT_FALSE(editor->isSaving());
    // A failed save keeps the typed name and ends the saving state, so the user can try again.
    EXPECT_EQ(editor->name(), "Renamed");
    // The holder is emptied only in the case of the deleted page; after the other failures the
    // measurement stays open for editing.
    EXPECT_EQ(!rig.providers.editingMeasurement.value(), c.closes);
  }
}

TEST(SaveMeasurementEditor, NoSourceOrAnotherTypeCannotBeSaved) {
  EditorRig rig({area("a1", "Hall")});
  // The editor is made for lines but shown an area. That mismatch must stop the save before it
  // reaches the store, with one message and no write.
  auto editor = rig.editor(CanvasMeasurmentType::linearMeasurement, area("a1", "Hall"));
  runTask(editor->saveMeasurement());
  EXPECT_EQ(rig.snackbar.messages(),
            std::vector<QString>{"Unable to save measurement. Please try again."});
  EXPECT_TRUE(rig.pageStore.measurementWrites.empty());
}

} // namespace
