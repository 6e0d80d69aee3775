#include "host/root_window.h"

#include "accounts/model/auth_controller.h"
#include "app/model/app_container.h"
#include "app/model/app_environment.h"
#include "app/model/app_log.h"
#include "app/model/app_router.h"
#include "app/model/attribution_service.h"
#include "app/model/authentication_state.h"
#include "app/model/layout_spec.h"
#include "app/model/local_data_problem_text.h"
#include "app/model/snackbar_service.h"
#include "app/model/sync_startup.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/app_theme.h"
#include "app/ui/auth_guard.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/dialog_file_picker.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/local_data_problem_view.h"
#include "app/ui/modals.h"
#include "app/ui/router_view.h"
#include "app/ui/screen_registry.h"
#include "app/ui/snackbar_host.h"
#include "canvas/model/canvas_editor_handlers.h"
#include "canvas/model/canvas_scope.h"
#include "cloud/cloud_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

// Long enough to read two sentences.
constexpr std::chrono::milliseconds kNoticeDuration{8000};

} // namespace

double clampedTextScale(double systemScale) { return std::min(systemScale, 1.3); }

RootWindow::RootWindow(AppContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container) {
  setWindowTitle("Tavrin");
  const TargetPlatform platform = targetPlatformOf(container);
  if (platform == TargetPlatform::desktop) {
    setMinimumSize(kMinimumSize);
    resize(kInitialSize);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
  }
  // Qt scales text with the screen's logical DPI; past 1.3 times the standard 96 the fonts are
  // brought back to 1.3.
  if (const QScreen *screen = QGuiApplication::primaryScreen()) {
    const double systemScale = screen->logicalDotsPerInch() / 96.0;
    if (systemScale > 0 && clampedTextScale(systemScale) < systemScale) {
      QFont font = this->font();
      font.setPointSizeF(font.pointSizeF() * clampedTextScale(systemScale) / systemScale);
      setFont(font);
    }
  }

  if (auto *themeMode = container.find<ThemeModeNotifier>()) {
    AppTheme::forMode(themeMode->state()).apply();
    connect(themeMode, &ThemeModeNotifier::stateChanged, this,
            [](ThemeMode mode) { AppTheme::forMode(mode).apply(); });
  }
  m_view = new RouterView(container.get<AppRouter>(), container.get<ScreenRegistry>(), container,
                          [this](ShellFrame *shell) { return guardAppShell(shell); });
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // A touch window takes the size it is given: the form follows the size, so the minimum of the
  // form showing (a tablet's rail and list) must not hold the window at that form.
  if (platform != TargetPlatform::desktop)
    layout->setSizeConstraint(QLayout::SetNoConstraint);
  m_content = new LayoutSpecScope(m_view, platform);
  layout->addWidget(m_content);
  if (auto *snackbars = container.find<WindowSnackbarService>())
    snackbars->setHost(new SnackbarHost(this));
  if (auto *picker = container.find<DialogFilePicker>())
    picker->setWindow(this);

  if (auto *startup = container.find<AppSyncStartup>()) {
    connect(startup, &AppSyncStartup::localDataProblemChanged, this,
            &RootWindow::followLocalDataProblem);
    connect(startup, &AppSyncStartup::diskFullChanged, this, [&container](bool full) {
      if (full)
        container.get<SnackbarService>().show(kDiskFullText, {}, kNoticeDuration);
    });
    // The cloud's cache could not be opened for want of space: the application runs on, and the
    // cache opens with a write once there is room.
    if (auto *cloud = container.find<CloudApp>()) {
      const auto &failure = cloud->documents().cacheFailure();
      if (failure && failure->code == "resource-exhausted")
        container.get<SnackbarService>().show(kDiskFullText, {}, kNoticeDuration);
    }
    connect(startup, &AppSyncStartup::rebuiltFromCloud, this, [&container] {
      container.get<SnackbarService>().show(kRebuiltFromCloudText, {}, kNoticeDuration);
    });
    connect(startup, &AppSyncStartup::editsDropped, this, [&container](const QString &text) {
      container.get<SnackbarService>().show(text, {}, kNoticeDuration);
    });
  }
  if (auto *auth = container.find<AuthController>())
    connect(auth, &AuthController::signedOutNotice, this, [&container](const QString &text) {
      container.get<SnackbarService>().show(text, {}, kNoticeDuration);
    });
  SyncStartup &sync = container.get<SyncStartup>();
  runDetached(sync.start(), "sync start-up");
  sync.setAppVisibility(true);
  // Only the return to the foreground is told: the engine starts visible, so a hidden or minimised
  // window pulls as a shown one does, and its return forces no pull.
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [startup = &sync](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
              startup->setAppVisibility(true);
          });
  connect(&container.get<PendingNotificationRoute>(), &PendingNotificationRoute::changed, this,
          &RootWindow::consumePendingRoute);
}

