// The projects feature's screens by form factor, and their registration with the router's
// screens. This desktop build shows the desktop variant of each.
#pragma once

#include "app/ui/layout_spec_scope.h"
#include "domain/project.h"
#include "projects/ui/projects_screen_context.h"

namespace tavrin {

class AppContainer;
class ScreenRegistry;
struct RouteContext;

// The desktop projects screen once the user's projects are ready; a spinner until then.
class ProjectScreen : public ResponsiveLayout {
  Q_OBJECT
public:
  // `scope` is the signed-in user's scope.
  ProjectScreen(AppContainer &scope, AppRouter &router,
                std::function<QWidget *()> createProjectSheet, QWidget *parent = nullptr);
};

// On desktop a centred "Project detail desktop view".
class ProjectDetailScreen : public ResponsiveLayout {
  Q_OBJECT
public:
  // `project`: the one to show (the navigation's extra); none shows a notice on phones and
  // tablets.
  ProjectDetailScreen(AppContainer &scope, AppRouter &router, std::optional<Project> project,
                      QWidget *parent = nullptr);
};

// Empty on desktop: the search lives in the window's header.
// Project search on phones and tablets; desktops search from the header.
class SearchProjectScreen : public ResponsiveLayout {
  Q_OBJECT
public:
  SearchProjectScreen(AppContainer &scope, AppRouter &router, QWidget *parent = nullptr);
};

// "ProjectScreen", "ProjectDetailScreen", "SearchProjectScreen" and the project menu button
// "ProjectItemMenuButton" (given the `Project`); "New Project" opens the screen registered as
// "CreateProjectSheetView", when there is one.
void registerProjectScreens(ScreenRegistry &screens);

} // namespace tavrin
