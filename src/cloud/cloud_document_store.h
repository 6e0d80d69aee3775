// The client's document store: reads, writes, queries, transactions and listeners over the
// back end, with a persistent cache and an ordered queue of pending writes. A write shows at
// once in this client's reads and listeners and reaches the server, in order, once it is
// reachable; a read that cannot know the answer offline fails with "unavailable".
#pragma once

#include "cloud/cloud_document_snapshot.h"
#include "cloud/cloud_document_write.h"
#include "cloud/cloud_exception.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include "support/coro.h"
#include "support/task_scope.h"
#include <QCoro/QCoroFwd>

#include <deque>
#include <functional>
#include <memory>
#include <type_traits>

namespace tavrin {

class CloudAuth;
class CloudHttp;
class DocumentCache;
class CloudDocumentStore;

// Reports the snapshots of one document until it is destroyed.
class DocumentListener : public QObject {
  Q_OBJECT
public:
  const QString &path() const { return m_path; }

signals:
  void snapshot(const tavrin::CloudDocumentSnapshot &snapshot);
  // The server refused the listener (no access, signed out); no more snapshots follow.
  void error(const QString &code, const QString &message);

private:
  friend class CloudDocumentStore;
  DocumentListener(QString path, bool includeMetadataChanges)
      : m_path(std::move(path)), m_includeMetadataChanges(includeMetadataChanges) {}

  QString m_path;
  bool m_includeMetadataChanges;
  std::optional<CloudDocumentSnapshot> m_last;
};

// Reads and buffered writes of one attempt of a transaction: all reads come first.
class Transaction {
public:
  QCoro::Task<CloudDocumentSnapshot> get(QString path);
  void set(QString path, Map data, bool merge = false);
  void update(QString path, Map data);
  void remove(QString path);

private:
  friend class CloudDocumentStore;
  explicit Transaction(CloudDocumentStore &store) : m_store(store) {}

  CloudDocumentStore &m_store;
  Map m_reads = Map::array();
  std::vector<CloudDocumentWrite> m_writes;
};

// Settles once the server has accepted or refused one queued write.
class WriteWaiter : public QObject {
  Q_OBJECT
public:
  void finish(std::optional<CloudException> failure);
  bool done = false;
  std::optional<CloudException> failure;

signals:
  void settled();
};

// Awaits `waiter`'s settling for at most `bound` (none: for as long as it takes), and with
// `heldBy` no longer than until that store holds its queued writes back (see sendingHeld),
// resuming from the event loop, never inside the settling itself. Whichever ends the wait, the
// others then come to nothing, even when they were already on their way. True when the store held
// the writes back first.
QCoro::Task<bool> settledWithin(std::shared_ptr<WriteWaiter> waiter,
                                std::optional<std::chrono::milliseconds> bound,
                                const CloudDocumentStore *heldBy = nullptr);

class CloudDocumentStore : public QObject {
  Q_OBJECT
public:
  // `cacheFile` holds the cache and the queue; it is created when missing. A cache that cannot be
  // opened (a full disk) does not stop the store: reads go to the server, and each write tries
  // to open it again and fails with its error until it opens.
  CloudDocumentStore(CloudHttp &http, CloudAuth &auth, QString cacheFile,
                     QObject *parent = nullptr);
  ~CloudDocumentStore() override;

  QCoro::Task<CloudDocumentSnapshot> get(QString path, Source source = Source::serverAndCache);

  // Each applies locally at once and completes when the server has accepted the write; a
  // refused write fails with the server's code and disappears from local reads. With
  // `acceptedWithin`, the caller waits that long at most and then fails with
  // "deadline-exceeded" while the write stays queued, to be sent when the server answers. With
  // `whileSendable`, for a write worth waiting for only while it can go now, the caller also
  // fails ("unavailable", the write staying queued) as soon as the store holds its writes back
  // (see sendingHeld); a store waiting out an unreachable server tries once more at once.
  QCoro::Task<void> set(QString path, Map data, bool merge = false,
                        std::optional<std::chrono::milliseconds> acceptedWithin = {},
                        bool whileSendable = false);
  // Replaces the given top-level fields; the server refuses it for a missing document.
  QCoro::Task<void> update(QString path, Map data,
                           std::optional<std::chrono::milliseconds> acceptedWithin = {});
  QCoro::Task<void> remove(QString path,
                           std::optional<std::chrono::milliseconds> acceptedWithin = {});

  QCoro::Task<std::vector<CloudDocumentSnapshot>> query(CloudQuery query,
                                                        Source source = Source::serverAndCache);

  // Runs `body` against the server and commits its writes only if nothing it read changed
  // meanwhile; up to 5 attempts. Needs the server: offline it fails with "unavailable".
  template <typename T>
  QCoro::Task<T> runTransaction(std::function<QCoro::Task<T>(Transaction &)> body);

  // Snapshots of one document: first the cached one when known, then every change. With
  // `includeMetadataChanges`, also when only the metadata changes.
  std::unique_ptr<DocumentListener> listen(QString path, bool includeMetadataChanges = false);

  // Completes when every write queued so far for the signed-in user has been settled; with
  // `whileSendable`, also (failing with "unavailable") once the store holds its writes back, as
  // set() does.
  QCoro::Task<void> waitForPendingWrites(bool whileSendable = false);

