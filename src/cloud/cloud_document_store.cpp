/*
 * Reads and writes a server's documents through a local cache, so callers see their own writes at
 * once and can go on offline. A write is stored in the cache, shown to listeners and sent by
 * sendQueued in a commit that settles its waiter; the local view is the cached document with the
 * user's queued writes laid over it. Listeners share one long poll, started afresh when a path is
 * added, a commit succeeds or the user changes. m_requestSeq orders reads against settled writes,
 * so that a late answer does not undo a newer state. Transactions skip the queue and go straight
 * to the server.
 */
#include "cloud/cloud_document_store.h"

#include "cloud/cloud_auth.h"
#include "cloud/cloud_http.h"
#include "cloud/cloud_log.h"
#include "cloud/document_cache.h"
#include "support/map_read.h"
#include "support/uuid.h"

#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <QTimer>

#include <algorithm>

namespace tavrin {
namespace {

const CloudErrorStyle kStoreErrors{"firestore", kUnavailable};
constexpr int kMaxBatch = 500;
constexpr auto kFirstRetry = std::chrono::milliseconds(100);
constexpr auto kLastRetry = std::chrono::milliseconds(1000);
constexpr int kWatchPollMs = 25000;
constexpr int kTransactionAttempts = 5;

// The failures after which a read may fall back on the cache; others, such as a refusal, go to the
// caller.
bool isOffline(const CloudException &error) {
  return error.code == kUnavailable || error.code == kDeadlineExceeded;
}

CloudException offlineRead(const QString &path) {
  return CloudException("firestore", kUnavailable,
                        "Failed to get document because the client is offline: " + path);
}

// Awaits a request of the store; once the store has closed, it fails as a shut-down client and
// the store is touched no more.
template <typename T> QCoro::Task<T> whileOpen(const TaskScope &tasks, QCoro::Task<T> request) {
  try {
    co_return co_await tasks.guard(std::move(request));
  } catch (const OwnerGone &) {
    throw CloudException("firestore", "cancelled", "The client was shut down.");
  }
}

} // namespace

// The encoded map is also the key under which afterQuery caches a result, so a change to its shape
// makes the results cached before unfindable.
Map CloudQuery::toMap() const {
  Map map = {{"collection", toStd(collection)}};
  if (!where.empty()) {
    Map filters = Map::array();
    for (const QueryFilter &filter : where)
      filters.push_back({{"field", toStd(filter.field)}, {"op", "=="}, {"value", filter.value}});
    map["where"] = filters;
  }
  if (!orderBy.empty()) {
    Map orders = Map::array();
    for (const QueryOrder &order : orderBy)
      orders.push_back(
          {{"field", toStd(order.field)}, {"direction", order.descending ? "desc" : "asc"}});
    map["orderBy"] = orders;
  }
  const std::pair<const char *, const std::optional<Map> *> cursors[] = {
      {"startAt", &startAt},
      {"startAfter", &startAfter},
      {"endAt", &endAt},
      {"endBefore", &endBefore}};
  for (const auto &[key, cursor] : cursors)
    if (*cursor)
      map[key] = **cursor;
  if (limit)
    map["limit"] = *limit;
  return map;
}

// The one long poll of every listened document, on a connection of its own so that it never
// holds back other requests; deleting it aborts the poll.
class CloudDocumentStore::WatchPoll : public QObject {
public:
  WatchPoll() {
    m_pauseTimer.setSingleShot(true);
    connect(&m_pauseTimer, &QTimer::timeout, this, [this] { endPause(); });
  }
  // A loop paused between polls ends now, rather than staying suspended once the store is gone.
  ~WatchPoll() override {
    // Set before the loop is resumed, which learns from it through await_resume that it must
    // return without touching the store.
    m_closing = true;
    endPause();
  }

  // A child, so it outlives the destroyed() signal that aborts the poll.
  QNetworkAccessManager *network = new QNetworkAccessManager(this);

  // Awaits `delay`; yields false when the poll is deleted first (then the store may be gone too).
  auto pause(std::chrono::milliseconds delay) {
    struct Awaiter {
      WatchPoll &poll;
      std::chrono::milliseconds delay;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> waiting) {
        // There is room for one waiting coroutine, which is enough because each poll is driven by
        // a single runWatch loop.
        poll.m_paused = waiting;
        poll.m_pauseTimer.start(delay);
      }
      bool await_resume() const noexcept { return !poll.m_closing; }
    };
    return Awaiter{*this, delay};
  }

private:
  void endPause() {
    // The handle is taken out before resuming, since the resumed loop may pause again at once and
    // store a new one here.
    if (const auto waiting = std::exchange(m_paused, {}))
      waiting.resume();
  }

  QTimer m_pauseTimer;
  std::coroutine_handle<> m_paused;
  bool m_closing = false;
};

void WriteWaiter::finish(std::optional<CloudException> failure_) {
  // Both fields are set before the signal. A wait that starts later sees done in await_ready and
  // needs no signal.
  done = true;
  failure = std::move(failure_);
  emit settled();
}

namespace {

// The settling's queued call and the time limit both resume through `caller`, which the first
// empties; the routes go with the wait.
class SettledOrBound {
public:
  SettledOrBound(WriteWaiter &waiter, std::optional<std::chrono::milliseconds> bound,
                 const CloudDocumentStore *heldBy)
      : m_waiter(waiter), m_bound(bound), m_heldBy(heldBy) {}
  SettledOrBound(const SettledOrBound &) = delete;
  SettledOrBound &operator=(const SettledOrBound &) = delete;
  ~SettledOrBound() {
    // The callbacks share this handle with the wait. Emptying it turns one that still arrives into
    // a no-op instead of resuming a coroutine whose frame may be gone.
    if (m_caller)
      *m_caller = {};
    // Later: the call that resumed the wait may still be running on it.
    if (m_routes)
      m_routes.release()->deleteLater();
  }

