/*
 * Drives the scale sheets, the phone's tool row and the touch measuring panel with real clicks
 * over an open page. The widgets share the fixture's session: a click changes the canvas state or
 * the providers, and the tests read the result there or in another widget. The fixture registers a
 * viewport and places the crosshair first, because the panel adds its points at the crosshair and
 * not where the finger is. The last test lays the row and the panel out at two widths and takes
 * pictures in both themes.
 */
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/home_notifier.h"
#include "canvas/ui/canvas_measure_tool_panel.h"
#include "canvas/ui/directional_pad.h"
#include "canvas/ui/measurement_value_chip.h"
#include "canvas/ui/scale_sheets.h"
#include "canvas/ui/scale_toolbar_row.h"
#include "canvas_fakes.h"
#include "measurement_fixtures.h"
#include "screen_checks.h"
#include "shared/ui/toolbar_button.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The phone's tool row and the touch tool panel over an open page.
class TouchToolsTest : public ::testing::Test, protected SessionRig {
protected:
  TouchToolsTest() {
    AppTheme::light().apply();
    runTask(session.openPage(Project{}, planPage("g1", {}), {}, {}));
    // The viewport is registered before the crosshair is updated, so the crosshair has a view to
    // be placed in. The registration is kept in a member and so lasts as long as the test.
    viewport = session.canvas().registerViewport([] { return QSizeF(390, 600); });
    session.canvas().updateCrosshairPosition();
  }

  CanvasLocalNotifier &canvas() { return session.canvas(); }
  void setScale() {
    // Passes an empty list of measurements along with the scale, which suits the callers because
    // none of them has a saved shape at that point.
    canvas().applyProjectMeasurements({}, uniformScale(0.05), MeasurementSystem::imperial);
  }

  HomeNotifier home{session.canvas()};
  ViewportRegistration viewport;
};

// A sheet-like column as the phone shows it, `width` wide.
std::unique_ptr<QWidget> sheetWith(QWidget *content, int width) {
  auto sheet = std::make_unique<QWidget>();
  sheet->setAutoFillBackground(true);
  // The callback holds the plain widget pointer. It stays valid after the return, as moving the
  // unique_ptr to the caller doesn't move the widget itself.
  followTheme(sheet.get(), [page = sheet.get()] {
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, AppTheme::current().surface);
    page->setPalette(palette);
  });
  auto *column = new QVBoxLayout(sheet.get());
  column->setContentsMargins(20, 16, 20, 16);
  // The layout makes `content` a child of the sheet, so the caller must not delete it separately.
  column->addWidget(content);
  sheet->setFixedWidth(width);
  return sheet;
}

// The visible modal child of `window` of type T, or null.
template <typename T> T *openIn(QWidget &window) {
  // findChildren also returns hidden widgets, so a sheet that was closed but not yet deleted would
  // be found without the visibility check. If several are visible, the first one found is
  // returned.
  for (T *found : window.findChildren<T *>())
    if (found->isVisible())
      return found;
  return nullptr;
}

} // namespace

TEST_F(TouchToolsTest, ALockedOptionSheetTakesPressesAndOpensNothing) {
  QWidget window;
  window.resize(390, 844);
  window.show();
  for (const bool locked : {true, false}) {
    auto *sheet = new SetScaleOptionSheet({session, snackbar}, nullptr, locked);
    Methods::openAdaptiveModal(&window, sheet);
    settleScreen();
    EXPECT_EQ(sheet->isLocked(), locked);
    EXPECT_EQ(sheet->pointsTile()->objectName(), "scale_points_option");
    // Clicks whatever lies on top at the middle of the tile, as a finger would. A click sent
    // straight to the tile would bypass anything laid over it and prove nothing about the lock.
    const QPoint onTile = sheet->pointsTile()->mapTo(sheet, sheet->pointsTile()->rect().center());
    QWidget *under = sheet->childAt(onTile);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(sheet, onTile));
    settleScreen();
    EXPECT_EQ(openIn<SetCanvasScaleFormView>(window) != nullptr, !locked);
    // Closes every overlay still open, so that the unlocked round starts with an empty window. The
    // screen has to settle after each one, or the loop could find the same overlay again while it
    // is still visible.
    while (ModalOverlay *open = openIn<ModalOverlay>(window)) {
      open->finish({});
      settleScreen();
    }
  }
}

