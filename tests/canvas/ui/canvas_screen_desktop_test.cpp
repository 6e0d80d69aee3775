/*
 * Tests the desktop canvas screen as a whole: which panel floats over it, how it reacts when the
 * session or another screen goes away, and how it looks. Tools and handlers change the canvas
 * session and the shared providers, and the screen answers by swapping its floating panel. Part of
 * that answer comes through the event loop, so the tests wait for the panel kind and its
 * visibility before they check anything. Pages load in the background once a screen is shown, so
 * showing comes before waiting.
 */
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/ui/canvas_bottom_toolbar_desktop.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_widget_desktop.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas/ui/save_measurement_side_panel_web.h"
#include "canvas/ui/scale_sheets.h"
#include "canvas_fakes.h"
#include "measurement_fixtures.h"
#include "screen_checks.h"
#include "shared/ui/toolbar_button.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Starts a canvas session on the rig's fakes. The scope is a member of this class and so is
// destroyed before the fakes in the base. It is held by pointer so that a test can end the session
// early.
struct CanvasScreenTest : public ::testing::Test, protected SessionRig {
  CanvasScreenTest() {
    scope->start(CanvasSessionServices{
        *rows.db, renderer, providers, pageStore, snackbar, connectivity,
        MeasurementSystem::imperial,
        FileProcessingNotifier::Options{.cacheDirectory = cache.path()}, clock, random});
  }
  // The screen over a page holding one line, shown, its picture fitted in.
  std::unique_ptr<CanvasScreenDesktop> open() {
    auto screen = make();
    screen->resize(1000, 700);
    screen->show();
    waitForThePage();
    return screen;
  }
  // Builds the screen without showing it. The caller has to size it, show it and then wait for the
  // page.
  std::unique_ptr<CanvasScreenDesktop> make(std::vector<CanvasMeasurement> measurements = {
                                                linearRun({{400, 400}, {1400, 900}})}) {
    providers.isInitialTransformed.set(false); // a page shown before was fitted
    return std::make_unique<CanvasScreenDesktop>(*scope, nullptr, nullptr, nullptr, snackbar,
                                                 Project{},
                                                 planPage("g1", std::move(measurements)));
  }
  // The page opens in the background once the screen shows.
  void waitForThePage() {
    EXPECT_TRUE(test::waitUntil([&] { return providers.isInitialTransformed.value(); }));
  }
  // Runs the event loop until `done` holds.
  static bool pumpUntil(const std::function<bool()> &done) {
    // The result of the wait is dropped on purpose: the condition is asked again after the extra
    // passes, because a queued layout may still change it. A timeout therefore returns false
    // unless those passes fulfil the condition.
    test::waitUntil(done);
    for (int pass = 0; pass < 3; ++pass) // queued layouts, then their paints
      QCoreApplication::processEvents();
    return done();
  }
  static ToolbarButton *tool(CanvasScreenDesktop &screen, CanvasMeasurmentType type) {
    return screen.toolbar()->button(type);
  }

  std::unique_ptr<CanvasScope> scope = std::make_unique<CanvasScope>();
};

} // namespace

TEST_F(CanvasScreenTest, MeasuringToolsAskForAScaleFirstAndCountNeedsNone) {
  const auto screen = open();
  tool(*screen, CanvasMeasurmentType::linearMeasurement)->click();
  // The page has no scale, so the tool must not start behind the prompt.
  EXPECT_EQ(scope->session()->canvas().state().mode, CanvasMeasurmentType::idle);
  auto *prompt = screen->window()->findChild<CanvasScaleNotSetView *>();
  ASSERT_NE(prompt, nullptr);
  // The prompt is removed so that the count tool is chosen from a clear screen.
  ModalOverlay::pop(prompt);
  tool(*screen, CanvasMeasurmentType::countMarker)->click();
  EXPECT_EQ(scope->session()->canvas().state().mode, CanvasMeasurmentType::countMarker);
  EXPECT_TRUE(tool(*screen, CanvasMeasurmentType::countMarker)->isSelected());
}

