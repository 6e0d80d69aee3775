// The five versioned functions: delta feeds, version bookkeeping and conflicts.
#include "cloud_test_client.h"

#include "domain/canvas_measurement.h"
#include "domain/scale.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::parse;
using test::Reply;

// Tests the versioned functions over HTTP. Changes to a user's projects and pages draw numbers
// from one sequence, the delta feeds return what changed after a cursor, and a mutation names the
// version it was based on and is refused with failed-precondition on a conflict. The helpers build
// the requests and send them as ann; bob shows that accounts are separate. Versions answered by
// one call serve as the base of later ones, so the order of the calls fixes the numbers expected
// further down, and adding a write in between can shift them.
class VersionedFunctionsTest : public ::testing::Test {
protected:
  test::CloudFixture cloud;
  test::Session ann = cloud.signUp("ann@example.com");
  test::Session bob = cloud.signUp("bob@example.com");

  std::string project(const std::string &id, const test::Session &who) {
    return "users/" + who.uid + "/projects/" + id;
  }
  // Always a page of ann's; bob has none in these tests.
  std::string page(const std::string &projectId, const std::string &id) {
    return project(projectId, ann) + "/files/" + id;
  }
  // Reads as ann, so it serves for her documents only. A document without a version throws on the
  // conversion to a number.
  int64_t versionOf(const std::string &path) {
    return cloud.read(path, ann).body["data"]["version"];
  }
  // The project id is sent only when given: the page feed works on one project, the project feed
  // on the whole account.
  Reply feed(const std::string &function, int64_t since, int64_t limit,
             const std::string &projectId = {}) {
    Map data = Map::object();
    if (!projectId.empty())
      data["projectId"] = projectId;
    data["sinceVersion"] = since;
    data["limit"] = limit;
    return cloud.call(function, data, ann);
  }
  // An empty pageId leaves that field out, as applyProjectMutation is called without one. The
  // operation is fixed to "update", so a test of another operation has to build its request by
  // hand.
  Reply mutate(const char *function, const std::string &projectId, const std::string &pageId,
               int64_t base, const Map &changes) {
    Map data = Map::object();
    data["projectId"] = projectId;
    if (!pageId.empty())
      data["pageId"] = pageId;
    data["baseVersion"] = base;
    data["mutation"] = Map::object();
    data["mutation"]["operation"] = "update";
    data["mutation"]["data"] = changes;
    return cloud.call(function, data, ann);
  }
  // The project is fixed to p1. pageBase is the version of the page the caller last saw; each
  // operation carries the version of its own measurement besides, and the two are checked
  // separately.
  Reply measurements(const std::string &pageId, int64_t pageBase, const Map &operations) {
    Map data = Map::object();
    data["projectId"] = "p1";
    data["pageId"] = pageId;
    data["pageBaseVersion"] = pageBase;
    data["operations"] = operations;
    return cloud.call("applyMeasurementMutation", data, ann);
  }
};

// The base is a Map so that it can be null: Map() says the caller takes the measurement for a new
// one, while a number is the version it last saw.
Map upsert(const std::string &uid, const Map &base, const char *label = "m") {
  Map op = Map::object();
  op["type"] = "upsert";
  op["measurement"] = Map::object();
  op["measurement"]["uid"] = uid;
  op["measurement"]["label"] = label;
  op["baseVersion"] = base;
  op["schema"] = 2;
  return op;
}

// A deletion names its measurement at the top level, whereas an upsert carries the uid inside the
// measurement. The base is a plain number, as there is no "new" case here.
Map remove(const std::string &uid, int64_t base) {
  Map op = Map::object();
  op["type"] = "delete";
  op["measurementUid"] = uid;
  op["baseVersion"] = base;
  op["schema"] = 2;
  return op;
}

