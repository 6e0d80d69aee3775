// A new account on a phone: the cloud gives it the sample project, the projects list shows it as
// any project, and the guided tour starts on it and leads into its page on the canvas, where the
// tool bubbles carry their pictures.
#include "real_app.h"
#include "host/root_window.h"
#include "app/model/app_router.h"

#include "accounts/model/onboarding.h"
#include "app/model/app_container.h"
#include "app/ui/app_theme.h"
#include "canvas/ui/canvas_screen_mobile.h"
#include "canvas/ui/canvas_tool_tour.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_detail_screen.h"
#include "projects/ui/project_screen_desktop.h"
#include "projects/ui/projects_tour.h"
#include "shared/ui/onboarding_overlay.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// The overlay shows `title`'s bubble, faded in whole.
bool showsStep(OnboardingOverlay *overlay, const QString &title) {
  return overlay && overlay->isTourVisible() && overlay->bubble() &&
         overlay->bubble()->accessibleName() == title && overlay->revealed() == 1.0;
}

void clickHole(OnboardingOverlay *overlay) {
  RealApp::click(overlay, overlay->holeRect().center().toPoint());
}

// Screenshots of the window in the light and the dark theme, each once the bubble is rebuilt.
void grabBothThemes(RealApp &app, OnboardingOverlay *overlay, const QString &name) {
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    RealApp::settle();
    EXPECT_TRUE(RealApp::pumpUntil([&] { return overlay->revealed() == 1.0; }));
    const Grab grab = grabToPng(app.window(), name + (dark ? "_dark" : "_light"));
    EXPECT_FALSE(grab.path.isEmpty());
  }
  AppTheme::light().apply();
}

TEST(SampleProjectTour, ANewAccountGetsTheSampleProjectAndTheTourRunsOnIt) {
  MobileTarget target;
  RealApp app;
  app.window().resize(390, 844);
  RealApp::settle();
  app.signUp("new@example.com", "secret-pass");
  AppContainer &scope = *app.container().userScope();
  ProjectsSession &projects = *scope.get<ProjectsScope>().session();
  OnboardingController &onboarding = scope.get<OnboardingController>();

  // The sample comes down from the cloud as any project of the account does.
  std::optional<Project> sample;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    for (const Project &project : projects.list().state().projects)
      if (project.isDemo)
        sample = project;
    return sample.has_value();
  }));
  EXPECT_EQ(sample->name, "Sample Project");
  EXPECT_EQ(sample->totalPages, 1);
  EXPECT_EQ(projects.list().state().projects.size(), 1u);

  // Step 1: the bubble over the sample's row on the projects list.
  auto *list = app.findShown<ProjectScreenView>();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->tour(), nullptr);
  OnboardingOverlay *overlay = list->tour()->overlay();
  ASSERT_TRUE(
      RealApp::pumpUntil([&] { return showsStep(overlay, "Explore your sample project"); }));
  EXPECT_TRUE(onboarding.state().active);
  EXPECT_EQ(onboarding.state().step, 1);
  EXPECT_FALSE(overlay->holeRect().isEmpty());
  grabBothThemes(app, overlay, "sample_tour_projects_step");

  // Step 2: a tap on the sample opens it; the bubble points at its page.
  clickHole(overlay);
  ProjectDetailScreenView *detail = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    detail = app.findShown<ProjectDetailScreenView>();
    return detail && detail->tour() && detail->tour()->overlay() &&
           detail->tour()->overlay()->isTourVisible() &&
           detail->tour()->overlay()->revealed() == 1.0;
  })) << app.router().current().location.toStdString();
  EXPECT_EQ(onboarding.state().step, 2);

  // Step 3 on the canvas: the share button; its Next goes on to the scale tool, whose bubble
  // carries its picture.
  clickHole(detail->tour()->overlay());
  CanvasScreenMobile *canvas = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    canvas = app.findShown<CanvasScreenMobile>();
    return canvas && canvas->tour() && canvas->tour()->overlay() &&
           canvas->tour()->overlay()->isTourVisible();
  })) << app.router().current().location.toStdString()
      << " canvas=" << (canvas != nullptr) << " tour=" << (canvas && canvas->tour())
      << " step=" << onboarding.state().step << " active=" << onboarding.state().active
      << " visible=" << (canvas && canvas->isVisible())
      << " bubbles=" << (canvas && canvas->tour() ? canvas->tour()->steps().count() : -1);
  OnboardingOverlay *tools = canvas->tour()->overlay();
  ASSERT_TRUE(RealApp::pumpUntil([&] { return tools->revealed() == 1.0; }));
  EXPECT_EQ(onboarding.state().step, 3);
  auto *next = tools->bubble()->findChild<QPushButton *>("onboardingNext");
  ASSERT_NE(next, nullptr) << tools->bubble()->accessibleName().toStdString();
  RealApp::click(next);
  ASSERT_TRUE(RealApp::pumpUntil([&] { return showsStep(tools, "Scale"); }))
      << onboarding.state().step;
  EXPECT_EQ(onboarding.state().step, 4);
  EXPECT_NE(tools->bubble()->findChild<QWidget *>("onboardingPicture"), nullptr);
  grabBothThemes(app, tools, "sample_tour_scale_step");
}

} // namespace
} // namespace tavrin::test