// Editing a count seeds the canvas's counter while its panel is being built; the screen answers
// that change once the panel is up instead of building panels inside panels.
TEST_F(CanvasScreenTest, EditingAMeasurementFromTheListBuildsOnePanel) {
  // The stored count of 2 agrees with the two points.
  const CanvasMeasurement count =
      CanvasMeasurement::create({.uid = "c1",
                                 .fileId = "g1",
                                 .label = "Outlets",
                                 .measurementType = CanvasMeasurmentType::countMarker,
                                 .pointCount = 2,
                                 .points = {{300, 300}, {600, 300}}});
  const CanvasMeasurement line = linearRun({{400, 400}, {1400, 900}});
  // The line is the plain case; the count also changes the canvas's counter while the panel is
  // being built. Each round uses a new screen, so no panel is carried over.
  for (const CanvasMeasurement &edited : {line, count}) {
    SCOPED_TRACE(edited.label.toStdString());
    auto screen = make({line, count});
    screen->resize(1280, 820);
    screen->show();
    waitForThePage();
    screen->handlers().editMeasurement(edited);
    ASSERT_TRUE(pumpUntil([&] {
      return screen->floatingPanelKind() == FloatingPanelKind::saveMeasurement &&
             screen->floatingPanel() && screen->floatingPanel()->isVisible();
    }));
    // Panels that were replaced are deleted first, so that the count below finds just those still
    // in use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screen->findChildren<SaveMeasurementSidePanelWeb *>().size(), 1u);
    if (edited.measurementType == CanvasMeasurmentType::countMarker) {
      const auto &counter = scope->session()->canvas().state().inProgressCounterMeasurement;
      ASSERT_TRUE(counter.has_value());
      // The counter carries on the existing measurement under its own uid and does not begin a new
      // one.
      EXPECT_EQ(counter->uid, "c1");
    }
  }
}

// The session dies while the screen is still alive. The screen has to drop its canvas widget at
// once, and its own destruction afterwards must not reach for the session.
TEST_F(CanvasScreenTest, TheScreenLetsGoWhenTheCanvasClosesFirst) {
  auto screen = open();
  scope.reset(); // the user signed out
  EXPECT_EQ(screen->canvasWidget(), nullptr);
  screen.reset();
}

// A screen rebuilt for the page while the old one waits for its deletion keeps the page open.
TEST_F(CanvasScreenTest, OnlyTheLastScreenClosesThePage) {
  auto older = open();
  auto newer = open();
  // Both screens show page g1, so destroying the older one must not clear the page the newer one
  // is using.
  older.reset();
  ASSERT_TRUE(providers.activePage.value().has_value());
  EXPECT_EQ(providers.activePage.value()->uid, "g1");
  newer.reset();
  EXPECT_FALSE(providers.activePage.value().has_value());
}