TEST_F(TouchToolsTest, TheScaleFormLeadsWithABackButtonOnPhonesOnly) {
  const MobileTarget mobile;
  for (const auto &[size, phone] :
       {std::pair{QSize(390, 844), true}, std::pair{QSize(1024, 1366), false}}) {
    QWidget window;
    window.resize(size);
    window.show();
    openScaleForm(&window, {session, snackbar}, ScaleFormMode::calibrateByPoints, nullptr);
    settleScreen();
    auto *form = openIn<SetCanvasScaleFormView>(window);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->backButton()->isVisible(), phone);
    EXPECT_EQ(form->closeButton()->isVisible(), !phone);
    // Just one of the two buttons is visible at each size, and that one has to close the form.
    QTest::mouseClick(phone ? form->backButton() : form->closeButton(), Qt::LeftButton);
    settleScreen();
    EXPECT_EQ(openIn<SetCanvasScaleFormView>(window), nullptr);
  }
}

TEST_F(TouchToolsTest, TheRowCarriesTheTourAnchorsAndFollowsTheTool) {
  ScaleToolbarRow row(session, home, snackbar);
  const std::pair<CanvasMeasurmentType, const char *> anchors[] = {
      {CanvasMeasurmentType::setScale, "canvas_scale"},
      {CanvasMeasurmentType::linearMeasurement, "canvas_linear"},
      {CanvasMeasurmentType::areaMeasurement, "canvas_area"},
      {CanvasMeasurmentType::countMarker, "canvas_count"},
  };
  for (const auto &[tool, name] : anchors) {
    ToolbarButton *button = row.findChild<ToolbarButton *>(name);
    ASSERT_NE(button, nullptr) << name;
    // The names the tour looks for have to belong to the very buttons the row uses for its tools,
    // not to some wrapper or copy.
    EXPECT_EQ(button, row.button(tool));
    EXPECT_FALSE(button->accessibleName().isEmpty());
  }
  EXPECT_FALSE(row.scaleIcon()->hasBadge());

  QSignalSpy notSet(&home, &HomeNotifier::scaleNotSet);
  QTest::mouseClick(row.button(CanvasMeasurmentType::linearMeasurement), Qt::LeftButton);
  EXPECT_EQ(notSet.count(), 1); // Linear waits for a scale
  EXPECT_EQ(canvas().state().mode, CanvasMeasurmentType::idle);
  QTest::mouseClick(row.button(CanvasMeasurmentType::countMarker), Qt::LeftButton);
  EXPECT_EQ(canvas().state().mode, CanvasMeasurmentType::countMarker); // Count does not
  EXPECT_TRUE(row.button(CanvasMeasurmentType::countMarker)->isSelected());

  // The row already exists when the scale arrives, so the badge shows that it follows later
  // changes to the session.
  setScale();
  EXPECT_TRUE(row.scaleIcon()->hasBadge());
  QTest::mouseClick(row.button(CanvasMeasurmentType::areaMeasurement), Qt::LeftButton);
  EXPECT_EQ(canvas().state().mode, CanvasMeasurmentType::areaMeasurement);
  EXPECT_TRUE(row.button(CanvasMeasurmentType::areaMeasurement)->isSelected());
  EXPECT_FALSE(row.button(CanvasMeasurmentType::countMarker)->isSelected());
  // The count is still 1: choosing Area after the scale was set did not raise the signal again.
  EXPECT_EQ(notSet.count(), 1);
}

TEST_F(TouchToolsTest, ThePanelAddsPointsAtTheCrosshairAndDoneHandsTheShapeOn) {
  setScale();
  int afterDone = 0;
  CanvasMeasureToolPanel panel(session, [&afterDone] { ++afterDone; });
  // The panel was built before the tool was chosen, so the texts checked below come from its
  // following the state.
  canvas().setMode(CanvasMeasurmentType::linearMeasurement);
  EXPECT_EQ(panel.shownState()->title, "Linear");
  EXPECT_EQ(panel.primaryButton()->text(), "Add Point");
  EXPECT_FALSE(panel.doneButton()->isEnabled());
  EXPECT_FALSE(panel.pad()->isHidden());
  QTest::mouseClick(panel.primaryButton(), Qt::LeftButton);
  ASSERT_EQ(canvas().state().currentLinePoints.size(), 1u);
  // The crosshair position is an optional and is dereferenced here. The fixture has filled it by
  // calling updateCrosshairPosition().
  EXPECT_EQ(canvas().state().currentLinePoints[0], *canvas().state().crosshairCanvasPosition);
  EXPECT_FALSE(panel.doneButton()->isEnabled()); // one point
  // Moves the plan under the crosshair, so the second point lands in another place than the first.
  canvas().panCanvas(DpadDirection::right, 100, true);
  QTest::mouseClick(panel.primaryButton(), Qt::LeftButton);
  EXPECT_EQ(canvas().state().currentLinePoints.size(), 2u);
  EXPECT_TRUE(panel.doneButton()->isEnabled());
  EXPECT_FALSE(panel.chip()->isHidden());
  EXPECT_EQ(afterDone, 0);
  QTest::mouseClick(panel.doneButton(), Qt::LeftButton);
  // Done leaves its result in the providers: the finished line becomes the measurement being
  // edited and the sheet switches to editing. The callback has run exactly once by then.
  ASSERT_TRUE(providers.editingMeasurement.value());
  EXPECT_EQ(providers.editingMeasurement.value()->points.size(), 2u);
  EXPECT_EQ(providers.draggableSheetMode.value(), MeasurementSheetMode::editing);
  EXPECT_EQ(afterDone, 1);
}

