// The projects screen and its sheets and dialogs in both themes and after a live switch each
// way: readable texts, visible icons, named controls.
#include "screen_fixture.h"
#include "sheets_fixture.h"

#include "projects/model/project_search_local_notifier.h"
#include "projects/ui/create_project_sheet.h"
#include "projects/ui/page_sheets.h"
#include "projects/ui/progress_button.h"
#include "projects/ui/project_actions_sheet.h"
#include "projects/ui/project_grid_item_desktop.h"
#include "projects/ui/project_screen_desktop.h"
#include "projects/ui/projects_grid_view_desktop.h"
#include "projects/ui/sort_filter_view.h"
#include "screen_checks.h"
#include "storage/local_queries.h"
#include "sync/project_search.h"

#include <QLayout>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// Puts a full projects screen into the window that a walk supplies, and reaches the menu of its
// first card. Sheets and dialogs are opened from that live screen, so they appear over real
// content.
class ProjectScreenThemesTest : public ScreenFixture {
protected:
  // The projects screen with its cards in `window`.
  ProjectScreenView &place(QWidget &window) {
    context->createProjectSheet = [] { return new QWidget; }; // "New Project" enabled
    auto *screen = new ProjectScreenView(*context);
    // The window must already have a layout, which takes ownership of the screen.
    window.layout()->addWidget(screen);
    window.show();
    QCoreApplication::processEvents();
    // Callers go straight to the first card, so the sync and the list have to finish here; the
    // events processed afterwards let the new cards be laid out.
    waitUntil([&] { return !engine->isWorking(); });
    listSettled();
    QCoreApplication::processEvents();
    return *screen;
  }
  // Needs at least one card in grid 0: front() on an empty list is undefined, so projects must be
  // seeded before the screen is placed.
  static ProjectItemMenuButton &firstMenu(ProjectScreenView &screen) {
    return *screen.grid(0)->cards().front()->menuButton();
  }
};

using ProjectScreenLook = ProjectScreenThemesTest;

TEST_F(ProjectScreenLook, TheScreenItsSheetsAndDialogsReadInBothThemes) {
  seedProject("p1", "Riverside Warehouse", ProjectStatus::ongoing, 4);
  seedProject("p2", "Maple Street Duplex", ProjectStatus::completed, 2);
  // The builders run later, inside walkScreen, on the window it passes in. Each one places its own
  // screen, so no entry depends on what an earlier one left open.
  const std::pair<const char *, ScreenBuilder> screens[] = {
      {"projects_screen", [this](QWidget &window) { place(window); }},
      {"project_actions_sheet",
       [this](QWidget &window) { firstMenu(place(window)).showEditSheet(); }},
      {"project_edit_form",
       [this](QWidget &window) {
         ProjectScreenView &screen = place(window);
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

class ProjectSheetThemesTest : public SheetsFixture {
protected:
  // Opens the search before a test runs, since the sort and filter sheet is shown over this same
  // notifier.
  ProjectSheetThemesTest() { search.onScreenOpened(); }

  // Declared above `search`, which is built on it.
  ProjectRepository cloud{*app};
  ProjectSearchLocalNotifier search{ProjectSearchServices{*repo, cloud, connectivity, timers}};
};

using ProjectSheetLook = ProjectSheetThemesTest;

TEST_F(ProjectSheetLook, TheProjectAndPageSheetsReadInBothThemes) {
  // Qualified because the fixture also has a member called `create`, the create-project
  // controller, which hides the inherited function.
  const ProjectEntity site = ProjectRepoFixture::create("plan-page.png", "Site");
  const Project project = projectOf(site.uid);
  // at(0) relies on the project just created having a live page.
  const ProjectPage page = stored(livePagesOfProject(*db, site.uid).findAll().at(0).uid);
  const std::pair<const char *, ScreenBuilder> screens[] = {
      {"sort_filter_sheet", [this](QWidget &window) { showSortFilter(&window, search); }},
      {"page_actions_sheet",
       [this, &page](QWidget &window) { showPageActions(&window, *controller, page); }},
      {"page_edit_form",
       [this, &page](QWidget &window) {
         Methods::openAdaptiveModal(&window, new EditPageView(*controller, page));
       }},
      {"create_project_sheet",
       [this](QWidget &window) {
         showCreateProjectSheet(&window, create, MeasurementSystem::imperial);
       }},
      {"add_page_sheet",
       [this, &project](QWidget &window) { showAddNewPage(&window, add, project); }},
      {"create_project_sheet_counting",
       [this](QWidget &window) {
         showCreateProjectSheet(&window, create, MeasurementSystem::imperial);
         // Sets the counting state by hand, so the button can be seen halfway without an upload:
         // progress 0.3 matches the label, 12 of 40. The sheet has to be in the window by now, as
         // the result of findChild is used unchecked.
         window.findChild<CreateProjectSheetView *>()->createButton()->setState(
             {.file = PickedFileResult{{}, "plan-set-40.pdf", {}, ProjectFileType::pdf, "pdf"},
              .fileStage = FileStage::uploading,
              .progress = 0.3,
              .progressLabel = "Creating project… 12/40",
              .inProgress = true});
       }},
  };
  for (const auto &[name, build] : screens)
    walkScreen(name, build);
}

} // namespace
} // namespace tavrin::test
