/*
 * Assembles the application in one container, runs it and takes it down again. runTavrin()
 * completes the environment, builds a TavrinHost and passes its window to the event loop. The host
 * fills the container in dependency order, as many services take references to earlier ones, and
 * only then creates the window, which looks up its services there. On the way out sync stops
 * first, then the window goes, cancelled work unwinds, and the container is destroyed last.
 */
#include "host/tavrin_app.h"
#include "app/model/app_log.h"

#include "accounts/model/accounts_scope.h"
#include "accounts/ui/accounts_screens.h"
#include "app/model/app_container.h"
#include "app/model/app_environment.h"
#include "app/model/app_router.h"
#include "app/model/attribution_service.h"
#include "app/model/connectivity_service.h"
#include "app/model/device_services.h"
#include "app/model/file_picker_service.h"
#include "app/model/logger.h"
#include "app/model/sync_startup.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/app_screens.h"
#include "app/ui/dialog_file_picker.h"
#include "app/ui/screen_registry.h"
#include "app/ui/snackbar_host.h"
#include "calculator/model/calculator_scope.h"
#include "calculator/ui/build_item_panel.h"
#include "calculator/ui/calculator_screen.h"
#include "calculator/ui/export_to_excel_view.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/ui/canvas_screens.h"
#include "canvas/ui/canvas_shell_commands.h"
#include "cloud/cloud_app.h"
#include "cloud/page_file_service.h"
#include "export/ui/page_thumbnail.h"
#include "export/ui/plan_pdf_export_screens.h"
#include "export/ui/share_screens.h"
#include "host/cloud_backend.h"
#include "host/platform_services.h"
#include "host/root_window.h"
#include "projects/ui/project_screens.h"
#include "projects/ui/project_sheets.h"
#include "projects/ui/projects_scope.h"
#include "storage/local_database_provider.h"
#include "support/task_scope.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QHostAddress>
#include <QMessageBox>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>

