/*
 * Builds a signed-in device and its sync engine; the destructor drops the engine while its
 * services still live.
 */
#include "sync_harness.h"

namespace tavrin::test {

SyncHarness::SyncHarness(uint64_t randomSeed)
    : app(device("a")), uid(signIn(*app)), db(LocalDatabase::open(dir.path())), random(randomSeed) {
  engine = std::make_unique<SyncEngine>(
      SyncEngineServices{*db, *app, connectivity, clock, timers, random});
}

SyncHarness::~SyncHarness() { engine.reset(); }

} // namespace tavrin::test