TEST_F(VersionedFunctionsTest, EveryChangeTakesTheNextVersionOfTheUsersSequence) {
  ASSERT_EQ(cloud.set(project("p1", ann), parse(R"({"name": "A", "version": 77})"), ann).status,
            200);
  EXPECT_EQ(versionOf(project("p1", ann)), 1); // a client's version is ignored
  ASSERT_EQ(cloud.set(page("p1", "g1"), parse(R"({"name": "Page 1"})"), ann).status, 200);
  // Pages and projects share the sequence, so the page gets 2 and does not start at 1.
  EXPECT_EQ(versionOf(page("p1", "g1")), 2);
  // Writing the same content again is no change.
  ASSERT_EQ(cloud.set(project("p1", ann), parse(R"({"name": "A", "version": 1})"), ann).status,
            200);
  EXPECT_EQ(versionOf(project("p1", ann)), 1);
  // Other users count on their own; other documents keep no version.
  ASSERT_EQ(cloud.set(project("q1", bob), parse(R"({"name": "B"})"), bob).status, 200);
  EXPECT_EQ(cloud.read(project("q1", bob), bob).body["data"]["version"], 1);
  // This document lies below a page but is not one, so its version is an ordinary field: the
  // increment starts from nothing and gives 1.
  ASSERT_EQ(cloud
                .set(page("p1", "g1") + "/calculator/main",
                     parse(R"({"version": {"$increment": 1}})"), ann)
                .status,
            200);
  EXPECT_EQ(versionOf(page("p1", "g1") + "/calculator/main"), 1);
  ASSERT_EQ(cloud.set(project("p1", ann), parse(R"({"totalPages": {"$increment": 1}})"), ann, true)
                .status,
            200);
  // 3 follows the page's 2: the repeated write, bob's project and the calculator document used up
  // none of ann's numbers.
  EXPECT_EQ(versionOf(project("p1", ann)), 3);
}

TEST_F(VersionedFunctionsTest, DeltaFeedsAreAscendingWithCursorsThatNeverGoBack) {
  // p0 is written at versions 1, 4 and 7, p1 at 2 and 5, p2 at 3 and 6. The feed lists a project
  // once, at its latest version, which gives p1 (5), p2 (6), p0 (7) below.
  for (int i = 0; i < 7; ++i)
    cloud.set(project("p" + std::to_string(i % 3), ann),
              parse(("{\"n\": " + std::to_string(i) + "}").c_str()), ann);
  // A page deleted by a merged tombstone and one removed outright both reach the feed.
  cloud.set(page("p0", "g1"), parse(R"({"name": "one"})"), ann);
  cloud.set(page("p0", "g2"), parse(R"({"name": "two"})"), ann);
  cloud.set(page("p0", "g1"), parse(R"({"isDeleted": true})"), ann, true);
  Map remove = Map::object();
  remove["op"] = "delete";
  remove["path"] = page("p0", "g2");
  ASSERT_EQ(cloud.commit(Map::array({remove}), ann).status, 200);
  // A plain read finds nothing, yet the page feed further down still returns g2 with isDeleted
  // set, so that other devices learn of the removal.
  EXPECT_FALSE(cloud.read(page("p0", "g2"), ann).body["exists"].get<bool>());

  std::vector<std::string> ids;
  int64_t cursor = 0;
  int64_t previous = 0;
  // With a limit of 2 the first round brings p1 and p2 and moves the cursor to 6; the second
  // brings p0 alone, and fewer items than the limit end the loop.
  while (true) {
    const Reply reply = feed("getProjectDeltas", cursor, 2);
    ASSERT_EQ(reply.status, 200) << reply.raw;
    const Map &result = reply.body["result"];
    for (const auto &item : result["items"]) {
      EXPECT_GT(item["version"].get<int64_t>(), previous);
      EXPECT_EQ(item["data"]["version"], item["version"]);
      previous = item["version"];
      ids.push_back(item["id"]);
    }
    // A cursor that fell back would make a device fetch the same items again.
    EXPECT_GE(result["lastVersion"].get<int64_t>(), cursor);
    // The cursor must stop at the last item returned. Were it the newest version of all, the items
    // cut off by the limit would be skipped for good.
    if (!result["items"].empty()) {
      EXPECT_EQ(result["lastVersion"], previous);
    }
    cursor = result["lastVersion"];
    if (result["items"].size() < 2)
      break;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"p1", "p2", "p0"})); // each at its latest version

  // Beyond the newest version: nothing, and the cursor stays where it was asked.
  const Reply empty = feed("getProjectDeltas", 1000, 50);
  EXPECT_TRUE(empty.body["result"]["items"].empty());
  EXPECT_EQ(empty.body["result"]["lastVersion"], 1000);

  const Reply pages = feed("getProjectPageDeltas", 0, 100, "p0");
  ASSERT_EQ(pages.status, 200);
  const Map &items = pages.body["result"]["items"];
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["id"], "g1");
  EXPECT_TRUE(items[0]["data"]["isDeleted"].get<bool>());
  EXPECT_EQ(items[1]["id"], "g2");
  EXPECT_TRUE(items[1]["data"]["isDeleted"].get<bool>());
  // The tombstone moved g1 to version 10, past the 9 that g2 got when it was written. So g2 can
  // only come after it if its removal took a version of its own.
  EXPECT_LT(items[0]["version"], items[1]["version"]);

  // Bob sees none of it.
  Map data = parse(R"({"sinceVersion": 0, "limit": 50})");
  EXPECT_TRUE(cloud.call("getProjectDeltas", data, bob).body["result"]["items"].empty());

  // In turn: no cursor, a cursor sent as text, and a limit of 0, which would give an empty answer
  // that a reader like the loop above takes for the end.
  for (const char *bad :
       {R"({"limit": 50})", R"({"sinceVersion": "0"})", R"({"sinceVersion": 0, "limit": 0})"})
    EXPECT_EQ(cloud.call("getProjectDeltas", parse(bad), ann).code(), "invalid-argument") << bad;
  EXPECT_EQ(
      cloud.call("getProjectPageDeltas", parse(R"({"projectId": "..", "sinceVersion": 0})"), ann)
          .code(),
      "invalid-argument");
}

