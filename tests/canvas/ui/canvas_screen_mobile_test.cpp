#include "../../app/model/fake_auth.h"
#include "app/model/app_router.h"
#include "app/ui/app_theme.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/ui/calculator_pill.h"
#include "canvas/ui/canvas_header_top_bar.h"
#include "canvas/ui/canvas_measure_tool_panel.h"
#include "canvas/ui/canvas_screen_mobile.h"
#include "canvas/ui/mobile_note_editor_overlay.h"
#include "canvas/ui/phone_bottom_sheet.h"
#include "canvas/ui/scale_toolbar_row.h"
#include "canvas_fakes.h"
#include "measurement_fixtures.h"
#include "shared/ui/measurement_list_item.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

constexpr QSize kPhone{390, 844};

struct CanvasScreenMobileTest : public ::testing::Test, protected SessionRig {
  CanvasScreenMobileTest() {
    scope->start(CanvasSessionServices{
        *rows.db, renderer, providers, pageStore, snackbar, connectivity,
        MeasurementSystem::imperial,
        FileProcessingNotifier::Options{.cacheDirectory = cache.path()}, clock, random});
    auth.set(AuthenticationState::Status::authenticated, "u1");
  }
  // The phone screen over a page holding one line, shown; its sheet moves at once.
  std::unique_ptr<CanvasScreenMobile> open(const QString &pageName = {}) {
    providers.isInitialTransformed.set(false); // a page shown before was fitted
    ProjectPage page = planPage("g1", {linearRun({{400, 400}, {1400, 900}})});
    page.name = pageName;
    auto screen = std::make_unique<CanvasScreenMobile>(
        CanvasTouchServices{.canvas = *scope, .snackbar = snackbar, .router = &router}, Project{},
        page);
    screen->sheet()->setAnimationDuration(0);
    screen->resize(kPhone);
    screen->show();
    settle();
    return screen;
  }
  static bool pumpUntil(const std::function<bool()> &done) { return test::waitUntil(done); }
  static void settle() {
    for (int pass = 0; pass < 3; ++pass)
      QCoreApplication::processEvents();
  }
  CanvasLocalNotifier &canvas() { return scope->session()->canvas(); }
  // A tap on the sheet: its pointer-up releases it where it is.
  static void releaseSheet(CanvasScreenMobile &screen) {
    PhoneBottomSheet *sheet = screen.sheet();
    const QPointF at(sheet->width() / 2.0, 30);
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, at, sheet->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(sheet, &event);
    }
    settle();
  }

  MobileTarget mobile;
  FakeAuth auth;
  AppRouter router{auth, "/project"};
  std::unique_ptr<CanvasScope> scope = std::make_unique<CanvasScope>();
};

TEST_F(CanvasScreenMobileTest, ReleasedSheetSnapsToTheNearestSize) {
  const auto screen = open();
  EXPECT_DOUBLE_EQ(screen->sheet()->extent(), 0.2);
  const struct { double released, expected; } cases[] = {{0.525, 0.65}, {0.95, 0.92}, {0.3, 0.4}};
  for (const auto &row : cases) {
    screen->sheet()->jumpTo(row.released);
    releaseSheet(*screen);
    EXPECT_NEAR(screen->sheet()->extent(), row.expected, 1e-9) << row.released;
  }
}

TEST_F(CanvasScreenMobileTest, AToolStartedAtTheTopHoldsTheSheetAndFinishingReturnsIt) {
  const auto screen = open();
  screen->sheet()->jumpTo(0.92);
  canvas().setMode(CanvasMeasurmentType::countMarker);
  settle();
  EXPECT_DOUBLE_EQ(screen->sheet()->extent(), 0.24);
  EXPECT_EQ(screen->sheetContent(), PhoneSheetContent::toolPanel);
  EXPECT_FALSE(screen->toolRow()->isVisible());
  releaseSheet(*screen); // a release does not snap a held sheet
  EXPECT_DOUBLE_EQ(screen->sheet()->extent(), 0.24);
  // The panel's back button leaves the tool; the panel goes with it.
  auto *panel = qobject_cast<CanvasMeasureToolPanel *>(screen->sheetContentWidget());
  ASSERT_NE(panel, nullptr);
  QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(canvas().state().mode, CanvasMeasurmentType::idle);
  EXPECT_DOUBLE_EQ(screen->sheet()->extent(), 0.2);
  EXPECT_EQ(screen->sheetContent(), PhoneSheetContent::collapsedHeader);
}

