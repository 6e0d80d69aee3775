// Documents over HTTP: writes, access rules, bad input, queries, transactions and watches.
#include "cloud_test_client.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <future>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

namespace tavrin {
namespace {

using test::parse;
using test::Reply;

// Builds one entry of a commit's `writes`. A null `data` is left out, as a delete has none, and
// `merge` is sent only when true, so a plain set also covers the server's default.
Map writeOf(const std::string &op, const std::string &path, const Map &data = Map(),
            bool merge = false) {
  Map write = Map::object();
  write["op"] = op;
  write["path"] = path;
  if (!data.is_null())
    write["data"] = data;
  if (merge)
    write["merge"] = true;
  return write;
}

class DocumentsTest : public ::testing::Test {
protected:
  // Has to come before the sessions: members are initialised in this order, and both sign-ups need
  // the running server. Each test gets a fresh server and folder, so no documents carry over from
  // one test to the next.
  test::CloudFixture cloud;
  test::Session ann = cloud.signUp("ann@example.com");
  test::Session bob = cloud.signUp("bob@example.com");
  std::string annDoc(const std::string &rest) { return "users/" + ann.uid + "/" + rest; }

  // Sets each {id, JSON data} of `documents` in ann's collection `collection` (a path below hers).
  template <typename Documents>
  void annSets(const std::string &collection, const Documents &documents) {
    // All documents go into one commit. The structured binding lets callers pass an array of
    // string pairs or a vector of std::pair. A failed ASSERT here leaves only this helper, and the
    // calling test goes on.
    Map writes = Map::array();
    for (const auto &[id, data] : documents)
      writes.push_back(writeOf("set", annDoc(collection + "/") + id, parse(data)));
    ASSERT_EQ(cloud.commit(writes, ann).status, 200);
  }

