/*
 * Tests the form that names and styles a measurement and stores it in the open page. Each test
 * builds a rig whose page and canvas start from the same measurements, gives the form the rig's
 * services, works its widgets, and reads the outcome from the providers, the canvas state or the
 * form's signal and callback. The rig is declared before the form, so the form is destroyed first.
 * The last test draws the form at several widths for screenshots.
 */
#include "app/ui/primary_button.h"
#include "canvas/ui/measurement_panel_parts.h"
#include "canvas/ui/measurement_value_chip.h"
#include "canvas/ui/save_measurement_view.h"
#include "canvas_fakes.h"
#include "measurement_samples.h"
#include "measurement_screenshots.h"
#include "screen_checks.h"
#include "test_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

CanvasMeasurement hall(const QString &uid = "a1") { return sampleRoom(uid, "Hall"); }

// A count of two markers. The test for adding markers looks for the default uid "c1" in the canvas
// state.
CanvasMeasurement outlets(const QString &uid = "c1") {
  return CanvasMeasurement::create({.uid = uid,
                                    .label = "Outlets",
                                    .measurementType = CanvasMeasurmentType::countMarker,
                                    .pointCount = 2,
                                    .points = {{5, 5}, {40, 40}},
                                    .outlineColor = QColor(0xFAB400),
                                    .counterDotRadius = 32});
}

// The open page holding `measurements`, drawn on the canvas.
struct ViewRig : PageListRig {
  // The base class needs the finished page before the body runs, so a lambda called on the spot
  // builds it. The lambda copies the vector instead of moving it, because the body still passes it
  // to the canvas.
  explicit ViewRig(std::vector<CanvasMeasurement> measurements)
      : PageListRig([&] {
          ProjectPage page;
          page.uid = "P";
          page.projectUID = "p1";
          page.measurements = measurements;
          return page;
        }()) {
    canvas.applyProjectMeasurements(measurements, std::nullopt, MeasurementSystem::imperial);
  }
  SaveMeasurementEditorLogic::Services services() {
    return {providers, canvas, pageList, snackbar};
  }
};

TEST(SaveMeasurementView, TitleAndButtonsFollowTheType) {
  struct Case {
    CanvasMeasurmentType type;
    QString title;
    bool addMarker;
  };
  // A note has no title of its own and reads "Area". The fill row goes by isAreaType and not by
  // the title, so the two are checked apart.
  const Case cases[] = {{CanvasMeasurmentType::linearMeasurement, "Linear", false},
                        {CanvasMeasurmentType::countMarker, "Counter", true},
                        {CanvasMeasurmentType::areaMeasurement, "Area", false},
                        {CanvasMeasurmentType::note, "Area", false}};
  for (const Case &c : cases) {
    ViewRig rig({});
    // Without a measurement the form opens for a new one; the empty braces leave out the discard
    // callback.
    SaveMeasurementView view(rig.services(), c.type, std::nullopt, {});
    EXPECT_EQ(SaveMeasurementView::titleFor(c.type), c.title);
    EXPECT_EQ(view.accessibleName(), c.title);
    EXPECT_EQ(view.addMarkerButton() != nullptr, c.addMarker) << c.title.toStdString();
    EXPECT_EQ(view.radiusRow() != nullptr, c.type == CanvasMeasurmentType::countMarker);
    EXPECT_EQ(view.fillRow() != nullptr, isAreaType(c.type));
  }
}

TEST(SaveMeasurementView, SaveStoresTheFormAndCloseDiscards) {
  ViewRig rig({hall()});
  int discards = 0;
  SaveMeasurementView view(rig.services(), CanvasMeasurmentType::areaMeasurement, hall(),
                           [&] { ++discards; });
  QSignalSpy saved(&view, &SaveMeasurementView::saved);
  EXPECT_EQ(view.nameField()->text(), "Hall");
  view.nameField()->clear();
  // Two spaces do not count as a name. They stay in the field, so the next typing makes it "
  // Entrance hall", and the stored label without them shows that the form trims what it saves.
  QTest::keyClicks(view.nameField(), "  ");
  EXPECT_FALSE(view.saveButton()->isEnabled());
  QTest::keyClicks(view.nameField(), "Entrance hall");
  view.borderRow()->plusButton()->click();
  ASSERT_TRUE(view.saveButton()->isEnabled());
  view.saveButton()->click();
  // Saving finishes later than the click, so the page is read only after the signal has come.
  ASSERT_TRUE(test::waitUntil([&] { return saved.count() == 1; }));
  const auto &stored = rig.providers.activePage.value()->measurements;
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].label, "Entrance hall");
  // The single press on the plus button has to show in the stored border width, not just in the
  // form.
  EXPECT_EQ(stored[0].outlineWidth, 3.0);
  EXPECT_EQ(rig.providers.draggableSheetMode.value(), MeasurementSheetMode::viewing);
  // Saving must not run the discard callback; the close button does, and exactly once.
  EXPECT_EQ(discards, 0);
  view.closeButton()->click();
  EXPECT_EQ(discards, 1);
}

TEST(SaveMeasurementView, AddMarkerResumesCountingTheEditedCount) {
  ViewRig rig({outlets()});
  // The providers are put in the state of an edit under way, so that the later change of the sheet
  // mode from editing to viewing is the button's doing.
  rig.providers.editingMeasurement.set(outlets());
  rig.providers.draggableSheetMode.set(MeasurementSheetMode::editing);
  SaveMeasurementView view(rig.services(), CanvasMeasurmentType::countMarker, outlets(), {});
  ASSERT_NE(view.addMarkerButton(), nullptr);
  view.addMarkerButton()->click();
  const CanvasState &state = rig.canvas.state();
  EXPECT_EQ(state.mode, CanvasMeasurmentType::countMarker);
  ASSERT_TRUE(state.inProgressCounterMeasurement.has_value());
  // The uid of the edited count shows that the canvas took up that count again and did not start
  // another.
  EXPECT_EQ(state.inProgressCounterMeasurement->uid, "c1");
  EXPECT_EQ(rig.providers.draggableSheetMode.value(), MeasurementSheetMode::viewing);
}

TEST(SaveMeasurementViewLook, Screens) {
  struct Case {
    const char *name;
    CanvasMeasurement measurement;
    int width;
  };
  const Case cases[] = {{"save_view_area_phone", hall(), 390},
                        {"save_view_count_phone", outlets(), 390},
                        {"save_view_area_tablet_card", hall(), 720}};
  for (const Case &c : cases) {
    ViewRig rig({c.measurement});
    rig.providers.editingMeasurement.set(c.measurement);
    walkScreen(measurementShot(c.name),
               [&](QWidget &window) {
                 // The builder makes a new view for each window it is handed, and adding it to the
                 // window's layout hands the view to that window.
                 auto *view = new SaveMeasurementView(rig.services(), c.measurement.measurementType,
                                                      c.measurement, [] {});
                 // The view is 24 narrower than its window: 366 in a 390 window and 696 in a 720
                 // one.
                 view->setFixedWidth(c.width - 24);
                 window.layout()->addWidget(view);
               },
               {c.width, 460});
  }
}

} // namespace
