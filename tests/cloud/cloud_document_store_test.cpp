/*
 * Tests the cloud client's document store: its cache, its queue of pending writes, and its reads,
 * listeners and transactions. Apart from the test of the write wait, each test runs a client
 * against a test server that can refuse connections or delay, fail or lose answers, and most
 * compare the client's view with what the server holds. runTask waits for an operation, while a
 * task kept in a variable stays under way as the test changes the server. Dropping a client and
 * asking for the same device again plays a restart on the same cache.
 */
#include "cloud_fixture.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <functional>

namespace tavrin::test {
namespace {

using DocumentStoreTest = CloudClientTest;

// Builds a path inside the user's own documents; the tests of refused access use another user's
// path instead.
QString thing(const QString &uid, const QString &id) { return "users/" + uid + "/things/" + id; }

TEST_F(DocumentStoreTest, OwnWritesShowAtOnceAndNeverGoBackToAnOlderServerState) {
  auto app = device("a");
  const QString path = thing(signIn(*app), "t1");
  auto &docs = app->documents();
  runTask(docs.set(path, {{"n", 1}}));
  auto listener = docs.listen(path, true);
  SnapshotLog log(*listener);
  // The listener must have the server's own n = 1 first, so that a later step back to it can be
  // told from a late first snapshot.
  ASSERT_TRUE(waitUntil([&] {
    return !log.snapshots.empty() && !log.last().metadata.isFromCache &&
           log.last().data.value("n", Map()) == 1;
  }));

  server().setRefuseConnections(true);
  auto write = docs.update(path, {{"n", incrementValue(2)}, {"s", "x"}});
  const CloudDocumentSnapshot local = runTask(docs.get(path, Source::cache));
  // The cache works out the increment itself: 1 + 2 = 3, with no server to ask.
  EXPECT_EQ(local.data, Map({{"n", 3}, {"s", "x"}}));
  EXPECT_TRUE(local.metadata.hasPendingWrites);
  ASSERT_TRUE(waitUntil([&] { return log.last().data.value("n", Map()) == 3; }));
  EXPECT_TRUE(log.last().metadata.hasPendingWrites);
  // With no source named, the read falls back to the cache when the server cannot be reached, and
  // the metadata says so.
  const CloudDocumentSnapshot offline = runTask(docs.get(path));
  EXPECT_TRUE(offline.metadata.isFromCache);
  EXPECT_EQ(offline.data.value("n", Map()), 3);

  server().setRefuseConnections(false);
  runTask(std::move(write));
  ASSERT_TRUE(waitUntil(
      [&] { return !log.last().metadata.hasPendingWrites && !log.last().metadata.isFromCache; }));
  // The search finds the first snapshot with the local write. From there on n must stay 3; a 1
  // would mean that an older server state had replaced it.
  const auto firstLocal =
      std::find_if(log.snapshots.begin(), log.snapshots.end(),
                   [](const CloudDocumentSnapshot &s) { return s.data.value("n", Map()) == 3; });
  for (auto it = firstLocal; it != log.snapshots.end(); ++it)
    EXPECT_EQ(it->data["n"], 3) << "a listener went back to the state before the write";
  EXPECT_EQ(serverDocument(path), Map({{"n", 3}, {"s", "x"}}));
}

// A cache that cannot be opened at start (here a folder stands in its way; a full disk is the
// usual cause) leaves the client working: reads reach the server, a write fails with the cache's
// error, and once the cache can be opened the next write opens it and is sent.
TEST_F(DocumentStoreTest, ACacheThatCannotBeOpenedLeavesTheClientWorkingUntilItCan) {
  const QString cache = QDir(folderOf("a")).filePath("cloud_cache.sqlite");
  // The folder takes the database's name before the client starts, so the file cannot be opened.
  ASSERT_TRUE(QDir().mkpath(cache));
  auto app = device("a");
  const QString path = thing(signIn(*app), "t1");
  auto &docs = app->documents();
  ASSERT_TRUE(docs.cacheFailure());
  EXPECT_EQ(docs.cacheFailure()->code, "internal");
  EXPECT_EQ(failureCode(docs.set(path, {{"n", 1}})), "internal");
  // The answer comes from the server, and it also shows that the failed write never got there.
  EXPECT_FALSE(runTask(docs.get(path)).exists);
  ASSERT_TRUE(QDir(cache).removeRecursively());
  runTask(docs.set(path, {{"n", 2}}));
  EXPECT_FALSE(docs.cacheFailure());
  EXPECT_EQ(serverDocument(path), Map({{"n", 2}}));
}

// A caller that bounds its wait hears "deadline-exceeded" while the server refuses connections;
// the write stays queued and reaches the server once it answers.
TEST_F(DocumentStoreTest, ABoundedWriteEndsWhileTheServerIsAwayAndStillArrives) {
  auto app = device("a");
  const QString path = thing(signIn(*app), "t1");
  auto &docs = app->documents();
  runTask(docs.set(path, {{"n", 1}}));

  server().setRefuseConnections(true);
  const std::chrono::milliseconds bound(50);
  // Each call gives up after 50 ms, but that ends only the caller's wait and not the write.
  EXPECT_EQ(failureCode(docs.update(path, {{"n", 2}}, bound)), "deadline-exceeded");
  // The true asks for a merge, so n = 2 stays beside the new field instead of being replaced.
  EXPECT_EQ(failureCode(docs.set(path, {{"s", "x"}}, true, bound)), "deadline-exceeded");
  EXPECT_EQ(runTask(docs.get(path, Source::cache)).data, Map({{"n", 2}, {"s", "x"}}));

  server().setRefuseConnections(false);
  runTask(docs.waitForPendingWrites());
  EXPECT_EQ(serverDocument(path), Map({{"n", 2}, {"s", "x"}}));
}

// The write settling and the time limit can both be on their way in one turn of the event loop,
// in either order: the wait ends once, and whatever comes second touches nothing of it.
TEST(WriteWaitTest, ASettlingAndATimeLimitComingTogetherEndTheWaitOnce) {
  for (const bool settlingFirst : {true, false}) {
    SCOPED_TRACE(settlingFirst ? "settling first" : "time limit first");
    // Shared with the timer's callback, so whichever of the two comes late still finds the waiter
    // alive.
    auto waiter = std::make_shared<WriteWaiter>();
    const auto settle = [waiter] { waiter->finish(std::nullopt); };
    // The time limit is 0 ms as well, so the order in which the two timers start decides which
    // fires first. That is why the same line stands once before the wait begins and once after it.
    if (settlingFirst)
      QTimer::singleShot(0, settle);
    int ends = 0;
    // The lambda is a temporary that is gone after this statement, so the coroutine takes what it
    // needs as parameters, which are kept in its own frame, and captures nothing.
    auto wait = [](std::shared_ptr<WriteWaiter> waiter, int &ends) -> QCoro::Task<void> {
      co_await settledWithin(waiter, std::chrono::milliseconds(0));
      ++ends;
    }(waiter, ends);
    if (!settlingFirst)
      QTimer::singleShot(0, settle);
    // Both conditions are needed: when the time limit wins, the wait is over before the write has
    // settled.
    ASSERT_TRUE(waitUntil([&] { return wait.isReady() && waiter->done; }));
    // Whatever else was on its way arrives now.
    for (int turn = 0; turn < 3; ++turn) {
      QCoreApplication::processEvents();
      // processEvents() does not carry out deferred deletions, so they are sent explicitly; a late
      // touch on a deleted object would then show.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(ends, 1);
  }
}

TEST_F(DocumentStoreTest, OfflineReadsNeverReportAnUnknownDocumentMissing) {
  auto app = device("a");
  const QString uid = signIn(*app);
  auto &docs = app->documents();
  runTask(docs.set(thing(uid, "known"), {{"a", 1}}));
  // Asking while online puts on record that this document does not exist, which is what lets the
  // offline read below report it missing.
  EXPECT_FALSE(runTask(docs.get(thing(uid, "gone"))).exists);
  CloudQuery query{"users/" + uid + "/things"};
  EXPECT_EQ(runTask(docs.query(query)).size(), 1u);

  server().setRefuseConnections(true);
  const CloudDocumentSnapshot known = runTask(docs.get(thing(uid, "known")));
  EXPECT_TRUE(known.exists && known.metadata.isFromCache);
  const CloudDocumentSnapshot gone = runTask(docs.get(thing(uid, "gone")));
  EXPECT_TRUE(!gone.exists && gone.metadata.isFromCache);
  EXPECT_EQ(runTask(docs.query(query)).size(), 1u);

  // None of these can be answered without the server: the first two ask for a document never read
  // before, the third rules out the cache although it holds the document, and the last is a query
  // with no stored result. An empty answer would pass for "does not exist", so they must fail.
  const std::pair<const char *, std::function<QCoro::Task<void>()>> unknowable[] = {
      {"unknown document", [&]() -> QCoro::Task<void> { co_await docs.get(thing(uid, "never")); }},
      {"cache only",
       [&]() -> QCoro::Task<void> { co_await docs.get(thing(uid, "never"), Source::cache); }},
      {"server only",
       [&]() -> QCoro::Task<void> { co_await docs.get(thing(uid, "known"), Source::server); }},
      {"query never run",
       [&]() -> QCoro::Task<void> {
         CloudQuery other;
         other.collection = "users/" + uid + "/other";
         co_await docs.query(other);
       }},
  };
  for (const auto &[name, read] : unknowable)
    EXPECT_EQ(failureCode(read()), "unavailable") << name;
}

TEST_F(DocumentStoreTest, PendingWritesReachTheServerInOrderAndARefusedOneDoesNotBlockTheRest) {
  auto app = device("a");
  const QString uid = signIn(*app);
  auto &docs = app->documents();
  server().setRefuseConnections(true);
  std::vector<QCoro::Task<void>> writes;
  // Each group gives a different result if the order changes. d1 must end at v = 2 with its other
  // field kept, d2 must end removed, and d3 counts 0 + 1 + 1 = 2 from a document that did not
  // exist.
  writes.push_back(docs.set(thing(uid, "d1"), {{"v", 1}, {"keep", true}}));
  writes.push_back(docs.update(thing(uid, "d1"), {{"v", 2}}));
  writes.push_back(docs.set(thing(uid, "d2"), {{"x", 1}}));
  writes.push_back(docs.remove(thing(uid, "d2")));
  writes.push_back(docs.set(thing(uid, "d3"), {{"c", incrementValue(1)}}, true));
  writes.push_back(docs.set(thing(uid, "d3"), {{"c", incrementValue(1)}}, true));
  // Offline, the client cannot tell that this document is missing, so the refusal comes only from
  // the server. The write to d5 behind it must still go through.
  auto refused = docs.update(thing(uid, "never"), {{"v", 1}});
  writes.push_back(docs.set(thing(uid, "d5"), {{"after", "refused"}}));
  writes.push_back(docs.set("users/someone-else/things/x", {{"v", 1}}));
  // Taken out of the list because the loop below expects every write in it to succeed, and this
  // one is to be denied.
  auto denied = std::move(writes.back());
  writes.pop_back();

  server().setRefuseConnections(false);
  runTask(docs.waitForPendingWrites());
  for (auto &write : writes)
    EXPECT_EQ(failureCode(std::move(write)), "");
  EXPECT_EQ(failureCode(std::move(refused)), "not-found");
  EXPECT_EQ(failureCode(std::move(denied)), "permission-denied");
  EXPECT_EQ(serverDocument(thing(uid, "d1")), Map({{"v", 2}, {"keep", true}}));
  EXPECT_TRUE(serverDocument(thing(uid, "d2")).is_null());
  EXPECT_EQ(serverDocument(thing(uid, "d3")), Map({{"c", 2}}));
  EXPECT_EQ(serverDocument(thing(uid, "d5")), Map({{"after", "refused"}}));
  auto forgotten = [&]() -> QCoro::Task<void> {
    co_await docs.get("users/someone-else/things/x", Source::cache);
  };
  // Once the server has denied the write, its local effect is gone too, so the cache no longer
  // knows the document.
  EXPECT_EQ(failureCode(forgotten()), "unavailable");
}

TEST_F(DocumentStoreTest, AWriteSurvivesTheServerGoingDownAndTheAppRestarting) {
  QString uid;
  {
    auto app = device("a");
    uid = signIn(*app);
    // The server answers errors first, then drops while a commit is on its way.
    server().injectFault({"/v1/commit", std::chrono::milliseconds(0), "unavailable", 2});
    // The first two commits are answered with an error, so this ends only after the client has
    // tried again past both.
    runTask(app->documents().set(thing(uid, "w1"), {{"n", 1}}));
    server().injectFault({"/v1/commit", std::chrono::milliseconds(300), "", 1});
    auto inFlight = app->documents().set(thing(uid, "w2"), {{"n", 2}});
    // The condition never holds, so this is a pause of 100 ms with the event loop running. It gets
    // the commit under way while its 300 ms delay still has time left.
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    server().setRefuseConnections(true);
    auto queued = app->documents().set(thing(uid, "w3"), {{"n", 3}});
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
  } // the application quits with writes still queued
  server().clearFaults();
  server().setRefuseConnections(false);
  // The same device name opens the same cache, where the writes left from the first run are
  // waiting.
  auto app = device("a");
  runTask(app->documents().waitForPendingWrites());
  for (const char *id : {"w1", "w2", "w3"})
    EXPECT_FALSE(serverDocument(thing(uid, id)).is_null()) << id;
}

TEST_F(DocumentStoreTest, AReadServedBeforeOurWriteButAnsweredAfterItDoesNotUndoIt) {
  auto app = device("a");
  const QString path = thing(signIn(*app), "t1");
  auto &docs = app->documents();
  runTask(docs.set(path, {{"n", 1}}));
  // The read is served at once and answered late; the write is applied after the read was
  // served and settles before the read's answer arrives.
  server().injectFault({"/v1/documents", std::chrono::milliseconds(800), "", 1, true});
  // Times from the start: the read is served at 0 with n = 1, the write is applied at about 200
  // ms, and the read's answer arrives at about 800 ms. By then that answer is older than the
  // write.
  server().injectFault({"/v1/commit", std::chrono::milliseconds(200), "", 1});
  // Has to start before the write; the other way round it would be served the new value and prove
  // nothing.
  auto read = docs.get(path);
  runTask(docs.set(path, {{"n", 2}}));
  EXPECT_EQ(runTask(std::move(read)).data, Map({{"n", 2}}));
  EXPECT_EQ(runTask(docs.get(path, Source::cache)).data, Map({{"n", 2}}));
}

TEST_F(DocumentStoreTest, AReadAnsweredWhileOurCommitIsOutDoesNotCountTheWriteTwice) {
  auto app = device("a");
  const QString path = thing(signIn(*app), "t1");
  auto &docs = app->documents();
  runTask(docs.set(path, {{"n", 1}}));
  // The commit is applied at once and answered late; a read served in between holds it.
  server().injectFault({"/v1/commit", std::chrono::milliseconds(800), "", 1, true});
  // The server holds n = 2 at once, but the client hears of its commit only after 800 ms. The read
  // brings n = 2 back after about 200 ms, while the increment still counts as pending; adding it
  // again would show 3.
  server().injectFault({"/v1/documents", std::chrono::milliseconds(200), "", 1});
  auto write = docs.update(path, {{"n", incrementValue(1)}});
  EXPECT_EQ(runTask(docs.get(path)).data, Map({{"n", 2}}));
  runTask(std::move(write));
  EXPECT_EQ(runTask(docs.get(path, Source::cache)).data, Map({{"n", 2}}));
  EXPECT_EQ(serverDocument(path), Map({{"n", 2}}));
}

TEST_F(DocumentStoreTest, ACommitWhoseAnswerWasLostIsAppliedOnce) {
  // Applied twice, the increment would count twice and the update would fail on the document
  // its own commit removed.
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "resent after a restart" : "resent at once");
    const QString name = restart ? "restarted" : "running";
    auto app = device(name);
    const QString uid = signIn(*app);
    const QString counter = thing(uid, "counter-" + name), note = thing(uid, "note-" + name);
    runTask(app->documents().set(counter, {{"n", 1}}));
    runTask(app->documents().set(note, {{"v", 1}}));
    // The commit takes effect, but its answer is an error, so the client has to send it again
    // without knowing that it was applied.
    server().injectFault({"/v1/commit", std::chrono::milliseconds(0), "unavailable", 1, true});
    std::vector<QCoro::Task<void>> writes;
    writes.push_back(app->documents().set(counter, {{"n", incrementValue(1)}}, true));
    writes.push_back(app->documents().update(note, {{"v", 2}}));
    writes.push_back(app->documents().remove(note));
    if (restart) {
      // Once n = 2 is on the server the commit has been applied, and the client can be dropped
      // before it sends it again.
      ASSERT_TRUE(waitUntil([&] { return serverDocument(counter) == Map({{"n", 2}}); }));
      // The tasks belong to the client that is about to go, so they are dropped first. After a
      // restart the loop below has nothing to check, and the documents alone tell the outcome.
      writes.clear();
      // Assigning the new client directly would build it while the old one still had the same
      // folder open.
      app.reset(); // quits before the resend
      app = device(name);
    }
    runTask(app->documents().waitForPendingWrites());
    for (auto &write : writes)
      EXPECT_EQ(failureCode(std::move(write)), "");
    EXPECT_EQ(serverDocument(counter), Map({{"n", 2}}));
    EXPECT_TRUE(serverDocument(note).is_null());
    EXPECT_EQ(runTask(app->documents().get(counter, Source::cache)).data, Map({{"n", 2}}));
  }
}

TEST_F(DocumentStoreTest, TwoDevicesSeeEachOthersChangesThroughListeners) {
  auto a = device("a");
  auto b = device("b");
  const QString path = thing(signIn(*a), "shared");
  // Both devices sign in to the same account, so b may read and write the path made from a's uid.
  signIn(*b);
  auto listenA = a->documents().listen(path);
  auto listenB = b->documents().listen(path);
  SnapshotLog logA(*listenA), logB(*listenB);
  // Both listeners need their first snapshot before anything changes, so that what follows is
  // known to reach them as a change.
  ASSERT_TRUE(waitUntil([&] { return !logA.snapshots.empty() && !logB.snapshots.empty(); }));
  EXPECT_FALSE(logB.last().exists);

  runTask(a->documents().set(path, {{"by", "a"}}));
  ASSERT_TRUE(waitUntil([&] { return logB.last().data.value("by", Map()) == "a"; }));
  runTask(b->documents().update(path, {{"by", "b"}}));
  ASSERT_TRUE(waitUntil([&] { return logA.last().data.value("by", Map()) == "b"; }));
  runTask(a->documents().remove(path));
  ASSERT_TRUE(waitUntil([&] { return !logB.last().exists; }));
  // The removal has to come from the server and not from a guess of b's cache.
  EXPECT_FALSE(logB.last().metadata.isFromCache);
}

TEST_F(DocumentStoreTest, ManyListenersNeitherStarveEachOtherNorTheWrites) {
  auto a = device("a");
  auto b = device("b");
  const QString uid = signIn(*a);
  signIn(*b);
  std::vector<std::unique_ptr<DocumentListener>> listeners;
  std::vector<std::unique_ptr<SnapshotLog>> logs;
  for (int i = 0; i < 10; ++i) {
    listeners.push_back(b->documents().listen(thing(uid, QString::number(i))));
    logs.push_back(std::make_unique<SnapshotLog>(*listeners.back()));
  }
  // Waits until each of the ten listeners has heard from the server, so that all of them are
  // connected before the writes begin.
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(logs.begin(), logs.end(), [](const auto &log) {
      return !log->snapshots.empty() && !log->last().metadata.isFromCache;
    });
  }));
  // The limit of five seconds is the real check here: a write held up behind the listeners would
  // run into it.
  for (int i = 0; i < 10; ++i)
    runTask(a->documents().set(thing(uid, QString::number(i)), {{"i", i}}),
            std::chrono::seconds(5));
  // This write comes from b, the client that holds the ten listeners, where they would be the
  // first to get in its way.
  runTask(b->documents().set(thing(uid, "own"), {{"v", 1}}), std::chrono::seconds(5));
  EXPECT_TRUE(waitUntil(
      [&] {
        return std::all_of(logs.begin(), logs.end(),
                           [](const auto &log) { return log->last().exists; });
      },
      std::chrono::seconds(5)));
}