  bool await_ready() const noexcept { return m_waiter.done; }
  void await_suspend(std::coroutine_handle<> caller) {
    m_caller = std::make_shared<std::coroutine_handle<>>(caller);
    m_routes = std::make_unique<QObject>();
    m_held = std::make_shared<bool>(false);
    const auto resume = [once = m_caller] {
      if (const std::coroutine_handle<> waiting = std::exchange(*once, {}))
        waiting.resume();
    };
    // Queued, because settleWrite calls finish() in the middle of sendQueued; a direct call would
    // run the waiting caller's code there, before the loop has finished its step.
    QObject::connect(&m_waiter, &WriteWaiter::settled, m_routes.get(), resume,
                     Qt::QueuedConnection);
    if (m_bound)
      QTimer::singleShot(*m_bound, m_routes.get(), resume);
    if (m_heldBy)
      QObject::connect(
          m_heldBy, &CloudDocumentStore::sendingHeld, m_routes.get(),
          [resume, held = m_held, once = m_caller] {
            // Notes the hold only if the wait is still open; after a settling or the time limit
            // has resumed it, the answer must not change.
            if (*once)
              *held = true;
            resume();
          },
          Qt::QueuedConnection);
  }
  // m_held is null when the write was already settled and nothing was suspended. A write that
  // settled before the wait resumed counts as settled, even if sending was held as well.
  bool await_resume() const noexcept { return m_held && *m_held && !m_waiter.done; }

private:
  WriteWaiter &m_waiter;
  std::optional<std::chrono::milliseconds> m_bound;
  const CloudDocumentStore *m_heldBy;
  std::shared_ptr<bool> m_held;
  std::shared_ptr<std::coroutine_handle<>> m_caller;
  std::unique_ptr<QObject> m_routes;
};

} // namespace

// Yields true when sending was held, and false when the write settled or the time ran out, which
// the caller tells apart by waiter->done. The shared pointer is taken by value because the awaiter
// only keeps a reference to the waiter.
QCoro::Task<bool> settledWithin(std::shared_ptr<WriteWaiter> waiter,
                                std::optional<std::chrono::milliseconds> bound,
                                const CloudDocumentStore *heldBy) {
  const bool held = co_await SettledOrBound(*waiter, bound, heldBy);
  co_return held;
}

CloudDocumentStore::CloudDocumentStore(CloudHttp &http, CloudAuth &auth, QString cacheFile,
                                       QObject *parent)
    : QObject(parent), m_http(http), m_auth(auth), m_cacheFile(std::move(cacheFile)) {
  m_user = auth.currentUser() ? auth.currentUser()->uid : QString();
  openCache();
  m_sendTimer.setSingleShot(true);
  // With an interval of zero the timer fires on a later turn of the event loop, so writes queued
  // together in one turn go out in one commit.
  m_sendTimer.setInterval(0);
  connect(&m_sendTimer, &QTimer::timeout, this, [this] { sendQueued(); });
  m_retryTimer.setSingleShot(true);
  m_retryTimer.setInterval(kFirstRetry);
  connect(&m_retryTimer, &QTimer::timeout, this, [this] { sendQueued(); });
  connect(&auth, &CloudAuth::authStateChanged, this,
          [this](const CloudAuth::User &user) { userChanged(user ? user->uid : QString()); });
  // Writes an earlier run left in the cache are sent without waiting for a new one.
  scheduleSend();
}

CloudDocumentStore::~CloudDocumentStore() = default;

bool CloudDocumentStore::openCache() {
  if (m_cache)
    return true;
  try {
    m_cache = std::make_unique<DocumentCache>(m_cacheFile);
  } catch (const CloudException &error) {
    // Opening is tried again by each write and each sending, so only the first failure of a row is
    // logged. The error is kept for enqueue to throw.
    if (!m_cacheFailure)
      qCWarning(lcCloud, "[CloudDocumentStore] running without the local cache until it opens: %s",
                qPrintable(error.message));
    m_cacheFailure = error;
    return false;
  }
  // Each row below brings its commit id back, so a commit cut off by a restart is sent again under
  // the id it had. The waiters are new, as nobody from the earlier run is left to wait.
  m_cacheFailure.reset();
  // At start the queue is empty; later, no write was queued while the cache was closed.
  for (QueuedWrite &row : m_cache->queuedWrites())
    m_queue.push_back(
        {row.id, row.user, std::move(row.write), std::make_shared<WriteWaiter>(), row.commitId});
  // Listeners heard nothing while it was closed.
  for (const QString &path : m_listeners.keys())
    notifyListeners(path);
  return true;
}

void CloudDocumentStore::checkAlive() const {
  if (m_terminated)
    throw CloudException("firestore", "failed-precondition",
                         "The client has already been terminated.");
}

QString CloudDocumentStore::newDocumentId() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString id;
  // bounded(62) yields 0 to 61, which covers the 26 + 26 + 10 characters and leaves out the
  // string's closing zero.
  for (int i = 0; i < 20; ++i)
    id += QChar(alphabet[QRandomGenerator::system()->bounded(62)]);
  return id;
}

// ---- local view ----

