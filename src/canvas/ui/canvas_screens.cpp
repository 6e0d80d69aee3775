#include "canvas/ui/canvas_screens.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/app_container.h"
#include "app/model/canvas_project_gate_model.h"
#include "app/model/snackbar_service.h"
#include "app/ui/app_screens.h"
#include "app/ui/screen_registry.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/ui/canvas_screen_desktop.h"

#include "domain/canvas_screen_args.h"
#include "projects/model/projects_session.h"

#include <stdexcept>

namespace tavrin {

void registerCanvasScreens(ScreenRegistry &screens) {
  screens.add("CanvasScreen", [](const RouteContext &context) -> QWidget * {
    AppContainer *scope = context.container ? context.container->userScope() : nullptr;
    if (!scope)
      throw std::logic_error("Nobody is signed in");
    auto *canvas = scope->find<CanvasScope>();
    if (!canvas || !canvas->session())
      throw std::logic_error("The canvas is not ready");
    // The gate hands a GateSelection; the plain canvas routes a CanvasScreenArgs.
    GateSelection selection;
    bool gated = false; // the gate rebuilds this screen when the open page changes
    if (const auto *args = std::any_cast<CanvasScreenArgs>(&context.extra)) {
      selection.project.uid = args->page.projectUID;
      selection.project.name = args->projectName;
      selection.project.measurementSystem = args->page.measurementSystem;
      if (!args->page.uid.isEmpty())
        selection.page = args->page;
    } else {
      selection = std::any_cast<const GateSelection &>(context.extra);
      gated = true;
    }
    if (!selection.page) {
      auto *none =
          new PlaceholderScreen(selection.project.name, "The plans of this project open here.");
      none->setObjectName("CanvasScreenStandIn");
      // Once the project's pages are listed the first one opens and the gate shows it.
      auto *projects = scope->find<ProjectsScope>();
      auto *active = scope->find<ActiveSelection>();
      if (gated && projects && active && !selection.project.uid.isEmpty())
        openFirstPageWhenListed(*none, *projects, *active, selection.project);
      return none;
    }
    const auto *projects = scope->find<ProjectsScope>();
    return new CanvasScreenDesktop(
        *canvas, projects ? projects->session() : nullptr, scope->find<PreferencesLocalNotifier>(),
        scope->get<SnackbarService>(), selection.project, *selection.page);
  });
}

} // namespace tavrin
