// Signing in through the screens: from the Login click to the painted signed-in shell, against
// the embedded cloud at the interactive password cost. Target: 500 ms.
#include "accounts/model/auth_controller.h"
#include "accounts/ui/auth_widgets.h"
#include "accounts/ui/login_screens.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/ui/desktop_shell.h"
#include "app/ui/primary_button.h"
#include "app/ui/router_view.h"
#include "bench_main.h"
#include "cloud/cloud_app.h"
#include "host/root_window.h"
#include "host/tavrin_app.h"
#include "test_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace tavrin {
namespace {

// Sleeps in the event loop between checks: a spinning loop would take a core from the
// server's password hashing that the measured time waits for.
bool pumpUntil(const std::function<bool()> &done) {
  QDeadlineTimer deadline(std::chrono::seconds(60));
  QTimer tick;
  // WaitForMoreEvents sleeps until an event arrives. Without this timer a quiet loop might never
  // wake to look at the condition or the deadline; with it, both are looked at about every 5 ms.
  tick.start(5);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // Asks once more, so a condition met during the last pass counts as success even if the deadline
  // has gone by.
  return done();
}

// Null covers three cases: no current page, a page without a shell, and a shell that exists but is
// not visible yet.
DesktopShell *shownShell(RootWindow &window) {
  QWidget *page = window.routerView().currentPage();
  auto *shell = page ? page->findChild<DesktopShell *>() : nullptr;
  return shell && shell->isVisible() ? shell : nullptr;
}

// The measuring loop lives in the env.exec callback, because the window and its container exist
// only once runTavrin has built them. The temporary directory holds both data and settings, so the
// run does not touch the user's own.
void BM_LoginClickToPaintedShell(benchmark::State &state) {
  QTemporaryDir dir;
  HostEnvironment env;
  env.dataDirectory = dir.path();
  env.settingsFile = dir.filePath("settings.ini");
  env.reportFatal = [&state](const QString &message) {
    state.SkipWithError(message.toStdString().c_str());
  };
  env.exec = [&state](RootWindow &window) {
    AppContainer &container = window.container();
    auto &auth = container.get<AuthController>();
    AppRouter &router = container.get<AppRouter>();
    test::runTask(container.get<CloudApp>().auth().signUp("bench@example.com", "secret123",
                                                          QString("Bench")));
    for (auto _ : state) {
      test::runTask(auth.logOut());
      // Waits until the cloud user is gone, the controller is idle and the state says
      // unauthenticated, so that a sign-out still under way cannot overlap the next login.
      pumpUntil([&] {
        return !auth.cloudUserId() && !auth.busy() &&
               auth.state().status == AuthenticationState::Status::unauthenticated;
      });
      router.go("/login");
      pumpUntil(
          [&] { return window.routerView().currentBody()->findChild<LoginScreenView *>(); });
      QCoreApplication::processEvents();
      // Looked up again after the events have run, since they may have changed the current body.
      auto *login = window.routerView().currentBody()->findChild<LoginScreenView *>();
      login->emailField()->lineEdit()->setText("bench@example.com");
      login->passwordField()->lineEdit()->setText("secret123");

      QElapsedTimer clock;
      // Started after the fields are filled, so typing and navigation stay out of the figure.
      clock.start();
      login->loginButton()->click();
      if (!pumpUntil([&] { return shownShell(window) != nullptr; })) {
        state.SkipWithError("the shell never showed");
        break;
      }
      // repaint() paints before it returns, so the time read next includes the painting; update()
      // would only schedule it.
      window.repaint();
      // The library expects seconds: 450,000,000 ns becomes 0.45.
      state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    return 0;
  };
  runTavrin({"tavrin"}, env);
}
BENCHMARK(BM_LoginClickToPaintedShell)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
} // namespace tavrin

int main(int argc, char **argv) {
  return tavrin::runBenchmarks<QApplication>(argc, argv);
}
