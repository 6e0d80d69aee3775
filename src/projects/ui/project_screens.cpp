/*
 * Makes the projects screens for each form factor and registers them with the router by name. Each
 * screen hands its base a builder that takes the form factor and returns a loader; the loader
 * shows a spinner until the user's projects are ready, then gathers the scope's services and the
 * session into one context and passes that to the view. When the projects scope announces that it
 * is closing, the loader drops the view at once. The builders hold the projects scope through a
 * guarded pointer and test it first, because the plain reference to the user's scope cannot tell
 * whether its target still exists.
 */
#include "projects/ui/project_screens.h"

#include "accounts/model/app_user_controller.h"
#include "accounts/model/onboarding.h"
#include "accounts/model/preferences_local_notifier.h"
#include "accounts/ui/phone_number_widgets.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/canvas_project_gate_model.h"
#include "app/model/snackbar_service.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/screen_registry.h"
#include "app/ui/tutorial_video_launcher.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_detail_screen.h"
#include "projects/ui/project_grid_item_desktop.h"
#include "projects/ui/project_screen_desktop.h"
#include "projects/ui/search_project_screen.h"
#include "support/clock.h"

#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QVBoxLayout>

namespace tavrin {
namespace {

// The phone-number card over the scope's user record; none without the record or its controller.
std::function<QWidget *()> missingPhoneNudgeCard(AppContainer &scope) {
  auto *record = scope.find<AppUserNotifier>();
  auto *users = scope.find<AppUserController>();
  if (!record || !users)
    return {};
  // The factory keeps bare pointers into the scope, so it may be called only while that scope
  // lives. Each call makes a new card, which the caller has to take over.
  return [record, users] {
    return new MissingPhoneNudgeCard(
        [users](UserPhoneNumber phone) { return users->updatePhoneNumber(std::move(phone)); },
        *record);
  };
}

ProjectsScreenContext screenContext(AppContainer &scope, AppRouter &router,
                                    ProjectsSession &session,
                                    std::function<QWidget *()> createProjectSheet) {
  // The first six values are matched by position, so a change in the context's member order must
  // be made here too.
  ProjectsScreenContext context{session,         scope.get<ActiveSelection>(),
                                router,          scope.get<SnackbarService>(),
                                Clock::system(), std::move(createProjectSheet)};
  // What comes from `find` is optional: the pointers may be null, and readers of the context have
  // to test them.
  context.onboarding = scope.find<OnboardingController>();
  context.preferences = scope.find<PreferencesLocalNotifier>();
  context.preferencesLoaded = scope.find<PreferencesLoadedFlag>();
  // The link is read once, when the context is made, and copied into the callback, so a later
  // change of the setting reaches only contexts made after it. Without settings the callback stays
  // unset.
  if (const auto *settings = scope.find<QSettings>())
    context.openTutorialVideo =
        [link = settings->value(TutorialVideoLauncher::kDefaultLinkSetting).toString()] {
          TutorialVideoLauncher().open(link);
        };
  context.missingPhoneNudgeCard = missingPhoneNudgeCard(scope);
  return context;
}

// Shows a spinner until the user's projects are ready, then the screen `build` makes, which
// goes with the user's session.
class ProjectScreenViewLoader : public QWidget {
public:
  using Build = std::function<QWidget *(const ProjectsScreenContext &)>;
  ProjectScreenViewLoader(AppContainer &scope, AppRouter &router,
                          std::function<QWidget *()> createProjectSheet, Build build)
      : m_layout(new QVBoxLayout(this)), m_shown(new AdaptiveIndicator(28)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_shown, 0, Qt::AlignCenter);
    // The spinner is already in place here, so `replaceShown` works even if the callback runs at
    // once. The callback reads the session without a test, relying on being called only when there
    // is one.
    auto &projects = scope.get<ProjectsScope>();
    projects.whenReady(this, [this, &scope, &router, &projects, createProjectSheet, build] {
      replaceShown(build(screenContext(scope, router, *projects.session(), createProjectSheet)));
    });
    // An empty widget takes the screen's place, so `m_shown` still points to a live child.
    connect(&projects, &ProjectsScope::closing, this, [this] { replaceShown(new QWidget); });
  }

private:
  // The new widget is built before this runs, so it and the old one exist side by side for a
  // moment. Deleting the old one also takes it out of the layout.
  void replaceShown(QWidget *widget) {
    delete m_shown; // now: nothing of it may run once the session is gone
    m_shown = widget;
    m_layout->addWidget(widget);
  }

  QVBoxLayout *m_layout;
  QWidget *m_shown;
};

QWidget *centredText(const QString &text) {
  auto *box = new QWidget;
  auto *layout = new QVBoxLayout(box);
  layout->addWidget(new QLabel(text), 0, Qt::AlignCenter);
  return box;
}

} // namespace