LocalDocument CloudDocumentStore::localDocument(const QString &path, bool *hasPendingWrites) const {
  LocalDocument document;
  if (m_cache)
    if (const auto cached = m_cache->document(m_user, path))
      document = cached->exists ? LocalDocument::of(cached->data) : LocalDocument::missing();
  const DateTime now = DateTime::now();
  // Writes are laid on in queue order, so a later one works on the result of an earlier one. Those
  // of another user stay queued but unseen until that user is back. The flag is only raised here,
  // so callers must pass it in as false.
  for (const Queued &queued : m_queue) {
    if (queued.user != m_user || queued.write.path != path)
      continue;
    document = applyWrite(document, queued.write, now);
    *hasPendingWrites = true;
  }
  return document;
}

CloudDocumentSnapshot CloudDocumentStore::localSnapshot(const QString &path, bool fromCache) const {
  CloudDocumentSnapshot snapshot{path, lastSegment(path)};
  const LocalDocument document = localDocument(path, &snapshot.metadata.hasPendingWrites);
  snapshot.exists = document.exists;
  if (document.exists)
    snapshot.data = document.data;
  // Even after a server answer the document can be unknown here, when storeServerSnapshot held
  // that answer back; it is then not passed off as fresh.
  snapshot.metadata.isFromCache = fromCache || !document.known;
  return snapshot;
}

// ---- reads ----

bool CloudDocumentStore::storeServerSnapshot(const QString &user, const QString &path,
                                             const Map &snapshot, quint64 requestSeq) {
  // A read sent before one of our writes of the path settled may predate that write, and one
  // answered while our commit is out may already hold it: laid under the still pending write,
  // it would show the write twice.
  if (!m_cache || user != m_user || m_settledAt.value(path) > requestSeq ||
      m_inFlight.contains(path))
    return false;
  CachedDocument document{readBool(snapshot, "exists"), readInt(snapshot, "revision"),
                          coerceMap(valueAt(snapshot, "data"))};
  m_cache->putDocument(user, path, document);
  return true;
}

QCoro::Task<Map> CloudDocumentStore::fetch(QString path) {
  CloudRequest request;
  request.endpoint = "documents";
  addQueryValue(request.query, "path", path);
  request.timeout = std::chrono::seconds(15);
  // User and number are taken before the await, because the answer belongs to the moment of
  // asking; storeServerSnapshot drops it if the user has changed or a write of the path has
  // settled since.
  const QString user = m_user;
  const quint64 seq = ++m_requestSeq;
  // The answer goes to the caller also when the store closed meanwhile: a transaction's read
  // holds what it needs itself.
  const TaskScope::Lifetime alive = m_tasks.lifetime();
  Map snapshot = co_await m_http.send(request, kStoreErrors);
  if (!alive.ended()) {
    storeServerSnapshot(user, path, snapshot, seq);
    serverReachable();
  }
  co_return snapshot;
}

QCoro::Task<CloudDocumentSnapshot> CloudDocumentStore::get(QString path, Source source) {
  checkAlive();
  checkDocumentPath(path);
  emit readStarted(path);
  std::optional<Map> fetched;
  if (source != Source::cache) {
    std::optional<CloudException> failure;
    try {
      fetched = co_await whileOpen(m_tasks, fetch(path));
    } catch (const CloudException &error) {
      failure = error;
    }
    // Only an offline failure of a server-and-cache read goes on to the cache; a refusal is thrown
    // even if the cache could answer.
    if (failure && (source == Source::server || !isOffline(*failure)))
      throw *failure;
  }
  co_return afterRead(path, source, fetched);
}

CloudDocumentSnapshot CloudDocumentStore::afterRead(const QString &path, Source source,
                                                    const std::optional<Map> &fetched) const {
  // A server-only read shows the server's document alone, without our queued writes and whether or
  // not it could be cached.
  if (fetched && source == Source::server) {
    CloudDocumentSnapshot result{path, lastSegment(path), readBool(*fetched, "exists")};
    if (result.exists)
      result.data = coerceMap(valueAt(*fetched, "data"));
    return result;
  }
  // fetch() has already offered the answer to the cache, so the local view now shows it together
  // with our queued writes.
  if (fetched)
    return localSnapshot(path, false);
  // The store may have been terminated while the request was out.
  checkAlive();
  bool pending = false;
  // A document the cache knows to be missing is a valid answer with exists false; only one it
  // knows nothing about fails.
  if (!localDocument(path, &pending).known)
    throw offlineRead(path);
  return localSnapshot(path, true);
}

QCoro::Task<std::vector<CloudDocumentSnapshot>> CloudDocumentStore::query(CloudQuery query,
                                                                          Source source) {
  checkAlive();
  std::optional<Map> answer;
  // Taken before the await, as in fetch(), so that the answer is filed under the user who asked.
  const QString user = m_user;
  const quint64 seq = ++m_requestSeq;
  if (source != Source::cache) {
    std::optional<CloudException> failure;
    try {
      answer =
          co_await whileOpen(m_tasks, m_http.sendJson(QByteArray("POST"), QStringLiteral("query"),
                                                      query.toMap(), kStoreErrors));
    } catch (const CloudException &error) {
      failure = error;
    }
    if (failure && (source == Source::server || !isOffline(*failure)))
      throw *failure;
  }
  co_return afterQuery(query, source, answer, user, seq);
}

