/*
 * Builds the share preview for the device's form factor and registers it along with the share
 * sheet. The builder takes the canvas session from the route's scope and the PNG bytes from its
 * extra, then hands both to a responsive layout that makes either the desktop or the touch screen.
 * The touch screen gets a share sheet that goes through a save dialog, the desktop one a project
 * search field.
 */
#include "export/ui/share_screens.h"

#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/canvas_project_gate_model.h"
#include "app/model/project_search_port.h"
#include "app/model/snackbar_service.h"
#include "app/ui/desktop_search_field.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/screen_registry.h"
#include "canvas/model/canvas_row_services.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "export/model/share_sheet.h"
#include "export/ui/share_bottom_sheet.h"
#include "export/ui/share_measurements_card.h"
#include "export/ui/share_preview_screen.h"
#include "export/ui/share_preview_screen_desktop.h"
#include "shared/ui/qt_save_file_dialog.h"

#include <memory>
#include <stdexcept>

namespace tavrin {

namespace {

// The desktop header's project search, named after the preview that owns it.
QWidget *previewSearchField(AppContainer &scope, AppRouter &router) {
  ProjectSearchPort *search = scope.find<ProjectSearchPort>();
  std::unique_ptr<EmptyProjectSearch> own;
  if (!search) {
    own = std::make_unique<EmptyProjectSearch>();
    search = own.get();
  }
  auto *field = new DesktopSearchField(*search, router, scope.find<ActiveSelection>(), "Search");
  field->setObjectName("share_preview_search");
  // The field was given a reference to this port, so the port becomes its child and lives as long
  // as it does. Until then the unique_ptr frees it if the field's constructor throws.
  if (own)
    own.release()->setParent(field);
  return field;
}

QWidget *buildPreview(const RouteContext &context) {
  AppContainer &scope = context.scope();
  auto *canvas = scope.find<CanvasScope>();
  if (!canvas || !canvas->session() || !context.router)
    throw std::logic_error("The canvas is not ready");
  // Throws std::bad_any_cast when the extra is something other than a QByteArray.
  const QByteArray png = std::any_cast<QByteArray>(context.extra);
  const MeasurementRowServices rows =
      measurementRowServices(*canvas->session(), scope.get<SnackbarService>());
  AppRouter *router = context.router;
  const auto close = [router] {
    if (router->canPop())
      router->pop();
  };
  // The locals are copied, so the builder stays valid if it is called after this function returns.
  // The scope and the router are only referred to and must outlive it.
  auto *screen = new ResponsiveLayout([&scope, router, rows, png,
                                       close](DeviceFormFactor form) -> QWidget * {
    if (form == DeviceFormFactor::desktop)
      return new SharePreviewScreenDesktop(rows, png, close, previewSearchField(scope, *router));
    // No system share sheet here: each file is offered through the save dialog.
    auto sheet =
        std::make_shared<SaveDialogShareSheet>(std::make_shared<QtSaveFileDialog>(nullptr));
    return new SharePreviewScreen(rows, png, std::move(sheet), close);
  });
  screen->setObjectName("SharePreviewScreen");
  return screen;
}

} // namespace

void registerShareScreens(ScreenRegistry &screens) {
  screens.add("SharePreviewScreen", buildPreview);
  registerShareBottomSheet(screens);
}

} // namespace tavrin
