// The document store: documents kept as ordered JSON in SQLite, written in atomic commits with
// transforms and optional read checks (optimistic transactions), queried by collection, read
// as version-ordered delta feeds; an observer hears of every write (the server's watches).
#pragma once

#include "cloud_server/cloud_database.h"
#include "cloud_server/document_path.h"
#include "cloud_server/document_values.h"
#include "support/json_map.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrin {

// One document as a client sees it; `revision` is 0 for a missing document.
struct DocumentSnapshot {
  std::string path;
  bool exists = false;
  int64_t revision = 0;
  Map data;

  Map toMap() const;
};

// Who asks: a signed-in user, nobody, or the server itself (no access rules).
struct Caller {
  std::optional<std::string> uid;
  bool privileged = false;
};

struct DocumentWrite {
  enum class Op { set, update, remove };
  Op op = Op::set;
  DocumentPath path;
  Map data;
  bool merge = false;
  std::optional<bool> mustExist;
};

// A document a transaction read, with the revision it saw (0: it was missing).
struct ReadCheck {
  DocumentPath path;
  int64_t revision = 0;
};

struct DocumentQuery {
  struct Filter {
    std::string field;
    Map value;
  };
  struct Order {
    std::string field;
    bool descending = false;
  };
  DocumentPath collection;
  std::vector<Filter> where;
  std::vector<Order> orderBy;
  // Cursor positions over the orderBy values, optionally followed by a document id.
  std::optional<Map> startAt, startAfter, endAt, endBefore;
  std::optional<int64_t> limit;
};

class DocumentStore;

// The view of the store inside one write transaction.
class DocumentTransaction {
public:
  struct Stored {
    bool exists = false;
    std::shared_ptr<const Map> document; // shared with the store's cache: never changed
    int64_t revision = 0;
    int64_t version = 0; // versioned documents: the last version, also of a tombstone
    Map fieldVersions;   // versioned documents: field name -> version of its last change

    const Map &data() const;
  };

  Stored read(const DocumentPath &path);
  struct Written {
    int64_t revision = 0;
    int64_t version = 0; // versioned documents only
  };
  // Stores `data` as the whole document. A versioned document that changed takes the next
  // version of its owner's sequence, or `reserved` (the "version" field is the server's).
  // Writing what is stored already changes nothing.
  Written put(const DocumentPath &path, Map data, std::optional<int64_t> reserved = {});
  // A page keeps its measurement list one row a measurement, so that changing one measurement
  // rewrites neither the others nor the whole page. These work on that list by measurement uid
  // (the first entry with it).
  // The page as stored without its list (its "measurements" is null); cheaper than read().
  Stored readPageHead(const DocumentPath &page);
  // The measurement's "version" field as stored (null when it has none); none without the
  // measurement. Read without parsing the measurement.
  std::optional<Map> measurementVersion(const DocumentPath &page, const std::string &uid);
  // Replaces the measurement in place, or appends it; returns the JSON text stored.
  std::string putMeasurement(const DocumentPath &page, const std::string &uid,
                             const Map &measurement);
  // Removes the measurement, remembering the page version that removed it.
  void removeMeasurement(const DocumentPath &page, const std::string &uid, int64_t version);
  // The page version that last removed the measurement; none when none did.
  std::optional<int64_t> measurementDeletedAt(const DocumentPath &page, const std::string &uid);
  int64_t measurementCount(const DocumentPath &page);
  // Stores the page's other fields (`head`, as readPageHead gave them, changed) with its list
  // as the rows now hold it. `changedFields` are the fields it changed.
  Written putPageHead(const DocumentPath &page, Map head, int64_t reserved, const Stored &previous,
                      const std::vector<std::string> &changedFields);
  // Takes the next version of a user's sequence, for a put that must know it beforehand.
  int64_t reserveVersion(const std::string &uid) { return nextVersion(uid); }
  // Removes the document; a versioned one leaves a tombstone for the delta feeds.
  void remove(const DocumentPath &path);
  // Removes the document and every document below it outright, tombstones too: nothing of an
  // account's data stays once the account is deleted.
  void removeTree(const DocumentPath &root);
  // The server time of this transaction, as a timestamp value.
  const Map &serverTime() const { return m_serverTime; }

private:
  friend class DocumentStore;
  DocumentTransaction(DocumentStore &store, Map serverTime)
      : m_store(store), m_serverTime(std::move(serverTime)) {}
  int64_t nextVersion(const std::string &uid);
  int64_t nextRevision();
  // Before rows are deleted outright.
  void keepRevisionCounter();
  // `rowsKept`: a page whose list stays as its rows hold it.
  void store(const DocumentPath &path, Map data, int64_t revision, std::optional<int64_t> version,
             const Map &fieldVersions, bool exists, bool rowsKept = false);
  Written stamp(const DocumentPath &path, Map data, int64_t version, const Stored &previous,
                const std::vector<std::string> &changedFields, bool rowsKept);

  // Counts the rows `added` (or removed, when negative) to a page's known number.
  void addRows(const std::string &page, int64_t added);

