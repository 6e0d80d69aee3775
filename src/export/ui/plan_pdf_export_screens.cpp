/*
 * Builds the plan PDF export panel for a route and wires it to the signed-in user's canvas and
 * projects sessions. buildPanel checks that those sessions exist, packs what the controller may
 * ask for into callbacks, and creates the controller before the panel that shows it. The callbacks
 * hold guarded pointers, because a session can end while the panel is still open. After that the
 * panel is driven by signals: page list changes and active page changes are passed on to the
 * controller.
 */
#include "export/ui/plan_pdf_export_screens.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/app_container.h"
#include "app/model/snackbar_service.h"
#include "app/ui/desktop_shell.h"
#include "app/ui/screen_registry.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_processing_notifier.h"
#include "export/model/plan_pdf_export_controller.h"
#include "export/model/plan_pdf_export_log.h"
#include "export/ui/page_thumbnail.h"
#include "export/ui/plan_pdf_export_panel.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_session.h"
#include "shared/ui/qt_save_file_dialog.h"

#include <QGuiApplication>
#include <QPointer>

#include <stdexcept>

namespace tavrin {

namespace {

// Runs a refresh of the page list without waiting for it; a failure is only logged.
QCoro::Task<void> refreshPages(QPointer<ProjectPagesControllers> lists, QString projectId) {
  // The caller drops this task, so the pointer and the id are taken by value: they live in the
  // coroutine's frame and do not depend on the lambda that started it.
  if (!lists)
    co_return;
  try {
    co_await lists->of(projectId).refresh();
  } catch (const std::exception &error) {
    qCWarning(lcPlanPdfExport).noquote()
        << "[PlanPdfExport] refresh failed: " + QString::fromUtf8(error.what());
  }
}

// A stored page's picture from the session's loader, while the session lasts.
QCoro::Task<ImageBackground> loadPicture(QPointer<FileProcessingNotifier> file, ProjectPage page) {
  // The exception travels through the task to whoever awaits the picture.
  if (!file)
    throw std::runtime_error("The canvas has closed");
  co_return co_await file->loadPagePicture(std::move(page));
}

QWidget *buildPanel(const RouteContext &context) {
  // Throws std::bad_any_cast when the route carries another type of extra.
  const auto &request = std::any_cast<const PlanPdfExportRequest &>(context.extra);
  AppContainer *scope = context.container ? context.container->userScope() : nullptr;
  if (!scope)
    throw std::logic_error("Nobody is signed in");
  auto *canvas = scope->find<CanvasScope>();
  auto *projects = scope->find<ProjectsScope>();
  if (!canvas || !canvas->session() || !projects || !projects->session())
    throw std::logic_error("The canvas is not ready");
  CanvasSession &session = *canvas->session();
  QPointer<ProjectPagesControllers> lists = &projects->session()->pageLists();
  const QPointer<FileProcessingNotifier> file = &session.fileProcessing();
  const QString projectId = request.project.uid;
  // The first opening creates the saver in the user's scope; later openings find it there and do
  // not add a second.
  if (!scope->find<SaveFileDialog>())
    scope->expose<SaveFileDialog>(scope->emplace<QtSaveFileDialog>());
  const auto *preferences = scope->find<PreferencesLocalNotifier>();
  SnackbarService &snackbar = scope->get<SnackbarService>();

  // The pixel ratio and the two preferences are read once, here, so an open panel keeps them when
  // they change. Without a preferences notifier, measurement text is off and fill colour is on.
  PlanPdfExportServices services{
      .saveDialog = scope->get<SaveFileDialog>(),
      .showMessage = [&snackbar](const QString &message) { snackbar.show(message); },
      .fetchPageById = [lists, projectId](const QString &pageId) -> std::optional<ProjectPage> {
        return lists ? lists->of(projectId).fetchPageById(pageId) : std::nullopt;
      },
      .upsertPageInState =
          [lists, projectId](const ProjectPage &page) {
            if (lists)
              lists->of(projectId).upsertPageInState(page);
          },
      .loadPagePicture = [file](ProjectPage page) { return loadPicture(file, std::move(page)); },
      .openView = [file, &session] { return file ? openCanvasView(session) : OpenCanvasView(); },
      .devicePixelRatio = qGuiApp->devicePixelRatio(),
      .showMeasurementText = preferences ? preferences->state().showMeasurementText : false,
      .showFillAreaColor = preferences ? preferences->state().showFillAreaColor : true};
  auto *controller =
      new PlanPdfExportController(std::move(services), request.project, request.page);
  auto *panel = new PlanPdfExportPanel(
      controller, {scope->get<PageThumbnailLoader>()},
      [lists, projectId] { refreshPages(lists, projectId); }, request.close);

  // The page list, again whenever the family replaces it.
  auto feed = [lists, projectId, controller = QPointer(controller)] {
    // The list family and the controller can each end before the other, so both are tested on
    // every call.
    if (!lists || !controller)
      return;
    const ProjectPagesState &state = lists->of(projectId).state();
    controller->setPageList(state.pages, state.isLoading);
  };
  // A connection belongs to one list controller object. When the family replaces that object, the
  // new one has to be connected again or its changes would go unheard.
  auto bindList = [lists, projectId, panel, feed] {
    if (lists)
      QObject::connect(&lists->of(projectId), &ProjectPagesController::stateChanged, panel, feed);
  };
  bindList();
  // Other projects' lists can be replaced too, hence the id test. Feeding right after binding
  // shows the new list's state without waiting for its next change.
  QObject::connect(lists, &ProjectPagesControllers::replaced, panel,
                   [projectId, bindList, feed](const QString &id) {
                     if (id != projectId)
                       return;
                     bindList();
                     feed();
                   });
  // stateChanged reports later changes, so the state the list already has is handed over once by
  // hand.
  feed();
  QObject::connect(&session.providers().activePage, &StateHolderSignals::changed, panel,
                   [controller = QPointer(controller)] {
                     if (controller)
                       controller->openPageChanged();
                   });
  return panel;
}

} // namespace

void registerPlanPdfExportScreens(ScreenRegistry &screens) {
  screens.add(QStringLiteral("PlanPdfExportPanel"), buildPanel);
}

} // namespace tavrin