// The right-click Done/Close menu opened beside the tool panel or over the bottom tool bar shows
// above them, and each entry takes the click that lands on it there.
TEST_F(CanvasScreenTest, TheDoneMenuOpensAboveThePanelAndTheToolBarAndEachEntryWorksThere) {
  auto screen = make();
  screen->resize(1280, 820);
  screen->show();
  waitForThePage();
  CanvasLocalNotifier &canvas = scope->session()->canvas();
  QWidget *view = screen->canvasWidget()->canvas();
  // Sends a mouse event straight to the canvas in its own coordinates. Press and release pass
  // different held buttons, as Qt reports them: the button itself during a press, none after the
  // release.
  const auto send = [view](QEvent::Type type, QPointF at, Qt::MouseButton button,
                           Qt::MouseButtons held) {
    QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
  };
  // Where a press at `at` (screen coordinates) lands: the topmost widget there.
  const auto pressAt = [&](QPoint at) {
    // childAt respects stacking, so a panel or tool bar lying over the menu would be returned here
    // and would take the click. The point is then converted to the coordinates of the widget that
    // was hit.
    QWidget *hit = screen->childAt(at);
    EXPECT_NE(hit, nullptr);
    if (hit)
      QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(screen.get(), at));
    return hit;
  };
  // Runs all four pairs of place and entry on one screen, so each round has to end with no panel
  // open.
  for (const bool nearPanel : {true, false}) {
    for (const char *entry : {"canvasDoneButton", "canvasCloseButton"}) {
      SCOPED_TRACE(std::string(nearPanel ? "beside the panel, " : "over the tool bar, ") + entry);
      tool(*screen, CanvasMeasurmentType::countMarker)->click();
      ASSERT_TRUE(pumpUntil([&] {
        return screen->floatingPanelKind() == FloatingPanelKind::toolPanel &&
               screen->floatingPanel()->isVisible();
      }));
      // Places one count, so that there is something for the menu to finish or throw away.
      send(QEvent::MouseButtonPress, {300, 300}, Qt::LeftButton, Qt::LeftButton);
      send(QEvent::MouseButtonRelease, {300, 300}, Qt::LeftButton, Qt::NoButton);
      ASSERT_TRUE(canvas.state().inProgressCounterMeasurement);
      const QWidget *panel = screen->floatingPanel();
      const QWidget *bar = screen->toolbar();
      // The right-click goes where the menu will spread over the other widget: 60 px left of the
      // panel at half its height, or the middle of the tool bar.
      const QPoint anchor = view->mapFromGlobal(
          nearPanel ? panel->mapToGlobal(QPoint(-60, panel->height() / 2))
                    : bar->mapToGlobal(QPoint(bar->width() / 2, bar->height() / 2)));
      send(QEvent::MouseButtonPress, anchor, Qt::RightButton, Qt::RightButton);
      send(QEvent::MouseButtonRelease, anchor, Qt::RightButton, Qt::NoButton);
      ASSERT_TRUE(screen->canvasWidget()->isDoneMenuOpen());
      // Gives the menu its layout before the position of its entry is read.
      QCoreApplication::processEvents();
      auto *button = screen->canvasWidget()->doneMenu()->findChild<QPushButton *>(entry);
      // Both rectangles are brought into screen coordinates, since the menu, the panel and the bar
      // have different parents to measure from.
      const QRect covered(button->mapTo(screen.get(), QPoint(0, 0)), button->size());
      const QRect under(nearPanel ? panel->mapTo(screen.get(), QPoint(0, 0))
                                  : bar->mapTo(screen.get(), QPoint(0, 0)),
                        nearPanel ? panel->size() : bar->size());
      // The click has to land where the entry and the other widget overlap. Without an overlap the
      // test would pass without proving anything about the stacking, so it stops there.
      const QRect overlap = covered & under;
      ASSERT_FALSE(overlap.isEmpty()) << "the menu does not reach over what it should";
      EXPECT_EQ(pressAt(overlap.center()), button);
      ASSERT_TRUE(pumpUntil([&] { return !screen->canvasWidget()->isDoneMenuOpen(); }));
      if (entry == std::string("canvasDoneButton")) {
        // Done hands the count to the save editor, which is discarded so that the next round
        // starts without a panel.
        EXPECT_EQ(providers.draggableSheetMode.value(), MeasurementSheetMode::editing);
        screen->handlers().discard();
      } else {
        // Close drops the count and leaves the tool.
        EXPECT_EQ(canvas.state().mode, CanvasMeasurmentType::idle);
        EXPECT_FALSE(canvas.state().inProgressCounterMeasurement);
      }
      ASSERT_TRUE(pumpUntil([&] { return screen->floatingPanel() == nullptr; }));
    }
  }
}

using CanvasScreenLook = CanvasScreenTest;

TEST_F(CanvasScreenLook, ScreenshotsInBothThemes) {
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    const auto screen = open();
    const Grab grab = grabToPng(*screen, dark ? "canvas_screen_dark" : "canvas_screen_light");
    EXPECT_FALSE(grab.path.isEmpty());
    // A blank or half-painted screen would have far fewer colours than this.
    EXPECT_GT(grab.colours, 50);
  }
  AppTheme::light().apply();
}

