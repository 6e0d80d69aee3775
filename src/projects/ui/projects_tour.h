// The guided tour on the phone and tablet project screens: step 1 points at the sample project
// on the projects list, step 2 at the first page of the opened project.
#pragma once

#include "domain/project.h"
#include "domain/project_page.h"
#include "domain/responsive_context.h"
#include "projects/ui/projects_screen_context.h"
#include "shared/ui/onboarding_overlay.h"

#include "support/coro.h"
#include "support/task_scope.h"
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace tavrin {

class ProjectDetailScreenView;
class ProjectScreenView;

// Pushes the project's detail; a tap on the sample project while the tour waits at step 1
// closes the tour's bubble first and moves the tour to step 2.
void openProjectDetail(QWidget *host, const ProjectsScreenContext &screen, const Project &project);

// Step 1: started once the list holds a sample project (12 steps on phones, 14 on tablets); a
// tour resumed past step 1 starts again here; the bubble shows over the sample project on the
// "All" tab while the tour is at step 1.
class ProjectsTour : public QObject {
  Q_OBJECT
public:
  static constexpr int64_t kPhoneSteps = 12;
  static constexpr int64_t kTabletSteps = 14;

  ProjectsTour(ProjectScreenView &screen, ProjectsScreenContext context, DeviceFormFactor form);
  OnboardingOverlay *overlay() const { return m_overlay; }

  // Runs on every change of the project list, and once after the start's refresh.
  QCoro::Task<void> handleProjectsUpdate();
  // Shows or hides the bubble for the tour, the list and the tab as they are now.
  void syncOverlay();
  void skip();
  // The create-project sheet over a hidden bubble; closing it at step 2 moves the tour on.
  QCoro::Task<void> openCreateSheet(QWidget *sheet, ModalOptions options);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QCoro::Task<void> openDemo(Project project);
  QWidget *demoRow() const;

  ProjectScreenView &m_screen;
  ProjectsScreenContext m_context;
  DeviceFormFactor m_form;
  QPointer<OnboardingOverlay> m_overlay; // lives in the window, may go first
  OnboardingOverlayController *m_show;
  std::optional<Project> m_demo;
  bool m_normalised = false;
  TaskScope m_tasks; // last: the tour's waits stop touching it once it goes
};

// Once the tour is done, the projects screen offers the tutorial video once: the prompt is
// marked seen as it opens, "Yes, Show me" opens the video.
class ProjectsTutorialPrompt : public QObject {
  Q_OBJECT
public:
  // Needs the context's onboarding, preferences and loaded flag.
  ProjectsTutorialPrompt(QWidget &screen, ProjectsScreenContext context, DeviceFormFactor form);
  bool isShowing() const { return m_showing; }

private:
  void follow();
  QCoro::Task<void> markSeen();
  QCoro::Task<void> present();
  void openVideo();
  void log(const QString &line) const;

  QWidget &m_screen;
  ProjectsScreenContext m_context;
  bool m_tablet;
  bool m_showing = false;
  TaskScope m_tasks; // last: the prompt's waits stop touching it once it goes
};

// Step 2: once the tour is at step 2 and the first page's row holds still, the bubble points at
// it; a tap there moves the tour to step 3 and opens the page on the canvas.
class ProjectDetailTour : public QObject {
  Q_OBJECT
public:
  ProjectDetailTour(ProjectDetailScreenView &screen, ProjectsScreenContext context,
                    DeviceFormFactor form);
  OnboardingOverlay *overlay() const { return m_overlay; }

  // Whether a tap on the first page belongs to the tour (the tour is then at step 2).
  bool isTarget() const;
  // Follows the tour and the pages shown: asks for the bubble once per tour state.
  void follow();
  // The tour's tap on the first page.
  void pageTapped(const ProjectPage &page);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void waitTry();
  void log(const QString &line) const;
  QCoro::Task<void> openPage(ProjectPage page, bool advance);

  ProjectDetailScreenView &m_screen;
  ProjectsScreenContext m_context;
  bool m_tablet;
  QPointer<OnboardingOverlay> m_overlay; // lives in the window, may go first
  OnboardingOverlayController *m_show;
  std::unique_ptr<SingleShotTimer> m_wait; // the context's timers: a try every 120 ms
  std::optional<TourTargetWait> m_waiting; // while the first page's row is awaited
  bool m_requested = false;
  std::optional<QPointer<QWidget>> m_target; // the row the bubble was shown for
  TaskScope m_tasks;                         // last: the tour's waits stop touching it once it goes
};

} // namespace tavrin