namespace tavrin {
namespace {

// Long enough to read a sentence about an error.
constexpr std::chrono::milliseconds kUnhandledErrorDuration{8000};

// Catches its own errors because buildContainer() does not await it: nobody else would receive the
// exception.
QCoro::Task<void> startAttribution(AttributionService &attribution) {
  try {
    co_await attribution.initialize(co_await PermissionService::trackingAuthorized());
  } catch (const std::exception &error) {
    qCWarning(lcApp).noquote() << "Attribution setup failed; continuing without it: " +
                                      QString::fromUtf8(error.what());
  }
}

QCoro::Task<void> startNotifications(NotificationService &notifications) {
  try {
    co_await notifications.initialize();
  } catch (const std::exception &error) {
    qCWarning(lcApp).noquote() << "Notification setup failed; continuing without push: " +
                                      QString::fromUtf8(error.what());
  }
}

// The one cloud app of the process over the backend; a second call answers the same one.
CloudApp &initializeDefaultCloudApp(AppContainer &container, const QStringList &arguments,
                                    const QString &dataDirectory, PasswordCost passwordCost) {
  // With an app already present the arguments are ignored and no second backend is started.
  if (CloudApp *existing = container.find<CloudApp>())
    return *existing;
  // The backend comes first because its constructor may start the embedded server, and only then
  // is there a base URL for the app to use. The settings must already be in the container.
  auto &backend = container.emplace<CloudBackend>(arguments, container.get<QSettings>(),
                                                  dataDirectory, passwordCost);
  return container.emplace<CloudApp>(backend.baseUrl(), QDir(dataDirectory).filePath("session"));
}

void buildContainer(AppContainer &container, const QStringList &arguments,
                    const HostEnvironment &environment) {
  const QString dataDirectory = environment.dataDirectory;
  container.emplace<TargetPlatform>(environment.targetPlatform);
  auto &settings =
      environment.settingsFile.isEmpty()
          ? container.emplace<QSettings>()
          : container.emplace<QSettings>(environment.settingsFile, QSettings::IniFormat);
  // This can throw, for example on a bad cloud URL. The exception leaves the TavrinHost
  // constructor and runTavrin() reports it.
  CloudApp &cloud =
      initializeDefaultCloudApp(container, arguments, dataDirectory, environment.passwordCost);
  qCInfo(lcApp).noquote() << "Crash reporting is off in this build; using default error handling.";

  auto &attribution = container.emplace<AttributionService>();
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle, so start-up does not wait for it.
  startAttribution(attribution);
  auto &notifications = container.emplace<NotificationService>();
  startNotifications(notifications);
  container.emplace<DeviceRegistryService>(cloud, settings, PackageInfo::current());
  container.emplace<PendingNotificationRoute>();
  container.emplace<ThemeModeNotifier>(settings);
  // Registered under both types: the services ask for SnackbarService, while RootWindow looks up
  // WindowSnackbarService to give it a host widget.
  container.expose<SnackbarService>(container.emplace<WindowSnackbarService>());
  container.emplace<FilePickerService>(container.emplace<DialogFilePicker>());

  // True for the embedded cloud at 127.0.0.1. "localhost" needs its own test because QHostAddress
  // parses only numeric addresses.
  const bool loopbackCloud =
      QHostAddress(cloud.baseUrl().host()).isLoopback() || cloud.baseUrl().host() == "localhost";
  auto &interfaces = container.emplace<QtNetworkInterfaces>(loopbackCloud);
  auto &resolver = container.emplace<QtHostResolver>();
  auto &connectivity = container.emplace<ConnectivityService>(
      interfaces, resolver,
      QStringList{cloud.baseUrl().host(), settings
                                              .value(ConnectivityService::kProbeHostSetting,
                                                     ConnectivityService::kDefaultProbeHost)
                                              .toString()});
  if (!connectivity.followPlatformReachability())
    qCInfo(lcApp).noquote() << "[Sync] no network information backend: a return of the network is "
                               "noticed by probing the cloud while work waits for it";

  auto &database =
      container.emplace<LocalDatabaseProvider>([dataDirectory] { return dataDirectory; });
  // The window starts sync through the SyncStartup interface; the concrete type is needed for its
  // signals and for stop() in the host's destructor.
  container.expose<SyncStartup>(container.emplace<AppSyncStartup>(AppSyncServices{
      database, cloud, connectivity, settings, QDir(dataDirectory).filePath("parked")}));

  addAccountServices(container, cloud, dataDirectory);
  addProjectServices(container, dataDirectory);
  // One cache of page files for the canvas and the page thumbnails.
  auto &pageFiles =
      container.emplace<PageFileService>(QDir(dataDirectory).filePath("cache"), cloud.baseUrl());
  addCanvasServices(container, QDir(dataDirectory).filePath("cache"));
  container.emplace<PageThumbnailLoader>(pageFiles);
  addCanvasShellCommands(container);
  addCalculatorServices(container);
  // The router takes the AuthStateSource here and now, so that must be in the container before
  // this line.
  connectAccountsRouter(container, container.emplace<AppRouter>(container.get<AuthStateSource>()));

  // The registry must be filled before RootWindow is built, since the window passes it to its
  // RouterView.
  auto &screens = container.emplace<ScreenRegistry>();
  registerAppScreens(screens);
  registerProjectScreens(screens);
  registerCanvasScreens(screens);
  registerCalculatorScreens(screens);
  registerAccountScreens(screens);
  registerPlanPdfExportScreens(screens);
  registerProjectSheets(screens);
  registerBuildItemPanel(screens);
  registerExportToExcelView(screens);
  registerShareScreens(screens);
  qCInfo(lcApp).noquote() << "Interaction recording is off in this build.";
}

} // namespace

// If a step here throws, the destructor does not run and only the finished members are released.
// The error reporter is set last, so a failed start leaves none behind that points at a destroyed
// container.
TavrinHost::TavrinHost(const QStringList &arguments, const HostEnvironment &environment)
    : m_container(std::make_unique<AppContainer>()) {
  PlatformServices::linuxServices().registerAll();
  buildContainer(*m_container, arguments, environment);
  m_window = std::make_unique<RootWindow>(*m_container);
  m_window->show();
  // From here an error that reaches the event loop is shown and the application runs on.
  setUnhandledErrorReporter(
      [container = m_container.get()](const QString &, const QString &message) {
        container->get<SnackbarService>().show(message, {}, kUnhandledErrorDuration);
      });
}

TavrinHost::~TavrinHost() {
  // The reporter holds a raw pointer to the container, so it is cleared before anything is torn
  // down.
  setUnhandledErrorReporter({});
  if (auto *sync = m_container->find<AppSyncStartup>())
    sync->stop();
  // The window keeps a reference to the container and must go first. Destroying it also ends the
  // screens' work, which is why the wait comes after this and before the container's end.
  m_window.reset();
  letCancelledWorkEnd();
  m_container.reset();
}

void TavrinHost::letCancelledWorkEnd() {
  // The screens' work ended with them (an export's save dialog closed, its rendering stopped), but
  // it unwinds only as the pages it waits for come back from the workers, the shared ones and an
  // export's own writer: wait for those, so its temporary files go and nothing runs on into what
  // the container (and the process's exit) is about to destroy.
  const QDeadlineTimer bound(kCancelledWorkBound);
  // Runs at least one turn of about 20 ms even when nothing is busy, so results already posted are
  // delivered. Blocking on the thread pool instead would stall coroutines that need this thread's
  // event loop to finish. The bound is checked between turns, so work that never ends cannot hold
  // up the exit for ever.
  do {
    QEventLoop turn;
    QTimer::singleShot(20, &turn, &QEventLoop::quit);
    turn.exec();
    // Deletions requested outside the nested loop may not be carried out by it, so they are sent
    // explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  } while ((QThreadPool::globalInstance()->activeThreadCount() > 0 || UnwindingWork::anyHeld()) &&
           !bound.hasExpired());
  // Order matters: handlers of the remaining events may call deleteLater(), and the second call
  // carries those deletions out.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Takes the environment by value, so filling in defaults does not touch the caller's copy. Only
// empty fields are filled, which lets a caller replace the error report or the event loop.
int runTavrin(const QStringList &arguments, HostEnvironment environment) {
  // Must be settled before the host is built, because the session, cache and parked paths are all
  // derived from it.
  if (environment.dataDirectory.isEmpty())
    environment.dataDirectory = applicationDataDirectory();
  if (!environment.reportFatal)
    environment.reportFatal = [](const QString &message) {
      QMessageBox::critical(nullptr, "Tavrin", message);
    };
  if (!environment.exec)
    environment.exec = [](RootWindow &) { return QApplication::exec(); };

  std::unique_ptr<TavrinHost> host;
  try {
    host = std::make_unique<TavrinHost>(arguments, environment);
  } catch (const std::exception &error) {
    const QString message = "Tavrin could not start: " + QString::fromUtf8(error.what());
    qCCritical(lcApp).noquote() << message;
    environment.reportFatal(message);
    return 1;
  }
  // Outside the try block, so an exception from the running application is not reported as a
  // failed start. The host is destroyed after exec returns, while the QApplication made in main()
  // still exists.
  return environment.exec(host->window());
}

} // namespace tavrin