  // Stops all network work; the queue stays on disk for the next start. Any later call
  // fails with "failed-precondition".
  void terminate();
  // Deletes the cache and the queue. Only after terminate (else "failed-precondition").
  void clearPersistence();
  bool isTerminated() const { return m_terminated; }
  // Why the cache could not be opened (on a full disk the code is "resource-exhausted"); none
  // once it is open.
  const std::optional<CloudException> &cacheFailure() const { return m_cacheFailure; }

  // A new random document id, as the server would accept it.
  static QString newDocumentId();

signals:
  // A read of one document began: a get or a new listener.
  void readStarted(const QString &path);
  // Queued writes wait: an attempt to send them found the server unreachable, or the signed-in
  // user changed (each user's writes wait for that user's session).
  void sendingHeld();

private:
  friend class Transaction;
  struct Queued {
    qint64 id;
    QString user;
    CloudDocumentWrite write;
    std::shared_ptr<WriteWaiter> waiter;
    QString commitId; // see QueuedWrite
  };
  // What the watch knows of one listened document.
  struct Watched {
    int64_t revision = -1; // of the last snapshot the server sent; -1: none yet
    bool fromServer = false;
    bool offline = false;
    bool refused = false; // the server refused it: no more snapshots follow
  };
  class WatchPoll;

  void checkAlive() const;
  QCoro::Task<void> enqueue(CloudDocumentWrite write,
                            std::optional<std::chrono::milliseconds> acceptedWithin,
                            bool whileSendable = false);
  // With `heldBy`, also ends once that store holds its writes back (see set()).
  static QCoro::Task<void> waitFor(std::shared_ptr<WriteWaiter> waiter, bool rethrow,
                                   std::optional<std::chrono::milliseconds> bound = {},
                                   const CloudDocumentStore *heldBy = nullptr);
  // A wait `whileSendable` on a store that found the server unreachable: one more attempt now.
  void tryAgainNow();
  LocalDocument localDocument(const QString &path, bool *hasPendingWrites) const;
  CloudDocumentSnapshot localSnapshot(const QString &path, bool fromCache) const;
  QCoro::Task<Map> fetch(QString path);
  CloudDocumentSnapshot afterRead(const QString &path, Source source,
                                  const std::optional<Map> &fetched) const;
  std::vector<CloudDocumentSnapshot> afterQuery(const CloudQuery &query, Source source,
                                                const std::optional<Map> &answer,
                                                const QString &user, quint64 requestSeq);
  bool storeServerSnapshot(const QString &user, const QString &path, const Map &snapshot,
                           quint64 requestSeq);
  void storeCommitted(const QString &user, const std::vector<CloudDocumentWrite> &writes,
                      const Map &answer, const std::vector<qint64> &settledIds);

  std::vector<Queued> nextBatch();
  void setCommitId(std::vector<Queued> &batch, const QString &commitId);
  static std::vector<qint64> idsOf(const std::vector<Queued> &batch);
  void scheduleSend();
  QCoro::Task<void> sendQueued();
  void retryLater();
  void serverReachable();
  void settleWrite(const Queued &queued, std::optional<CloudException> failure);

  void notifyListeners(const QString &path);
  void deliver(DocumentListener *listener);
  void forgetListener(const QString &path, DocumentListener *listener);
  // (Re)starts the one long poll that covers every listened document.
  void watchAgain();
  QCoro::Task<void> runWatch(QPointer<WatchPoll> poll);
  void refuseWatch(const QString &path, const QString &code, const QString &message);
  void userChanged(const QString &uid);
  // Opens the cache unless it is open; false while it cannot be.
  bool openCache();

  QCoro::Task<bool> commitTransaction(Transaction &transaction, int attempt);

  CloudHttp &m_http;
  CloudAuth &m_auth;
  QString m_cacheFile;
  std::unique_ptr<DocumentCache> m_cache;
  std::optional<CloudException> m_cacheFailure;
  QString m_user;
  std::deque<Queued> m_queue;
  QHash<QString, quint64> m_settledAt; // request sequence when our write of a path settled
  quint64 m_requestSeq = 0;
  QSet<QString> m_inFlight; // paths of the commit on its way to the server
  QHash<QString, QList<DocumentListener *>> m_listeners;
  QHash<QString, Watched> m_watched;
  QPointer<WatchPoll> m_poll;
  QTimer m_sendTimer;
  QTimer m_retryTimer;
  bool m_sending = false;
  bool m_serverAway = false; // the last attempt to send found the server unreachable
  int m_isolate = 0;         // writes still to be sent one by one to find the refused one
  bool m_terminated = false;
  TaskScope m_tasks; // last: it ends first
};

template <typename T>
QCoro::Task<T>
CloudDocumentStore::runTransaction(std::function<QCoro::Task<T>(Transaction &)> body) {
  checkAlive();
  for (int attempt = 1;; ++attempt) {
    Transaction transaction(*this);
    if constexpr (std::is_void_v<T>) {
      co_await body(transaction);
      if (co_await commitTransaction(transaction, attempt))
        co_return;
    } else {
      T result = co_await body(transaction);
      if (co_await commitTransaction(transaction, attempt))
        co_return result;
    }
  }
}

} // namespace tavrin
