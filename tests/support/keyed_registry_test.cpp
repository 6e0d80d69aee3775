// Objects by key with listener counts: created once, told of the first listener and the last
// one leaving, and dropped instead when asked.
#include "support/keyed_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

// Points at the test's event list, which is declared before the registry and so outlives the
// objects in it.
struct Tracked {
  std::string key;
  std::vector<std::string> *events;
};

TEST(KeyedRegistry, ReportsFirstAndLastListeners) {
  std::vector<std::string> events;
  // The same steps run with unlistened objects kept and then dropped; the list is cleared because
  // both rounds share it.
  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop);
    events.clear();
    int created = 0;
    KeyedRegistry<std::string, Tracked> registry(
        {.create =
             [&](const std::string &key) {
               ++created;
               return std::make_unique<Tracked>(Tracked{key, &events});
             },
         .onListened = [](Tracked &t) { t.events->push_back("listened " + t.key); },
         .onUnlistened = [](Tracked &t) { t.events->push_back("unlistened " + t.key); },
         .dropUnlistened = drop});
    auto a = registry.listen("a");
    auto again = registry.listen("a");
    EXPECT_EQ(registry.listeners("a"), 2);
    EXPECT_EQ(a->key, "a");
    a.reset();
    // Nothing is reported so far: creating the object for its first listener is no "listened"
    // event, and one listener of two leaving is no "unlistened" event.
    EXPECT_TRUE(events.empty());
    // Moving a handle passes its one count on, so resetting the new handle brings the count to 0.
    auto moved = std::move(again);
    moved.reset();
    EXPECT_EQ(registry.listeners("a"), 0);
    EXPECT_EQ(registry.find("a") == nullptr, drop);
    auto back = registry.listen("a");
    // A kept object is reused and told of the return; a dropped one is created a second time.
    EXPECT_EQ(created, drop ? 2 : 1);
    const std::vector<std::string> kept{"unlistened a", "listened a"};
    EXPECT_EQ(events, drop ? std::vector<std::string>{} : kept);
  }
}

} // namespace
} // namespace tavrin
