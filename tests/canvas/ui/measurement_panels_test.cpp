/*
 * Drives the label, note and save side panels with simulated clicks and key presses, then checks
 * what they emit or display. The label and note panels are built from a bare measurement and
 * watched through a QSignalSpy on `changed`, whose argument is the edited measurement. The save
 * panel works against a PageListRig: its canvas is given the page's measurements before the panel
 * is built. The last test changes the canvas under an open panel to check the way back, from
 * canvas to panel. Tests ending in `Look` build their panels inside walkScreen under a screenshot
 * name.
 */
#include "app/ui/primary_button.h"
#include "canvas/model/save_measurement_editor_logic.h"
#include "canvas/ui/measurement_label_side_panel.h"
#include "canvas/ui/measurement_panel_parts.h"
#include "canvas/ui/measurement_value_chip.h"
#include "canvas/ui/note_side_panel.h"
#include "canvas/ui/save_measurement_side_panel_web.h"
#include "canvas_fakes.h"
#include "geometry/measurement_breakdown.h"
#include "geometry/measurement_utils.h"
#include "measurement_fixtures.h"
#include "measurement_samples.h"
#include "measurement_screenshots.h"
#include "screen_checks.h"
#include "test_support.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The room spans (0, 0) to (200, 100), so its middle is (100, 50); the label position expected
// after a key press is measured from there.
CanvasMeasurement panelArea(const QString &uid = "a1") { return sampleRoom(uid, "Living room"); }

// Needs at least one recorded signal, because `last()` on an empty spy has nothing to return.
// Callers that can't be sure check the count first.
CanvasMeasurement lastChange(const QSignalSpy &spy) {
  return spy.last().at(0).value<CanvasMeasurement>();
}

TEST(MeasurementLabelSidePanel, KeysAndTypedSizesChangeTheLabel) {
  MeasurementLabelSidePanel panel(panelArea(), MeasurementSystem::imperial, std::nullopt);
  QSignalSpy changes(&panel, &MeasurementLabelSidePanel::changed);
  QTest::keyClick(&panel, Qt::Key_Left, Qt::ShiftModifier);
  ASSERT_EQ(changes.count(), 1);
  // Shift+Left ends 10 units left of the room's middle: 100 - 10 = 90, with y still 50.
  EXPECT_EQ(lastChange(changes).labelConfig.position, QPointF(90, 50));
  // The first edit shows the hidden label.
  EXPECT_TRUE(lastChange(changes).labelConfig.show);

  struct Case {
    const char *typed;
    std::optional<double> size;
  };
  // Sizes are held within 8 to 72, so "100" ends at 72 and "4" at 8. Text that is no number must
  // emit nothing.
  const Case cases[] = {{"100", 72.0}, {"4", 8.0}, {"abc", std::nullopt}};
  for (const Case &c : cases) {
    // Counted before the field is cleared, so for "abc" neither the emptying nor the letters may
    // emit a change.
    const int before = changes.count();
    panel.fontSizeField()->clear();
    QTest::keyClicks(panel.fontSizeField(), c.typed);
    if (c.size) {
      EXPECT_EQ(lastChange(changes).labelConfig.fontSize, c.size) << c.typed;
    } else {
      EXPECT_EQ(changes.count(), before) << c.typed;
    }
  }
}

TEST(MeasurementLabelSidePanel, SaveRunsOnceAtATime) {
  MeasurementLabelSidePanel panel(panelArea(), MeasurementSystem::imperial, std::nullopt);
  Gate gate;
  // The closed gate holds the first save open, so the second click lands while it is still
  // running.
  gate.closed = true;
  int saves = 0;
  panel.setSaveHandler([&]() -> QCoro::Task<void> {
    ++saves;
    co_await qCoro(&gate, &Gate::opened);
  });
  auto *save = panel.findChild<PrimaryButton *>();
  save->click();
  EXPECT_TRUE(panel.isSaving());
  // This click has to be dropped; if it started another save, `saves` would reach 2.
  save->click();
  gate.open();
  ASSERT_TRUE(test::waitUntil([&] { return !panel.isSaving(); }));
  EXPECT_EQ(saves, 1);
}