TEST_F(VersionedFunctionsTest, ProjectAndPageMutationsConflictOnlyOnFieldsChangedSinceTheBase) {
  cloud.set(project("p1", ann), parse(R"({"name": "A", "status": "Ongoing", "totalPages": 0})"),
            ann);                                                          // version 1
  cloud.set(project("p1", ann), parse(R"({"totalPages": 1})"), ann, true); // 2: a counter
  // Base 1 is behind the current 2, but only totalPages changed in between, so the new name goes
  // through as version 3.
  Reply renamed = mutate("applyProjectMutation", "p1", "", 1, parse(R"({"name": "B"})"));
  ASSERT_EQ(renamed.status, 200) << renamed.raw;
  EXPECT_EQ(renamed.body["result"]["version"], 3);

  struct Case {
    const char *name;
    int64_t base;
    const char *changes;
    const char *code;
  };
  // The rows run in order on one project, now at version 3. The name moved at 3, so base 2 is too
  // old for it; base 9 lies beyond 3. The status has not changed since 1, so that row passes and
  // makes version 4, which is the base of the last row, making 5. The version sent in that row is
  // ignored.
  const Case cases[] = {
      {"a field changed after the base", 2, R"({"name": "C"})", "failed-precondition"},
      {"a base from the future", 9, R"({"status": "Completed"})", "failed-precondition"},
      {"an untouched field on an old base", 1, R"({"status": "Completed"})", ""},
      {"the same field on the current base", 4, R"({"name": "D", "version": 1})", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Map before = cloud.read(project("p1", ann), ann).body["data"];
    const Reply reply = mutate("applyProjectMutation", "p1", "", c.base, parse(c.changes));
    EXPECT_EQ(reply.code(), c.code) << reply.raw;
    // An empty code stands for success. A refused mutation must leave the whole document as it
    // was, version included.
    if (*c.code) {
      EXPECT_EQ(cloud.read(project("p1", ann), ann).body["data"], before);
    }
  }
  const Map stored = cloud.read(project("p1", ann), ann).body["data"];
  EXPECT_EQ(stored["name"], "D");
  EXPECT_EQ(stored["status"], "Completed");
  EXPECT_EQ(stored["version"], 5);
  // The server adds this time itself; none of the requests sent it.
  EXPECT_TRUE(stored["lastServerEditedAt"].contains("$timestamp"));

  cloud.set(page("p1", "g1"), parse(R"({"name": "Page 1"})"), ann);
  const int64_t pageVersion = versionOf(page("p1", "g1"));
  Reply scaled = mutate("applyPageMutation", "p1", "g1", pageVersion,
                        parse(R"({"scale": {"unit": "feet"}, "pdfPageWidthPts": 612.0})"));
  ASSERT_EQ(scaled.status, 200) << scaled.raw;
  EXPECT_EQ(scaled.body["result"]["version"], pageVersion + 1);
  // Compared as text, because 612 and 612.0 are equal as numbers and the test is after a double
  // staying a double.
  EXPECT_EQ(cloud.read(page("p1", "g1"), ann).body["data"]["pdfPageWidthPts"].dump(), "612.0");

  // A page flagged as deleted counts as missing. That is decided before the base is checked, since
  // 100 lies beyond the page's version and would otherwise give failed-precondition.
  cloud.set(page("p1", "g2"), parse(R"({"isDeleted": true})"), ann);
  EXPECT_EQ(mutate("applyPageMutation", "p1", "g2", 100, parse("{}")).code(), "not-found");
  EXPECT_EQ(mutate("applyPageMutation", "p1", "none", 0, parse("{}")).code(), "not-found");
  EXPECT_EQ(mutate("applyProjectMutation", "nope", "", 0, parse("{}")).code(), "not-found");
  // Base 5 is the project's current version, so the operation is the only thing left to refuse.
  Map wrongOperation = parse(R"({"projectId": "p1", "baseVersion": 5,
                                  "mutation": {"operation": "delete", "data": {}}})");
  EXPECT_EQ(cloud.call("applyProjectMutation", wrongOperation, ann).code(), "invalid-argument");
}