  // The ids of the documents ann's query of her `collection` answers, or their field `field`.
  std::vector<std::string> annQuery(const std::string &collection, const char *query,
                                    const char *field = nullptr) {
    Map body = parse(query);
    // Added here because the path holds ann's uid, which is known only at run time, while the
    // queries in the tables are fixed text.
    body["collection"] = annDoc(collection);
    const Reply reply = cloud.post("/v1/query", body, ann.idToken);
    EXPECT_EQ(reply.status, 200) << reply.raw;
    std::vector<std::string> out;
    // Keeps the order of the answer, so callers can check the sorting and not only which documents
    // were found.
    for (const auto &doc : reply.body["documents"])
      out.push_back(field ? doc["data"][field] : doc["id"]);
    return out;
  }
};

TEST_F(DocumentsTest, WritesAndReads) {
  const std::string path = annDoc("devices/d1");
  ASSERT_EQ(cloud.set(path, parse(R"({"a": 1, "n": {"$increment": 2}})"), ann).status, 200);
  // The merge keeps `a`, adds `b` and increments the stored value. The first set found no `n` and
  // stored 2, so this one gives 2 + 2 = 4.
  ASSERT_EQ(cloud.set(path, parse(R"({"b": 2, "n": {"$increment": 2}})"), ann, true).status, 200);
  Reply got = cloud.read(path, ann);
  EXPECT_EQ(got.body["data"], parse(R"({"a": 1, "n": 4, "b": 2})"));
  EXPECT_TRUE(got.body["exists"].get<bool>());
  // Kept to prove that the refused commits below did not touch the document at all, as even a
  // rewrite with equal data could show up as a new revision.
  const int64_t revision = got.body["revision"];

  // update of a missing document fails and stores nothing, also not the other writes of the commit
  Reply failed =
      cloud.commit(Map::array({writeOf("set", annDoc("devices/d2"), parse(R"({})")),
                               writeOf("set", path, parse(R"({"a": 9})")),
                               writeOf("update", annDoc("devices/none"), parse(R"({"x": 1})"))}),
                   ann);
  // The two sets come before the failing update in the list, so they would be visible below if the
  // writes were applied one by one without being undone.
  EXPECT_EQ(failed.status, 404);
  EXPECT_EQ(failed.code(), "not-found");
  EXPECT_FALSE(cloud.read(annDoc("devices/d2"), ann).body["exists"].get<bool>());
  EXPECT_FALSE(cloud.read(annDoc("devices/none"), ann).body["exists"].get<bool>());
  EXPECT_EQ(cloud.read(path, ann).body["data"], parse(R"({"a": 1, "n": 4, "b": 2})"));
  EXPECT_EQ(cloud.read(path, ann).body["revision"], revision);

  Map create = writeOf("set", path, parse(R"({})"));
  // The precondition turns the set into a create. The document exists, so the commit is refused
  // and the revision stays the same.
  create["precondition"] = parse(R"({"exists": false})");
  EXPECT_EQ(cloud.commit(Map::array({create}), ann).code(), "already-exists");
  EXPECT_EQ(cloud.read(path, ann).body["revision"], revision);

  ASSERT_EQ(cloud.commit(Map::array({writeOf("delete", path)}), ann).status, 200);
  got = cloud.read(path, ann);
  EXPECT_FALSE(got.body["exists"].get<bool>());
  // An absent document reads as revision 0, which is also the number the watch tests send for a
  // document they know to be missing.
  EXPECT_EQ(got.body["revision"], 0);
  // Deleting a document that is already gone succeeds, unlike an update of a missing one.
  EXPECT_EQ(cloud.commit(Map::array({writeOf("delete", path)}), ann).status, 200);
}

// A page's calculators are written only while its project and the page itself are live: a
// page never written yet takes them, one marked deleted or removed does not, and the page's
// own tombstone is still written.
TEST_F(DocumentsTest, APagesCalculatorsAreRefusedOnceItsProjectOrThePageWasDeleted) {
  // Gives for example users/<uid>/projects/live/files/g1/calculator/main, so both the project and
  // the page can be read from the path of the write.
  const auto calculator = [&](const std::string &project, const std::string &page) {
    return annDoc("projects/" + project + "/files/" + page + "/calculator/main");
  };
  const Map entries = parse(R"({"entries": {"m1": {"cost": 2}}})");
  using Documents = std::vector<std::pair<std::string, const char *>>;
  // Everything is created live first, and only afterwards marked or deleted. The refusals below
  // then come from the later state and not from a parent that was never written.
  annSets("projects", Documents{{"live", "{}"}, {"marked", "{}"}, {"removed", "{}"}});
  annSets("projects/live/files", Documents{{"g1", "{}"}, {"marked", "{}"}, {"removed", "{}"}});
  annSets("projects/marked/files", Documents{{"g1", "{}"}});
  annSets("projects/removed/files", Documents{{"g1", "{}"}});
  // Marking is a merge that sets `isDeleted` and leaves the document in place, whereas the removed
  // ones go through a delete write. Both ways have to block the calculator.
  ASSERT_EQ(cloud.set(annDoc("projects/marked"), parse(R"({"isDeleted": true})"), ann, true).status,
            200);
  ASSERT_EQ(
      cloud.set(annDoc("projects/live/files/marked"), parse(R"({"isDeleted": true})"), ann, true)
          .status,
      200);
  for (const char *removed : {"projects/removed", "projects/live/files/removed"})
    ASSERT_EQ(cloud.commit(Map::array({writeOf("delete", annDoc(removed))}), ann).status, 200);

  struct Case {
    std::string path;
    const char *code; // none: written
  };
  // The first two cases are accepted: a live page, and a page with no document under a live
  // project. The others fail through the project (marked or removed) or, in the live project,
  // through the page itself.
  for (const Case &c :
       {Case{calculator("live", "g1"), nullptr}, Case{calculator("live", "not-yet-added"), nullptr},
        Case{calculator("marked", "g1"), "not-found"},
        Case{calculator("removed", "g1"), "not-found"},
        Case{calculator("live", "marked"), "not-found"},
        Case{calculator("live", "removed"), "not-found"}}) {
    SCOPED_TRACE(c.path);
    // Both kinds of set are tried, since either could create the document.
    for (const bool merge : {false, true}) {
      const Reply reply = cloud.set(c.path, entries, ann, merge);
      if (c.code) {
        EXPECT_EQ(reply.code(), c.code) << reply.raw;
        // The read shows that the refused set left nothing behind, which the error code alone
        // would not prove.
        EXPECT_FALSE(cloud.read(c.path, ann).body["exists"].get<bool>());
      } else {
        EXPECT_EQ(reply.status, 200) << reply.raw;
      }
    }
  }
  // The deletion itself and its page's tombstone go through.
  EXPECT_EQ(
      cloud.set(annDoc("projects/marked/files/g1"), parse(R"({"isDeleted": true})"), ann, true)
          .status,
      200);
  // A delete is let through on the very path where both sets were refused, so clearing up below a
  // deleted project stays possible.
  EXPECT_EQ(cloud.commit(Map::array({writeOf("delete", calculator("marked", "g1"))}), ann).status,
            200);
}

TEST_F(DocumentsTest, AccessRules) {
  const std::string annPrefs = annDoc("metadata/preferences");
  ASSERT_EQ(cloud.set(annPrefs, parse(R"({"theme": "dark"})"), ann).status, 200);
  // Clients may not write this document, as a case below checks, so it is stored in process with a
  // Caller that carries no user and has true as its second value.
  DocumentWrite config;
  config.path = DocumentPath::document("appdata/public_config");
  config.data = parse(R"({"desktop": {}})");
  cloud.server().documents().commit({config}, {}, Caller{std::nullopt, true});
  const std::string ticket = "appdata/configs/help_center_tickets/t1";

  // Each request is a function, so it is sent when its case runs and not while the table is being
  // built. The cases share one server and depend on their order: the ticket has to be created
  // before overwriting, reading and deleting it can be refused.
  struct Case {
    const char *name;
    std::function<Reply()> request;
    const char *code; // empty: allowed
  };
  const Case cases[] = {
      {"bob reads ann's document", [&] { return cloud.read(annPrefs, bob); }, "permission-denied"},
      {"bob writes ann's document",
       [&] { return cloud.set(annPrefs, parse(R"({"theme": "light"})"), bob); },
       "permission-denied"},
      {"bob queries ann's projects",
       [&] {
         // The collection path contains ann's uid, so the body is put together as text and parsed
         // afterwards.
         return cloud.post("/v1/query",
                           parse(("{\"collection\": \"" + annDoc("projects") + "\"}").c_str()),
                           bob.idToken);
       },
       "permission-denied"},
      {"bob watches ann's document",
       [&] { return cloud.get("/v1/watch?path=" + annPrefs + "&timeoutMs=0", bob.idToken); },
       "permission-denied"},
      {"bob reads ann's project",
       [&] { return cloud.read("users/" + ann.uid + "/projects/p1", bob); }, "permission-denied"},
      {"signed out reads a user document",
       [&] { return cloud.get("/v1/documents?path=" + annPrefs); }, "unauthenticated"},
      {"anyone reads the public configuration",
       [&] { return cloud.get("/v1/documents?path=appdata/public_config"); }, ""},
      {"nobody writes the public configuration",
       [&] { return cloud.set("appdata/public_config", parse(R"({"x": 1})"), ann); },
       "permission-denied"},
      {"tutorials are readable",
       [&] {
         // Sent without a token: reading the tutorials takes no sign-in.
         return cloud.post("/v1/query",
                           parse(R"({"collection": "appdata/configs/app_tutorials"})"));
       },
       ""},
      {"tutorials are not writable",
       [&] { return cloud.set("appdata/configs/app_tutorials/t1", parse("{}"), ann); },
       "permission-denied"},
      {"a ticket is created", [&] { return cloud.set(ticket, parse(R"({"q": "help"})"), ann); },
       ""},
      {"a ticket is not overwritten",
       [&] { return cloud.set(ticket, parse(R"({"q": "changed"})"), ann); }, "permission-denied"},
      {"a ticket is not read", [&] { return cloud.read(ticket, ann); }, "permission-denied"},
      {"a ticket names its author",
       [&] {
         // A ticket's `userId` may be the caller's own uid, null or absent, as in t1, but not the
         // uid of someone else. Each of these cases uses a new id, so a refusal cannot come from
         // the rule against overwriting.
         return cloud.set("appdata/configs/help_center_tickets/t3", {{"userId", ann.uid}}, ann);
       },
       ""},
      {"a ticket may name nobody",
       [&] {
         return cloud.set("appdata/configs/help_center_tickets/t4", {{"userId", nullptr}}, ann);
       },
       ""},
      {"a ticket names no other user",
       [&] {
         return cloud.set("appdata/configs/help_center_tickets/t5", {{"userId", bob.uid}}, ann);
       },
       "permission-denied"},
      {"a ticket is not deleted",
       [&] { return cloud.commit(Map::array({writeOf("delete", ticket)}), ann); },
       "permission-denied"},
      {"signed out users create no ticket",
       [&] {
         // Uses an id that no other case writes, so the missing token is the only reason for the
         // refusal.
         return cloud.post("/v1/commit", parse(R"({"writes": [{"op": "set", "path":
                             "appdata/configs/help_center_tickets/t2", "data": {}}]})"));
       },
       "unauthenticated"},
      {"other shared paths are closed", [&] { return cloud.read("appdata/secrets", ann); },
       "permission-denied"},
      {"the users collection is closed",
       [&] { return cloud.post("/v1/query", parse(R"({"collection": "users"})"), ann.idToken); },
       "permission-denied"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = c.request();
    // Reply::code gives "" for a success, which is why an allowed case has an empty code.
    EXPECT_EQ(reply.code(), c.code) << reply.raw;
  }
  // Bob's refused write has not changed ann's preferences.
  EXPECT_EQ(cloud.read(annPrefs, ann).body["data"], parse(R"({"theme": "dark"})"));
  // Users cannot read tickets over HTTP, so the store is asked directly. The text is still that of
  // the first set, which shows that neither the overwrite nor the delete took effect.
  const auto stored = cloud.server().documents().get(DocumentPath::document(ticket));
  EXPECT_EQ(stored.data, parse(R"({"q": "help"})"));
}

TEST_F(DocumentsTest, BadInputIsRefusedAndStoresNothing) {
  const std::string path = annDoc("devices/d1");
  // The document exists before the bad requests, so damage to it would be seen as well as
  // documents created by mistake.
  ASSERT_EQ(cloud.set(path, parse(R"({"keep": true})"), ann).status, 200);
  struct Case {
    const char *name;
    std::string target;
    std::string body;
    std::string token;
    int status;
    const char *code;
  };
  const std::string token = ann.idToken;
  // An unfinished commit on d1 that the cases complete. Adding "{}}]}" closes the data, the write,
  // the list and the body; "5}]}" makes the data a number; the malformed case stops in the middle
  // of the data.
  const std::string write = R"({"writes": [{"op": "set", "path": ")" + path + R"(", "data": )";
  // In the backslash case the raw string keeps both backslashes of each pair and JSON reads a pair
  // as one, so the server sees the segment a\..\b. The oversized body carries 9 << 20, that is
  // 9,437,184, letters, and is valid JSON apart from its size.
  const Case cases[] = {
      {"malformed JSON", "/v1/commit", write + "{\"keep\": ", token, 400, "invalid-argument"},
      {"body not an object", "/v1/commit", "[1]", token, 400, "invalid-argument"},
      {"data not an object", "/v1/commit", write + "5}]}", token, 400, "invalid-argument"},
      {"unknown op", "/v1/commit",
       R"({"writes": [{"op": "merge", "path": ")" + path + R"(", "data": {}}]})", token, 400,
       "invalid-argument"},
      {"NaN-free but wrong kinds", "/v1/commit", R"({"writes": "all"})", token, 400,
       "invalid-argument"},
      {"dot-dot segment", "/v1/commit",
       R"({"writes": [{"op": "set", "path": "users/)" + ann.uid + R"(/../x/y", "data": {}}]})",
       token, 400, "invalid-argument"},
      {"backslash segment", "/v1/commit",
       R"({"writes": [{"op": "set", "path": "users/)" + ann.uid + R"(/a\\..\\b/c", "data": {}}]})",
       token, 400, "invalid-argument"},
      {"empty segment", "/v1/commit",
       R"({"writes": [{"op": "set", "path": "users/)" + ann.uid + R"(//d", "data": {}}]})", token,
       400, "invalid-argument"},
      {"collection path for a document", "/v1/documents?path=users/" + ann.uid + "/devices", "",
       token, 400, "invalid-argument"},
      {"oversized body", "/v1/commit",
       write + "{\"big\": \"" + std::string(9 << 20, 'x') + "\"}}]}", token, 413,
       "invalid-argument"},
      {"garbage token", "/v1/commit", write + "{}}]}", "not-a-token", 401, "unauthenticated"},
      {"unknown endpoint", "/v1/nothing", "{}", token, 404, "not-found"},
      {"unknown function", "/v1/functions/deleteEverything", R"({"data": {}})", token, 404,
       "not-found"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Only the case that reads a document is a GET; the others are posted, the unknown endpoint
    // included.
    const Reply reply =
        cloud.send(c.target.find("/v1/documents") == 0 ? "GET" : "POST", c.target, c.body, c.token);
    // The raw answer is cut to 200 characters to keep a failure message readable.
    EXPECT_EQ(reply.status, c.status) << reply.raw.substr(0, 200);
    EXPECT_EQ(reply.code(), c.code);
  }
  const Reply after = cloud.read(path, ann);
  EXPECT_EQ(after.body["data"], parse(R"({"keep": true})"));
  // Still the revision of the set at the start, so none of the refused requests wrote the
  // document, not even with equal data.
  EXPECT_EQ(after.body["revision"], 1);
}

TEST_F(DocumentsTest, QueriesFilterOrderAndPage) {
  // Tutorials: the shared collection read newest first in pages.
  std::vector<DocumentWrite> seed;
  // t2 and t4 share a date, so the order of ties can be seen, and t5 has none, so it shows what
  // ordering by a missing field does.
  const char *tutorials[][2] = {{"t1", R"({"date": 1, "kind": "a"})"},
                                {"t2", R"({"date": 3, "kind": "b"})"},
                                {"t3", R"({"date": 2, "kind": "a"})"},
                                {"t4", R"({"date": 3, "kind": "a"})"},
                                {"t5", R"({"kind": "a"})"}};
  for (const auto &[id, data] : tutorials)
    seed.push_back({DocumentWrite::Op::set,
                    DocumentPath::document(std::string("appdata/configs/app_tutorials/") + id),
                    parse(data)});
  // Tutorials are closed to client writes, so they are seeded through the store itself.
  cloud.server().documents().commit(seed, {}, Caller{std::nullopt, true});

  struct Case {
    const char *name;
    const char *query;
    std::vector<std::string> ids;
  };
  // Newest first the order is t4, t2, t3, t1, with t5 left out. The cursor [3, "t2"] names the
  // date and the id, so the next page starts at t3. In ascending order ties run by ascending id,
  // so starting at 2 gives t3, t2, t4. `endAt` includes its value and `endBefore` does not: ending
  // at 2 and ending before 3 both give t1, t3.
  const Case cases[] = {
      {"everything by id", R"({})", {"t1", "t2", "t3", "t4", "t5"}},
      {"equality filter",
       R"({"where": [{"field": "kind", "op": "==", "value": "a"}]})",
       {"t1", "t3", "t4", "t5"}},
      {"order desc leaves out documents without the field, ties by id desc",
       R"({"orderBy": [{"field": "date", "direction": "desc"}]})",
       {"t4", "t2", "t3", "t1"}},
      {"limit",
       R"({"orderBy": [{"field": "date", "direction": "desc"}], "limit": 2})",
       {"t4", "t2"}},
      {"start after the last document of a page",
       R"({"orderBy": [{"field": "date", "direction": "desc"}], "startAfter": [3, "t2"],
           "limit": 2})",
       {"t3", "t1"}},
      {"start at a value",
       R"({"orderBy": [{"field": "date"}], "startAt": [2]})",
       {"t3", "t2", "t4"}},
      {"end at and end before", R"({"orderBy": [{"field": "date"}], "endAt": [2]})", {"t1", "t3"}},
      {"end before", R"({"orderBy": [{"field": "date"}], "endBefore": [3]})", {"t1", "t3"}},
      {"filter and order",
       R"({"where": [{"field": "kind", "op": "==", "value": "a"}],
           "orderBy": [{"field": "date"}], "startAfter": [1]})",
       {"t3", "t4"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Map body = parse(c.query);
    body["collection"] = "appdata/configs/app_tutorials";
    // Sent without a token, as the tutorials are open to signed-out readers.
    const Reply reply = cloud.post("/v1/query", body);
    ASSERT_EQ(reply.status, 200) << reply.raw;
    std::vector<std::string> ids;
    for (const auto &doc : reply.body["documents"])
      ids.push_back(doc["id"]);
    EXPECT_EQ(ids, c.ids);
  }
  // Three refusals: an operator other than equality, a cursor with more values than its one order
  // and the id can take, and a limit of zero.
  for (const char *bad :
       {R"({"where": [{"field": "kind", "op": "<", "value": 1}]})",
        R"({"orderBy": [{"field": "date"}], "startAfter": [1, "t1", 3]})", R"({"limit": 0})"}) {
    Map body = parse(bad);
    body["collection"] = "appdata/configs/app_tutorials";
    EXPECT_EQ(cloud.post("/v1/query", body).code(), "invalid-argument") << bad;
  }
}

