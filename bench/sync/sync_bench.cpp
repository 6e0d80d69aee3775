// The sync engine against a real server on loopback: draining a long outbox, a forced pull of
// many page deltas into an empty database, an idle engine with a row in its back-off or rows
// waiting for the network, and how soon an edit leaves once the server answers again.
#include "bench_main.h"
#include "sync_bench_rig.h"

#include "storage/local_queries.h"
#include "sync/versioned_sync_api.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>


namespace tavrin {
namespace {

using bench::Rig;

// Seconds to drain 1,000 queued measurement tasks, one per page of 20 measurements; beside it
// (bare_s) the same 1,000 mutations sent one after another straight to the server, with no
// outbox around them, and the requests the server saw per task. Budget: 5 s and 1.2 × bare.
void BM_DrainMeasurementTasks(benchmark::State &state) {
  constexpr int kPages = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    Rig bare;
    bare.seedCloudPages(kPages, 0);
    test::runTask(bare.engine->pullFromServer(true), std::chrono::minutes(5));
    VersionedSyncApi api(*bare.app);
    const auto bareStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kPages; ++i) {
      const QString page = QString("g%1").arg(i);
      test::runTask(api.applyMeasurementMutation("p1", page,
                                                 bare.db->pageEntitys().getByKey(page)->serverVersion,
                                                 Rig::measurementOps(20)));
    }
    const std::chrono::duration<double> bareTime = std::chrono::steady_clock::now() - bareStart;

    Rig rig;
    rig.seedCloudPages(kPages, 0);
    test::runTask(rig.engine->pullFromServer(true), std::chrono::minutes(5));
    rig.queueMeasurementTasks(kPages, 20);
    rig.server().countRequests("/v1/");
    const auto drainStart = std::chrono::steady_clock::now();
    state.ResumeTiming();
    test::runTask(rig.engine->processOutbox(), std::chrono::minutes(5));
    state.PauseTiming();
    const std::chrono::duration<double> drainTime = std::chrono::steady_clock::now() - drainStart;
    if (outboxTasksWithStatus(*rig.db, OutboxTaskStatus::done).count() != kPages)
      state.SkipWithError("not every task finished");
    state.counters["drain_s"] = drainTime.count();
    state.counters["bare_s"] = bareTime.count();
    state.counters["drain_per_bare"] = drainTime.count() / bareTime.count();
    state.counters["requests_per_task"] = double(rig.server().countedRequests("/v1/")) / kPages;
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
    SyncEngine engine(SyncEngineServices{*rig.db, *rig.app, rig.connectivity});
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
    state.counters["cpu_ms"] = bench::idleCpuMs(std::chrono::seconds(10));
    state.counters["timer_armed"] = engine.retryTimerArmed() ? 1 : 0;
  }
}
BENCHMARK(BM_IdleWithARowInBackOff)->Unit(benchmark::kSecond)->Iterations(1);

// Seconds from the server answering again to the first edit made while it was down reaching
// it, with no one waking the engine: the engine's own probe notices. The argument is how long
// the server stays down after the edit, in seconds. Budget: 2 s.
void BM_ReconnectToFirstPushedEdit(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    Rig rig;
    rig.editWhileAway(1, true);
    const auto doneCount = [&] {
      return outboxTasksWithStatus(*rig.db, OutboxTaskStatus::done).count();
    };
    bench::pumpUntil([] { return false; }, std::chrono::seconds(state.range(0)));
    if (doneCount() != 0)
      state.SkipWithError("the edit left while the server was down");
    state.ResumeTiming();
    const auto back = std::chrono::steady_clock::now();
    rig.server().setRefuseConnections(false);
    const bool pushed = bench::pumpUntil([&] { return doneCount() == 1; }, std::chrono::seconds(90));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - back;
    state.PauseTiming();
    if (!pushed)
      state.SkipWithError("the edit did not leave within 90 s");
    state.counters["reconnect_s"] = took.count();
    state.counters["budget_s"] = 2;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReconnectToFirstPushedEdit)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// CPU milliseconds an idle engine spends over 10 s of wall time with 20 measurement tasks
// waiting for the network: the interface down (argument 0) or the server down (1). Budget: 20 ms.
void BM_IdleWithRowsWaitingForTheNetwork(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    Rig rig;
    rig.editWhileAway(20, state.range(0) == 1);
    // The first attempt finds the network missing.
    bench::pumpUntil([&] { return !rig.engine->isWorking() && !rig.engine->wakeDue(); },
                     std::chrono::seconds(10));
    state.ResumeTiming();
    state.counters["cpu_ms"] = bench::idleCpuMs(std::chrono::seconds(10));
    state.counters["budget_ms"] = 20;
    state.counters["still_waiting"] =
        outboxTasksWithStatus(*rig.db, OutboxTaskStatus::done).count() == 0 ? 1 : 0;
  }
}
BENCHMARK(BM_IdleWithRowsWaitingForTheNetwork)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace
} // namespace tavrin

int main(int argc, char **argv) {
  return tavrin::runBenchmarks<QCoreApplication>(argc, argv);
}