std::vector<CloudDocumentSnapshot> CloudDocumentStore::afterQuery(const CloudQuery &query,
                                                                  Source source,
                                                                  const std::optional<Map> &answer,
                                                                  const QString &user,
                                                                  quint64 requestSeq) {
  const QString key = QString::fromStdString(encodeMap(query.toMap()));
  std::vector<CloudDocumentSnapshot> result;
  if (answer) {
    QStringList paths;
    const Map *documents = valueAt(*answer, "documents");
    for (const Map &snapshot : documents && documents->is_array() ? *documents : Map::array()) {
      const QString path = readText(snapshot, "path");
      storeServerSnapshot(user, path, snapshot, requestSeq);
      // The list keeps a document that a queued delete hides from the result, so it shows up again
      // from the cache if that delete is refused.
      paths << path;
      // A server-only query returns the answer as it came. Otherwise each listed document is read
      // through the local view, so a queued delete drops it and a queued change shows; documents
      // the server did not list are not added.
      if (source == Source::server)
        result.push_back({path, lastSegment(path), true, coerceMap(valueAt(snapshot, "data"))});
      else if (CloudDocumentSnapshot local = localSnapshot(path, false); local.exists)
        result.push_back(std::move(local));
    }
    if (m_cache && user == m_user)
      m_cache->putQueryResult(user, key, paths);
    serverReachable();
    return result;
  }
  checkAlive();
  const auto paths = m_cache ? m_cache->queryResult(m_user, key) : std::nullopt;
  // A query that was never answered has no cached list, and that is an error rather than an empty
  // result. A cached list may be empty and then gives one.
  if (!paths)
    throw CloudException("firestore", kUnavailable,
                         "Failed to run the query because the client is offline.");
  for (const QString &path : *paths)
    if (CloudDocumentSnapshot local = localSnapshot(path, true); local.exists)
      result.push_back(std::move(local));
  return result;
}

// ---- writes ----

QCoro::Task<void> CloudDocumentStore::set(QString path, Map data, bool merge,
                                          std::optional<std::chrono::milliseconds> acceptedWithin,
                                          bool whileSendable) {
  return enqueue({CloudDocumentWrite::Kind::set, std::move(path), std::move(data), merge},
                 acceptedWithin, whileSendable);
}

QCoro::Task<void>
CloudDocumentStore::update(QString path, Map data,
                           std::optional<std::chrono::milliseconds> acceptedWithin) {
  return enqueue({CloudDocumentWrite::Kind::update, std::move(path), std::move(data), false},
                 acceptedWithin);
}

QCoro::Task<void>
CloudDocumentStore::remove(QString path, std::optional<std::chrono::milliseconds> acceptedWithin) {
  return enqueue({CloudDocumentWrite::Kind::remove, std::move(path), Map::object(), false},
                 acceptedWithin);
}

QCoro::Task<void>
CloudDocumentStore::enqueue(CloudDocumentWrite write,
                            std::optional<std::chrono::milliseconds> acceptedWithin,
                            bool whileSendable) {
  checkAlive();
  checkDocumentPath(write.path);
  if (!write.data.is_object())
    throw CloudException("firestore", "invalid-argument", "Document data must be a map");
  // A write that cannot be stored is not accepted, since the queue in memory must match the rows
  // in the cache.
  if (!openCache())
    throw *m_cacheFailure;
  qint64 id = 0;
  // The cache comes first: if it refuses the data, nothing has entered the queue and no listener
  // has been told.
  try {
    id = m_cache->enqueue(m_user, write);
  } catch (const std::domain_error &error) {
    throw CloudException("firestore", "invalid-argument", error.what());
  }
  auto waiter = std::make_shared<WriteWaiter>();
  const QString path = write.path;
  m_queue.push_back({id, m_user, std::move(write), waiter});
  notifyListeners(path);
  scheduleSend();
  if (whileSendable)
    tryAgainNow();
  // QCoro tasks start at once, so by this point the write is queued and shown even if the caller
  // never awaits. The wait only reports its fate.
  co_await waitFor(waiter, true, acceptedWithin, whileSendable ? this : nullptr);
}

QCoro::Task<void> CloudDocumentStore::waitFor(std::shared_ptr<WriteWaiter> waiter, bool rethrow,
                                              std::optional<std::chrono::milliseconds> bound,
                                              const CloudDocumentStore *heldBy) {
  // A wait that was held or timed out leaves the write in the queue, where it can still succeed. A
  // caller that repeats the write after either error may have it applied twice.
  if (co_await settledWithin(waiter, bound, heldBy))
    throw CloudException("firestore", kUnavailable,
                         "The write cannot be sent now; it stays queued");
  if (!waiter->done)
    throw CloudException("firestore", "deadline-exceeded",
                         "The server did not accept the write in time; it stays queued");
  // waitForPendingWrites passes false: it wants to know that the writes are settled, not whether
  // the last one was refused.
  if (rethrow && waiter->failure)
    throw *waiter->failure;
}

QCoro::Task<void> CloudDocumentStore::waitForPendingWrites(bool whileSendable) {
  checkAlive();
  // The user's writes settle in queue order, so waiting for the last one covers those before it.
  // Writes queued after this call are not waited for.
  const auto last = std::find_if(m_queue.rbegin(), m_queue.rend(),
                                 [this](const Queued &queued) { return queued.user == m_user; });
  if (last == m_queue.rend())
    co_return;
  const std::shared_ptr<WriteWaiter> waiter = last->waiter;
  if (whileSendable)
    tryAgainNow();
  co_await waitFor(waiter, false, {}, whileSendable ? this : nullptr);
}

void CloudDocumentStore::tryAgainNow() {
  // Cuts short only a pause caused by an unreachable server; a retry after a cache failure keeps
  // its delay. The timer must stop first, because scheduleSend does nothing while it runs.
  if (!m_serverAway || !m_retryTimer.isActive())
    return;
  m_retryTimer.stop();
  scheduleSend();
}