ProjectScreen::ProjectScreen(AppContainer &scope, AppRouter &router,
                             std::function<QWidget *()> createProjectSheet, QWidget *parent)
    : ResponsiveLayout(
          [&scope, &router, createProjectSheet,
           projects = QPointer<ProjectsScope>(&scope.get<ProjectsScope>())](
              DeviceFormFactor form) -> QWidget * {
            // The user's scope goes with its projects: after sign-out nothing is built from it.
            if (!projects)
              return new QWidget;
            return new ProjectScreenViewLoader(
                scope, router, createProjectSheet,
                [form](const ProjectsScreenContext &context) -> QWidget * {
                  return new ProjectScreenView(context, form);
                });
          },
          parent) {}

ProjectDetailScreen::ProjectDetailScreen(AppContainer &scope, AppRouter &router,
                                         std::optional<Project> project, QWidget *parent)
    : ResponsiveLayout(
          [&scope, &router, project,
           projects = QPointer<ProjectsScope>(&scope.get<ProjectsScope>())](
              DeviceFormFactor form) -> QWidget * {
            // The desktop text needs neither projects nor a project, so it comes first: without a
            // project a desktop still shows it, while a phone shows the notice below.
            if (form == DeviceFormFactor::desktop)
              return centredText("Project detail desktop view");
            if (!projects)
              return new QWidget;
            if (!project)
              return centredText("No project was given to show.");
            // There is no sheet for "New Project" here, so the context carries an empty function.
            return new ProjectScreenViewLoader(
                scope, router, {},
                [form, project](const ProjectsScreenContext &context) -> QWidget * {
                  // Desktops have returned above, so what is not a tablet here is a phone. The
                  // project was tested before the loader was made, and the lambda holds its own
                  // copy.
                  if (form == DeviceFormFactor::tablet)
                    return new ProjectDetailScreenTablet(context, *project);
                  return new ProjectDetailScreenMobile(context, *project);
                });
          },
          parent) {}

SearchProjectScreen::SearchProjectScreen(AppContainer &scope, AppRouter &router, QWidget *parent)
    : ResponsiveLayout(
          [&scope, &router, projects = QPointer<ProjectsScope>(&scope.get<ProjectsScope>())](
              DeviceFormFactor form) -> QWidget * {
            // Desktops search from the header's field.
            if (!projects || form == DeviceFormFactor::desktop)
              return new QWidget;
            return new ProjectScreenViewLoader(
                scope, router, {}, [form](const ProjectsScreenContext &context) -> QWidget * {
                  if (form == DeviceFormFactor::tablet)
                    return new SearchProjectScreenTablet(context);
                  return new SearchProjectScreenMobile(context);
                });
          },
          parent) {}

void registerProjectScreens(ScreenRegistry &screens) {
  screens.add("ProjectScreen", [&screens](const RouteContext &context) -> QWidget * {
    std::function<QWidget *()> createSheet;
    // Looked up each time the screen is built, not at registration, so the sheet may be registered
    // after this function has run.
    if (screens.contains("CreateProjectSheetView")) {
      // Held by value, as the sheet may be opened long after the call that built the screen has
      // returned. Its second and third members are left empty.
      const RouteContext sheetContext{context.location, {}, {}, context.container, context.router};
      createSheet = [&screens, sheetContext] {
        return screens.build("CreateProjectSheetView", sheetContext, {});
      };
    }
    return new ProjectScreen(context.scope(), *context.router, std::move(createSheet));
  });
  screens.add("ProjectDetailScreen", [](const RouteContext &context) -> QWidget * {
    std::optional<Project> project;
    // The pointer form of `any_cast` gives null for a wrong type instead of throwing. That
    // separates three cases: a `Project` is shown, an empty extra leads to the notice, and
    // anything else is a caller's mistake and throws.
    if (const auto *given = std::any_cast<Project>(&context.extra))
      project = *given;
    else if (context.extra.has_value())
      throw std::bad_any_cast();
    return new ProjectDetailScreen(context.scope(), *context.router, project);
  });
  screens.add("SearchProjectScreen", [](const RouteContext &context) -> QWidget * {
    return new SearchProjectScreen(context.scope(), *context.router);
  });
  // The navigation passes the project; an empty box while the user's projects are not ready.
  // The button goes with the user's session.
  screens.add("ProjectItemMenuButton", [](const RouteContext &context) -> QWidget * {
    // This form throws on an empty extra as well, and it runs before the session is tested, so a
    // wrong call fails even while the projects are not ready.
    const Project project = std::any_cast<Project>(context.extra);
    AppContainer &scope = context.scope();
    ProjectsScope *projects = scope.find<ProjectsScope>();
    if (!projects || !projects->session())
      return new QWidget;
    auto *button = new ProjectItemMenuButton(
        screenContext(scope, *context.router, *projects->session(), {}), project);
    // The button is also the connection's context, so the connection ends with it if it is
    // destroyed first.
    QObject::connect(projects, &ProjectsScope::closing, button, &QObject::deleteLater);
    return button;
  });
}

} // namespace tavrin