TEST(NoteSidePanel, StepperLimitsAndPresets) {
  auto note = CanvasMeasurement::create({.uid = "n1",
                                         .label = "Note",
                                         .measurementType = CanvasMeasurmentType::note,
                                         .pointCount = 1,
                                         .points = {{10, 10}}});
  // Starts at the upper limit, so the step up must leave 72.
  note.noteConfig.fontSize = 72;
  NoteSidePanel panel(note);
  QSignalSpy changes(&panel, &NoteSidePanel::changed);
  panel.fontSizeUp()->click();
  // The spy is empty until this click, so the panel has to emit `changed` even when the limit
  // keeps the size as it was.
  EXPECT_EQ(lastChange(changes).noteConfig.fontSize, 72);
  // Calls the combo box's signal directly, as if the user had picked the entry. This doesn't move
  // the box's current index.
  panel.presetBox()->activated(panel.presetBox()->findText("Small"));
  EXPECT_EQ(lastChange(changes).noteConfig.fontSize, 12);
  panel.presetBox()->activated(panel.presetBox()->findText("Medium"));
  EXPECT_EQ(lastChange(changes).noteConfig.fontSize, 14);
  note.noteConfig.fontSize = 8;
  // Swaps the note in the open panel for one at the lower limit. The last emitted size was 14, so
  // reading 8 below proves that a new signal came.
  panel.setMeasurement(note);
  panel.fontSizeDown()->click();
  EXPECT_EQ(lastChange(changes).noteConfig.fontSize, 8);
}

TEST(MeasurementPanelsLook, Screens) {
  walkScreen(measurementShot("label_panel"), [](QWidget &window) {
    auto area = panelArea();
    area.labelConfig.show = true;
    auto *panel = new MeasurementLabelSidePanel(area, MeasurementSystem::imperial, Scale{});
    panel->setFixedWidth(380);
    // The layout gives the panel to the window, which then deletes it; that is why it is created
    // with `new` and not on the stack.
    window.layout()->addWidget(panel);
  });
  walkScreen(measurementShot("note_panel"), [](QWidget &window) {
    auto note = CanvasMeasurement::create({.uid = "n1",
                                           .label = "Note",
                                           .measurementType = CanvasMeasurmentType::note,
                                           .pointCount = 1,
                                           .points = {{10, 10}}});
    note.noteConfig.content = "Check the door widths on site";
    auto *panel = new NoteSidePanel(note);
    panel->setFixedWidth(380);
    window.layout()->addWidget(panel);
  });
}

TEST(SaveMeasurementSidePanelWebLook, NewAndEditingScreens) {
  // Both rounds have the same area on the page; only the last constructor argument tells the panel
  // whether it edits that area or starts a new one.
  for (const bool editing : {false, true}) {
    PageListRig rig([&] {
      ProjectPage page;
      page.uid = "P";
      page.projectUID = "p1";
      page.measurements = {panelArea()};
      return page;
    }());
    rig.canvas.applyProjectMeasurements({panelArea()}, std::nullopt, MeasurementSystem::imperial);
    walkScreen(measurementShot(editing ? "save_panel_editing" : "save_panel_new"), [&](QWidget &window) {
      auto *panel = new SaveMeasurementSidePanelWeb(
          {rig.providers, rig.canvas, rig.pageList, rig.snackbar},
          CanvasMeasurmentType::areaMeasurement,
          editing ? std::optional(panelArea()) : std::nullopt);
      panel->setFixedWidth(380);
      window.layout()->addWidget(panel);
      // The page already holds one area, so a new one is offered the name "Area 2".
      EXPECT_EQ(panel->nameField()->text(), editing ? "Living room" : "Area 2");
      // The header is taller for a saved measurement; the chip shows the total being saved.
      EXPECT_EQ(panel->findChild<MeasurementPanelCard *>()->header()->minimumHeight(),
                editing ? SaveMeasurementSidePanelWeb::kEditingHeaderHeight
                        : SaveMeasurementSidePanelWeb::kHeaderHeight);
      // `isVisibleTo` asks whether the chip would show if the panel did, so the answer doesn't
      // depend on the window being on screen yet.
      EXPECT_EQ(panel->valueChip()->isVisibleTo(panel), editing);
      if (editing)
        EXPECT_EQ(panel->valueChip()->text(),
                  MeasurementUtils::formatArea(MeasurementSystem::imperial, *panelArea().area));
      panel->borderRow()->plusButton()->click();
      EXPECT_EQ(panel->borderRow()->valueText(), "3px");
      // A name of only spaces counts as empty. "Hall" is typed after the space, so the field holds
      // " Hall" and saving is allowed again.
      panel->nameField()->clear();
      QTest::keyClicks(panel->nameField(), " ");
      EXPECT_FALSE(panel->saveButton()->isEnabled());
      QTest::keyClicks(panel->nameField(), "Hall");
      EXPECT_TRUE(panel->saveButton()->isEnabled());
    });
  }
}

// A 200 × 100 room with a 40 × 40 bay added at its top right, as parts "m" and "b".
CanvasMeasurement areaWithABay(std::optional<QString> bayName) {
  // 100 square units make one square foot: the room's 20,000 give 200 and the bay's 1,600 give 16.
  const std::vector<QPointF> room{{0, 0}, {200, 0}, {200, 100}, {0, 100}};
  const std::vector<QPointF> bay{{200, 0}, {240, 0}, {240, 40}, {200, 40}};
  auto area = panelArea();
  area.parts = {MeasurementPart::create({.points = room, .metric = 200, .id = QStringLiteral("m")}),
                MeasurementPart::create({.points = bay,
                                         .relation = MeasurementRelation::add,
                                         .metric = 16,
                                         .id = QStringLiteral("b"),
                                         .name = std::move(bayName)})};
  // Replaces the 240 of the sample room with the sum of the parts, 200 + 16.
  area.area = 216;
  return area;
}