void CloudDocumentStore::scheduleSend() {
  // A running send loop picks up new writes by itself, and a pending retry will send them when it
  // fires, so neither needs a second start.
  if (!m_terminated && !m_sending && !m_retryTimer.isActive())
    m_sendTimer.start();
}

void CloudDocumentStore::retryLater() {
  // Doubles before starting, so from the initial 100 ms the pauses are 200, 400, 800 and then 1000
  // ms.
  m_retryTimer.setInterval(std::min(m_retryTimer.intervalAsDuration() * 2, kLastRetry));
  m_retryTimer.start();
}

void CloudDocumentStore::serverReachable() {
  // Called when a read, a query or the watch gets an answer: queued writes then go out at once
  // instead of sitting out the rest of the pause.
  m_serverAway = false;
  if (!m_retryTimer.isActive())
    return;
  m_retryTimer.stop();
  m_retryTimer.setInterval(kFirstRetry);
  scheduleSend();
}

void CloudDocumentStore::settleWrite(const Queued &queued, std::optional<CloudException> failure) {
  // Found by id, since the caller holds a copy of the entry and the queue may have grown while the
  // commit was out.
  const auto it = std::find_if(m_queue.begin(), m_queue.end(),
                               [&](const Queued &q) { return q.id == queued.id; });
  if (it != m_queue.end())
    m_queue.erase(it);
  queued.waiter->finish(std::move(failure));
}

void CloudDocumentStore::storeCommitted(const QString &user,
                                        const std::vector<CloudDocumentWrite> &writes,
                                        const Map &answer, const std::vector<qint64> &settledIds) {
  const Map *listed = valueAt(answer, "results");
  const Map results = listed && listed->is_array() ? *listed : Map::array();
  std::vector<std::pair<QString, CachedDocument>> documents;
  QHash<QString, LocalDocument> after;
  const DateTime now = DateTime::now();
  for (size_t i = 0; i < writes.size(); ++i) {
    const QString &path = writes[i].path;
    // The cache is asked once for each path. With two writes to one path, the second is applied to
    // the result of the first and not to the cached document.
    if (!after.contains(path)) {
      const auto cached = m_cache->document(user, path);
      after[path] = !cached          ? LocalDocument::unknown()
                    : cached->exists ? LocalDocument::of(cached->data)
                                     : LocalDocument::missing();
    }
    after[path] = applyWrite(after[path], writes[i], now);
    // The server's results are matched to the writes by position; a missing one gives revision 0.
    const int64_t revision = i < results.size() ? readInt(results[i], "revision") : 0;
    // Our estimate stands in for the server's document until a read or watch brings it.
    if (after[path].known)
      documents.emplace_back(path, CachedDocument{after[path].exists, revision, after[path].data});
  }
  // The rows leave the queue and the estimates enter the cache in one call. A transaction passes
  // no ids, as its writes were never queued.
  m_cache->settle(settledIds, user, documents);
  // If a read took number 7 and this write settles as 8, storeServerSnapshot rejects the read's
  // answer because 8 > 7. A read sent afterwards gets 9 and is stored.
  for (const CloudDocumentWrite &write : writes)
    m_settledAt[write.path] = ++m_requestSeq;
}

// The signed-in user's next commit: the one sent before whose answer never came, or the oldest
// writes under a new id. The server applies an id once, so resending it after a lost answer
// neither applies an increment twice nor fails a write that did succeed.
std::vector<CloudDocumentStore::Queued> CloudDocumentStore::nextBatch() {
  std::vector<Queued> batch;
  for (const Queued &queued : m_queue) {
    if (queued.user != m_user)
      continue;
    // A batch ends where the commit id changes. A queue of X, X, none, none gives the two X writes
    // first, exactly as they were sent before, and the other two on the next call.
    if (!batch.empty() && queued.commitId != batch.front().commitId)
      break;
    batch.push_back(queued);
    // The limit applies only to a commit being put together; one sent before keeps its size. While
    // m_isolate is above zero, each write gets a commit of its own.
    if (queued.commitId.isEmpty() && int(batch.size()) >= (m_isolate > 0 ? 1 : kMaxBatch))
      break;
  }
  // The id is stored before the first sending, so it is there for a resend even after a restart.
  if (!batch.empty() && batch.front().commitId.isEmpty())
    setCommitId(batch, uuidV4());
  return batch;
}

std::vector<qint64> CloudDocumentStore::idsOf(const std::vector<Queued> &batch) {
  std::vector<qint64> ids;
  for (const Queued &queued : batch)
    ids.push_back(queued.id);
  return ids;
}

void CloudDocumentStore::setCommitId(std::vector<Queued> &batch, const QString &commitId) {
  const std::vector<qint64> ids = idsOf(batch);
  // The cache goes first: if it throws, the queue and the batch still carry their old ids.
  m_cache->setCommitId(ids, commitId);
  for (Queued &queued : m_queue)
    if (std::find(ids.begin(), ids.end(), queued.id) != ids.end())
      queued.commitId = commitId;
  for (Queued &queued : batch)
    queued.commitId = commitId;
}

