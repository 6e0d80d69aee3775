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

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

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
  EXPECT_EQ(scope->session()->canvas().state().mode, CanvasMeasurmentType::idle);
  auto *prompt = screen->window()->findChild<CanvasScaleNotSetView *>();
  ASSERT_NE(prompt, nullptr);
  ModalOverlay::pop(prompt);
  tool(*screen, CanvasMeasurmentType::countMarker)->click();
  EXPECT_EQ(scope->session()->canvas().state().mode, CanvasMeasurmentType::countMarker);
  EXPECT_TRUE(tool(*screen, CanvasMeasurmentType::countMarker)->isSelected());
}

// Editing a count seeds the canvas's counter while its panel is being built; the screen answers
// that change once the panel is up instead of building panels inside panels.
TEST_F(CanvasScreenTest, EditingAMeasurementFromTheListBuildsOnePanel) {
  const CanvasMeasurement count =
      CanvasMeasurement::create({.uid = "c1",
                                 .fileId = "g1",
                                 .label = "Outlets",
                                 .measurementType = CanvasMeasurmentType::countMarker,
                                 .pointCount = 2,
                                 .points = {{300, 300}, {600, 300}}});
  const CanvasMeasurement line = linearRun({{400, 400}, {1400, 900}});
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screen->findChildren<SaveMeasurementSidePanelWeb *>().size(), 1u);
    if (edited.measurementType == CanvasMeasurmentType::countMarker) {
      const auto &counter = scope->session()->canvas().state().inProgressCounterMeasurement;
      ASSERT_TRUE(counter.has_value());
      EXPECT_EQ(counter->uid, "c1");
    }
  }
}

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
  older.reset();
  ASSERT_TRUE(providers.activePage.value().has_value());
  EXPECT_EQ(providers.activePage.value()->uid, "g1");
  newer.reset();
  EXPECT_FALSE(providers.activePage.value().has_value());
}

using CanvasScreenLook = CanvasScreenTest;

TEST_F(CanvasScreenLook, ScreenshotsInBothThemes) {
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    const auto screen = open();
    const Grab grab = grabToPng(*screen, dark ? "canvas_screen_dark" : "canvas_screen_light");
    EXPECT_FALSE(grab.path.isEmpty());
    EXPECT_GT(grab.colours, 50);
  }
  AppTheme::light().apply();
}

// The screen at 1280 × 820 over a page with measurements: bare, loading and with each floating
// panel, in both themes. A panel sits 28 from the right of the canvas area.
TEST_F(CanvasScreenLook, ScreenshotsOfEachPanelInBothThemes) {
  struct Shot {
    const char *name;
    FloatingPanelKind kind;
    std::function<void(CanvasScreenDesktop &, const CanvasMeasurement &line)> show;
  };
  CanvasProviders &shared = providers;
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
      auto screen = make();
      screen->resize(1280, 820);
      screen->show();
      waitForThePage();
      ASSERT_TRUE(providers.activePage.value());
      shot.show(*screen, providers.activePage.value()->measurements.at(0));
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
      const QRect placed(panel->mapTo(screen.get(), QPoint(0, 0)), panel->size());
      EXPECT_EQ(area->mapTo(screen.get(), QPoint(area->width(), 0)).x() - (placed.right() + 1), 28);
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
    scope->session()->canvas().setMode(CanvasMeasurmentType::linearMeasurement);
    const auto send = [canvas](QEvent::Type type, QPointF at, Qt::MouseButton button,
                               Qt::MouseButtons held) {
      QMouseEvent event(type, at, canvas->mapToGlobal(at), button, held, Qt::NoModifier);
      QApplication::sendEvent(canvas, &event);
    };
    for (const QPointF at : {QPointF(300, 300), QPointF(600, 320)}) {
      send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
      send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    send(QEvent::MouseButtonPress, {500, 300}, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {500, 300}, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(widget->isDoneMenuOpen());
  });
}
