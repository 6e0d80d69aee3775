// The projects screen and its sheets and dialogs in both themes and after a live switch each
// way: readable texts, visible icons, named controls.
#include "screen_fixture.h"
#include "sheets_fixture.h"

#include "projects/ui/create_project_sheet.h"
#include "projects/ui/page_sheets.h"
#include "projects/ui/project_actions_sheet.h"
#include "projects/ui/project_grid_item_desktop.h"
#include "projects/ui/project_screen_desktop.h"
#include "projects/ui/projects_grid_view_desktop.h"
#include "screen_checks.h"

#include <QLayout>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

class ProjectScreenThemesTest : public ScreenFixture {
protected:
  // The projects screen with its cards in `window`.
  ProjectScreenDesktop &place(QWidget &window) {
    context->createProjectSheet = [] { return new QWidget; }; // "New Project" enabled
    auto *screen = new ProjectScreenDesktop(*context);
    window.layout()->addWidget(screen);
    window.show();
    QCoreApplication::processEvents();
    waitUntil([&] { return !engine->isWorking(); });
    listSettled();
    QCoreApplication::processEvents();
    return *screen;
  }
  static ProjectItemMenuButton &firstMenu(ProjectScreenDesktop &screen) {
    return *screen.grid(0)->cards().front()->menuButton();
  }
};

TEST_F(ProjectScreenThemesTest, TheScreenItsSheetsAndDialogsReadInBothThemes) {
  seedProject("p1", "Riverside Warehouse", ProjectStatus::ongoing, 4);
  seedProject("p2", "Maple Street Duplex", ProjectStatus::completed, 2);
  const std::pair<const char *, ScreenBuilder> screens[] = {
      {"projects_screen", [this](QWidget &window) { place(window); }},
      {"project_actions_sheet",
       [this](QWidget &window) { firstMenu(place(window)).showEditSheet(); }},
      {"project_edit_form",
       [this](QWidget &window) {
         ProjectScreenDesktop &screen = place(window);
         Methods::openAdaptiveModal(
             &screen, new EditProjectView(*context, screen.grid(0)->cards().front()->project()),
             projectModalOptions());
       }},
      {"project_delete_dialog",
       [this](QWidget &window) { firstMenu(place(window)).confirmDelete(); }},
  };
  for (const auto &[name, build] : screens)
    walkScreen(name, build);
}

using ProjectSheetThemesTest = SheetsFixture;

TEST_F(ProjectSheetThemesTest, TheCreateAndAddPageSheetsReadInBothThemes) {
  const Project project = projectOf(ProjectRepoFixture::create("plan-page.png", "Site").uid);
  const std::pair<const char *, ScreenBuilder> screens[] = {
      {"create_project_sheet",
       [this](QWidget &window) {
         showCreateProjectSheet(&window, create, MeasurementSystem::imperial);
       }},
      {"add_page_sheet",
       [this, &project](QWidget &window) { showAddNewPage(&window, add, project); }},
  };
  for (const auto &[name, build] : screens)
    walkScreen(name, build);
}

} // namespace
} // namespace tavrin::test