TEST_F(CanvasScreenMobileTest, ToolRowAndPillShowOnlyAboveTheLowestSizes) {
  const auto screen = open();
  EXPECT_TRUE(screen->toolRow()->isVisible());
  EXPECT_TRUE(screen->calculatorPill()->isVisible());
  screen->sheet()->jumpTo(0.17);
  EXPECT_FALSE(screen->toolRow()->isVisible());
  EXPECT_FALSE(screen->calculatorPill()->isVisible());
  screen->sheet()->jumpTo(0.4);
  EXPECT_TRUE(screen->toolRow()->isVisible());
  EXPECT_EQ(screen->sheetContent(), PhoneSheetContent::list);
  providers.draggableSheetMode.set(MeasurementSheetMode::editing);
  EXPECT_FALSE(screen->toolRow()->isVisible());
  EXPECT_EQ(screen->sheetContent(), PhoneSheetContent::saveMeasurement);
}

// A list replaced just before the screen goes, its deletion still queued, no longer follows the
// open page when the screen closes it: nothing rebuilds in a window that is going.
// The tool tapped goes with its row as the tool's panel takes the sheet: the focus stays on the
// canvas rather than passing on to the header's Close, which would light up its ring.
TEST_F(CanvasScreenMobileTest, ATappedToolLeavesTheFocusWithTheCanvas) {
  const auto screen = open();
  screen->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
  QTest::mouseClick(screen->toolRow()->button(CanvasMeasurmentType::countMarker), Qt::LeftButton);
  settle();
  ASSERT_EQ(screen->sheetContent(), PhoneSheetContent::toolPanel);
  QWidget *focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_FALSE(screen->header()->isAncestorOf(focused)) << focused->objectName().toStdString();
  EXPECT_EQ(focused, screen->canvasWidget());
}

TEST_F(CanvasScreenMobileTest, AReplacedListIsGoneBeforeTheScreenClosesThePage) {
  auto screen = open();
  screen->sheet()->jumpTo(0.4);
  ASSERT_EQ(screen->sheetContent(), PhoneSheetContent::list);
  providers.draggableSheetMode.set(MeasurementSheetMode::editing);
  ASSERT_EQ(screen->sheetContent(), PhoneSheetContent::saveMeasurement);
  int rowsAtClose = -1;
  QObject watch;
  QObject::connect(&providers.activePage, &StateHolderSignals::changed, &watch, [&] {
    if (!providers.activePage.value()) {
      const QWidgetList widgets = QApplication::allWidgets();
      rowsAtClose = int(std::count_if(widgets.begin(), widgets.end(), [](QWidget *widget) {
        return qobject_cast<MeasurementListItem *>(widget) != nullptr;
      }));
    }
  });
  screen.reset();
  EXPECT_EQ(rowsAtClose, 0);
}

TEST_F(CanvasScreenMobileTest, ThePillOpensTheCalculatorOfTheOpenPage) {
  const auto screen = open();
  providers.openPage.open(planPage("g1", {}));
  screen->calculatorPill()->click();
  EXPECT_EQ(router.current().location, "/calculator/p1/g1");
}