// The body of a transaction that lets a rival change the document between its read and its commit,
// in the first rivalWrites attempts. The body runs anew for each attempt, so the counter lives
// with the caller.
QCoro::Task<int64_t> bumpWhileRivalWrites(Transaction &transaction, QString path, int *attempts,
                                          int rivalWrites, CloudDocumentStore *rival) {
  ++*attempts;
  const CloudDocumentSnapshot snapshot = co_await transaction.get(path);
  const int64_t n = snapshot.data.value("n", int64_t(0));
  Map rivalData = Map::object(), data = Map::object();
  rivalData["n"] = 100 * *attempts;
  data["n"] = n + 1;
  // The rival's write is awaited after the read and before the commit, so what this attempt has
  // read is sure to be out of date.
  if (*attempts <= rivalWrites)
    co_await rival->set(path, rivalData);
  transaction.update(path, data);
  co_return n + 1;
}

TEST_F(DocumentStoreTest, ATransactionRacingAnotherClientRetriesOnFreshData) {
  auto a = device("a");
  auto b = device("b");
  const QString path = thing(signIn(*a), "counter");
  signIn(*b);
  runTask(a->documents().set(path, {{"n", 1}}));

  int attempts = 0;
  using namespace std::placeholders;
  const int64_t result = runTask(a->documents().runTransaction<int64_t>(
      std::bind(bumpWhileRivalWrites, _1, path, &attempts, 1, &b->documents())));
  // The first attempt reads 1, the rival writes 100 and the commit is turned down. The second
  // reads 100, the rival keeps still, and 101 is stored.
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(result, 101);
  EXPECT_EQ(serverDocument(path)["n"], 101);

  attempts = 0;
  auto losing = [&]() -> QCoro::Task<void> {
    // With 99 rival writes no attempt can win, so the transaction gives up with "aborted" after
    // its fifth.
    co_await a->documents().runTransaction<int64_t>(
        std::bind(bumpWhileRivalWrites, _1, path, &attempts, 99, &b->documents()));
  };
  EXPECT_EQ(failureCode(losing()), "aborted");
  EXPECT_EQ(attempts, 5);

  server().setRefuseConnections(true);
  attempts = 0;
  auto offline = [&]() -> QCoro::Task<void> {
    co_await a->documents().runTransaction<int64_t>(
        std::bind(bumpWhileRivalWrites, _1, path, &attempts, 0, &b->documents()));
  };
  // A transaction is not answered from the cache, so without a server it fails even though no
  // rival is writing.
  EXPECT_EQ(failureCode(offline()), "unavailable");
}

