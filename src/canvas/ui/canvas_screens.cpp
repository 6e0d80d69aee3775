/*
 * Chooses the canvas screen for the device's form factor and registers the route that builds it.
 * The route's factory turns the route's data into one project and page selection, wraps it with
 * the services in three builder functions, and hands these to CanvasScreen. The layout calls the
 * builder for the current form, and a shared flag tells the touch screens whether the canvas is
 * being opened or taken over from a form shown before.
 */
#include "canvas/ui/canvas_screens.h"

#include "accounts/model/help_center.h"
#include "accounts/model/preferences_local_notifier.h"
#include "app/model/app_container.h"
#include "app/model/canvas_project_gate_model.h"
#include "app/model/desktop_shell_ports.h"
#include "app/model/page_pricing_source.h"
#include "app/model/snackbar_service.h"
#include "app/ui/app_screens.h"
#include "app/ui/screen_registry.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_screen_mobile.h"
#include "canvas/ui/canvas_screen_tablet.h"
#include "domain/canvas_screen_args.h"
#include "projects/model/projects_session.h"

#include <stdexcept>

namespace tavrin {

// The flag is made before the base class is initialised, because the builder given to the base
// needs it while m_shown does not exist yet.
CanvasScreen::CanvasScreen(CanvasScreenVariants variants, QWidget *parent)
    : CanvasScreen(std::move(variants), std::make_shared<bool>(false), parent) {}

CanvasScreen::CanvasScreen(CanvasScreenVariants variants, std::shared_ptr<bool> shown,
                           QWidget *parent)
    : ResponsiveLayout(
          [variants = std::move(variants), shown](DeviceFormFactor form) -> QWidget * {
            // Read at each build: the first screen gets open, and a tablet screen built after the
            // phone screen was shown gets takeOver.
            const PageEntry entry = *shown ? PageEntry::takeOver : PageEntry::open;
            switch (form) {
            case DeviceFormFactor::desktop:
              return variants.desktop ? variants.desktop() : nullptr;
            case DeviceFormFactor::tablet:
              return variants.tablet ? variants.tablet(entry) : nullptr;
            case DeviceFormFactor::phone:
              return variants.phone ? variants.phone(entry) : nullptr;
            }
            return nullptr;
          },
          parent),
      m_shown(std::move(shown)) {
  setObjectName("CanvasScreen");
}

// The flag is raised after the base has handled the event, so a screen built during that call
// still counts as the first. It is not lowered again.
void CanvasScreen::showEvent(QShowEvent *event) {
  ResponsiveLayout::showEvent(event);
  *m_shown = true;
}

CanvasScreenDesktop *CanvasScreen::desktop() const {
  return qobject_cast<CanvasScreenDesktop *>(shown());
}

// True means the desktop screen is in place, even when there is no page and nothing was changed.
bool CanvasScreen::followSelection(const Project &project,
                                   const std::optional<ProjectPage> &page) {
  CanvasScreenDesktop *screen = desktop();
  if (!screen)
    return false; // the touch screens are built again for another selection
  if (page)
    screen->showPage(project, *page);
  return true;
}

void registerCanvasScreens(ScreenRegistry &screens) {
  screens.add("CanvasScreen", [](const RouteContext &context) -> QWidget * {
    AppContainer *scope = context.container ? context.container->userScope() : nullptr;
    if (!scope)
      throw std::logic_error("Nobody is signed in");
    auto *canvas = scope->find<CanvasScope>();
    // The scope can exist without a session, so both are checked before the session is relied on.
    if (!canvas || !canvas->session())
      throw std::logic_error("The canvas is not ready");
    // The gate hands a GateSelection; the plain canvas routes a CanvasScreenArgs.
    GateSelection selection;
    // The pointer form of any_cast gives null for another type; the reference form in the else
    // branch throws std::bad_any_cast if the data is no GateSelection either.
    if (const auto *args = std::any_cast<CanvasScreenArgs>(&context.extra)) {
      selection.project.uid = args->page.projectUID;
      selection.project.name = args->projectName;
      selection.project.measurementSystem = args->page.measurementSystem;
      // An empty uid means no page was chosen: the project is still filled in, but the page stays
      // unset.
      if (!args->page.uid.isEmpty())
        selection.page = args->page;
    } else {
      selection = std::any_cast<const GateSelection &>(context.extra);
    }
    const auto *projectsScope = scope->find<ProjectsScope>();
    ProjectsSession *projects = projectsScope ? projectsScope->session() : nullptr;
    auto *preferences = scope->find<PreferencesLocalNotifier>();
    auto &snackbar = scope->get<SnackbarService>();
    CanvasScreenVariants variants;
    // The builders outlive this call and may run again when the form changes, so they copy the
    // selection; only the snackbar service is held by reference.
    variants.desktop = [=, &snackbar] {
      return new CanvasScreenDesktop(
          *canvas, projects, scope->find<ProjectActiveHolder>(), preferences, snackbar,
          selection.project, selection.page,
          CanvasScreenParts{.pricing = scope->find<PagePricingSource>()});
    };
    const CanvasTouchServices touch{*canvas,
                                    snackbar,
                                    projects,
                                    scope->find<ProjectActiveHolder>(),
                                    preferences,
                                    context.router,
                                    scope,
                                    scope->find<ScreenRegistry>(),
                                    scope->find<CanvasCommands>(),
                                    scope->find<HelpCenterTicketController>(),
                                    scope->find<PagePricingSource>()};
    variants.tablet = [=](PageEntry entry) -> QWidget * {
      return new CanvasScreenTablet(touch, selection.project, selection.page, entry);
    };
    variants.phone = [=](PageEntry entry) -> QWidget * {
      return new CanvasScreenMobile(touch, selection.project, selection.page, entry);
    };
    return new CanvasScreen(std::move(variants));
  });
}

} // namespace tavrin