CanvasSession *RootWindow::canvasSession() const {
  const AppContainer *user = m_container.userScope();
  const CanvasScope *canvas = user ? user->find<CanvasScope>() : nullptr;
  return canvas ? canvas->session() : nullptr;
}

bool RootWindow::closeWouldDropDrawing() const {
  // An editor whose save has started is finished by the close, not dropped.
  const CanvasSession *session = canvasSession();
  return session && session->holdsUnsavedWork();
}

void RootWindow::closeEvent(QCloseEvent *event) {
  if (m_discardConfirmed || !closeWouldDropDrawing()) {
    QWidget::closeEvent(event);
    return;
  }
  // What is being drawn is not saved: the user says whether to drop it before the window goes.
  event->ignore();
  showConfirmedWork(
      this, kDiscardOnCloseQuestion,
      [this]() -> QCoro::Task<void> {
        if (CanvasSession *open = canvasSession())
          CanvasEditorHandlers(*open).discard();
        m_discardConfirmed = true;
        // After the question's modal has closed.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        co_return;
      },
      {}, ModalOptions{});
}

void RootWindow::followLocalDataProblem() {
  const AppSyncStartup &startup = m_container.get<AppSyncStartup>();
  const std::optional<LocalDataProblem> problem = startup.localDataProblem();
  if (!problem) {
    if (m_problemView)
      m_problemView->deleteLater();
    m_problemView = nullptr;
    m_content->show();
    return;
  }
  if (startup.database()) {
    // Found by a read while the application runs: the file is checked again at the next start.
    m_container.get<SnackbarService>().show(
        localDataProblemText(*problem) + " " + kRestartToRepairText, {}, kNoticeDuration);
    return;
  }
  delete m_problemView;
  m_problemView = new LocalDataProblemView(*problem, this);
  connect(m_problemView, &LocalDataProblemView::repairRequested, this,
          [this] { runDetached(repairLocalData(), "local data repair"); });
  m_content->hide();
  layout()->addWidget(m_problemView);
}

QCoro::Task<void> RootWindow::repairLocalData() {
  QPointer<LocalDataProblemView> view = m_problemView;
  view->setRepairing(true);
  try {
    const RepairReport report = co_await m_container.get<AppSyncStartup>().repair();
    m_container.get<SnackbarService>().show(repairReportText(report), {}, kNoticeDuration);
  } catch (const std::exception &error) {
    qCWarning(lcApp).noquote() << "[Sync] the repair failed: " + QString::fromUtf8(error.what());
    if (view)
      view->showRepairFailure("The repair failed: " + QString::fromUtf8(error.what()));
  }
}

void RootWindow::consumePendingRoute(const std::optional<QString> &route) {
  if (!route || route->isEmpty())
    return;
  // Navigates after the current event, never inside whatever set the route.
  QMetaObject::invokeMethod(
      this,
      [this, target = *route] {
        m_container.get<PendingNotificationRoute>().set(std::nullopt);
        m_container.get<AppRouter>().go(target);
      },
      Qt::QueuedConnection);
}

QWidget *RootWindow::guardAppShell(ShellFrame *shell) {
  auto &auth = m_container.get<AuthStateSource>();
  CloudApp &cloud = m_container.get<CloudApp>();
  auto model = std::make_unique<AuthGuardModel>(
      auth, m_container.get<AppUserSource>(),
      [&cloud]() -> QCoro::Task<void> { co_await cloud.auth().idToken(true); });
  const ScreenRegistry &screens = m_container.get<ScreenRegistry>();
  AppRouter &router = m_container.get<AppRouter>();
  return new AuthGuard(std::move(model), shell, [&screens, &router, this] {
    const RouteContext context{router.current().location, {}, {}, &m_container, &router};
    return screens.build("OnboardingScreen", context, [&router] { router.go("/project"); });
  });
}

} // namespace tavrin
