// Opening a page on the canvas. The screen, the sidebar's automatic selection and a sidebar row
// each open a page in their own order of steps; all go through one opener so that a newer
// opening supersedes an older one that is still waiting for its page file.
#pragma once

#include "canvas/model/canvas_providers.h"
#include "domain/project.h"
#include "domain/project_page.h"
#include "support/task_scope.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace tavrin {

class CanvasNotifierMobile;

// Whose order of steps an opening follows.
//  screen:  set project and page, clear, apply (project's system), await the file, repairs, index
//  sidebar: set project and page, clear, await the file, apply (page's system), repairs, index
//  row:     as sidebar, then logs the opened page
//  pageChooser: set page, clear, await the file, clear again, apply (page's system), repairs,
//               index
enum class PageOpenOrder { screen, sidebar, row, pageChooser };

// What an opening reaches beyond the canvas; every member may be empty.
struct PageOpenHooks {
  std::function<void(const Project &)> setActiveProject;
  // Started once the file has loaded and not awaited.
  std::function<QCoro::Task<void>(ProjectPage)> checkPageOnOpen;
  // The page's index in its project's page list, -1 when not listed.
  std::function<int(const ProjectPage &)> pageIndex;
  // False once whatever asked for the opening is gone; the opening then stops.
  std::function<bool()> callerAlive;
};

class CanvasPageOpener {
public:
  using FileLoader = std::function<QCoro::Task<void>(ProjectPage)>;
  // The references outlive the opener.
  CanvasPageOpener(CanvasProviders &providers, CanvasNotifierMobile &canvas, FileLoader loadFile);
  ~CanvasPageOpener();
  CanvasPageOpener(const CanvasPageOpener &) = delete;
  CanvasPageOpener &operator=(const CanvasPageOpener &) = delete;

  // Completes true when every step ran; false when the opening stopped because a newer one
  // began, its page is no longer the open page, its caller went or the opener was destroyed.
  QCoro::Task<bool> open(PageOpenOrder order, Project project, ProjectPage page,
                         PageOpenHooks hooks);

  // How many openings began so far.
  int openings() const { return m_openings; }

private:
  struct Ticket;
  // Ends what belongs to the page being left (editor sessions, the edited measurement, the
  // editing sheet), then makes the page open.
  Ticket begin(const Project &project, const ProjectPage &page, const PageOpenHooks &hooks);
  // Whether the opening may go on after a wait.
  bool stillCurrent(const Ticket &ticket) const;
  void closeEditorsWithoutWriting();
  void clearStep();
  void applyStep(const ProjectPage &page, MeasurementSystem system);
  QCoro::Task<void> loadStep(ProjectPage page);
  void repairStep(const ProjectPage &page, const PageOpenHooks &hooks);
  void indexStep(const ProjectPage &page, const PageOpenHooks &hooks);

  CanvasProviders &m_providers;
  CanvasNotifierMobile &m_canvas;
  FileLoader m_loadFile;
  int m_openings = 0;
  TaskScope m_tasks; // last: an opening whose file loads after the opener went stops there
};

} // namespace tavrin
