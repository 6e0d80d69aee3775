// The projects feature in the provider container: every signed-in user's scope gets the open
// project and page, the projects session (built once the sync engine exists) and the ports the
// shell and the canvas gate find there.
#pragma once

#include "app/model/canvas_project_gate_model.h"
#include "projects/model/project_state.h"

#include <QString>

namespace tavrin {

class AppContainer;
struct OpenProjectPage;

// The open project with its open page and page index.
class ProjectsActiveSelection final : public ActiveSelection {
  Q_OBJECT
public:
  explicit ProjectsActiveSelection(OpenProjectPage &open, QObject *parent = nullptr);
  std::optional<Project> activeProject() const override;
  std::optional<ProjectPage> activePage() const override;
  int currentPageIndex() const override;
  void setActiveProject(const Project &project) override;
  void setActivePage(const std::optional<ProjectPage> &page) override;
  void setCurrentPageIndex(int index) override;

private:
  OpenProjectPage &m_open;
};

// Needs in `container`: AppSyncStartup, CloudApp, SnackbarService and FilePickerService; reads
// the user's PreferencesLocalNotifier when an earlier step put one in the scope. Imported plan
// files go to `filesDirectory`.
void addProjectServices(AppContainer &container, const QString &filesDirectory);

} // namespace tavrin
