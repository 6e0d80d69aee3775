// For the host tests that price a page: the signed-in user's projects session and the
// "Warehouse" project imported from plan-set-3.pdf with one measured run on its first page.
#pragma once

#include "real_app.h"

#include "app/model/app_container.h"
#include "host/root_window.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_session.h"
#include "sync/project_repo.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

namespace tavrin::test {

// The signed-in user's projects session, once there; null when it does not come.
inline ProjectsSession *sessionOf(RealApp &app) {
  ProjectsSession *session = nullptr;
  RealApp::pumpUntil([&] {
    AppContainer *scope = app.container().userScope();
    auto *projects = scope ? scope->find<ProjectsScope>() : nullptr;
    session = projects ? projects->session() : nullptr;
    return session != nullptr;
  });
  return session;
}

// The project "Warehouse" of the signed-in user, once its three pages show.
inline Project warehouseOf(ProjectsSession &projects) {
  Project project;
  RealApp::pumpUntil([&] {
    for (const Project &shown : projects.list().state().projects)
      if (shown.name == "Warehouse")
        project = shown;
    return !project.uid.isEmpty() && projects.pageLists().of(project.uid).state().pages.size() == 3;
  });
  return project;
}

// Imports plan-set-3.pdf as "Warehouse" with a 40 ft run "Footing" on its first page.
inline Project importWarehouseWithARun(ProjectsSession &projects) {
  QFile file(QDir(TAVRIN_PLANS_DIR).filePath("plan-set-3.pdf"));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  runTask(projects.repo().createProject("", MeasurementSystem::imperial, "Warehouse",
                                        file.readAll(), "pdf", ProjectFileType::pdf,
                                        file.fileName()));
  const Project project = warehouseOf(projects);
  if (project.uid.isEmpty())
    return {};
  ProjectPage page = projects.pageLists().of(project.uid).state().pages.front();
  CanvasMeasurement run;
  run.uid = "run-1";
  run.fileId = page.uid;
  run.label = "Footing";
  run.measurementType = CanvasMeasurmentType::linearMeasurement;
  run.points = {{300, 300}, {900, 300}};
  run.pointCount = 2;
  run.linearDistance = 40;
  page.measurements = {run};
  page.measurementsCount = 1;
  runTask(projects.repo().updateProjectPageMeasurements(page));
  return project;
}

// The window sized to `size`, a new user signed up and "Warehouse" imported with its run: the
// user's projects session and the project; a null session or an empty project when it did not
// come.
struct WarehouseUser {
  ProjectsSession *projects = nullptr;
  Project project;
};
inline WarehouseUser signUpWithWarehouse(RealApp &app, QSize size) {
  app.window().resize(size);
  RealApp::settle();
  app.signUp();
  WarehouseUser user{sessionOf(app), {}};
  if (user.projects)
    user.project = importWarehouseWithARun(*user.projects);
  return user;
}

} // namespace tavrin::test