TEST_F(DocumentStoreTest, RefusedListenersTerminateAndClearPersistence) {
  auto app = device("a");
  const QString uid = signIn(*app);
  auto &docs = app->documents();
  auto foreign = docs.listen("users/someone-else/things/x");
  SnapshotLog log(*foreign);
  ASSERT_TRUE(waitUntil([&] { return !log.errorCode.isEmpty(); }));
  EXPECT_EQ(log.errorCode, "permission-denied");
  // The listener reports only the error, never an empty snapshot that could pass for a missing
  // document.
  EXPECT_TRUE(log.snapshots.empty());

  server().setRefuseConnections(true);
  auto queued = docs.set(thing(uid, "q"), {{"v", 1}});
  // The stored data cannot be cleared while the store is in use; terminate() has to come first.
  EXPECT_THROW(docs.clearPersistence(), CloudException);
  docs.terminate();
  EXPECT_EQ(failureCode([&]() -> QCoro::Task<void> { co_await docs.get(thing(uid, "q")); }()),
            "failed-precondition");
  docs.clearPersistence();
  EXPECT_FALSE(QFile::exists(folderOf("a") + "/cloud_cache.sqlite"));
  // The write that was waiting ends with an error, so its caller is not left waiting for a store
  // that is gone.
  EXPECT_EQ(failureCode(std::move(queued)), "cancelled");

  // The application's next use gets a fresh store, which knows nothing of the cleared write.
  server().setRefuseConnections(false);
  auto &fresh = app->documents();
  // The old store is still there to compare with, and docs goes on referring to it, so later calls
  // must use the new reference.
  EXPECT_NE(&fresh, &docs);
  runTask(fresh.waitForPendingWrites());
  runTask(fresh.set(thing(uid, "after"), {{"v", 2}}));
  EXPECT_TRUE(serverDocument(thing(uid, "q")).is_null());
  EXPECT_EQ(serverDocument(thing(uid, "after")), Map({{"v", 2}}));
}

// A read or query under way when its application goes fails as a shut-down client and touches
// nothing of the closed store.
TEST_F(DocumentStoreTest, AReadUnderWayWhenTheStoreGoesFailsAsShutDown) {
  for (const bool query : {false, true}) {
    SCOPED_TRACE(query ? "query" : "get");
    auto app = device(query ? "b" : "a");
    const QString uid = signIn(*app);
    // Holds the answer back for 200 ms, so that the read is still waiting when the client goes.
    server().injectFault(
        {query ? "/v1/query" : "/v1/documents", std::chrono::milliseconds(200), "", 1});
    auto read = [](CloudDocumentStore &docs, QString uid, bool query) -> QCoro::Task<void> {
      if (query) {
        CloudQuery things;
        things.collection = "users/" + uid + "/things";
        co_await docs.query(things, Source::server);
      } else {
        co_await docs.get(thing(uid, "t1"), Source::server);
      }
    }(app->documents(), uid, query);
    // The task outlives the client and its store; it has to end with an error instead of going on
    // with either.
    app.reset();
    EXPECT_EQ(failureCode(std::move(read)), "cancelled");
    server().clearFaults();
  }
}

} // namespace
} // namespace tavrin::test
