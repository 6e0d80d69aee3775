// The perimeter-pricing transaction as a client runs it against the server: read the operation
// record, the page and the pricing document, apply the operation, write both, retry on abort.
#include "cloud_test_client.h"
#include "domain/perimeter_pricing_operations.h"

#include <gtest/gtest.h>

#include <thread>

namespace tavrin {
namespace {

using test::parse;
using test::Reply;

// Applies perimeter-pricing operations as optimistic transactions and checks that concurrent
// clients neither lose nor repeat one. PerimeterClient reads three documents, computes the next
// pricing state locally and commits its writes with the revisions it read; an aborted commit sends
// it back to the reads. A record stored under the operation's id makes a repeated call harmless.
// The test runs two threads with a client each on one shared server, session and page, joins them
// and only then reads the result.
struct PerimeterClient {
  test::CloudFixture &cloud;
  test::Session who;
  std::string page;

  // Taken from the reply itself, so the commit is tied to the very state the outcome was computed
  // from. It is used for a document that does not exist yet as well, as the operation record is on
  // its first run.
  Map readCheck(const Reply &snapshot) {
    Map check = Map::object();
    check["path"] = snapshot.body["path"];
    check["revision"] = snapshot.body["revision"];
    return check;
  }

  PricingOutcome apply(const Map &operation) {
    const std::string ref = page + "/calculator/perimeter";
    const std::string opRef = ref + "/operations/" + operation["operationId"].get<std::string>();
    // An abort means something read here is out of date, so each attempt reads all three documents
    // again. The limit turns endless contention into a test failure instead of a hang.
    for (int attempt = 0; attempt < 50; ++attempt) {
      const Reply recorded = cloud.read(opRef, who);
      if (recorded.body["exists"].get<bool>())
        return PricingOutcome::fromMap(&recorded.body["data"]);
      const Reply pageDoc = cloud.read(page, who);
      EXPECT_TRUE(pageDoc.body["exists"].get<bool>());
      const Reply current = cloud.read(ref, who);
      // Null stands for a pricing document nobody has written yet; otherwise the pointer leads
      // into `current`, which has to outlive it.
      const Map *data = current.body["exists"].get<bool>() ? &current.body["data"] : nullptr;
      const auto [next, outcome] =
          applyPerimeterPricingOperationWithOutcome(perimeterPricingFromMap(data), operation);
      Map writes = Map::array();
      // A no-op leaves the pricing document alone but still writes its record, so a later call
      // with the same id gets the same answer.
      if (outcome.applied)
        writes.push_back({{"op", "set"}, {"path", ref}, {"data", perimeterPricingMap(next)}});
      Map record = {{"appliedAt", serverTimestampValue()}};
      record.update(outcome.toMap());
      writes.push_back({{"op", "set"}, {"path", opRef}, {"data", record}});
      const Reply reply = cloud.commit(
          writes, who, Map::array({readCheck(recorded), readCheck(pageDoc), readCheck(current)}));
      if (reply.status == 200)
        return outcome;
      // Only an abort is worth another attempt. Any other code is reported as a failure, though
      // the loop still goes on.
      EXPECT_EQ(reply.code(), "aborted") << reply.raw;
    }
    ADD_FAILURE() << "the transaction never committed";
    return {};
  }
};

TEST(PerimeterTransactionTest, ConcurrentDevicesApplyEveryOperationOnce) {
  test::CloudFixture cloud;
  const test::Session ann = cloud.signUp("ann@example.com");
  const std::string page = "users/" + ann.uid + "/projects/p1/files/g1";
  ASSERT_EQ(cloud.set(page, parse(R"({"name": "Page 1"})"), ann).status, 200);

  constexpr int kDevices = 2;
  constexpr int kEach = 8;
  std::vector<std::thread> devices;
  for (int d = 0; d < kDevices; ++d)
    devices.emplace_back([&, d] {
      PerimeterClient client{cloud, ann, page};
      for (int i = 0; i < kEach; ++i) {
        // Names such as a1_3 differ by device and step, so the threads contend for the shared
        // pricing document and not for the same area.
        const std::string area = "a" + std::to_string(d) + "_" + std::to_string(i);
        const Map rates = {{"kind", "rates"},
                           {"areaId", area},
                           {"cost", i + 0.5},
                           {"operationId", area + "-rates"}};
        EXPECT_TRUE(client.apply(rates).applied);
        const Map wall = {{"kind", "wallCreate"},
                          {"areaId", area},
                          {"wallId", "w"},
                          {"heightFt", 8},
                          {"operationId", area + "-wall"}};
        EXPECT_TRUE(client.apply(wall).applied);
        // A task run again after a lost reply gets the recorded outcome and changes nothing.
        EXPECT_TRUE(client.apply(wall).applied);
      }
    });
  for (auto &device : devices)
    device.join();

  const Reply stored = cloud.read(page + "/calculator/perimeter", ann);
  const PerimeterPricingDoc doc = perimeterPricingFromMap(&stored.body["data"]);
  // 2 devices times 8 areas make 16 entries and 16 walls; fewer would mean that one commit
  // overwrote another.
  EXPECT_EQ(doc.entries.size(), size_t{kDevices * kEach});
  EXPECT_EQ(doc.walls.size(), size_t{kDevices * kEach});
  // A second creation of an existing wall, with a fresh operation id, is a recorded no-op.
  PerimeterClient client{cloud, ann, page};
  // Only the area repeats: a0_0 got its wall from device 0 at step 0, while the wall id and the
  // height are new.
  const PricingOutcome again = client.apply({{"kind", "wallCreate"},
                                             {"areaId", "a0_0"},
                                             {"wallId", "w2"},
                                             {"heightFt", 9},
                                             {"operationId", "late"}});
  EXPECT_FALSE(again.applied);
  EXPECT_EQ(cloud.read(page + "/calculator/perimeter/operations/late", ann).body["data"]["outcome"],
            "noop");
}

} // namespace
} // namespace tavrin