// Shapes SQLite cannot take are refused with their reason before they reach it; the largest
// allowed shape is served.
TEST_F(DocumentsTest, QueryShapesPastTheBoundsAreRefusedWithTheirReason) {
  // One document is enough: it matches the repeated filter a == 1, so the largest allowed shape
  // has something to return.
  const char *shapes[][2] = {{"d", R"({"a": 1})"}};
  annSets("shapes", shapes);
  const auto filters = [](size_t count) {
    Map list = Map::array();
    for (size_t i = 0; i < count; ++i)
      list.push_back({{"field", "a"}, {"op", "=="}, {"value", 1}});
    return list;
  };
  const auto orders = [](size_t count) {
    Map list = Map::array();
    // The directions alternate over the same field, so the orders are not all alike.
    for (size_t i = 0; i < count; ++i)
      list.push_back({{"field", "a"}, {"direction", i % 2 ? "desc" : "asc"}});
    return list;
  };
  // The length is given because building the string from the text alone would stop at the NUL and
  // leave just "a".
  const std::string nul("a\0b", 3);
  struct Case {
    const char *name;
    Map query;
    const char *reason; // empty: served
  };
  // The nested braces build JSON: a list of pairs that start with a string becomes an object,
  // anything else an array. That is why a single order or filter needs one more pair of braces
  // around it.
  const Case cases[] = {
      {"NUL in an order's field", {{"orderBy", {{{"field", nul}}}}}, "control character"},
      {"NUL in a filter's field",
       {{"where", {{{"field", nul}, {"op", "=="}, {"value", 1}}}}},
       "control character"},
      {"tab in a nested field", {{"orderBy", {{{"field", "a.b\tc"}}}}}, "control character"},
      {"2,000 orders", {{"orderBy", orders(2000)}}, "at most 32 orders"},
      {"5,000 filters", {{"where", filters(5000)}}, "at most 32 filters"},
      {"the most filters and orders, with a cursor",
       {{"where", filters(32)}, {"orderBy", orders(32)}, {"startAt", Map::array({1})}},
       ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Map body = c.query;
    body["collection"] = annDoc("shapes");
    const Reply reply = cloud.post("/v1/query", body, ann.idToken);
    if (!*c.reason) {
      EXPECT_EQ(reply.status, 200) << reply.raw.substr(0, 300);
      // The document passes all 32 filters, and `startAt` includes the value 1, so the cursor does
      // not cut it off.
      EXPECT_EQ(reply.body["documents"].size(), 1u);
      continue;
    }
    EXPECT_EQ(reply.status, 400) << reply.raw.substr(0, 300);
    EXPECT_EQ(reply.code(), "invalid-argument");
    // Looks for the reason in the message, because the same status and code would also fit a
    // refusal for something else.
    EXPECT_NE(reply.body["error"]["message"].get<std::string>().find(c.reason), std::string::npos)
        << reply.raw.substr(0, 300);
  }
}

// A watch is woken by writes of its own documents only: a write of another document that comes
// while the watch reads makes it read nothing more.
TEST_F(DocumentsTest, AWriteWhileAWatchReadsWakesOnlyWatchesOfItsDocuments) {
  DocumentStore &store = cloud.server().documents();
  // Declared outside the transaction because the destructor of a std::async future waits for its
  // task. Inside the callback it would wait for a watch that cannot read before the callback ends.
  std::future<Reply> answer;
  store.transact([&](DocumentTransaction &txn) {
    // Read without a token, the watch needs the database only for its documents.
    answer = std::async(std::launch::async, [&] {
      return cloud.get("/v1/watch?path=appdata/public_config&revision=0&timeoutMs=500");
    });
    // Waits until a job is queued behind this transaction, so the write below happens while the
    // watch is still waiting for its read.
    while (store.waitingJobs() == 0)
      std::this_thread::yield();
    // A different document from the one watched, so the watch has nothing to report and ends by
    // its time-out of 500 ms.
    txn.put(DocumentPath::document(annDoc("other/doc")), parse(R"({"n": 1})"));
  });
  // Collected only after the transaction has ended: the watch needs the database that the callback
  // held.
  ASSERT_EQ(answer.get().status, 200);
  // One read before waiting and one at the time-out; at most one when the first came late.
  EXPECT_LE(cloud.server().watchReads(), 2u);
}

// Values of every kind order as null < booleans < numbers < timestamps < texts < lists <
// objects; pages taken with the last document as cursor cover everything once.
TEST_F(DocumentsTest, QueriesOrderEveryKindAndPageThroughTies) {
  // c and j hold 2 and 2.0, which tie. i and m1 to m4 have no `v`, so they are missing when
  // ordering by it. The m documents combine two values of `p` with two of `q` for orders over two
  // fields.
  const char *documents[][2] = {
      {"a", R"({"v": null})"},
      {"b", R"({"v": true})"},
      {"c", R"({"v": 2})"},
      {"d", R"({"v": 1.5})"},
      {"e", R"({"v": {"$timestamp": "2026-01-01T00:00:00.000000Z"}})"},
      {"f", R"({"v": "x"})"},
      {"g", R"({"v": [1]})"},
      {"h", R"({"v": {"k": 1}})"},
      {"i", R"({"w": 1})"},
      {"j", R"({"v": 2.0, "n": {"in": "deep"}})"},
      {"k", R"({"v": false, "odd key": 1})"},
      {"m1", R"({"p": 1, "q": 1})"},
      {"m2", R"({"p": 1, "q": 2})"},
      {"m3", R"({"p": 2, "q": 1})"},
      {"m4", R"({"p": 2, "q": 2})"},
  };
  annSets("kinds", documents);
  const auto ids = [&](const char *query) { return annQuery("kinds", query); };
  using Ids = std::vector<std::string>;
  // The cursor [2, "c"] starts behind c within the tie, so j comes first, and ending before "x"
  // leaves f out: j, e. By p ascending and q descending the order is m2, m1, m4, m3. [1, 1, "m1"]
  // therefore continues with m4, and `endBefore` [2, 1] stops short of m3. A cursor compares each
  // value in the direction of its own order.
  const std::pair<const char *, Ids> cases[] = {
      {R"({"orderBy": [{"field": "v"}]})", {"a", "k", "b", "d", "c", "j", "e", "f", "g", "h"}},
      {R"({"orderBy": [{"field": "v", "direction": "desc"}]})",
       {"h", "g", "f", "e", "j", "c", "d", "b", "k", "a"}},
      {R"({"where": [{"field": "v", "op": "==", "value": 2}]})", {"c", "j"}},
      {R"({"where": [{"field": "v", "op": "==", "value": null}]})", {"a"}},
      {R"({"where": [{"field": "v", "op": "==", "value": false}]})", {"k"}},
      {R"({"where": [{"field": "v", "op": "==", "value": "x"}]})", {"f"}},
      {R"({"where": [{"field": "v", "op": "==",
                      "value": {"$timestamp": "2026-01-01T00:00:00.000000Z"}}]})",
       {"e"}},
      {R"({"where": [{"field": "n.in", "op": "==", "value": "deep"}]})", {"j"}},
      {R"({"where": [{"field": "odd key", "op": "==", "value": 1}]})", {"k"}},
      {R"({"orderBy": [{"field": "v"}], "startAfter": [2, "c"], "endBefore": ["x"]})",
       {"j", "e"}},
      {R"({"orderBy": [{"field": "p"}, {"field": "q", "direction": "desc"}]})",
       {"m2", "m1", "m4", "m3"}},
      {R"({"orderBy": [{"field": "p"}, {"field": "q", "direction": "desc"}],
           "startAfter": [1, 1, "m1"]})",
       {"m4", "m3"}},
      {R"({"orderBy": [{"field": "p"}, {"field": "q", "direction": "desc"}],
           "endBefore": [2, 1]})",
       {"m2", "m1", "m4"}},
      {R"({"orderBy": [{"field": "p"}, {"field": "q", "direction": "desc"}],
           "startAt": [1, 1], "endAt": [2, 2]})",
       {"m1", "m4"}},
  };
  for (const auto &[query, expected] : cases)
    EXPECT_EQ(ids(query), expected) << query;

  for (const char *direction : {"asc", "desc"}) {
    Ids paged;
    Map query = Map::object();
    query["orderBy"] = Map::array({{{"field", "v"}, {"direction", direction}}});
    // Taken before the collection and the limit are added, so it is the same query unpaged; `ids`
    // puts the collection in by itself.
    const std::string whole = query.dump();
    query["collection"] = annDoc("kinds");
    query["limit"] = 3;
    // Ten documents have a `v`, so pages of three come as 3, 3, 3 and 1, and the fifth answer is
    // empty. The bound stops the loop if a cursor fails to move on.
    for (int page = 0; page < 10; ++page) {
      const Reply reply = cloud.post("/v1/query", query, ann.idToken);
      ASSERT_EQ(reply.status, 200) << reply.raw;
      if (reply.body["documents"].empty())
        break;
      for (const auto &doc : reply.body["documents"])
        paged.push_back(doc["id"]);
      const Map &last = reply.body["documents"].back();
      // The value alone would not tell c from j, so the id goes along. In ascending order the
      // second page is d, c, j; its cursor [2.0, "j"] makes the third one start at e.
      query["startAfter"] = Map::array({last["data"]["v"], last["id"]});
    }
    // Compares with the unpaged answer, so a skipped, repeated or misplaced document fails the
    // test.
    EXPECT_EQ(paged, ids(whole.c_str())) << direction;
  }
}