TEST_F(VersionedFunctionsTest, MeasurementMutationsCheckEachMeasurementsVersion) {
  cloud.set(page("p1", "g1"), parse(R"({"name": "Page 1", "measurements": [], "scale": null})"),
            ann);
  const int64_t created = versionOf(page("p1", "g1"));

  // Both upserts share one step: the page's version goes up by 1, and the two measurements take
  // the page's new number as theirs.
  Reply added = measurements("g1", created, Map::array({upsert("a", Map()), upsert("b", Map())}));
  ASSERT_EQ(added.status, 200) << added.raw;
  const Map &result = added.body["result"];
  const int64_t v1 = result["pageVersion"];
  EXPECT_EQ(v1, created + 1);
  ASSERT_EQ(result["updated"].size(), 2u);
  EXPECT_EQ(result["updated"][0]["version"], v1);
  EXPECT_TRUE(result["updated"][0]["lastServerEditedAt"].contains("$timestamp"));
  EXPECT_TRUE(result["deleted"].empty());
  EXPECT_FALSE(result.contains("projectVersion"));

  // Conflicts change nothing: a stale base, a new measurement that exists, an old page base
  // from the future. Each answers the page's version and the versions of the operations'
  // measurements still on it.
  const Map before = cloud.read(page("p1", "g1"), ann).body["data"];
  struct Case {
    const char *name;
    int64_t pageBase;
    Map operations;
    std::vector<std::string> onPage; // of the operations' measurements, at v1
  };
  // The page was created at 1, so v1 is 2 and a base of 1 is stale. One conflicting operation
  // refuses the whole call: the new c is fine by itself, but goes down with the stale removal of
  // a. Neither c nor "gone" is listed in onPage, as the page holds neither.
  const Case conflicts[] = {
      {"stale measurement base", v1, Map::array({upsert("a", v1 - 1)}), {"a"}},
      {"new measurement that exists", v1, Map::array({upsert("b", Map())}), {"b"}},
      {"delete with a stale base", v1, Map::array({upsert("c", Map()), remove("a", 1)}), {"a"}},
      {"edit of a measurement deleted elsewhere", v1, Map::array({upsert("gone", 3)}), {}},
      {"page base from the future",
       v1 + 5,
       Map::array({upsert("c", Map()), upsert("b", v1)}),
       {"b"}},
  };
  for (const auto &c : conflicts) {
    SCOPED_TRACE(c.name);
    const Reply refused = measurements("g1", c.pageBase, c.operations);
    EXPECT_EQ(refused.code(), "failed-precondition");
    // The expected details follow the order of the operations, and the versions are v1 throughout
    // because nothing has been accepted since.
    Map current = Map::array();
    for (const std::string &id : c.onPage)
      current.push_back({{"uid", id}, {"version", v1}});
    EXPECT_EQ(refused.body["error"]["details"],
              (Map{{"version", v1}, {"measurements", current}, {"deleted", Map::array()}}));
  }
  EXPECT_EQ(cloud.read(page("p1", "g1"), ann).body["data"], before);

  // An older page base is fine when the measurements themselves did not move.
  Reply edited = measurements("g1", created,
                              Map::array({upsert("a", v1, "edited"), remove("b", v1),
                                          remove("zz", 4), upsert("c", Map())}));
  ASSERT_EQ(edited.status, 200) << edited.raw;
  const int64_t v2 = edited.body["result"]["pageVersion"];
  // The page never held zz, yet removing it is no conflict and is answered as deleted, just like
  // b, in spite of its made-up base of 4.
  EXPECT_EQ(edited.body["result"]["deleted"], parse(R"(["b", "zz"])"));
  const Map stored = cloud.read(page("p1", "g1"), ann).body["data"];
  EXPECT_EQ(stored["version"], v2);
  // a and b, less b, plus c make 2. The edited a keeps its place and the new c goes to the end.
  EXPECT_EQ(stored["measurementsCount"], 2);
  ASSERT_EQ(stored["measurements"].size(), 2u);
  EXPECT_EQ(stored["measurements"][0]["uid"], "a");
  EXPECT_EQ(stored["measurements"][0]["label"], "edited");
  EXPECT_EQ(stored["measurements"][0]["version"], v2);
  EXPECT_EQ(stored["measurements"][1]["uid"], "c");

  // Map keeps its keys in order, and a mutation has to leave the page's own fields where they
  // were, in front of those the server adds.
  std::vector<std::string> keys;
  for (auto it = stored.begin(); it != stored.end(); ++it)
    keys.push_back(it.key());
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3),
            (std::vector<std::string>{"name", "measurements", "scale"}));

  // The page reaches the other devices through the page feed at its new version, whole.
  const Reply pages = feed("getProjectPageDeltas", v1, 100, "p1");
  ASSERT_EQ(pages.body["result"]["items"].size(), 1u);
  EXPECT_EQ(pages.body["result"]["items"][0]["version"], v2);
  // Comparing the text covers the order of the keys too, which == on single fields would not show.
  EXPECT_EQ(pages.body["result"]["items"][0]["data"].dump(), stored.dump());

  // An add made before its measurement was deleted (sent again after its answer was lost, say)
  // does not bring it back; one made since (an undo of the deletion) does, and one of a
  // measurement the page never held is no such add.
  const Reply readded =
      measurements("g1", v1, Map::array({upsert("b", Map()), upsert("e", Map())}));
  // The page base v1 is older than v2, where b was deleted, so the add of b counts as made before
  // the deletion. The new e is refused along with it, and "deleted" tells the client which of the
  // two was the cause.
  EXPECT_EQ(readded.code(), "failed-precondition");
  EXPECT_EQ(readded.body["error"]["details"],
            (Map{{"version", v2}, {"measurements", Map::array()}, {"deleted", parse(R"(["b"])")}}));
  EXPECT_EQ(cloud.read(page("p1", "g1"), ann).body["data"], stored);
  // b is sent with base v2, the version that deleted it, so the add counts as made afterwards. zz
  // passes even with the older v1, because no deletion of a measurement the page held stands
  // against it.
  for (const char *id : {"b", "zz"}) {
    SCOPED_TRACE(id);
    const Reply added =
        measurements("g1", id == std::string("b") ? v2 : v1, Map::array({upsert(id, Map())}));
    ASSERT_EQ(added.status, 200) << added.raw;
    const int64_t at = added.body["result"]["pageVersion"];
    // Takes the measurement off again, so the page is back to a and c, which the comparisons below
    // rely on.
    ASSERT_EQ(measurements("g1", at, Map::array({remove(id, at)})).status, 200);
  }

  // A direct write of the page keeps the list; a page without one gets one.
  ASSERT_EQ(cloud.set(page("p1", "g1"), parse(R"({"name": "Renamed"})"), ann, true).status, 200);
  EXPECT_EQ(cloud.read(page("p1", "g1"), ann).body["data"]["measurements"], stored["measurements"]);
  // The count follows the rows across a direct write and the mutations after it.
  for (const int expected : {3, 4}) {
    const Reply more =
        measurements("g1", v2, Map::array({upsert("d" + std::to_string(expected), Map())}));
    ASSERT_EQ(more.status, 200) << more.raw;
    EXPECT_EQ(cloud.read(page("p1", "g1"), ann).body["data"]["measurementsCount"], expected);
  }
  cloud.set(page("p1", "g2"), parse(R"({"name": "Page 2"})"), ann);
  // Page base 0 is older than the page's version and still passes. The page was written without a
  // list, so this first upsert has to create both the list and its count.
  const Reply first = measurements("g2", 0, Map::array({upsert("x", Map())}));
  ASSERT_EQ(first.status, 200) << first.raw;
  const Map second = cloud.read(page("p1", "g2"), ann).body["data"];
  EXPECT_EQ(second["measurementsCount"], 1);
  // The answer holds the measurements exactly as stored, so a client can take them over without
  // reading the page again.
  EXPECT_EQ(second["measurements"], first.body["result"]["updated"]);

  // In turn: an unknown type, a blank uid, an upsert without a measurement, and an operation that
  // is not an object. The page and its base are valid, so only the shape can be refused.
  for (const char *bad : {R"([{"type": "move", "measurementUid": "a"}])",
                          R"([{"type": "upsert", "measurement": {"uid": " "}}])",
                          R"([{"type": "upsert"}])", R"([5])"})
    EXPECT_EQ(measurements("g1", v2, parse(bad)).code(), "invalid-argument") << bad;
  EXPECT_EQ(measurements("none", 0, Map::array({upsert("a", Map())})).code(), "not-found");
}

