// The desktop shell's costs: a switch between light and dark, repainted, and a switch of
// section (project list to canvas home and back), repainted. Targets: 50 ms, 16 ms.
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/fake_auth.h"
#include "app/ui/app_theme.h"
#include "app/ui/desktop_shell.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/router_view.h"
#include "app/ui/screen_registry.h"
#include "bench_main.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace tavrin {
namespace {

// A signed-in window showing the desktop shell over placeholder bodies.
struct ShellWindow {
  ShellWindow() {
    auth.set(AuthenticationState::Status::authenticated, "u1");
    container.expose<AuthStateSource>(auth);
    for (const char *screen : {"ProjectScreen", "CanvasProjectGate"})
      screens.add(screen, [screen](const RouteContext &) { return new QLabel(screen); });
    registerDesktopShell(screens);
    window.resize(1280, 820);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LayoutSpecScope(new RouterView(router, screens, container)));
    window.show();
    window.repaint();
  }
  test::FakeAuth auth;
  AppContainer container;
  ScreenRegistry screens;
  AppRouter router{auth};
  QWidget window;
};

void BM_LightDarkSwitch(benchmark::State &state) {
  ShellWindow shell;
  bool dark = false;
  for (auto _ : state) {
    dark = !dark;
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    shell.window.repaint();
  }
  AppTheme::light().apply();
}
BENCHMARK(BM_LightDarkSwitch)->Unit(benchmark::kMillisecond);

void BM_SectionSwitch(benchmark::State &state) {
  ShellWindow shell;
  bool canvas = false;
  for (auto _ : state) {
    canvas = !canvas;
    shell.router.go(canvas ? "/project/p1/canvas/home" : "/project");
    shell.window.repaint();
    QCoreApplication::processEvents(); // the replaced bodies are deleted later
  }
}
BENCHMARK(BM_SectionSwitch)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tavrin

int main(int argc, char **argv) {
  return tavrin::runBenchmarks<QApplication>(argc, argv);
}
