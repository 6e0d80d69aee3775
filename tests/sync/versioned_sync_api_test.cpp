/*
 * Checks how replies and errors of the versioned sync calls are turned into results, first on
 * hand-written values and then against a test server. The first tests need no server: they feed in
 * error codes, JSON maps and a coroutine that fails a set number of times. The server test runs in
 * order, since each mutation is sent with a version that an earlier delta fetch returned.
 */
#include "sync/versioned_sync_api.h"

#include "cloud/cloud_exception.h"
#include "sync/firebase_paths.h"

#include "cloud_fixture.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using R = VersionedSyncErrorReason;
using test::runTask;

// Each case is built with the message "denied", so an empty expected message means the mapping
// drops the cloud's text for that reason, while the unauthorized and unknown reasons keep it.
TEST(VersionedSyncApiTest, FunctionErrorsMapToReasons) {
  const struct {
    const char *code;
    R reason;
    const char *message;
  } cases[] = {
      {"failed-precondition", R::staleVersion, ""},
      {"not-found", R::notFound, ""},
      {"already-exists", R::alreadyExists, ""},
      {"permission-denied", R::unauthorized, "denied"},
      {"unauthenticated", R::unauthorized, "denied"},
      {"unavailable", R::unknown, "denied"},
      {"deadline-exceeded", R::unknown, "denied"},
      {"internal", R::unknown, "denied"},
  };
  for (const auto &c : cases) {
    const VersionedSyncException mapped =
        versionedErrorOf(CloudException("functions", c.code, "denied"));
    EXPECT_EQ(mapped.reason, c.reason) << c.code;
    EXPECT_EQ(mapped.message, c.message) << c.code;
    EXPECT_EQ(mapped.code, c.code); // kept for the outbox's retry rules
  }
  EXPECT_STREQ(VersionedSyncException(R::staleVersion, "x").what(),
               "VersionedSyncException(reason: VersionedSyncErrorReason.staleVersion, message: x)");
}

TEST(VersionedSyncApiTest, ResultsAreReadLeniently) {
  const DeltaResult deltas = DeltaResult::fromMap(
      parseMap(R"({"items": [{"id": "a", "version": 3, "data": {"x": 1}}, 5, {"version": 4.0}],
                   "lastVersion": 4})"));
  ASSERT_EQ(deltas.items.size(), 2u);
  // The bare 5 between the two maps is skipped, which leaves two items of three. The second has no
  // id or data and gets an empty text and an empty object, and its 4.0 is read as 4.
  EXPECT_EQ(deltas.items[0], (DeltaItem{"a", 3, parseMap(R"({"x": 1})")}));
  EXPECT_EQ(deltas.items[1], (DeltaItem{"", 4, Map::object()}));
  EXPECT_EQ(deltas.lastVersion, 4);
  EXPECT_TRUE(DeltaResult::fromMap(Map::object()).items.empty());

  EXPECT_EQ(mutationVersionOf(parseMap(R"({"version": 7.0})")), 7);
  // A whole number written as 7.0 passes, but a missing version or the text "7" throws, so a reply
  // without a usable version is not taken for a success.
  for (const char *bad : {"{}", R"({"version": "7"})"}) {
    try {
      mutationVersionOf(parseMap(bad));
      ADD_FAILURE() << bad;
    } catch (const VersionedSyncException &error) {
      EXPECT_EQ(error.reason, R::unknown);
      EXPECT_EQ(error.message, "Missing version in response");
    }
  }

  const MeasurementMutationResult m = MeasurementMutationResult::fromMap(
      parseMap(R"({"updated": [{"uid": "a"}, 3], "deleted": ["b", 4], "pageVersion": 9})"));
  EXPECT_EQ(m.updated.size(), 1u);
  EXPECT_EQ(m.deleted, std::vector<QString>{"b"});
  EXPECT_EQ(m.pageVersion, 9);
  EXPECT_EQ(m.projectVersion, std::nullopt);
}

// Counts the run before it may throw, so failed runs count too. The counter is the caller's and
// must outlive the task.
QCoro::Task<int> staleThen(int *runs, int staleRuns) {
  if (++*runs <= staleRuns)
    throw VersionedSyncException(R::staleVersion, {});
  co_return *runs;
}

TEST(VersionedSyncApiTest, StaleVersionIsRetriedOnce) {
  for (int staleRuns : {0, 1, 2}) {
    int runs = 0;
    std::vector<int> retries;
    auto task = runWithStaleVersionRetry<int>(
        [&](int retry, const VersionedSyncException &) -> QCoro::Task<void> {
          retries.push_back(retry);
          co_return;
        },
        [&] { return staleThen(&runs, staleRuns); });
    if (staleRuns < 2) {
      EXPECT_EQ(runTask(std::move(task)), staleRuns + 1);
    } else {
      EXPECT_THROW(runTask(std::move(task)), VersionedSyncException);
    }
    // With 0 stale runs there is one run and no retry; with 1, the second run returns 2; with 2,
    // the second run fails as well and its error reaches the caller after a single retry callback.
    EXPECT_EQ(runs, std::min(staleRuns + 1, 2));
    EXPECT_EQ(retries.size(), staleRuns > 0 ? 1u : 0u);
  }
}

class VersionedSyncServerTest : public test::CloudClientTest {};

TEST_F(VersionedSyncServerTest, MutationsAndDeltasAgainstTheServer) {
  auto app = device("a");
  const QString uid = signIn(*app);
  runTask(app->documents().set(FirebasePaths::projectDoc(uid, "p1"), {{"name", "One"}}));
  runTask(app->documents().set(FirebasePaths::fileDoc(uid, "p1", "g1"), {{"name", "Page"}}));
  VersionedSyncApi api(*app);

  const DeltaResult projects = runTask(api.fetchProjectDeltas(0));
  ASSERT_EQ(projects.items.size(), 1u);
  const int64_t base = projects.items[0].version;
  const int64_t renamed = runTask(api.applyProjectMutation("p1", base, {{"name", "Two"}}));
  EXPECT_GT(renamed, base);
  // The rename above moved the project past `base`, so sending the same base again must be
  // refused.
  try {
    runTask(api.applyProjectMutation("p1", base, {{"name", "Three"}}));
    ADD_FAILURE() << "a stale base was accepted";
  } catch (const VersionedSyncException &error) {
    EXPECT_EQ(error.reason, R::staleVersion);
  }
  const DeltaResult pages = runTask(api.fetchProjectPageDeltas("p1", 0));
  ASSERT_EQ(pages.items.size(), 1u);
  const MeasurementMutationResult result = runTask(api.applyMeasurementMutation(
      "p1", "g1", pages.items[0].version,
      {parseMap(R"({"type": "upsert", "measurement": {"uid": "m1", "label": "A"},
                    "baseVersion": null, "schema": 2})")}));
  EXPECT_EQ(result.updated.size(), 1u);
  EXPECT_GT(result.pageVersion, pages.items[0].version);
  // `pages.lastVersion` was read before the measurement was added, so a fetch from it returns the
  // page once more.
  EXPECT_EQ(runTask(api.fetchProjectPageDeltas("p1", pages.lastVersion)).items.size(), 1u);
}

} // namespace
} // namespace tavrin
