// The accounts feature against a real server on loopback: saving and loading preferences
// locally, a sign-in until the user's record is loaded (interactive password cost) and the
// fetch of the remote configuration.
#include "accounts/model/account_preferences_repository.h"
#include "accounts/model/auth_repository.h"
#include "app/model/app_config.h"
#include "bench_main.h"
#include "cloud/cloud_app.h"
#include "cloud_server/cloud_server.h"
#include "storage/local_database_provider.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace tavrin {
namespace {

// Puts a server and a client device on one temporary directory and times account calls that go
// through them. Each benchmark builds its own rig, so no account or saved preference carries over
// from another one. The server has to be started before the client is made, because the client
// takes its address from baseUrl(). The destructor stops the server first; then the members go in
// reverse order, the directory last. Tasks are run to completion by test::runTask, so a timed step
// includes its whole wait.
struct Rig {
  QTemporaryDir dir;
  std::unique_ptr<CloudServer> server;
  std::unique_ptr<CloudApp> app;
  // The callback reads dir when it is called; dir is declared earlier and so outlives the
  // database.
  LocalDatabaseProvider database{[this] { return QDir(dir.path()).filePath("db"); }};

  explicit Rig(PasswordCost cost = PasswordCost::minimum()) {
    QDir().mkpath(QDir(dir.path()).filePath("db"));
    CloudServerOptions options;
    options.dataDirectory = QDir(dir.path()).filePath("server").toStdString();
    options.passwordCost = cost;
    server = std::make_unique<CloudServer>(options);
    server->start();
    app = std::make_unique<CloudApp>(QUrl(QString::fromStdString(server->baseUrl())),
                                     QDir(dir.path()).filePath("device"));
  }
  ~Rig() { server->stop(); }
};

// Gives neighbouring values of i different preferences: 3 gives crosshair 3 and metric, 4 gives
// crosshair 4 and imperial. The pattern repeats after 10.
UserPreferences sample(int i) {
  UserPreferences p;
  p.crosshairIndex = i % 5;
  p.measurementSystem = i % 2 ? MeasurementSystem::metric : MeasurementSystem::imperial;
  return p;
}

void BM_SavePreferences(benchmark::State &state) {
  Rig rig;
  AccountPreferencesRepository repository(rig.database, *rig.app);
  int i = 0;
  // Counting up before each save means no save repeats the values of the one before it.
  for (auto _ : state)
    test::runTask(repository.savePreferences("u1", sample(++i)));
}
BENCHMARK(BM_SavePreferences)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_LoadPreferencesLocal(benchmark::State &state) {
  Rig rig;
  AccountPreferencesRepository repository(rig.database, *rig.app);
  test::runTask(repository.savePreferences("u1", sample(3)));
  for (auto _ : state)
    benchmark::DoNotOptimize(test::runTask(repository.loadPreferences("u1")));
}
BENCHMARK(BM_LoadPreferencesLocal)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_SignInUntilRecordLoaded(benchmark::State &state) {
  // Only this benchmark asks for the interactive cost; the others keep the minimum so that their
  // sign-up stays cheap.
  Rig rig(PasswordCost::interactive());
  AuthRepository repository(*rig.app);
  test::runTask(rig.app->auth().signUp("bench@example.com", "secret1", QString("Bench")));
  test::runTask(repository.loadAppUserRecord()); // the record exists from here on
  for (auto _ : state) {
    // Signing out is only preparation for the next sign-in, so it is kept off the clock.
    state.PauseTiming();
    test::runTask(rig.app->auth().signOut());
    state.ResumeTiming();
    test::runTask(repository.signinUserWithEmailAndPass("bench@example.com", "secret1"));
    benchmark::DoNotOptimize(test::runTask(repository.loadAppUserRecord()));
  }
}
// A fixed count keeps the library from choosing how many of these costly sign-ins to run.
BENCHMARK(BM_SignInUntilRecordLoaded)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FetchAppConfig(benchmark::State &state) {
  Rig rig;
  test::runTask(rig.app->auth().signUp("bench@example.com", "secret1"));
  ConfigRepository repository(*rig.app);
  for (auto _ : state)
    benchmark::DoNotOptimize(test::runTask(repository.fetchAppConfig()));
}
BENCHMARK(BM_FetchAppConfig)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

} // namespace
} // namespace tavrin

int main(int argc, char **argv) {
  return tavrin::runBenchmarks<QCoreApplication>(argc, argv, "default.debug=false");
}
