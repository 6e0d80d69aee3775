// The desktop projects screen on the projects fixture: a projects session over the fixture's
// database, engine and cloud, the open project and page, a router, fakes for the canvas, the
// snackbar and the pickers, seeded projects and the lines printed.
#pragma once

#include "controller_fixture.h"

#include "../../app/model/fake_auth.h"
#include "app/model/app_router.h"
#include "projects/model/open_page.h"
#include "projects/model/projects_session.h"
#include "projects/ui/projects_scope.h"
#include "projects/ui/projects_screen_context.h"

#include <QWidget>

namespace tavrin::test {

class ScreenFixture : public ProjectsFixture {
protected:
  ScreenFixture();
  ~ScreenFixture() override;

  // A local project row; `pages` is its page total.
  void seedProject(const QString &id, const QString &name, ProjectStatus status, int pages,
                   DateTime lastEdited = DateTime::utc(2025, 3, 7));
  // Lets the project list take in the stored rows.
  void listSettled();
  // How many printed lines start with `prefix`.
  int printedCount(const QString &prefix) const;
  // A top-level window of `size` in the current theme, holding `content`.
  std::unique_ptr<QWidget> window(QWidget *content, QSize size = {1280, 820});

  FakeCanvas canvas;
  FakeGeometry geometry;
  FakeSnackbar snackbar;
  FakeFilePicker pickerPlatform;
  FilePickerService picker{pickerPlatform};
  OpenProjectPage openProject;
  std::unique_ptr<ProjectsSession> session;
  std::unique_ptr<ProjectsActiveSelection> selection;
  FakeAuth auth;
  std::unique_ptr<AppRouter> router;
  std::unique_ptr<ProjectsScreenContext> context;
  LogCapture printed;
};

// Makes every change of a stored project (or row of `table`) fail from now on, as a full or
// read-only disk would.
void refuseProjectWrites(const QString &databasePath, const QString &table = "ProjectEntity");

// The widgets of type T under `parent` named `name` that are shown.
template <typename T> T *visibleChild(const QWidget &parent, const QString &name = {}) {
  for (T *child : parent.findChildren<T *>(name))
    if (child->isVisible())
      return child;
  return nullptr;
}

} // namespace tavrin::test
