#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_session.h"
#include "canvas_fakes.h"
#include "measurement_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class CanvasSessionTest : public ::testing::Test, protected SessionRig {
protected:
  static ProjectPage planPage(const QString &uid) {
    return SessionRig::planPage(uid, {linearRun({{10, 10}, {90, 10}})});
  }
};

} // namespace

TEST_F(CanvasSessionTest, OpeningAPageShowsItsMeasurementsThenItsPictureThenRepairs) {
  Project project;
  project.uid = "p1";
  project.measurementSystem = MeasurementSystem::metric;
  std::vector<QString> steps;
  const auto check = [&](ProjectPage page) -> QCoro::Task<void> {
    steps.push_back(
        "check " + page.uid +
        (session.fileProcessing().state().background ? " with picture" : " without picture"));
    co_return;
  };
  runTask(session.openPage(project, planPage("g1"), check, [](const ProjectPage &) { return 2; }));

  ASSERT_TRUE(providers.activePage.value());
  EXPECT_EQ(providers.activePage.value()->uid, "g1");
  EXPECT_EQ(session.canvas().state().allLinearLines.size(), 1u);
  EXPECT_EQ(session.canvas().state().measurementSystem, MeasurementSystem::metric);
  EXPECT_EQ(steps, std::vector<QString>{"check g1 with picture"});
  EXPECT_EQ(providers.currentPageIndex.value(), 2);

  session.closePage();
  EXPECT_FALSE(providers.activePage.value());
  EXPECT_EQ(providers.currentPageIndex.value(), -1);
  EXPECT_TRUE(session.canvas().state().allLinearLines.empty());
  EXPECT_FALSE(session.fileProcessing().state().background);
}

TEST_F(CanvasSessionTest, BusyWhileDrawingOrAnEditorIsOpen) {
  EXPECT_FALSE(session.isBusy());
  const struct {
    const char *what;
    std::function<void()> make;
  } cases[] = {
      {"line point",
       [&] {
         session.canvas().setMode(CanvasMeasurmentType::linearMeasurement);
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
         providers.measurementLabelEditor.set(MeasurementLabelEditorSession{m, m});
       }},
      {"note editor", [&] { providers.measurementNoteEditor.set(MeasurementNoteEditorSession{}); }},
  };
  for (const auto &c : cases) {
    c.make();
    EXPECT_TRUE(session.isBusy()) << c.what;
    session.canvas().cancelCurrentDrawing();
    session.canvas().setMode(CanvasMeasurmentType::idle, {}, true);
    session.canvas().clearCanvas();
    providers.editingMeasurement.set(std::nullopt);
    providers.measurementLabelEditor.set(std::nullopt);
    providers.measurementNoteEditor.set(std::nullopt);
    EXPECT_FALSE(session.isBusy()) << c.what << " undone";
  }
}

TEST(CanvasNotifier, AClearedCanvasShowsTheUsersMeasurementSystem) {
  CanvasRig rig;
  CanvasNotifierMobile canvas(rig.providers, rig.localUndoRedo, rig.pageStore, rig.random,
                              MeasurementSystem::metric);
  canvas.applyProjectMeasurements({}, std::nullopt, MeasurementSystem::imperial);
  canvas.clearCanvas();
  EXPECT_EQ(canvas.state().measurementSystem, MeasurementSystem::metric);
}