QCoro::Task<void> CloudDocumentStore::sendQueued() {
  // Both timers lead here, and m_sending keeps a second loop from sending the same writes while
  // the first awaits its answer.
  if (m_sending || m_terminated || !openCache())
    co_return;
  m_sending = true;
  std::string fault;
  try {
    while (!m_terminated && m_cache) {
      std::vector<Queued> batch = nextBatch();
      if (batch.empty())
        break;
      Map writes = Map::array();
      std::vector<CloudDocumentWrite> plain;
      for (const Queued &queued : batch) {
        writes.push_back(queued.write.toMap());
        plain.push_back(queued.write);
      }
      const QString user = m_user;
      QSet<QString> paths;
      for (const Queued &queued : batch)
        paths.insert(queued.write.path);
      // While these paths are in flight, storeServerSnapshot turns away answers for them, which
      // might already contain the commit.
      m_inFlight = paths;
      Map answer;
      std::optional<CloudException> failure;
      Map body = Map::object();
      body["writes"] = writes;
      body["commitId"] = toStd(batch.front().commitId);
      try {
        answer = co_await m_tasks.guard(m_http.sendJson(
            QByteArray("POST"), QStringLiteral("commit"), std::move(body), kStoreErrors));
      } catch (const CloudException &error) {
        failure = error;
      }
      if (m_terminated)
        break;
      // Without an answer the server may hold the commit already: it stays in flight.
      if (failure && isTransientCloudCode(failure->code)) {
        retryLater();
        m_serverAway = true;
        // Ends the waits that were to last only while sending is possible; their writes stay
        // queued for the retry.
        emit sendingHeld();
        break;
      }
      m_serverAway = false;
      m_inFlight.clear();
      if (failure) {
        // A session the server refuses waits for the next sign-in.
        if (!user.isEmpty() &&
            (failure->code == "unauthenticated" || failure->code == "user-token-expired"))
          break;
        if (batch.size() > 1) {
          // Refused whole, so nothing of it was applied: its writes go one by one, each in a
          // commit of its own.
          setCommitId(batch, QString());
          // Say a commit of 3 is refused because of its second write. The count starts at 3,
          // nextBatch hands out single writes, and each outcome takes off one; the first and third
          // succeed, only the second fails, and at 0 full batches resume.
          m_isolate = int(batch.size());
          continue;
        }
        qCWarning(lcCloud, "[CloudDocumentStore] write of %s refused: %s",
                  qPrintable(batch.front().write.path), failure->what());
        // Settled without a document: the row goes and the cached state stays, so listeners told
        // below see the document without the refused write.
        m_cache->settle({batch.front().id}, user, {});
        settleWrite(batch.front(), failure);
        m_isolate = std::max(0, m_isolate - 1);
        notifyListeners(batch.front().write.path);
        continue;
      }
      m_retryTimer.setInterval(kFirstRetry);
      if (m_cache)
        storeCommitted(user, plain, answer, idsOf(batch));
      m_isolate = std::max(0, m_isolate - int(batch.size()));
      // Listeners are told only after this loop. Until a write leaves the queue, the local view
      // would lay it over a cached document that already includes it.
      for (const Queued &queued : batch)
        settleWrite(queued, std::nullopt);
      // A watch held back the server's state while the commit was out: ask again.
      bool askAgain = false;
      for (const QString &path : paths)
        if (const auto it = m_watched.find(path); it != m_watched.end() && !it->refused) {
          // The revision was noted even if storeServerSnapshot turned the document away, so it is
          // forgotten here to have the document sent again.
          it->revision = -1;
          askAgain = true;
        }
      if (askAgain)
        watchAgain();
      for (const QString &path : paths)
        notifyListeners(path);
    }
  } catch (const OwnerGone &) {
    // The queued writes stay in the cache for the next session.
    throw;
  } catch (const std::exception &error) {
    // The local cache failed (disk full, say): the queue stays as it is for a later attempt.
    fault = error.what();
  }
  if (!fault.empty()) {
    qCWarning(lcCloud, "[CloudDocumentStore] sending queued writes failed: %s", fault.c_str());
    // m_serverAway is not set for this, so tryAgainNow does not shorten the pause.
    retryLater();
  }
  m_sending = false;
}

// ---- transactions ----

QCoro::Task<CloudDocumentSnapshot> Transaction::get(QString path) {
  m_store.checkAlive();
  checkDocumentPath(path);
  // Writes are only collected until the commit, so a read after one could not show it.
  if (!m_writes.empty())
    throw CloudException("firestore", "invalid-argument",
                         "A transaction must do all its reads before its writes.");
  // Straight from the server, without our queued writes and without falling back on the cache, so
  // a transaction fails while offline.
  const Map snapshot = co_await m_store.fetch(path);
  // The revision goes out with the commit as the state the writes were based on.
  m_reads.push_back({{"path", toStd(path)}, {"revision", readInt(snapshot, "revision")}});
  CloudDocumentSnapshot result{path, lastSegment(path), readBool(snapshot, "exists")};
  if (result.exists)
    result.data = coerceMap(valueAt(snapshot, "data"));
  co_return result;
}

void Transaction::set(QString path, Map data, bool merge) {
  checkDocumentPath(path);
  m_writes.push_back({CloudDocumentWrite::Kind::set, std::move(path), std::move(data), merge});
}

void Transaction::update(QString path, Map data) {
  checkDocumentPath(path);
  m_writes.push_back({CloudDocumentWrite::Kind::update, std::move(path), std::move(data), false});
}

void Transaction::remove(QString path) {
  checkDocumentPath(path);
  m_writes.push_back({CloudDocumentWrite::Kind::remove, std::move(path), Map::object(), false});
}

