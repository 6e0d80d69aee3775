#include "canvas/ui/canvas_screens.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/app_container.h"
#include "app/model/canvas_project_gate_model.h"
#include "app/model/snackbar_service.h"
#include "app/ui/app_screens.h"
#include "app/ui/screen_registry.h"
#include "calculator/model/calculator_scope.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "domain/canvas_screen_args.h"
#include "projects/model/projects_session.h"

#include <stdexcept>

namespace tavrin {

CanvasScreen::CanvasScreen(CanvasScreenDesktop *desktop, QWidget *parent)
    : ResponsiveLayout(nullptr, nullptr, desktop, nullptr, parent), m_desktop(desktop) {
  setObjectName("CanvasScreen");
}

bool CanvasScreen::followSelection(const Project &project,
                                   const std::optional<ProjectPage> &page) {
  if (page)
    m_desktop->showPage(project, *page);
  return true;
}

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
    if (const auto *args = std::any_cast<CanvasScreenArgs>(&context.extra)) {
      selection.project.uid = args->page.projectUID;
      selection.project.name = args->projectName;
      selection.project.measurementSystem = args->page.measurementSystem;
      if (!args->page.uid.isEmpty())
        selection.page = args->page;
    } else {
      selection = std::any_cast<const GateSelection &>(context.extra);
    }
    const auto *projects = scope->find<ProjectsScope>();
    return new CanvasScreen(new CanvasScreenDesktop(
        *canvas, projects ? projects->session() : nullptr, scope->find<ProjectActiveHolder>(),
        scope->find<PreferencesLocalNotifier>(), scope->get<SnackbarService>(), selection.project,
        selection.page, CanvasScreenParts{.calculator = scope->find<CalculatorScope>()}));
  });
}

} // namespace tavrin
