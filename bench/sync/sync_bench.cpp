// The sync engine against a real server on loopback: draining a long outbox, a forced pull of
// many page deltas into an empty database, and an idle engine with a row in its back-off.
#include "bench_main.h"
#include "sync_bench_rig.h"

#include "storage/local_queries.h"
#include "sync/outbox_writer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

namespace tavrin {
namespace {

using bench::Rig;

// Seconds to drain 1,000 queued measurement tasks, one per page of 20 measurements.
void BM_DrainMeasurementTasks(benchmark::State &state) {
  constexpr int kPages = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    Rig rig;
    rig.seedCloudPages(kPages, 0);
    test::runTask(rig.engine->pullFromServer(true), std::chrono::minutes(5));
    OutboxWriter writer(*rig.db, rig.clock);
    rig.db->writeTxn([&] {
      for (int i = 0; i < kPages; ++i) {
        Map ops = Map::array();
        for (int m = 0; m < 20; ++m)
          ops.push_back({{"type", "upsert"},
                         {"measurement", {{"uid", "m" + std::to_string(m)}, {"label", "Wall"}}},
                         {"baseVersion", nullptr},
                         {"schema", 2}});
        const QString page = QString("g%1").arg(i);
        writer.enqueueOrMergeTask("updateMeasurements:" + page, OutboxTaskType::updateMeasurements,
                                  "p1", page, Map{{"operations", ops}});
      }
    });
    state.ResumeTiming();
    test::runTask(rig.engine->processOutbox(), std::chrono::minutes(5));
    state.PauseTiming();
    if (outboxTasksWithStatus(*rig.db, OutboxTaskStatus::done).count() != kPages)
      state.SkipWithError("not every task finished");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DrainMeasurementTasks)->Unit(benchmark::kSecond)->Iterations(1);

// Seconds for a forced pull of 10,000 page deltas into an empty database.
void BM_ForcedPullOfPageDeltas(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    Rig rig;
    rig.seedCloudPages(10000, 2);
    state.ResumeTiming();
    test::runTask(rig.engine->pullFromServer(true), std::chrono::minutes(5));
    state.PauseTiming();
    if (livePagesOfProject(*rig.db, "p1").count() != 10000)
      state.SkipWithError("not every page arrived");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ForcedPullOfPageDeltas)->Unit(benchmark::kSecond)->Iterations(1);

// CPU milliseconds an idle engine spends over 10 s of wall time with one row waiting out a
// 60 s back-off; the engine's timers run on the real event loop here.
void BM_IdleWithARowInBackOff(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    Rig rig;
    SyncEngine engine(SyncEngineServices{*rig.db, *rig.app, rig.online});
    rig.db->writeTxn([&] {
      OutboxTaskEntity row;
      row.key = "updateProject:p1";
      row.type = OutboxTaskType::updateProject;
      row.projectUID = "p1";
      row.attemptCount = 10;
      row.lastAttemptAt = DateTime::now();
      rig.db->outboxTaskEntitys().put(row);
    });
    test::runTask(engine.processOutbox());
    state.ResumeTiming();
    const std::clock_t cpuStart = std::clock();
    // An event loop that sleeps until something is due (a polling loop would measure itself).
    QEventLoop idle;
    QTimer::singleShot(10'000, &idle, &QEventLoop::quit);
    idle.exec();
    state.counters["cpu_ms"] = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    state.counters["timer_armed"] = engine.retryTimerArmed() ? 1 : 0;
  }
}
BENCHMARK(BM_IdleWithARowInBackOff)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
} // namespace tavrin

int main(int argc, char **argv) {
  return tavrin::runBenchmarks<QCoreApplication>(argc, argv);
}