// The application's query shapes read their page from an index, never sorting the collection.
TEST_F(DocumentsTest, TheApplicationsQueryShapesAreServedFromAnIndex) {
  // Translates a request body into the DocumentQuery that queryPlan takes. A missing direction
  // means ascending, and `op` is not carried over, since the filters here are all equalities.
  const auto shape = [&](const std::string &collection, const char *body) {
    Map map = parse(body);
    map["collection"] = collection;
    DocumentQuery query{DocumentPath::collection(collection)};
    for (const auto &order : map.value("orderBy", Map::array()))
      query.orderBy.push_back({order["field"], order.value("direction", "asc") == "desc"});
    for (const auto &filter : map.value("where", Map::array()))
      query.where.push_back({filter["field"], filter["value"]});
    if (map.contains("startAfter"))
      query.startAfter = map["startAfter"];
    if (map.contains("startAt"))
      query.startAt = map["startAt"];
    if (map.contains("endAt"))
      query.endAt = map["endAt"];
    if (map.contains("limit"))
      query.limit = map["limit"].get<int64_t>();
    return query;
  };
  const std::string projects = annDoc("projects");
  const std::string tutorials = "appdata/configs/app_tutorials";
  // The name query is a search by prefix: it runs from "Ho" to "Ho" followed by U+F8FF, a code
  // point that sorts behind ordinary letters. The escape stays as text in the raw string and is
  // decoded by parse.
  const DocumentQuery queries[] = {
      shape(tutorials, R"({"orderBy": [{"field": "date", "direction": "desc"}], "limit": 12})"),
      shape(tutorials, R"({"orderBy": [{"field": "date", "direction": "desc"}], "limit": 12,
                           "startAfter": [{"$timestamp": "2026-01-01T00:00:00.000000Z"}, "t9"]})"),
      shape(projects, R"({"orderBy": [{"field": "created", "direction": "desc"}]})"),
      shape(projects, R"({"orderBy": [{"field": "created"}],
                          "where": [{"field": "status", "op": "==", "value": "Active"}]})"),
      shape(projects, R"({"orderBy": [{"field": "name"}], "startAt": ["Ho"],
                          "endAt": ["Ho\uf8ff"]})"),
      shape(projects, R"({"limit": 100})"),
  };
  for (const DocumentQuery &query : queries) {
    const std::string plan = cloud.server().documents().queryPlan(query);
    // SQLite's plan names an index it uses, and a "TEMP B-TREE" where it has to sort rows itself.
    // Both are checked because a plan can find its rows through an index and still sort them
    // afterwards.
    EXPECT_NE(plan.find("USING INDEX"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
  }
}

// Pages that keep their measurements in rows of their own are left out of the ordering indexes:
// ordered by a field, they are read from their collection, before and after a measurement edit.
TEST_F(DocumentsTest, PagesWithRowsOfTheirOwnAreOrderedFromTheirCollection) {
  // Covers a page with a versioned measurement, one without the field, one with an empty list and
  // one whose measurement has no version. The ids do not follow the names, so an answer in id
  // order would be noticed.
  const char *pages[][2] = {
      {"a", R"({"name": "Beta", "measurements": [{"uid": "m1", "version": 0}]})"},
      {"b", R"({"name": "Alpha"})"},
      {"c", R"({"name": "Gamma", "measurements": []})"},
      {"d", R"({"name": "Delta", "measurements": [{"uid": "m2"}]})"},
  };
  annSets("projects/p1/files", pages);
  const auto names = [&](const char *query) {
    return annQuery("projects/p1/files", query, "name");
  };
  const std::vector<std::string> ordered = {"Alpha", "Beta", "Delta", "Gamma"};
  EXPECT_EQ(names(R"({"orderBy": [{"field": "name"}]})"), ordered);
  // Changes measurement m1 of page a, naming version 0 as the base for both the page and the
  // measurement. The page's name stays the same, so its place in the order must too.
  const Reply edit = cloud.post(
      "/v1/functions/applyMeasurementMutation",
      parse(R"({"data": {"projectId": "p1", "pageId": "a", "pageBaseVersion": 0, "operations":
               [{"type": "upsert", "measurement": {"uid": "m1", "label": "x"}, "baseVersion": 0}]}})"),
      ann.idToken);
  ASSERT_EQ(edit.status, 200) << edit.raw;
  EXPECT_EQ(names(R"({"orderBy": [{"field": "name"}]})"), ordered);
  // Descending the names are Gamma, Delta, Beta, Alpha. The cursor takes up after Delta with its
  // id d, which leaves Beta and Alpha for the page of two.
  EXPECT_EQ(names(R"({"orderBy": [{"field": "name", "direction": "desc"}],
                      "startAfter": ["Delta", "d"], "limit": 2})"),
            (std::vector<std::string>{"Beta", "Alpha"}));
}