TEST_F(CanvasScreenMobileTest, ANoteSessionShowsTheOverlayUntilItCloses) {
  const auto screen = open();
  EXPECT_EQ(screen->noteOverlay(), nullptr);
  CanvasMeasurement note = CanvasMeasurement::create({.uid = "n1",
                                                      .label = "Note",
                                                      .measurementType = CanvasMeasurmentType::note,
                                                      .pointCount = 1,
                                                      .points = {{10, 10}}});
  providers.measurementNoteEditor.set(MeasurementNoteEditorSession{note, note, false});
  ASSERT_NE(screen->noteOverlay(), nullptr);
  EXPECT_TRUE(screen->noteOverlay()->isVisible());
  providers.measurementNoteEditor.set(std::nullopt);
  settle();
  EXPECT_EQ(screen->noteOverlay(), nullptr);
}

// A long page name on a narrow phone: the chip shrinks and elides rather than running under undo
// and redo, and the header still reports the whole name.
// A page name too long for the bar moves the chip under it, where more of the name shows, clear
// of undo and redo; a short one keeps the chip on the bar.
TEST_F(CanvasScreenMobileTest, ALongPageNameMovesTheChipUnderTheBar) {
  for (const QString name :
       {QString("Ground floor plan, east wing, revision 4"), QString("A-101")}) {
    SCOPED_TRACE(name.toStdString());
    const auto screen = open(name);
    // The page becomes the open one as it finishes loading.
    ASSERT_TRUE(pumpUntil([&] { return screen->header()->title() == name; }));
    settle();
    const auto *chip = screen->findChild<QAbstractButton *>("canvasPageChip");
    const auto *undo = screen->findChild<QAbstractButton *>("canvasUndoButton");
    ASSERT_TRUE(chip && undo);
    const QRect chipBox(chip->mapTo(screen.get(), chip->contentsRect().topLeft()),
                        chip->contentsRect().size());
    const QWidget *pill = undo->parentWidget();
    const QRect pillBox(pill->mapTo(screen.get(), pill->contentsRect().topLeft()),
                        pill->contentsRect().size());
    EXPECT_FALSE(chipBox.intersects(pillBox));
    EXPECT_EQ(screen->header()->chipOnBar(), name == "A-101");
    const auto *text = chip->findChild<QLabel *>();
    ASSERT_TRUE(text);
    if (name == "A-101")
      EXPECT_EQ(text->text(), name);
    else // most of it shows under the bar
      EXPECT_GT(text->fontMetrics().horizontalAdvance(text->text()),
                text->fontMetrics().horizontalAdvance(name) / 2);
  }
}

// Collapsed, at 0.4 over the list, held with the tool panel, and the note editor, both themes.
using CanvasScreenMobileLook = CanvasScreenMobileTest;

TEST_F(CanvasScreenMobileLook, ScreenshotsInBothThemes) {
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    const auto screen = open();
    ASSERT_TRUE(pumpUntil([&] { return providers.isInitialTransformed.value(); }));
    const QString theme = dark ? "dark" : "light";
    const auto shoot = [&](const QString &name) {
      settle();
      const Grab grab = grabToPng(*screen, "canvas_phone_" + name + "_" + theme);
      EXPECT_FALSE(grab.path.isEmpty()) << name.toStdString();
      EXPECT_GT(grab.colours, 50) << name.toStdString();
    };
    shoot("collapsed");
    screen->sheet()->jumpTo(0.4);
    shoot("list");
    canvas().setMode(CanvasMeasurmentType::countMarker);
    settle();
    shoot("held");
    canvas().setMode(CanvasMeasurmentType::idle);
    settle();
    CanvasMeasurement note =
        CanvasMeasurement::create({.uid = "n1",
                                   .label = "Note",
                                   .measurementType = CanvasMeasurmentType::note,
                                   .pointCount = 1,
                                   .points = {{10, 10}}});
    note.noteConfig.content = "Check the footing";
    providers.measurementNoteEditor.set(MeasurementNoteEditorSession{note, note, false});
    shoot("note");
    providers.measurementNoteEditor.set(std::nullopt);
  }
  AppTheme::light().apply();
}

} // namespace
