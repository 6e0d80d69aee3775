/*
 * Runs the guided tour's bubbles on the projects list and the project detail, and the tutorial
 * prompt. Each of the three objects listens to the shared OnboardingController and works out again
 * from its current state what to show, so a signal may arrive repeatedly or late without harm.
 * Taps move the controller forward, from step 1 to 2 on the sample project and from 2 to 3 on the
 * first page, and then push the next screen. Most waits go through a TaskScope, which ends them
 * when the owner is destroyed; code after an unguarded wait must keep to locals.
 */
#include "projects/ui/projects_tour.h"

#include "accounts/model/onboarding.h"
#include "accounts/model/preferences_local_notifier.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/modals.h"
#include "app/ui/tutorial_prompt_card.h"
#include "projects/model/error_text.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_log.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_detail_screen.h"
#include "projects/ui/project_screen_desktop.h"
#include "projects/ui/projects_grid_view_desktop.h"
#include "shared/ui/onboarding_overlay.h"

#include <QDebug>
#include <QEvent>
#include <QTimer>

namespace tavrin {
namespace {

QString yes(bool value) { return value ? "true" : "false"; }

// The first sample project in list order wins; without one the tour has no target.
std::optional<Project> demoProject(const std::vector<Project> &projects) {
  for (const Project &project : projects)
    if (project.isDemo)
      return project;
  return std::nullopt;
}

// Keeps a stored step count within the flow's limits before it is shown; a total below kMinSteps,
// for example, is shown as kMinSteps.
int64_t clampedTotal(const OnboardingFlow &flow) {
  return std::clamp(flow.totalSteps, OnboardingFlow::kMinSteps, OnboardingFlow::kMaxSteps);
}

} // namespace

void openProjectDetail(QWidget *host, const ProjectsScreenContext &screen, const Project &project) {
  OnboardingController *onboarding = screen.onboarding;
  // Decided before the push, so hiding the bubble and advancing the tour rest on the same answer.
  const bool tourTap = onboarding && project.isDemo && tourAtStep(onboarding->state(), 1);
  if (tourTap)
    OnboardingOverlay::hideAny(host);
  Methods::pushAdaptiveRoute(host, screen.router, "/project_detail", "project_detail_shell",
                             project);
  // The step moves on the next event loop turn, after the push. It is checked again there because
  // the tour may have moved meanwhile; otherwise a tour already at step 3 would be set back to 2.
  // The onboarding context cancels the call if the controller goes first.
  if (tourTap)
    QTimer::singleShot(0, onboarding, [onboarding] {
      if (tourAtStep(onboarding->state(), 1))
        onboarding->goToOrLog(2, lcProjects);
    });
}

// The overlay is created before the controller that drives it, and the member order in the class
// must keep it so. The context's onboarding must not be null, since it is connected and read
// without a check.
ProjectsTour::ProjectsTour(ProjectScreenView &screen, ProjectsScreenContext context,
                           DeviceFormFactor form)
    : QObject(&screen), m_screen(screen), m_context(std::move(context)), m_form(form),
      m_overlay(new OnboardingOverlay(&screen)),
      m_show(new OnboardingOverlayController(m_overlay, this)) {
  m_overlay->setObjectName(form == DeviceFormFactor::tablet ? "projects_tablet_onboarding"
                                                            : "projects_onboarding");
  connect(&m_context.session.list(), &ProjectsListController::stateChanged, this,
          [this] { runDetached(handleProjectsUpdate(), "Following the projects for the tour"); });
  connect(m_context.onboarding, &OnboardingController::stateChanged, this,
          &ProjectsTour::syncOverlay);
  // Queued, so the bubble is worked out after the tap has been handled and the tab bar's current
  // index is up to date. The page change below is queued for the same reason.
  connect(m_screen.tabBar(), &ProjectTabBar::tabTapped, this, &ProjectsTour::syncOverlay,
          Qt::QueuedConnection);
  connect(m_screen.pageView(), &ProjectPageView::pageChanged, this, &ProjectsTour::syncOverlay,
          Qt::QueuedConnection);
  screen.installEventFilter(this);
}

// Watches without consuming: the event goes on to the screen, and the sync waits for the next loop
// turn, when the show event has been handled.
bool ProjectsTour::eventFilter(QObject *watched, QEvent *event) {
  // Back on the screen (its tour hid with it): the bubble shows again where it applies.
  if (watched == &m_screen && event->type() == QEvent::Show)
    QTimer::singleShot(0, this, &ProjectsTour::syncOverlay);
  return QObject::eventFilter(watched, event);
}

// Starts the tour for the current list, corrects its entry step once, then refreshes the bubble.
// List changes can start a second run while an earlier one still waits.
QCoro::Task<void> ProjectsTour::handleProjectsUpdate() {
  OnboardingController *onboarding = m_context.onboarding;
  const std::optional<Project> demo = demoProject(m_context.session.list().state().projects);
  try {
    co_await m_tasks.guard(onboarding->bootstrapForProjects(
        demo.has_value(), m_form == DeviceFormFactor::tablet ? kTabletSteps : kPhoneSteps));
    // The flag is set before the wait, so an overlapping run does not normalise again. It also
    // keeps a later list change from sending a user who has since reached step 2 back to step 1.
    if (demo && !m_normalised) {
      m_normalised = true;
      if (const auto entry = projectsEntryStep(onboarding->state())) {
        qCDebug(lcProjects).noquote()
            << (m_form == DeviceFormFactor::tablet ? "[Projects][Tablet]" : "[Projects]") +
                   QString(" normalize entry step %1 -> 1 for projects entry")
                       .arg(onboarding->state().step);
        co_await m_tasks.guard(onboarding->goTo(*entry));
      }
    }
  } catch (const OwnerGone &) {
    // The tour is gone, so nothing below may touch its members. Other errors are logged and fall
    // through, and the bubble still follows the state the controller has.
    throw;
  } catch (...) {
    qCWarning(lcProjects).noquote()
        << "[Projects] tour not started: " + errorTextOf(std::current_exception());
  }
  m_demo = demo;
  syncOverlay();
}

// Finds the bubble's target in the list of tab 0. Null means no sample project, no list yet or no
// matching row, and syncOverlay then hides the bubble.
QWidget *ProjectsTour::demoRow() const {
  auto *list = m_screen.grid<ProjectsListView>(0);
  if (!m_demo || !list)
    return nullptr;
  // Matched by uid, as m_demo is a copy and the rows may have been rebuilt since it was taken.
  for (ProjectSlidableItem *row : list->rows())
    if (row->project().uid == m_demo->uid) {
      // The hole hugs the card, not the row's outer padding.
      QWidget *card = row->findChild<QWidget *>("projectRowCard");
      return card ? card : row;
    }
  return nullptr;
}

void ProjectsTour::syncOverlay() {
  if (!m_overlay)
    return;
  const OnboardingFlow &flow = m_context.onboarding->state();
  QWidget *row = demoRow();
  // A project without a uid or without a row on screen counts as no sample, because the bubble
  // needs a widget to point at. This also makes the later *m_demo valid.
  const bool hasDemo = m_demo && !m_demo->uid.isEmpty() && row;
  if (!projectsTourShows(flow, hasDemo, m_screen.tabBar()->currentIndex())) {
    m_overlay->setSteps({});
    m_show->hide();
    return;
  }
  // Read before the steps change, since it picks the path: a visible bubble gets its new row in
  // place, a hidden one gets its steps first and is then shown from index 0.
  const bool shown = m_overlay->isTourVisible();
  std::vector<OnboardingStep> steps{projectsSteps(
      row, clampedTotal(flow), [this, project = *m_demo] { openDemo(project); },
      [this] { skip(); })};
  if (shown) {
    m_overlay->showWithSteps(0, std::move(steps)); // follows a rebuilt row at once
    return;
  }
  m_overlay->setSteps(std::move(steps));
  m_show->showFromIndex(0);
}

// The project is taken by value because the coroutine outlives the callback that started it. This
// wait is not guarded, so the context and a QPointer to the screen are copied first and no member
// is read afterwards.
QCoro::Task<void> ProjectsTour::openDemo(Project project) {
  QPointer<QWidget> screen(&m_screen);
  OnboardingController *onboarding = m_context.onboarding;
  const ProjectsScreenContext context = m_context;
  if (tourAtStep(onboarding->state(), 1)) {
    if (m_form != DeviceFormFactor::tablet)
      qCDebug(lcProjects).noquote() << "[Projects] advancing onboarding to step 2";
    co_await onboarding->goToOrLog(2, lcProjects);
  }
  // The screen may have been destroyed during the wait; then the step has still advanced but
  // nothing is pushed.
  if (screen)
    Methods::pushAdaptiveRoute(screen, context.router, "/project_detail", "project_detail_shell",
                               project);
}

// Waits until the sheet closes and reads the step only then, so a tour that reached step 2 while
// it was open also moves to 3. At another step nothing changes.
QCoro::Task<void> ProjectsTour::openCreateSheet(QWidget *sheet, ModalOptions options) {
  m_show->hide();
  OnboardingController *onboarding = m_context.onboarding;
  co_await m_tasks.guard(Methods::showBottomSheet(&m_screen, sheet, std::move(options)));
  if (tourAtStep(onboarding->state(), 2))
    co_await onboarding->goToOrLog(3, lcProjects);
}

// Hides the bubble without waiting for the save, so a failed save leaves a log line and no bubble.
void ProjectsTour::skip() {
  m_show->hide();
  OnboardingController *onboarding = m_context.onboarding;
  // The lambda captures nothing on purpose: its closure is a temporary that dies at the end of
  // this statement, while a parameter is copied into the coroutine and stays valid after the wait.
  [](OnboardingController *onboarding) -> QCoro::Task<void> {
    try {
      co_await onboarding->complete();
    } catch (...) {
      qCWarning(lcProjects).noquote()
          << "[Onboarding] skip not saved: " + errorTextOf(std::current_exception());
    }
  }(onboarding);
}

// Any of three sources can complete the condition, so each one calls follow(). The last call
// covers a state that already asks for the prompt, for which no signal would come.
ProjectsTutorialPrompt::ProjectsTutorialPrompt(QWidget &screen, ProjectsScreenContext context,
                                               DeviceFormFactor form)
    : QObject(&screen), m_screen(screen), m_context(std::move(context)),
      m_tablet(form == DeviceFormFactor::tablet) {
  connect(m_context.onboarding, &OnboardingController::stateChanged, this,
          &ProjectsTutorialPrompt::follow);
  connect(m_context.preferences, &PreferencesLocalNotifier::stateChanged, this,
          &ProjectsTutorialPrompt::follow);
  connect(m_context.preferencesLoaded, &PreferencesLoadedFlag::changed, this,
          &ProjectsTutorialPrompt::follow);
  follow();
}

void ProjectsTutorialPrompt::log(const QString &line) const {
  qCDebug(lcProjects).noquote() << (m_tablet ? "[TutorialPrompt][Tablet] " : "[TutorialPrompt] ") +
                                       line;
}

void ProjectsTutorialPrompt::follow() {
  const bool prompt = shouldPromptTutorial(tutorialPromptState(m_context.preferencesLoaded->value(),
                                                               m_context.preferences->state(),
                                                               m_context.onboarding->state()));
  log("state shouldPrompt=" + yes(prompt) + " showing=" + yes(m_showing));
  if (!prompt || m_showing)
    return;
  // Set before markSeen(), because saving the flag can change the preferences and call follow()
  // again; without it that could schedule a second card. It stays set until the card has closed.
  m_showing = true;
  markSeen();
  if (!m_tablet)
    log("scheduling prompt modal…");
  // Leaves the signal that led here before opening a modal. The card does not wait for markSeen(),
  // so it appears even if saving fails.
  QTimer::singleShot(0, this, [this] { runDetached(present(), "Showing the tutorial prompt"); });
}

QCoro::Task<void> ProjectsTutorialPrompt::markSeen() {
  // A sign-out while the save waits takes the notifier away: nothing of it is read after.
  const bool signedIn = m_context.preferences->uid().has_value();
  const bool tablet = m_tablet;
  // Errors end in the log and do not reach follow(), which does not await this task. A destroyed
  // prompt ends it silently.
  try {
    // The preferences notifier stores the flag and queues it for the user's cloud document.
    co_await m_tasks.guard(m_context.preferences->setTutorialPromptSeen());
    if (tablet)
      qCDebug(lcProjects).noquote() << "[TutorialPrompt][Tablet] marked as seen (local)";
    if (!signedIn) {
      qCDebug(lcProjects).noquote()
          << (tablet ? "[TutorialPrompt][Tablet]" : "[TutorialPrompt]") +
                 QString(" no uid available when marking tutorialPromptSeen");
      co_return;
    }
    qCDebug(lcProjects).noquote()
        << (tablet ? "[TutorialPrompt][Tablet] Firestore tutorialPromptSeen set "
                     "to true"
                   : "[TutorialPrompt] marked as seen (local + Firestore)");
  } catch (const OwnerGone &) {
  } catch (...) {
    qCDebug(lcProjects).noquote() << (tablet ? "[TutorialPrompt][Tablet]" : "[TutorialPrompt]") +
                                         QString(
                                             " failed to update Firestore tutorialPromptSeen: ") +
                                         errorTextOf(std::current_exception()) + "\n";
  }
}

QCoro::Task<void> ProjectsTutorialPrompt::present() {
  log("presenting modal");
  // Each of the card's buttons closes it; "Yes, Show me" opens the video first.
  auto shown = std::make_shared<QPointer<QWidget>>();
  // The buttons' callbacks are needed to build the card, so they share a holder that is filled in
  // just after. Being a QPointer, it reads null once the card is destroyed.
  const auto close = [shown] { ModalOverlay::pop(*shown); };
  // The card can outlive the prompt, so the lifetime is checked before openVideo() uses members;
  // closing needs only the shared holder and works either way.
  auto *card = new TutorialPromptCard({[this, alive = m_tasks.lifetime(), close] {
                                         if (!alive.ended())
                                           openVideo();
                                         close();
                                       },
                                       close, close});
  *shown = card;
  co_await m_tasks.guard(Methods::showAdaptiveModal(&m_screen, card));
  // Reached once the modal has ended, however it was closed. From here follow() may prompt again
  // if the state still asks for it.
  m_showing = false;
  log("prompt modal completed");
}

void ProjectsTutorialPrompt::openVideo() {
  if (!m_tablet)
    log("opening tutorial video…");
  // A missing callback is thrown into the same handler as a failing one, so neither escapes to the
  // button, which still closes the card.
  try {
    if (!m_context.openTutorialVideo)
      throw std::runtime_error("no tutorial video link");
    m_context.openTutorialVideo();
  } catch (...) {
    qCDebug(lcProjects).noquote() << "Failed to open tutorial video: " +
                                         errorTextOf(std::current_exception());
  }
}

ProjectDetailTour::ProjectDetailTour(ProjectDetailScreenView &screen, ProjectsScreenContext context,
                                     DeviceFormFactor form)
    : QObject(&screen), m_screen(screen), m_context(std::move(context)),
      m_tablet(form == DeviceFormFactor::tablet), m_overlay(new OnboardingOverlay(&screen)),
      m_show(new OnboardingOverlayController(m_overlay, this)) {
  m_overlay->setObjectName(m_tablet ? "project_detail_onboarding_tablet"
                                    : "project_detail_onboarding");
  // The timer fires once per start; waitTry() starts it again while the row is not ready.
  m_wait = m_context.timers.createTimer([this] { waitTry(); });
  connect(m_context.onboarding, &OnboardingController::stateChanged, this,
          &ProjectDetailTour::follow);
  screen.installEventFilter(this);
}

bool ProjectDetailTour::eventFilter(QObject *watched, QEvent *event) {
  // A screen shown again (back from the canvas) may be the tour's target again.
  if (watched == &m_screen && event->type() == QEvent::Show)
    QTimer::singleShot(0, this, &ProjectDetailTour::follow);
  return QObject::eventFilter(watched, event);
}

void ProjectDetailTour::log(const QString &line) const {
  qCDebug(lcProjects).noquote() << (m_tablet ? "[ProjectDetailTablet] "
                                             : "[ProjectDetailMobile] ") +
                                       line;
}

// Having rows is part of the answer, which lets follow() take the first row without checking for
// an empty list.
bool ProjectDetailTour::isTarget() const {
  return tourAtStep(m_context.onboarding->state(), 2) && !m_screen.pageRows().isEmpty();
}

// Compares the tour and the rows with what was last requested, and starts a wait only when
// something new needs a bubble.
void ProjectDetailTour::follow() {
  // Clears all progress, so coming back to step 2, or getting rows again after an empty list,
  // counts as a new request.
  if (!isTarget()) {
    m_wait->stop();
    m_waiting.reset();
    m_requested = false;
    m_target.reset();
    m_show->hide();
    return;
  }
  if (m_waiting)
    return;
  // A deleted row reads as null in the QPointer and so differs from the current first row, just as
  // a replaced one does.
  if (m_target && *m_target != m_screen.pageRows().front()) {
    // The rows were rebuilt: the bubble points at the new first row.
    m_show->hide();
    m_target.reset();
    m_requested = false;
  }
  // m_requested stays set after a bubble was dismissed or a wait gave up. Further signals at the
  // same step therefore do not bring it back.
  if (m_show->isVisible() || m_requested)
    return;
  m_requested = true;
  log("request show overlay (waiting=false)");
  // The wait must exist before the first try, which runs right away and returns at once without
  // it.
  m_waiting.emplace();
  waitTry();
}

void ProjectDetailTour::waitTry() {
  if (!m_waiting || !m_overlay)
    return;
  const QList<QWidget *> rows = m_screen.pageRows();
  QWidget *first = rows.isEmpty() ? nullptr : rows.front();
  std::optional<QRectF> rect;
  // A missing or hidden row gives no rectangle. Global coordinates are used, so a row carried
  // along by a moving parent also counts as moving.
  if (first && first->isVisible())
    rect = QRectF(QPointF(first->mapToGlobal(QPoint(0, 0))), QSizeF(first->size()));
  // Read before feeding, as the wait is reset before the give-up line is logged. With 4 tries
  // before this one, that line says 5.
  const int tries = m_waiting->tries();
  log((m_tablet ? "wait render ready=" : "wait for page focus ready=") + yes(rect.has_value()) +
      " tries=" + QString::number(tries) + " hasContext=" + yes(first != nullptr));
  const TourTargetWait::Result result = m_waiting->feed(rect);
  if (result == TourTargetWait::Result::wait) {
    m_wait->start(std::chrono::milliseconds(TourTargetWait::kIntervalMs));
    return;
  }
  // Finished either way, so the wait is cleared first; while it was set, follow() would return
  // early and start no other.
  m_wait->stop();
  m_waiting.reset();
  if (result == TourTargetWait::Result::giveUp) {
    log((m_tablet ? "give up waiting after " : "give up waiting for page focus after ") +
        QString::number(tries + 1) + " tries");
    return;
  }
  const bool current = m_screen.isVisible();
  log((m_tablet ? "target ready routeCurrent=" : "overlay target ready, route current=") +
      yes(current));
  if (!current) {
    m_requested = false; // tried again when the screen shows
    return;
  }
  if (m_tablet)
    log(QString("target rect size=Size(%1, %2) pos=Offset(%3, %4)")
            .arg(rect->width())
            .arg(rect->height())
            .arg(rect->left())
            .arg(rect->top()));
  // The first row is taken to stand for the first page of the project's list, so both must keep
  // the same order. The page is copied, and the tap opens that copy even if the list changes
  // later.
  const ProjectPage page =
      m_context.session.pageLists().of(m_screen.project().uid).state().pages.front();
  // Remembered so follow() can tell a rebuilt first row from the one the bubble points at.
  m_target = QPointer<QWidget>(first);
  m_overlay->setSteps({projectDetailSteps(first, clampedTotal(m_context.onboarding->state()),
                                          [this, page] { pageTapped(page); })});
  m_show->showFromIndex(0);
  log(m_tablet ? "overlay shown" : "overlay shown for first page");
}

void ProjectDetailTour::pageTapped(const ProjectPage &page) {
  log((m_tablet ? "onboarding page tap page=" : "onboarding page tap for page=") + page.uid);
  log("dismiss page onboarding overlay");
  m_show->hide();
  // Hides once more on the next loop turn, which also covers a bubble shown again while the tap
  // was being handled. With m_show as context, the call is dropped if it is gone.
  QTimer::singleShot(0, m_show, [show = m_show] { show->hide(); });
  runDetached(openPage(page, true), "Opening the tour's page");
}

// Takes the page by value, as it is used after a wait. With advance false the tour's step is left
// alone and the page just opens.
QCoro::Task<void> ProjectDetailTour::openPage(ProjectPage page, bool advance) {
  log((m_tablet ? "openPage advance=" : "openPage called advance=") + yes(advance) +
      " page=" + page.uid);
  OnboardingController *onboarding = m_context.onboarding;
  if (advance && tourAtStep(onboarding->state(), 2)) {
    log("advancing onboarding to step 3");
    // Moving to step 3 before the page opens means that coming back to this screen no longer finds
    // step 2, so the bubble stays away. If the tour object goes during the wait, the guard ends
    // the task and the members below are not touched.
    co_await m_tasks.guard(onboarding->goToOrLog(3, lcProjects));
  }
  m_show->hide();
  const auto &services = m_context.session.services();
  PageOpening opening{services.projectActive, services.openPage, services.canvas, m_context.router,
                      &m_screen};
  openProjectPage(opening, m_screen.project(), page);
}

} // namespace tavrin
