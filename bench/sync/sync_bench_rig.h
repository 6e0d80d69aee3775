// A server, one signed-in device, its local database and a sync engine on a virtual clock: what
// the sync benchmarks run against.
#pragma once

#include "sync_harness.h"
#include "test_support.h"

#include "sync/firebase_paths.h"
#include "sync/outbox_writer.h"

#include <QDir>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <functional>

namespace tavrin::bench {

// The sync harness with the trace lines off: they cost time.
struct Rig : test::SyncHarness {
  Rig() : SyncHarness(1) { QLoggingCategory::setFilterRules("tavrin.*.debug=false"); }

  // `pages` page documents of project p1 in the cloud, each with `measurements` measurements.
  void seedCloudPages(int pages, int measurements) {
    test::runTask(app->documents().set(FirebasePaths::projectDoc(uid, "p1"),
                                       {{"uid", "p1"},
                                        {"name", "Bench"},
                                        {"status", "Ongoing"},
                                        {"measurementSystem", "imperial"}}));
    for (int i = 0; i < pages; ++i) {
      Map list = Map::array();
      for (int m = 0; m < measurements; ++m)
        list.push_back({{"uid", "m" + std::to_string(m)}, {"label", "Wall"}, {"version", 0}});
      app->documents().set(FirebasePaths::fileDoc(uid, "p1", QString("g%1").arg(i)),
                           {{"uid", "g" + std::to_string(i)},
                            {"projectUID", "p1"},
                            {"name", "Page"},
                            {"serverPath", "https://files.example/x.png"},
                            {"measurements", list}});
    }
    test::runTask(app->documents().waitForPendingWrites(), std::chrono::minutes(10));
  }

  // `pages` cloud pages pulled by an engine on the real clock and timers (in place of the
  // virtual one), then a measurement task for each made while the server is down or, without
  // `serverDown`, the interface.
  void editWhileAway(int pages, bool serverDown) {
    seedCloudPages(pages, 0);
    test::runTask(engine->pullFromServer(true));
    engine.reset();
    engine = std::make_unique<SyncEngine>(SyncEngineServices{*db, *app, connectivity});
    test::runTask(engine->start());
    if (serverDown)
      server().setRefuseConnections(true);
    else
      connectivity.online = false;
    queueMeasurementTasks(pages, 20);
    engine->wake();
  }

  // The operations of one measurement save: `count` new measurements.
  static std::vector<Map> measurementOps(int count) {
    std::vector<Map> ops;
    for (int m = 0; m < count; ++m)
      ops.push_back({{"type", "upsert"},
                     {"measurement", {{"uid", "m" + std::to_string(m)}, {"label", "Wall"}}},
                     {"baseVersion", nullptr},
                     {"schema", 2}});
    return ops;
  }

  // One queued measurement task for each of pages g0 … g<pages-1>.
  void queueMeasurementTasks(int pages, int measurements) {
    OutboxWriter writer(*db, clock);
    Map ops = Map::array();
    for (Map &op : measurementOps(measurements))
      ops.push_back(std::move(op));
    db->writeTxn([&] {
      for (int i = 0; i < pages; ++i) {
        const QString page = QString("g%1").arg(i);
        writer.enqueueOrMergeTask("updateMeasurements:" + page, OutboxTaskType::updateMeasurements,
                                  "p1", page, Map{{"operations", ops}});
      }
    });
  }
};

// CPU milliseconds the process spends while the event loop runs for `wall`, sleeping until
// something is due (a polling loop would measure itself).
inline double idleCpuMs(std::chrono::milliseconds wall) {
  const std::clock_t start = std::clock();
  QEventLoop idle;
  QTimer::singleShot(wall, &idle, &QEventLoop::quit);
  idle.exec();
  return double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
}

// Runs the event loop until `done` holds, looking every millisecond; false after `bound`.
inline bool pumpUntil(const std::function<bool()> &done, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done() || std::chrono::steady_clock::now() > end)
      loop.quit();
  });
  tick.start(1);
  if (!done())
    loop.exec();
  return done();
}

} // namespace tavrin::bench