// The ordering indexes hold only the documents that have their field, pages with rows of their
// own left out: a database made when they held every live document, or also those pages, loses
// those indexes, which every write of a page or measurement paid for.
TEST(DocumentIndexesTest, AnOlderDatabaseLosesItsIndexesOfEveryDocument) {
  QTemporaryDir dir;
  CloudDatabase db(std::filesystem::path(dir.path().toStdString()) / "cloud.sqlite");
  // Opening the store once sets up its tables, and reset closes it again. The optional lets the
  // test close and reopen the store while the database object stays.
  std::optional<DocumentStore> store(std::in_place, db);
  store.reset();
  {
    // The block ends the lock before the store is opened again.
    auto lock = db.lock();
    db.exec("DROP INDEX IF EXISTS documents_ordered_by_created");
    // Recreates the two older kinds: an index over every live document, then one over those that
    // have the field. The current index is dropped first, so finding it later proves that
    // reopening built it.
    db.exec("CREATE INDEX documents_by_created ON documents(parent, json_extract(data, "
            "'$.created'), id) WHERE live = 1");
    db.exec("CREATE INDEX documents_having_created ON documents(parent, json_extract(data, "
            "'$.created'), id) WHERE live = 1 AND json_extract(data, '$.created') IS NOT NULL");
  }
  // Opening the store is what swaps the indexes; no write is needed.
  store.emplace(db);
  auto read = db.read();
  // The pattern matches all three names, documents_by_created, documents_having_created and
  // documents_ordered_by_created, so a leftover would appear in the list. In GLOB an underscore
  // stands for itself, while LIKE would take it as a wildcard.
  SqlStatement indexes(read.connection(), "SELECT name FROM sqlite_master WHERE type = 'index' "
                                          "AND name GLOB 'documents_*_created'");
  std::vector<std::string> names;
  while (indexes.step())
    names.push_back(indexes.text(0));
  EXPECT_EQ(names, std::vector<std::string>{"documents_ordered_by_created"});
}