TEST_F(TouchToolsTest, BackLeavesTheToolAndRunsTheCallback) {
  int afterDone = 0;
  CanvasMeasureToolPanel panel(session, [&afterDone] { ++afterDone; });
  canvas().startUniformScaleMode(36, std::nullopt, 0, 0);
  QTest::mouseClick(panel.primaryButton(), Qt::LeftButton);
  EXPECT_EQ(canvas().state().currentScalePoints.size(), 1u);
  EXPECT_FALSE(panel.doneButton()->isEnabled()); // never in Set Scale
  QTest::mouseClick(panel.closeButton(), Qt::LeftButton);
  EXPECT_TRUE(canvas().state().currentScalePoints.empty());
  EXPECT_EQ(canvas().state().mode, CanvasMeasurmentType::idle);
  EXPECT_EQ(afterDone, 1);

  // The same panel is used again for another tool, so whatever it showed for Set Scale has to be
  // replaced.
  canvas().setMode(CanvasMeasurmentType::countMarker);
  EXPECT_TRUE(panel.pad()->isHidden()); // no pad for counts
  EXPECT_EQ(panel.primaryButton()->text(), "Add Count");
  EXPECT_FALSE(panel.doneButton()->isEnabled());
  QTest::mouseClick(panel.primaryButton(), Qt::LeftButton);
  // One dot is enough to finish a count, while a line needs two points.
  EXPECT_TRUE(panel.doneButton()->isEnabled());
}

// A double tap on Add Count puts one dot under the unmoved crosshair.
TEST_F(TouchToolsTest, ADoubleTapOnAddCountPlacesOneDot) {
  CanvasMeasureToolPanel panel(session, [] {});
  canvas().setMode(CanvasMeasurmentType::countMarker);
  // The spy shows that both clicks reached the button, so the single dot below means the second
  // was turned down and not lost on its way.
  QSignalSpy taps(panel.primaryButton(), &QAbstractButton::clicked);
  for (int tap = 0; tap < 2; ++tap) // no time passes between them
    QTest::mouseClick(panel.primaryButton(), Qt::LeftButton);
  EXPECT_EQ(taps.count(), 2);
  ASSERT_TRUE(canvas().state().inProgressCounterMeasurement);
  EXPECT_EQ(canvas().state().inProgressCounterMeasurement->points.size(), 1u);
}

using TouchToolsLook = TouchToolsTest;

// The alias gives the pictures a suite name of their own over the same fixture, so a test filter
// can pick them or leave them out.
TEST_F(TouchToolsLook, ScreenshotsAtPhoneAndTabletWidthsInBothThemes) {
  setScale();
  canvas().setMode(CanvasMeasurmentType::linearMeasurement);
  canvas().onFabPressed();
  canvas().panCanvas(DpadDirection::right, 120, true);
  for (const int width : {390, 1024}) {
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    auto *panel = new CanvasMeasureToolPanel(session);
    layout->addWidget(panel);
    auto *row = new ScaleToolbarRow(session, home, snackbar);
    row->setFixedHeight(92);
    layout->addWidget(row);
    const auto sheet = sheetWith(column, width);
    sheet->show();
    QApplication::processEvents(); // the panel arranged at its width
    // As tall as the panel needs at this width, description wrapped, as the phone's sheet grows.
    sheet->setFixedHeight(sheet->layout()->totalHeightForWidth(width));
    QApplication::processEvents();
    EXPECT_EQ(panel->title()->text(), "Linear");
    // A widget at least as wide as its size hint has room for its whole text, so these two checks
    // catch a title or button squeezed by the narrow layout.
    EXPECT_GE(panel->title()->width(), panel->title()->sizeHint().width());
    EXPECT_GE(panel->primaryButton()->width(), panel->primaryButton()->sizeHint().width());
    EXPECT_FALSE(panel->primaryButton()->geometry().intersects(panel->doneButton()->geometry()));
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      QApplication::processEvents();
      const QString name = QString("canvas_touch_tools_%1_%2")
                               .arg(width < 600 ? "phone" : "tablet", dark ? "dark" : "light");
      const Grab grab = grabToPng(*sheet, name);
      ASSERT_FALSE(grab.path.isEmpty());
      // More than 20 colours rules out a blank or barely painted picture.
      EXPECT_GT(grab.colours, 20);
    }
    // The next width has to start in the light theme again, since the theme applies to all widgets
    // and outlives this sheet.
    AppTheme::light().apply();
  }
}
