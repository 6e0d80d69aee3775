#include "app/ui/app_theme.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_widget_desktop.h"
#include "canvas_fakes.h"
#include "measurement_fixtures.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>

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
  std::unique_ptr<CanvasScreenDesktop> open() {
    providers.isInitialTransformed.set(false); // a page shown before was fitted
    auto screen = std::make_unique<CanvasScreenDesktop>(
        *scope, nullptr, nullptr, snackbar, Project{},
        planPage("g1", {linearRun({{400, 400}, {1400, 900}})}));
    screen->resize(1000, 700);
    screen->show();
    // The page opens in the background: wait until its picture is fitted in.
    QDeadlineTimer deadline(std::chrono::seconds(30));
    while (!providers.isInitialTransformed.value() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(providers.isInitialTransformed.value());
    return screen;
  }
  QAbstractButton *tool(CanvasScreenDesktop &screen, const QString &name) {
    for (auto *button : screen.findChildren<QAbstractButton *>())
      if (button->accessibleName() == name)
        return button;
    return nullptr;
  }

  std::unique_ptr<CanvasScope> scope = std::make_unique<CanvasScope>();
};

} // namespace

TEST_F(CanvasScreenTest, MeasuringToolsAskForAScaleFirstAndCountNeedsNone) {
  const auto screen = open();
  tool(*screen, "Linear tool")->click();
  EXPECT_EQ(scope->session()->canvas().state().mode, CanvasMeasurmentType::idle);
  ASSERT_EQ(snackbar.shown.size(), 1u);
  tool(*screen, "Count tool")->click();
  EXPECT_EQ(scope->session()->canvas().state().mode, CanvasMeasurmentType::countMarker);
  EXPECT_TRUE(tool(*screen, "Count tool")->isChecked());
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

TEST_F(CanvasScreenTest, ScreenshotsInBothThemes) {
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    const auto screen = open();
    const Grab grab = grabToPng(*screen, dark ? "canvas_screen_dark" : "canvas_screen_light");
    EXPECT_FALSE(grab.path.isEmpty());
    EXPECT_GT(grab.colours, 50);
  }
  AppTheme::light().apply();
}