// A revision a client saw is never given again once the store is opened anew, also when the
// document that had it is gone outright.
TEST(DocumentRevisionsTest, NoRevisionIsGivenTwiceAcrossReopening) {
  const Caller server{std::nullopt, true};
  // Commits a single write, so the front of the answer belongs to it and is the revision the
  // document received.
  const auto write = [&](DocumentStore &store, const std::string &path) {
    DocumentWrite set;
    set.path = DocumentPath::document(path);
    set.data = {{"n", 1}};
    return store.commit({set}, {}, server).front();
  };
  // What happens to things/b before the store closes: nothing, a delete write, or removal of its
  // tree. Since b was written last, a store that took its next number from the documents still
  // present could hand out b's again.
  const std::vector<std::function<void(DocumentStore &)>> endings = {
      [](DocumentStore &) {},
      [&](DocumentStore &store) {
        DocumentWrite remove;
        remove.op = DocumentWrite::Op::remove;
        remove.path = DocumentPath::document("things/b");
        store.commit({remove}, {}, server);
      },
      [](DocumentStore &store) {
        store.transact(
            [](DocumentTransaction &txn) { txn.removeTree(DocumentPath::document("things/b")); });
      }};
  for (size_t i = 0; i < endings.size(); ++i) {
    QTemporaryDir dir;
    CloudDatabase db(std::filesystem::path(dir.path().toStdString()) / "cloud.sqlite");
    std::optional<DocumentStore> store(std::in_place, db);
    write(*store, "things/a");
    // The latest revision given before the store closes, and so the one most at risk of being
    // repeated.
    const int64_t seen = write(*store, "things/b");
    endings[i](*store);
    // emplace destroys the old store before it builds the new one over the same database, which is
    // the reopening under test.
    store.emplace(db);
    // Strictly greater, because an equal number would make a client that knew b's revision take
    // different content for what it already has.
    EXPECT_GT(write(*store, "things/c"), seen) << "case " << i;
  }
}