QCoro::Task<bool> CloudDocumentStore::commitTransaction(Transaction &transaction, int attempt) {
  checkAlive();
  // A transaction that only read is done without a request.
  if (transaction.m_writes.empty())
    co_return true;
  Map writes = Map::array();
  for (const CloudDocumentWrite &write : transaction.m_writes)
    writes.push_back(write.toMap());
  const QString user = m_user;
  // The server has the transaction once it answers: its caller hears so also when the store
  // closed meanwhile.
  const TaskScope::Lifetime alive = m_tasks.lifetime();
  Map answer;
  std::optional<CloudException> failure;
  Map body = Map::object();
  body["writes"] = writes;
  body["reads"] = transaction.m_reads;
  try {
    answer = co_await m_http.sendJson(QByteArray("POST"), QStringLiteral("commit"), std::move(body),
                                      kStoreErrors);
  } catch (const CloudException &error) {
    failure = error;
  }
  // False tells the caller to run the transaction again with fresh reads; once attempt reaches 5
  // the error is thrown instead.
  if (failure && failure->code == "aborted" && attempt < kTransactionAttempts)
    co_return false;
  if (failure)
    throw *failure;
  // The answer is filed only for the user who sent the transaction, and only while the store still
  // exists.
  if (!alive.ended() && m_cache && user == m_user) {
    storeCommitted(user, transaction.m_writes, answer, {});
    for (const CloudDocumentWrite &write : transaction.m_writes)
      notifyListeners(write.path);
  }
  co_return true;
}

// ---- listeners ----

std::unique_ptr<DocumentListener> CloudDocumentStore::listen(QString path,
                                                             bool includeMetadataChanges) {
  checkAlive();
  checkDocumentPath(path);
  emit readStarted(path);
  std::unique_ptr<DocumentListener> listener(new DocumentListener(path, includeMetadataChanges));
  DocumentListener *raw = listener.get();
  m_listeners[path].append(raw);
  // The listener is already being destroyed when this runs, so forgetListener uses the pointer
  // only to find the entry.
  connect(raw, &QObject::destroyed, this, [this, path, raw] { forgetListener(path, raw); });
  // The first listener of a path puts it into the poll; later ones share that entry.
  if (!m_watched.contains(path)) {
    m_watched.insert(path, Watched{});
    watchAgain();
  }
  // The first snapshot waits for a later turn of the event loop, so the caller can connect to the
  // signal first. With the listener as context, the call is dropped if the listener goes before
  // then.
  QTimer::singleShot(0, raw, [self = QPointer<CloudDocumentStore>(this), raw] {
    if (self)
      self->deliver(raw);
  });
  return listener;
}

void CloudDocumentStore::forgetListener(const QString &path, DocumentListener *listener) {
  auto it = m_listeners.find(path);
  if (it == m_listeners.end())
    return;
  it->removeAll(listener);
  if (!it->isEmpty())
    return;
  m_listeners.erase(it);
  // The poll running now may still answer for it; the next one leaves it out.
  m_watched.remove(path);
  // With nothing left to watch, deleting the poll also aborts its request.
  if (m_watched.isEmpty())
    delete m_poll.data();
}

void CloudDocumentStore::notifyListeners(const QString &path) {
  const auto listeners = m_listeners.value(path);
  for (DocumentListener *listener : listeners)
    deliver(listener);
}

void CloudDocumentStore::deliver(DocumentListener *listener) {
  if (m_terminated || !m_cache)
    return;
  const auto watch = m_watched.constFind(listener->path());
  const bool watched = watch != m_watched.cend();
  const bool fromServer = watched && watch->fromServer;
  CloudDocumentSnapshot snapshot{listener->path(), lastSegment(listener->path())};
  LocalDocument local;
  try {
    local = localDocument(listener->path(), &snapshot.metadata.hasPendingWrites);
  } catch (const std::exception &error) {
    qCWarning(lcCloud, "[CloudDocumentStore] cannot read %s from the local cache: %s",
              qPrintable(listener->path()), error.what());
    return;
  }
  // Until the server answers or is known unreachable, an unknown document is not reported.
  if (!local.known && !fromServer && !(watched && watch->offline))
    return;
  snapshot.exists = local.exists;
  if (local.exists)
    snapshot.data = local.data;
  snapshot.metadata.isFromCache = !fromServer || !local.known;
  // A confirmed write often changes only hasPendingWrites; such a snapshot is passed on only to a
  // listener that asked for metadata changes.
  if (const auto &last = listener->m_last) {
    const bool sameData = last->exists == snapshot.exists && last->data == snapshot.data;
    if (sameData && (!listener->m_includeMetadataChanges || last->metadata == snapshot.metadata))
      return;
  }
  // Recorded before the signal, so a delivery set off from inside a slot compares with this
  // snapshot and does not repeat it.
  listener->m_last = snapshot;
  emit listener->snapshot(snapshot);
}

void CloudDocumentStore::watchAgain() {
  // Deleting the old poll aborts its request or ends its pause, and its loop returns when it finds
  // the pointer null, so two loops never share the watched paths.
  delete m_poll.data();
  if (m_terminated || m_watched.isEmpty())
    return;
  m_poll = new WatchPoll;
  m_poll->setParent(this);
  runWatch(m_poll);
}

void CloudDocumentStore::refuseWatch(const QString &path, const QString &code,
                                     const QString &message) {
  const auto it = m_watched.find(path);
  if (it == m_watched.end())
    return;
  // A refused path is left out of later polls until the user changes or, after its last listener
  // has gone, it is listened to again.
  it->refused = true;
  it->offline = true;
  const auto listeners = m_listeners.value(path);
  for (DocumentListener *listener : listeners)
    emit listener->error(code, message);
}

