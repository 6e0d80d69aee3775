// Offline writes draining after the server returns, and how soon a listener sees another
// device's write, against a real server on loopback.
#include "bench_main.h"
#include "cloud/cloud_app.h"
#include "cloud_server/cloud_server.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace tavrin {
namespace {

// Drives the event loop until `done` holds; false after 30 s.
bool pump(const std::function<bool()> &done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 30'000)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

struct Cloud {
  QTemporaryDir dir;
  std::unique_ptr<CloudServer> server;

  Cloud() {
    CloudServerOptions options;
    options.dataDirectory = QDir(dir.path()).filePath("server").toStdString();
    options.passwordCost = PasswordCost::minimum();
    server = std::make_unique<CloudServer>(options);
    server->start();
  }
  std::unique_ptr<CloudApp> device(const QString &name) {
    return std::make_unique<CloudApp>(QUrl(QString::fromStdString(server->baseUrl())),
                                      QDir(dir.path()).filePath(name));
  }
};

// Seconds from the server's return until 1,000 writes made offline are all on the server.
void BM_OfflineWritesReachTheServer(benchmark::State &state) {
  Cloud cloud;
  auto app = cloud.device("a");
  const QString uid = test::runTask(app->auth().signUp("ann@example.com", "secret1")).uid;
  int round = 0;
  for (auto _ : state) {
    cloud.server->setRefuseConnections(true);
    for (int i = 0; i < 1000; ++i)
      app->documents().set(QStringLiteral("users/%1/bench/r%2d%3").arg(uid).arg(round).arg(i),
                           {{"i", i}, {"text", "a pending write of a benchmark"}});
    // Let the client find the server gone, as it would after a while offline.
    QElapsedTimer idle;
    idle.start();
    pump([&] { return idle.elapsed() > 1500; });
    QElapsedTimer clock;
    clock.start();
    cloud.server->setRefuseConnections(false);
    test::runTask(app->documents().waitForPendingWrites());
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    ++round;
  }
}
BENCHMARK(BM_OfflineWritesReachTheServer)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Seconds from one device's write until another device's listener reports it.
void BM_ListenerSeesAnotherDevicesWrite(benchmark::State &state) {
  Cloud cloud;
  auto writer = cloud.device("a");
  auto reader = cloud.device("b");
  const QString uid = test::runTask(writer->auth().signUp("ann@example.com", "secret1")).uid;
  test::runTask(reader->auth().signIn("ann@example.com", "secret1"));
  const QString path = "users/" + uid + "/bench/shared";
  auto listener = reader->documents().listen(path);
  int64_t seen = -1;
  int snapshots = 0;
  QObject::connect(listener.get(), &DocumentListener::snapshot,
                   [&](const CloudDocumentSnapshot &snapshot) {
                     seen = snapshot.data.value("n", int64_t(-1));
                     ++snapshots;
                   });
  pump([&] { return snapshots > 0; });
  int64_t n = 0;
  for (auto _ : state) {
    ++n;
    QElapsedTimer clock;
    clock.start();
    writer->documents().set(path, {{"n", n}});
    if (!pump([&] { return seen == n; }))
      state.SkipWithError("the listener never saw the write");
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_ListenerSeesAnotherDevicesWrite)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

} // namespace
} // namespace tavrin

int main(int argc, char **argv) {
  return tavrin::runBenchmarks<QCoreApplication>(argc, argv);
}