// A measurement's totals follow its page's scale, whatever order a scale change and an edit
// made before it arrive in: an upsert is brought to the page's scale as it lands, and a new
// scale brings the page's measurements with it, each keeping its version.
TEST_F(VersionedFunctionsTest, MeasurementTotalsFollowThePagesScale) {
  const auto scaleMap = [](double factor) {
    // The factor is the length of one canvas unit: at 0.2, 100 units make 20 ft, and the square
    // drawn below has 400 sq ft.
    Scale scale;
    scale.uniformFactor = factor;
    return scale.toMap();
  };
  Map pageData = parse(R"({"name": "Page 1", "measurements": []})");
  pageData["scale"] = scaleMap(0.1);
  cloud.set(page("p1", "g1"), pageData, ann);
  const int64_t created = versionOf(page("p1", "g1"));
  // Drawn under a scale of 0.2 the device held: 100 × 100 units, 400 sq ft there.
  Map area = CanvasMeasurement::create({.uid = "a",
                                        .fileId = "g1",
                                        .label = "Room Tab",
                                        .measurementType = CanvasMeasurmentType::areaMeasurement,
                                        .pointCount = 4,
                                        .points = {{0, 0}, {100, 0}, {100, 100}, {0, 100}},
                                        .area = 400.0})
                 .toMap();
  // upsert only fills in a uid and a label; the next line replaces that with the full drawn
  // measurement, which has the same uid.
  Map op = upsert("a", Map());
  op["measurement"] = area;
  const Reply added = measurements("g1", created, Map::array({op}));
  ASSERT_EQ(added.status, 200) << added.raw;
  // At the page's factor of 0.1 a side is 100 × 0.1 = 10 ft, so 100 sq ft are stored in place of
  // the 400 the device sent.
  EXPECT_DOUBLE_EQ(added.body["result"]["updated"][0]["area"].get<double>(), 100.0);
  const int64_t v1 = added.body["result"]["pageVersion"];

  Map changes = Map::object();
  changes["scale"] = scaleMap(0.4);
  ASSERT_EQ(mutate("applyPageMutation", "p1", "g1", v1, changes).status, 200);
  const Map stored = cloud.read(page("p1", "g1"), ann).body["data"];
  // A side is now 100 × 0.4 = 40 ft, which gives 1600 sq ft, although the mutation carried nothing
  // but the scale.
  EXPECT_DOUBLE_EQ(stored["measurements"][0]["area"].get<double>(), 1600.0);
  EXPECT_EQ(stored["measurements"][0]["label"], "Room Tab");
  // The page has moved on but the measurement stays at v1, so an edit a device based on v1 does
  // not become a conflict through the new scale.
  EXPECT_EQ(stored["measurements"][0]["version"], v1);
}

} // namespace
} // namespace tavrin