TEST(SaveMeasurementSidePanelWebLook, PartsScreen) {
  const auto area = areaWithABay("Bay window");
  ProjectPage page;
  page.uid = "P";
  page.projectUID = "p1";
  page.measurements = {area};
  PageListRig rig(page);
  rig.canvas.applyProjectMeasurements({area}, std::nullopt, MeasurementSystem::imperial);
  walkScreen(measurementShot("save_panel_parts"), [&](QWidget &window) {
    auto *panel = new SaveMeasurementSidePanelWeb(
        {rig.providers, rig.canvas, rig.pageList, rig.snackbar},
        CanvasMeasurmentType::areaMeasurement, area);
    panel->setFixedWidth(380);
    window.layout()->addWidget(panel);
    const auto fields = panel->findChildren<QLineEdit *>();
    // Parts are numbered from 1 in the accessible names, so the bay at index 1 is "part 2".
    const auto bayField = std::find_if(fields.begin(), fields.end(), [](QLineEdit *field) {
      return field->accessibleName() == "Name of part 2";
    });
    ASSERT_NE(bayField, fields.end());
    EXPECT_EQ((*bayField)->text(), "Bay window");
  });
}

// A vertex dragged on the canvas while the editor is open: the part's line shows its new value,
// and the name typed into its field stays.
TEST(SaveMeasurementSidePanelWeb, PartLinesFollowAVertexDraggedWhileTheEditorIsOpen) {
  // The bay has no name here, so the text in its field at the end can only be what the test typed.
  const auto area = areaWithABay(std::nullopt);
  ProjectPage page;
  page.uid = "P";
  page.projectUID = "p1";
  page.measurements = {area};
  PageListRig rig(page);
  // At 0.1 per unit, 1,600 square units come to 1,600 × 0.01 = 16, which agrees with the value
  // stored in the bay.
  rig.canvas.applyProjectMeasurements({area}, uniformScale(0.1), MeasurementSystem::imperial);
  rig.providers.draggableSheetMode.set(MeasurementSheetMode::editing);
  SaveMeasurementSidePanelWeb panel({rig.providers, rig.canvas, rig.pageList, rig.snackbar},
                                    CanvasMeasurmentType::areaMeasurement, area);
  // Collects the labels anew on each call, so it also sees labels the panel has replaced since.
  const auto shown = [&panel] {
    QStringList texts;
    for (const QLabel *label : panel.findChildren<QLabel *>())
      texts << label->text();
    return texts;
  };
  const auto added = [](double squareFeet) {
    return measurementSignedQuantity(CanvasMeasurmentType::areaMeasurement,
                                     MeasurementSystem::imperial, squareFeet);
  };
  // With its corner at (280, 0) the bay is a trapezoid with sides of 80 and 40 and a height of 40:
  // (80 + 40) / 2 × 40 = 2,400 square units, or 24.
  const QString before = added(16), after = added(24);
  // Without this check the later one, that the old value is gone, could pass on a text that was
  // never there.
  ASSERT_TRUE(shown().contains(before)) << shown().join(" | ").toStdString();
  const auto fields = panel.findChildren<QLineEdit *>();
  const auto bayField = std::find_if(fields.begin(), fields.end(), [](QLineEdit *field) {
    return field->accessibleName() == "Name of part 2";
  });
  ASSERT_NE(bayField, fields.end());
  QTest::keyClicks(*bayField, "Bay");

  // The bay's top-right corner 40 units further right: 16 sq ft become 24.
  rig.canvas.startDragging(PointSelection{.shapeIndex = 0,
                                          .partIndex = 1,
                                          .pointIndex = 1,
                                          .isArea = true,
                                          .mode = CanvasMeasurmentType::areaMeasurement});
  rig.canvas.updateDraggingPoint({280, 0});
  rig.canvas.stopDragging();
  // Confirms that the canvas moved the point, so a failure below lies in the panel and not in the
  // drag.
  ASSERT_EQ(rig.canvas.state().allAreaLines.at(0).parts.at(1).points.at(1), QPointF(280, 0));
  EXPECT_TRUE(shown().contains(after)) << shown().join(" | ").toStdString();
  EXPECT_FALSE(shown().contains(before));
  // Reads the same field object as before the drag, so the refresh must keep the widget and not
  // only its text.
  EXPECT_EQ((*bayField)->text(), "Bay");
}

} // namespace
