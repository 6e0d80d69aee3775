// The shell's own costs: start to the first painted window, a redirect with its route match,
// `go` between built routes, and a cached connectivity answer. Targets: 400 ms, 5 µs, 5 ms,
// 2 µs.
#include "app/model/app_container.h"
#include "app/model/app_route_redirect.h"
#include "app/model/app_router.h"
#include "app/model/connectivity_service.h"
#include "app/model/route_table.h"
#include "app/ui/app_screens.h"
#include "app/ui/router_view.h"
#include "app/ui/screen_registry.h"
#include "bench_main.h"
#include "host/root_window.h"
#include "host/tavrin_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace tavrin {
namespace {

// Only the span from just before runTavrin to the end of the first repaint counts. The clock is
// read inside env.exec, so making the temporary directory and taking the application down stay out
// of the figure.
void BM_StartToFirstPaintedWindow(benchmark::State &state) {
  for (auto _ : state) {
    // A new directory each pass gives every start its own data and settings paths, so nothing an
    // earlier pass wrote there can shorten a later one.
    QTemporaryDir dir;
    HostEnvironment env;
    env.dataDirectory = dir.path();
    env.settingsFile = dir.filePath("settings.ini");
    env.reportFatal = [&state](const QString &message) {
      state.SkipWithError(message.toStdString().c_str());
    };
    QElapsedTimer clock;
    // Called with the root window in place of an event loop. It paints synchronously, records the
    // time and returns 0 at once, which lets the pass end without anyone closing the window.
    env.exec = [&](RootWindow &window) {
      window.repaint();
      // The benchmark library takes seconds: 250,000,000 ns becomes 0.25 and is reported as 250
      // ms.
      state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
      return 0;
    };
    clock.start();
    runTavrin({"tavrin"}, env);
  }
}
BENCHMARK(BM_StartToFirstPaintedWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RedirectAndMatch(benchmark::State &state) {
  const RedirectInput signedIn{AuthenticationState::Status::authenticated, true};
  const QString locations[] = {"/onboarding_screen?next=%2Fproject%2Fp1%2Fcanvas%2Fhome",
                               "/project/p1/calculator/g2", "/profile"};
  size_t i = 0;
  for (auto _ : state) {
    const QString &location = locations[i++ % 3];
    // No redirect leaves the optional empty, and the location itself is then matched, so each pass
    // does one redirect decision and one route match.
    const QString target = appRouteRedirect(signedIn, location).value_or(location);
    benchmark::DoNotOptimize(matchRoute(target));
  }
}
BENCHMARK(BM_RedirectAndMatch)->Unit(benchmark::kMicrosecond);

class SignedIn : public AuthStateSource {
public:
  AuthenticationState authenticationState() const override {
    return {AuthenticationState::Status::authenticated, CloudUser{"u1"}};
  }
  std::optional<QString> cloudUserId() const override { return QString("u1"); }
  QCoro::Task<void> logOut() override { co_return; }
};

void BM_GoBetweenBuiltRoutes(benchmark::State &state) {
  SignedIn auth;
  AppContainer container;
  ScreenRegistry screens;
  registerAppScreens(screens);
  for (const char *screen : {"ProjectScreen", "AccountScreen"})
    screens.add(screen, [screen](const RouteContext &) {
      // The lambda keeps the bare char pointer, which stays valid because the names are string
      // literals.
      return new PlaceholderScreen(screen, "A screen of the benchmark.");
    });
  AppRouter router(auth);
  RouterView view(router, screens, container);
  view.resize(1280, 820);
  view.show();
  bool profile = false;
  for (auto _ : state) {
    // The flag starts false and flips each pass, so the targets run /project, /profile, /project
    // and no two passes in a row ask for the same route.
    router.go(profile ? "/profile" : "/project");
    view.repaint();
    profile = !profile;
    QCoreApplication::processEvents(); // the replaced bodies are deleted later
  }
}
BENCHMARK(BM_GoBetweenBuiltRoutes)->Unit(benchmark::kMillisecond);

struct AlwaysUp : NetworkInterfaces {
  bool anyUp() const override { return true; }
};
struct Resolves : HostResolver {
  // Answers before returning, so no lookup is left pending and there is no handle to give back.
  std::shared_ptr<void> resolve(const QString &, std::function<void(bool)> done) override {
    done(true);
    return nullptr;
  }
};

void BM_CachedIsOnline(benchmark::State &state) {
  AlwaysUp interfaces;
  Resolves resolver;
  ConnectivityService service(interfaces, resolver, {"127.0.0.1"});
  // Asked once before timing, so the loop finds an answer already held and does not pay for the
  // first check.
  auto prime = service.isOnline();
  for (auto _ : state) {
    auto answer = service.isOnline();
    benchmark::DoNotOptimize(answer.isReady());
  }
}
BENCHMARK(BM_CachedIsOnline)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tavrin

int main(int argc, char **argv) {
  return tavrin::runBenchmarks<QApplication>(argc, argv);
}