// The screen at 1280 × 820 over a page with measurements: bare, loading and with each floating
// panel, in both themes. A panel sits 28 from the right of the canvas area.
TEST_F(CanvasScreenLook, ScreenshotsOfEachPanelInBothThemes) {
  // One picture to take: its name, the panel kind that must be reached, and the step that brings
  // it up. The step receives the line of the open page, so that editors work on a measurement the
  // page really has.
  struct Shot {
    const char *name;
    FloatingPanelKind kind;
    std::function<void(CanvasScreenDesktop &, const CanvasMeasurement &line)> show;
  };
  CanvasProviders &shared = providers;
  // The page and loading shots expect no panel; the loading one differs by its overlay alone.
  const std::vector<Shot> shots{
      {"page", FloatingPanelKind::none, [](CanvasScreenDesktop &, const CanvasMeasurement &) {}},
      {"loading", FloatingPanelKind::none,
       [](CanvasScreenDesktop &screen, const CanvasMeasurement &) {
         screen.loadingOverlay()->setLoading(true);
       }},
      {"label_panel", FloatingPanelKind::labelEditor,
       [&shared](CanvasScreenDesktop &, const CanvasMeasurement &line) {
         shared.measurementLabelEditor.set(MeasurementLabelEditorSession{line, line});
       }},
      {"note_panel", FloatingPanelKind::noteEditor,
       [this](CanvasScreenDesktop &, const CanvasMeasurement &) {
         scope->session()->canvas().createNoteDraftAt({900, 500});
       }},
      {"save_panel", FloatingPanelKind::saveMeasurement,
       [](CanvasScreenDesktop &screen, const CanvasMeasurement &line) {
         screen.handlers().editMeasurement(line);
       }},
      {"tool_panel", FloatingPanelKind::toolPanel,
       [](CanvasScreenDesktop &screen, const CanvasMeasurement &) {
         tool(screen, CanvasMeasurmentType::countMarker)->click();
       }},
  };
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    for (const Shot &shot : shots) {
      const QString name = QString("canvas_desktop_%1_%2").arg(shot.name, dark ? "dark" : "light");
      SCOPED_TRACE(name.toStdString());
      // A new screen for each shot keeps the panel of one out of the picture of the next.
      auto screen = make();
      screen->resize(1280, 820);
      screen->show();
      waitForThePage();
      ASSERT_TRUE(providers.activePage.value());
      shot.show(*screen, providers.activePage.value()->measurements.at(0));
      // Accepts either no panel at all or a visible one, so that the shots without a panel pass
      // through the same wait.
      ASSERT_TRUE(pumpUntil([&] {
        return screen->floatingPanelKind() == shot.kind &&
               (!screen->floatingPanel() || screen->floatingPanel()->isVisible());
      }));
      const Grab grab = grabToPng(*screen, name);
      EXPECT_FALSE(grab.path.isEmpty());
      EXPECT_GT(grab.colours, 50);
      QWidget *panel = screen->floatingPanel();
      if (!panel)
        continue;
      // The panel's right edge 28 in from the area's; the gap shows the canvas, not the panel.
      QWidget *area = screen->canvasArea();
      // QRect's right() is the last column inside the rectangle, one less than the edge, hence the
      // + 1 below. With a left of 900 and a width of 352 it is 1251, the edge is 1252, and an area
      // ending at 1280 leaves the gap of 28.
      const QRect placed(panel->mapTo(screen.get(), QPoint(0, 0)), panel->size());
      EXPECT_EQ(area->mapTo(screen.get(), QPoint(area->width(), 0)).x() - (placed.right() + 1), 28);
      // Compares a pixel 12 inside the panel's right edge with one 14 past it, in the middle of
      // the gap. Equal colours would mean that the panel's surface runs on into the gap. Widget
      // coordinates are used on the picture directly, so it must have one pixel per logical pixel.
      const int y = placed.center().y();
      EXPECT_NE(grab.image.pixelColor(placed.right() - 12, y),
                grab.image.pixelColor(placed.right() + 14, y));
    }
  }
  AppTheme::light().apply();
}

// The screen with its tool row, and with the Done/Close menu of a shape being drawn, in both
// themes and switched live each way.
TEST_F(CanvasScreenLook, TheScreenAndItsDoneMenuReadInBothThemes) {
  // Gives up the unique pointer because the window becomes the owner through its layout; keeping
  // both would delete the screen twice.
  const auto place = [this](QWidget &window) -> CanvasScreenDesktop & {
    CanvasScreenDesktop *screen = make().release();
    window.layout()->addWidget(screen);
    window.show();
    waitForThePage();
    return *screen;
  };
  test::walkScreen("canvas_screen", [&](QWidget &window) {
    tool(place(window), CanvasMeasurmentType::countMarker)->click(); // a selected tool
  });
  test::walkScreen("canvas_done_menu", [&](QWidget &window) {
    CanvasWidgetDesktop *widget = place(window).canvasWidget();
    QWidget *canvas = widget->canvas();
    // Sets the mode on the canvas itself, as choosing the tool in the toolbar would open the scale
    // prompt on this page.
    scope->session()->canvas().setMode(CanvasMeasurmentType::linearMeasurement);
    const auto send = [canvas](QEvent::Type type, QPointF at, Qt::MouseButton button,
                               Qt::MouseButtons held) {
      QMouseEvent event(type, at, canvas->mapToGlobal(at), button, held, Qt::NoModifier);
      QApplication::sendEvent(canvas, &event);
    };
    // Two points make a line, so the menu opens over a shape that can be finished.
    for (const QPointF at : {QPointF(300, 300), QPointF(600, 320)}) {
      send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
      send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    send(QEvent::MouseButtonPress, {500, 300}, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {500, 300}, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(widget->isDoneMenuOpen());
  });
}