  DocumentStore &m_store;
  Map m_serverTime;
  std::vector<std::string> m_written;
  // The page whose number of rows this transaction knows, with that number.
  std::optional<std::pair<std::string, int64_t>> m_rows;
};

// Throws CloudError("not-found") when the project `path` lies in (users/{uid}/projects/{p}),
// or the page it lies under (.../files/{g}), was deleted: a device that has not heard of the
// deletion yet must not keep filling it. A project or page never written is not deleted: a page
// added offline may have its documents arrive first.
void requireLiveOwners(DocumentTransaction &txn, const DocumentPath &path);

class DocumentStore {
public:
  explicit DocumentStore(CloudDatabase &db);

  DocumentSnapshot get(const DocumentPath &path);

  // Applies every write or none. Access rules are checked per write for `caller`; a read check
  // whose revision changed fails the whole commit with CloudError("aborted"); a document set or
  // updated below a page (its calculators) fails it as requireLiveOwners does. Returns the
  // revision of each written document (0 after a delete). A commit carrying a `commitId` the
  // caller already committed changes nothing and returns the revisions of that first commit.
  std::vector<int64_t> commit(const std::vector<DocumentWrite> &writes,
                              const std::vector<ReadCheck> &reads, const Caller &caller,
                              const std::optional<std::string> &commitId = std::nullopt);

  // Forgets commit ids past their 24 hours.
  void purgeExpired();

  // Existing documents of one collection (access is the caller's business), as the answer
  // {"documents": [snapshot maps]} in JSON text.
  std::string query(const DocumentQuery &query);
  // How SQLite answers `query`: the detail lines of its query plan.
  std::string queryPlan(const DocumentQuery &query);

  // The result map of a delta feed as JSON text: versioned documents of `collection` above
  // `sinceVersion`, ascending, at most `limit`, with "lastVersion".
  std::string deltaFeed(const DocumentPath &collection, int64_t sinceVersion, int64_t limit);

  // Runs `body(DocumentTransaction&)` in one write transaction, then tells the change observer
  // which documents it wrote. Throws what the body throws, or the batch's failed commit.
  template <typename F> auto transact(F &&body) {
    using Result = decltype(body(std::declval<DocumentTransaction &>()));
    if constexpr (std::is_void_v<Result>) {
      transactOnce(body);
    } else {
      // The result lives outside the hold: a hold whose batch fails to commit throws from its
      // destructor, and a result already made must still be destroyed then.
      std::optional<Result> result;
      transactOnce([&](DocumentTransaction &txn) { result.emplace(body(txn)); });
      return std::move(*result);
    }
  }

  // Jobs waiting for the database right now.
  int waitingJobs() const { return m_db.waitingJobs(); }

  // Called after each write transaction with the paths it wrote (also when it rolled back), under
  // the store's lock: it must return quickly. Set once, before the store is shared.
  using ChangeObserver = std::function<void(const std::vector<std::string> &paths)>;
  void setChangeObserver(ChangeObserver observer) { m_changed = std::move(observer); }

private:
  friend class DocumentTransaction;
  template <typename F> void transactOnce(F &&body) {
    auto lock = m_db.lock();
    DocumentTransaction txn(*this, timestampValue(DateTime::now()));
    struct Notify {
      DocumentStore &store;
      DocumentTransaction &txn;
      ~Notify() {
        if (store.m_changed && !txn.m_written.empty())
          store.m_changed(txn.m_written);
      }
    } notify{*this, txn};
    m_db.inTransaction([&] { body(txn); });
  }
  std::optional<std::vector<int64_t>> appliedCommit(const std::string &uid,
                                                    const std::string &commitId);
  void rememberCommit(const std::string &uid, const std::string &commitId,
                      const std::vector<int64_t> &revisions);

  // Parsed documents by path with the revision they were parsed at; a revision number is never
  // used twice, so an entry is either current or ignored. Guarded by the database lock.
  struct Cached {
    int64_t revision = 0;
    std::shared_ptr<const Map> data;
  };
  std::shared_ptr<const Map> parsed(const std::string &path, int64_t revision);
  Map measurementRows(const std::string &page);
  std::string assembledText(SqlConnection &connection, const std::string &page,
                            const std::string &headText);
  void remember(const std::string &path, int64_t revision, std::shared_ptr<const Map> data);
  // A page head as store() wrote it, for readPageHead(); its revision tells whether it is current.
  // With the number of the page's rows then, when the transaction knew it.
  struct CachedHead {
    DocumentTransaction::Stored head;
    std::optional<int64_t> rows;
  };
  void rememberHead(const std::string &page, CachedHead head);

  CloudDatabase &m_db;
  int64_t m_revision = 0;
  // The last version given per user, as far as known; under the database lock.
  std::unordered_map<std::string, int64_t> m_versions;
  std::unordered_map<std::string, Cached> m_cache;
  std::unordered_map<std::string, CachedHead> m_heads;
  ChangeObserver m_changed;
};

} // namespace tavrin