TEST_F(DocumentsTest, TransactionsAbortOnChangedReadsAndSurviveConcurrentWriters) {
  const std::string path = annDoc("metadata/stats");
  ASSERT_EQ(cloud.set(path, parse(R"({"totalProjects": 0})"), ann).status, 200);

  // A read that changed before the commit aborts the whole transaction.
  const int64_t seen = cloud.read(path, ann).body["revision"];
  // A second write after the read makes `seen` stale, just as if another client had come in
  // between.
  ASSERT_EQ(cloud.set(path, parse(R"({"totalProjects": 5})"), ann).status, 200);
  // Starts with an empty object in the list, which the next two lines fill with the path and the
  // revision that was read.
  Map reads = Map::array({Map::object()});
  reads[0]["path"] = path;
  reads[0]["revision"] = seen;
  const Reply aborted = cloud.commit(
      Map::array({writeOf("set", path, parse(R"({"totalProjects": 1})")),
                  writeOf("set", annDoc("metadata/stats/project_guards/p1"), parse("{}"))}),
      ann, reads);
  EXPECT_EQ(aborted.code(), "aborted");
  // The value of the second write stands, not the 1 of the aborted commit.
  EXPECT_EQ(cloud.read(path, ann).body["data"]["totalProjects"], 5);
  // The guard document was not among the reads, yet it is missing too: one stale read cancels all
  // writes of the commit.
  EXPECT_FALSE(cloud.read(annDoc("metadata/stats/project_guards/p1"), ann).body["exists"]);

  // Read-then-write counters from several writers lose no increment.
  constexpr int kWriters = 4;
  // Four writers with 15 increments each add 60 in total.
  constexpr int kEach = 15;
  std::atomic<int> aborts = 0;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        while (true) {
          // Read anew on each attempt. A retry with the old revision would be aborted again, and
          // the old count would lose what the others added.
          const Reply snapshot = cloud.read(path, ann);
          Map data = snapshot.body["data"];
          data["totalProjects"] = data["totalProjects"].get<int>() + 1;
          Map check = Map::array({Map::object()});
          check[0]["path"] = path;
          check[0]["revision"] = snapshot.body["revision"];
          // Sends the plain new number instead of an $increment, so only the revision check keeps
          // two writers from storing the same count.
          const Reply reply = cloud.commit(Map::array({writeOf("set", path, data)}), ann, check);
          if (reply.status == 200)
            break;
          // Any other error ends this writer instead of looping forever; the total below then
          // comes out too small.
          ASSERT_EQ(reply.code(), "aborted");
          ++aborts;
        }
      }
    });
  // All writers have to be done before the total is read, and a std::thread must be joined before
  // it is destroyed.
  for (auto &t : writers)
    t.join();
  // 5 + 4 * 15 = 65; a lost update would leave it lower.
  EXPECT_EQ(cloud.read(path, ann).body["data"]["totalProjects"], 5 + kWriters * kEach);
}

TEST_F(DocumentsTest, WatchAnswersOnChangeOrTimeout) {
  const std::string path = annDoc("build_items/main");
  const std::string watch = "/v1/watch?path=" + path;
  // No document has revision -1, since even an absent one counts as 0, so the watch answers at
  // once with the current state.
  Reply first = cloud.get(watch + "&revision=-1", ann.idToken);
  EXPECT_FALSE(first.body["exists"].get<bool>());

  // Revision 0 matches the absent document, so the watch waits out its 50 ms and answers with the
  // same revision.
  Reply unchanged = cloud.get(watch + "&revision=0&timeoutMs=50", ann.idToken);
  EXPECT_EQ(unchanged.body["revision"], 0);

  // The server holds the write back while the watch below starts waiting.
  cloud.server().injectFault({"/v1/commit", std::chrono::milliseconds(100), "", 1});
  // The write needs a thread of its own because this one is blocked in the watch.
  std::thread writer([&] { cloud.set(path, parse(R"({"items": {}})"), ann); });
  // If the write were to land first, the watch would still answer with it, as the client's
  // revision 0 would no longer be current. The long time-out gives the write time to arrive.
  Reply changed = cloud.get(watch + "&revision=0&timeoutMs=20000", ann.idToken);
  writer.join();
  EXPECT_TRUE(changed.body["exists"].get<bool>());
  EXPECT_EQ(changed.body["data"], parse(R"({"items": {}})"));
  // 20,000 ms was accepted above; 99,999 ms is refused outright instead of being shortened.
  EXPECT_EQ(cloud.get(watch + "&revision=0&timeoutMs=99999", ann.idToken).code(),
            "invalid-argument");
}

TEST_F(DocumentsTest, OneWatchCoversManyDocuments) {
  const std::string a = annDoc("w/a");
  const std::string b = annDoc("w/b");
  const std::string bobs = "users/" + bob.uid + "/w/c";
  ASSERT_EQ(cloud.set(a, parse(R"({"n": 1})"), ann).status, 200);
  // Posts both documents in one request. b has not been written yet, so its known revision is 0,
  // while the caller chooses the one for a.
  const auto watch = [&](int64_t revisionOfA, int64_t timeoutMs) {
    Map body = {{"documents",
                 {{{"path", a}, {"revision", revisionOfA}}, {{"path", b}, {"revision", 0}}}},
                {"timeoutMs", timeoutMs}};
    return cloud.post("/v1/watch", body, ann.idToken);
  };
  // A changed document and a refused one answer at once; the unchanged one is not listed.
  Map withBobs = {{"documents", {{{"path", a}, {"revision", 0}}, {{"path", bobs}, {"revision", 0}}}},
                  {"timeoutMs", 20000}};
  // The refusal of bob's document does not fail the request: the answer has status 200 and carries
  // the error for that path beside the change of a.
  const Reply first = cloud.post("/v1/watch", withBobs, ann.idToken);
  ASSERT_EQ(first.status, 200) << first.raw;
  ASSERT_EQ(first.body["documents"].size(), 1u);
  EXPECT_EQ(first.body["documents"][0]["path"], a);
  ASSERT_EQ(first.body["refused"].size(), 1u);
  EXPECT_EQ(first.body["refused"][0]["error"]["code"], "permission-denied");
  // With this revision a counts as known, so the next watches have nothing to report about it.
  const int64_t revision = first.body["documents"][0]["revision"];

  const Reply quiet = watch(revision, 50);
  // When the time runs out both lists are there but empty, so a client can tell a quiet watch from
  // an error.
  EXPECT_EQ(quiet.body, parse(R"({"documents": [], "refused": []})"));
  Map twice = {{"documents", {{{"path", b}, {"revision", 0}}, {{"path", b}, {"revision", 0}}}},
               {"timeoutMs", 50}};
  // Naming a document twice is accepted and gives the same quiet answer.
  EXPECT_EQ(cloud.post("/v1/watch", twice, ann.idToken).body, quiet.body);

  auto waiting = std::async(std::launch::async, [&] { return watch(revision, 20000); });
  // May reach the server before or after the watch does. Either way b no longer has revision 0, so
  // the answer contains it.
  ASSERT_EQ(cloud.set(b, parse(R"({"n": 2})"), ann).status, 200);
  const Reply changed = waiting.get();
  // Only b is listed, although a was in the request too.
  ASSERT_EQ(changed.body["documents"].size(), 1u) << changed.raw;
  EXPECT_EQ(changed.body["documents"][0]["path"], b);
  EXPECT_EQ(changed.body["documents"][0]["data"], parse(R"({"n": 2})"));
}

