// One signed-in device against the harness's cloud, with its local database and a sync engine
// on a virtual clock: what the sync tests and benchmarks run against.
#pragma once

#include "cloud_harness.h"
#include "fake_connectivity.h"

#include "storage/local_database.h"
#include "support/virtual_time.h"
#include "sync/sync_engine.h"

#include <QTemporaryDir>

#include <memory>

namespace tavrin::test {

class SyncHarness : public CloudHarness {
public:
  explicit SyncHarness(uint64_t randomSeed = 7);
  ~SyncHarness();

  QTemporaryDir dir; // the local database's
  std::unique_ptr<CloudApp> app;
  QString uid;
  std::unique_ptr<LocalDatabase> db;
  FakeConnectivity connectivity;
  VirtualClock clock;
  VirtualTimerFactory timers{clock};
  SeededRandomSource random;
  std::unique_ptr<SyncEngine> engine;
};

} // namespace tavrin::test