// Polls in a loop for as long as its poll exists. A slot reached through a notification may add a
// path or drop the last one, and both delete the poll, so the pointer is tested again after each
// step that can run such code.
QCoro::Task<void> CloudDocumentStore::runWatch(QPointer<WatchPoll> poll) {
  auto delay = kFirstRetry;
  while (poll && !m_terminated) {
    Map documents = Map::array();
    for (auto it = m_watched.cbegin(); it != m_watched.cend(); ++it)
      if (!it->refused)
        documents.push_back({{"path", toStd(it.key())}, {"revision", it->revision}});
    // With each path refused there is nothing to ask; watchAgain starts a new loop when that
    // changes.
    if (documents.empty())
      co_return;
    CloudRequest request;
    request.method = "POST";
    request.endpoint = "watch";
    request.body = QByteArray::fromStdString(
        encodeMap({{"documents", std::move(documents)}, {"timeoutMs", kWatchPollMs}}));
    // 25 s of polling plus 15 s of slack: an idle poll is ended by the server's answer before this
    // 40 s limit counts it as a failure.
    request.timeout = std::chrono::milliseconds(kWatchPollMs + 15000);
    request.abortWhenGone = poll.data();
    request.network = poll->network;
    const QString user = m_user;
    const quint64 seq = ++m_requestSeq;
    Map answer;
    std::optional<CloudException> failure;
    try {
      answer = co_await m_http.send(request, kStoreErrors);
    } catch (const CloudException &error) {
      failure = error;
    }
    if (!poll)
      co_return;
    if (failure && isTransientCloudCode(failure->code)) {
      QStringList changed;
      // Only paths whose state changes are collected, so a second failure in a row tells nobody
      // anything new. Listeners are told after the loop, since their slots may alter m_watched
      // while it is being walked.
      for (auto it = m_watched.begin(); it != m_watched.end(); ++it) {
        if (it->fromServer || !it->offline)
          changed << it.key();
        it->fromServer = false;
        it->offline = true;
      }
      for (const QString &path : changed)
        if (poll)
          notifyListeners(path);
      // False means the poll was deleted, perhaps along with the store, so no member may be
      // touched after it.
      if (!co_await poll->pause(delay))
        co_return;
      delay = std::min(delay * 2, kLastRetry);
      continue;
    }
    if (failure) {
      // The whole watch is refused (a session the server no longer takes): every listener hears.
      const QStringList paths = m_watched.keys();
      for (const QString &path : paths)
        if (poll)
          refuseWatch(path, failure->code, failure->message);
      co_return;
    }
    delay = kFirstRetry;
    const Map *refused = valueAt(answer, "refused");
    for (const Map &refusal : refused && refused->is_array() ? *refused : Map::array()) {
      const Map error = coerceMap(valueAt(refusal, "error"));
      if (poll)
        refuseWatch(readText(refusal, "path"), readText(error, "code"), readText(error, "message"));
    }
    const Map *snapshots = valueAt(answer, "documents");
    for (const Map &snapshot : snapshots && snapshots->is_array() ? *snapshots : Map::array()) {
      const QString path = readText(snapshot, "path");
      const auto it = poll ? m_watched.find(path) : m_watched.end();
      if (it == m_watched.end())
        continue; // no longer listened to
      // A snapshot held back is asked for again once our commit settles (see sendQueued).
      storeServerSnapshot(user, path, snapshot, seq);
      // These are set before notifyListeners, because deliver reads them to decide whether to
      // report and whether the data counts as fresh.
      it->revision = readInt(snapshot, "revision");
      it->fromServer = true;
      it->offline = false;
      notifyListeners(path);
    }
    if (poll)
      serverReachable();
  }
}

void CloudDocumentStore::userChanged(const QString &uid) {
  // A renewed or reloaded session of the same user changes nothing here.
  if (uid == m_user)
    return;
  m_user = uid;
  // Waits on the previous user's writes end here, as those are not sent until that user is back.
  emit sendingHeld();
  for (auto it = m_watched.begin(); it != m_watched.end(); ++it) {
    *it = Watched{};
    // Forgetting the last snapshot makes each listener report the new user's document even if it
    // equals the old one.
    for (DocumentListener *listener : m_listeners.value(it.key()))
      listener->m_last.reset();
  }
  watchAgain();
  // scheduleSend does nothing while this timer runs, so a pause earned by the previous user would
  // hold up the new one's writes.
  m_retryTimer.stop();
  m_retryTimer.setInterval(kFirstRetry);
  scheduleSend();
}

// ---- lifecycle ----

void CloudDocumentStore::terminate() {
  // Set first, so that a loop woken by deleting the poll, or a commit answered later, sees it and
  // stops. Queued writes stay in the cache for the next store on the same file.
  m_terminated = true;
  m_sendTimer.stop();
  m_retryTimer.stop();
  delete m_poll.data();
  m_watched.clear();
}

void CloudDocumentStore::clearPersistence() {
  if (!m_terminated)
    throw CloudException("firestore", "failed-precondition",
                         "Persistence can be cleared only after the client is terminated.");
  // The cache lets go of its file before the file is removed.
  m_cache.reset();
  // The queued writes are lost with the file, so their waiters are told instead of being left to
  // wait for a commit that will not come.
  for (const Queued &queued : m_queue)
    queued.waiter->finish(CloudException("firestore", "cancelled", "Persistence was cleared."));
  m_queue.clear();
  DocumentCache::removeFile(m_cacheFile);
}

} // namespace tavrin