// Woken by a write, a watch of many documents reads only the one written: the others still have
// the revisions its client has.
TEST_F(DocumentsTest, AWokenWatchReadsOnlyTheDocumentsWritten) {
  constexpr size_t kDocuments = 200;
  Map writes = Map::array();
  for (size_t i = 0; i < kDocuments; ++i)
    writes.push_back(writeOf("set", annDoc("many/d" + std::to_string(i)), {{"n", i}}));
  const Reply written = cloud.commit(writes, ann);
  ASSERT_EQ(written.status, 200);
  Map documents = Map::array();
  // Passes on the revisions the commit has just returned, so the watch finds nothing new on its
  // first pass and starts to wait.
  for (const Map &result : written.body["results"])
    documents.push_back({{"path", result["path"]}, {"revision", result["revision"]}});
  const uint64_t before = cloud.server().watchedDocumentReads();
  auto waiting = std::async(std::launch::async, [&] {
    return cloud.post("/v1/watch", {{"documents", documents}, {"timeoutMs", 20000}}, ann.idToken);
  });
  // Waits until the first pass has read all 200 documents. A write that came earlier could be
  // picked up by that pass, and the test would not show what waking costs.
  while (cloud.server().watchedDocumentReads() < before + kDocuments)
    std::this_thread::yield();
  ASSERT_EQ(cloud.set(annDoc("many/d7"), parse(R"({"n": -7})"), ann).status, 200);
  const Reply changed = waiting.get();
  ASSERT_EQ(changed.body["documents"].size(), 1u) << changed.raw.substr(0, 300);
  EXPECT_EQ(changed.body["documents"][0]["data"], parse(R"({"n": -7})"));
  // 200 reads on the first pass and one after the write. A watch that read everything again would
  // arrive at 400.
  EXPECT_EQ(cloud.server().watchedDocumentReads(), before + kDocuments + 1);
}

// However many watches wait to read, the threads that serve other requests stay free: with the
// database held, eight watches wait for it while a request that needs a thread and not the
// database is answered.
TEST_F(DocumentsTest, WatchesWaitingToReadLeaveThreadsToOtherRequests) {
  DocumentStore &store = cloud.server().documents();
  // Kept outside the transaction for the sake of the futures' destructors, which wait for their
  // tasks: those tasks cannot finish while the callback holds the database.
  std::vector<std::future<Reply>> watches;
  Reply other;
  store.transact([&](DocumentTransaction &) {
    for (int i = 0; i < 8; ++i)
      watches.push_back(std::async(std::launch::async, [&] {
        return cloud.get("/v1/watch?path=appdata/public_config&revision=0&timeoutMs=50");
      }));
    while (store.waitingJobs() == 0)
      std::this_thread::yield();
    // The cut-off body is refused while it is parsed, so the answer needs a free thread but not
    // the database. `send` is used because `post` would write valid JSON. The call has to return
    // while the callback still holds the database; if the watches took up all threads, it would
    // not be answered in time.
    other = cloud.send("POST", "/v1/commit", "{\"writes\": ", ann.idToken);
  });
  EXPECT_EQ(other.status, 400) << other.raw;
  // The watches can read only now that the transaction has ended, and each answers when its time
  // runs out.
  for (auto &watch : watches)
    EXPECT_EQ(watch.get().status, 200);
}

TEST_F(DocumentsTest, ResentCommitIdAppliesOnce) {
  const std::string path = annDoc("metadata/stats");
  // Applying it twice would show: the precondition refuses a second create, and without it the
  // increment would make `n` 2.
  Map create = writeOf("set", path, parse(R"({"n": {"$increment": 1}})"));
  create["precondition"] = parse(R"({"exists": false})");
  Map body = Map::object();
  body["writes"] = Map::array({create});
  body["commitId"] = "c-1";

  const auto first = cloud.post("/v1/commit", body, ann.idToken);
  ASSERT_EQ(first.status, 200);
  const auto again = cloud.post("/v1/commit", body, ann.idToken);
  ASSERT_EQ(again.status, 200) << again.body.dump();
  // The resent commit gets the first answer again, revision included, instead of "already-exists".
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(cloud.read(path, ann).body["data"], parse(R"({"n": 1})"));

  // Another user's commit with the same id is its own.
  const std::string bobPath = "users/" + bob.uid + "/metadata/stats";
  // Keeps the commit id of ann's request. If ids counted across users, bob would get her answer
  // and his document would not be written.
  body["writes"] = Map::array({writeOf("set", bobPath, parse(R"({"n": {"$increment": 1}})"))});
  ASSERT_EQ(cloud.post("/v1/commit", body, bob.idToken).status, 200);
  EXPECT_EQ(cloud.read(bobPath, bob).body["data"], parse(R"({"n": 1})"));

  // An empty text, a number and a text of 101 characters are refused as ids, not ignored.
  for (const Map &badId : {Map(""), Map(7), Map(std::string(101, 'x'))}) {
    body["commitId"] = badId;
    EXPECT_EQ(cloud.post("/v1/commit", body, bob.idToken).code(), "invalid-argument");
  }
  // Had a commit with a bad id been carried out, its increment would have raised `n` above 1.
  EXPECT_EQ(cloud.read(bobPath, bob).body["data"], parse(R"({"n": 1})"));
}

} // namespace
} // namespace tavrin
