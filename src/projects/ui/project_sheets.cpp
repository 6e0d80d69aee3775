/*
 * Registers the project sheets by name. Each builder looks up the projects session in the route's
 * scope when the sheet is opened, and gives the sheet the one controller it works on.
 */
#include "projects/ui/project_sheets.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/app_container.h"
#include "app/ui/screen_registry.h"
#include "projects/model/projects_session.h"
#include "projects/ui/create_project_sheet.h"
#include "projects/ui/page_sheets.h"
#include "projects/ui/sort_filter_view.h"

#include <stdexcept>

namespace tavrin {

namespace {

// Throws where the projects screens would wait: a sheet has no spinner, so it must be opened only
// once a session exists.
ProjectsSession &sessionOf(const RouteContext &context) {
  const ProjectsScope *projects = context.scope().find<ProjectsScope>();
  if (!projects || !projects->session())
    throw std::logic_error("The projects are not ready yet.");
  return *projects->session();
}

} // namespace

void registerProjectSheets(ScreenRegistry &screens) {
  screens.add("CreateProjectSheetView", [](const RouteContext &context) -> QWidget * {
    ProjectsSession &session = sessionOf(context);
    // Without loaded preferences the sheet starts with the default of `UserPreferences`.
    const auto *preferences = context.scope().find<PreferencesLocalNotifier>();
    return new CreateProjectSheetView(session.createProject(),
                                      preferences ? preferences->state().measurementSystem
                                                  : UserPreferences{}.measurementSystem);
  });
  // The navigation passes the project the pages are added to.
  screens.add("AddNewPageView", [](const RouteContext &context) -> QWidget * {
    // A missing extra, or one of another type, throws `std::bad_any_cast`.
    return new AddNewPageView(sessionOf(context).addPage(), std::any_cast<Project>(context.extra));
  });
  screens.add("SortFilterView", [](const RouteContext &context) -> QWidget * {
    return new SortFilterView(sessionOf(context).search());
  });
}

} // namespace tavrin
