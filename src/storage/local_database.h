// The local database: one SQLite file in the application-data directory holding the eight
// collections of the signed-in user's local copy. Writes run in serial, non-nesting write
// transactions; watchers hear of a change only after its transaction committed.
#pragma once

#include "storage/measurement_entity.h"
#include "storage/outbox_task_entity.h"
#include "storage/page_entity.h"
#include "storage/preferences_entity.h"
#include "storage/project_entity.h"
#include "storage/query.h"
#include "storage/sync_cursor_entity.h"
#include "support/sql_connection.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace tavrin {

class LocalDatabase;
template <stored::Stored T> class Collection;

namespace detail {
class Statement;
struct QueryPlan;
enum class Unreadable;
} // namespace detail

// A watcher of the database: emits `changed` after a committed write transaction that changed
// what it watches. Create watchers through a collection or a query.
class DatabaseWatcher : public QObject {
  Q_OBJECT
public:
  ~DatabaseWatcher() override;
  // Transactions started with this origin (see LocalDatabase::writeTxn) never make it emit, so a
  // component is not woken by its own writes.
  void ignoreWritesFrom(const void *origin) { m_ignoredOrigin = origin; }

signals:
  void changed();

protected:
  DatabaseWatcher(LocalDatabase *db, std::string table, bool fireImmediately, QObject *parent);
  // Whether what the watcher sees changed; called after a commit that touched its table.
  virtual bool refresh() = 0;
  LocalDatabase *database() const { return m_db; }

private:
  friend class LocalDatabase;
  void committed(const std::set<std::string> &tables, const void *origin);

  LocalDatabase *m_db;
  std::string m_table;
  const void *m_ignoredOrigin = nullptr;
};

// Emits after every committed transaction that changed a row of the collection.
class CollectionWatcher : public DatabaseWatcher {
  Q_OBJECT
public:
  CollectionWatcher(LocalDatabase *db, std::string table, bool fireImmediately, QObject *parent)
      : DatabaseWatcher(db, std::move(table), fireImmediately, parent) {}

protected:
  bool refresh() override { return true; }
};

// Re-runs its query after every committed transaction that touched the collection and emits
// only when the result differs from the last one it saw. It compares the rows' ids and content
// digests, so a large result is not read again to find out that nothing changed.
class QueryWatcherBase : public DatabaseWatcher {
  Q_OBJECT
protected:
  QueryWatcherBase(LocalDatabase *db, detail::QueryPlan plan, bool fireImmediately,
                   QObject *parent);
  ~QueryWatcherBase() override;
  bool refresh() override;
  const detail::QueryPlan &plan() const { return *m_plan; }

private:
  std::vector<std::pair<int64_t, int64_t>> fingerprint() const;

  std::unique_ptr<detail::QueryPlan> m_plan;
  std::vector<std::pair<int64_t, int64_t>> m_fingerprint;
};

template <stored::Stored T> class QueryWatcher : public QueryWatcherBase {
public:
  QueryWatcher(LocalDatabase *db, detail::QueryPlan plan, bool fireImmediately, QObject *parent);
  // The query's current result, without the rows that cannot be read.
  std::vector<T> results() const;
};

class LocalDatabase {
public:
  // Bumped with every change of the stored layout (a property or a collection added): a file of
  // this version holding a column this version does not know is damaged, and a newer file is
  // refused by an older version instead of being taken for damaged.
  static constexpr int kSchemaVersion = 1;
  static constexpr int64_t kSizeLimitBytes = 1024LL * 1024 * 1024;
  static constexpr const char *kFileName = "default.sqlite";
  // Beside the file once damage was met while it was open; the next opening checks it whole.
  static constexpr const char *kDamageMarkSuffix = ".damage-seen";

  // Opens (creating when needed) the database file in `directory`; a file already in this
  // version's layout is not written. Throws DatabaseError, before writing anything, for a file of
  // a newer schema, one that fails SQLite's quick check (its full check after damage was met) or
  // one holding a column that no version wrote.
  static std::unique_ptr<LocalDatabase> open(const QString &directory);
  ~LocalDatabase();
  LocalDatabase(const LocalDatabase &) = delete;
  LocalDatabase &operator=(const LocalDatabase &) = delete;

  QString path() const { return m_path; }
  // Whether open() found no file, or an empty one, and so started an empty database.
  bool createdFresh() const { return m_createdFresh; }
  // Told (before the error is thrown) of every failure that says the file is damaged, so the
  // application can offer a repair. Must not throw. From the first such failure on, no write
  // transaction starts or commits (each throws DatabaseError) and closing leaves the file and its
  // log as they are.
  void setDamageHandler(std::function<void(const DatabaseError &)> handler) {
    m_damageHandler = std::move(handler);
  }

  Collection<ProjectEntity> projectEntitys();
  Collection<PageEntity> pageEntitys();
  Collection<ScaleEntity> scaleEntitys();
  Collection<OutboxTaskEntity> outboxTaskEntitys();
  Collection<UserStatsEntity> userStatsEntitys();
  Collection<PreferencesEntity> preferencesEntitys();
  Collection<SyncCursorEntity> syncCursorEntitys();
  Collection<PerimeterPricingEntity> perimeterPricingEntitys();

  // Runs `body` as one write transaction and returns its result. When `body` throws, every
  // write of it is rolled back and the error passes on; otherwise watchers are told after the
  // commit. Transactions never nest: starting one inside another throws std::logic_error.
  // `origin` tags the transaction for DatabaseWatcher::ignoreWritesFrom.
  template <typename F> auto writeTxn(F &&body, const void *origin = nullptr) {
    beginWrite(origin);
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        body();
        commitWrite();
      } else {
        auto result = body();
        commitWrite();
        return result;
      }
    } catch (...) {
      rollbackWrite();
      throw;
    }
  }
  bool inWriteTxn() const { return m_inWriteTxn; }

  // Clears the signed-in user's local state in one write transaction: outbox tasks, pages,
  // projects, measurements, scales, preferences and statistics, in that order. Sync cursors and
  // perimeter-pricing rows stay: their keys carry the user id.
  void purgeLocalState();
  // Copies the whole database into `file`, a new file readable only by the owner; throws, keeping
  // it, when a file of that name is there.
  void parkLocalState(const QString &file);
  // Replaces the local state by the one parked in `file`, in one write transaction, column by
  // column name after bringing the file to this version's layout. Throws, changing nothing, when
  // the file cannot be read or is of a newer version.
  void restoreLocalState(const QString &file);

  // --- used by collections, queries and watchers
  SqlConnection &connection() { return m_connection; }
  // Throws `error`, after the damage handler saw it when it says the file is damaged.
  [[noreturn]] void raise(const DatabaseError &error) const { m_connection.fail(error); }
  void requireWriteTxn() const;
  void touched(const std::string &table);
  void exec(const std::string &sql) { m_connection.exec(sql); }
  int64_t changes() const { return m_connection.changes(); }
  int64_t lastInsertId() const { return m_connection.lastInsertId(); }
  // Texts of embedded records being written: kept between writes, so a save of a large page
  // neither allocates nor faults in fresh memory.
  std::vector<std::string> &writeBuffers() { return m_writeBuffers; }

private:
  friend class DatabaseWatcher;
  explicit LocalDatabase(QString path);
  void createSchema();
  void checkIntegrity();
  // What opening must change to bring the file to this version's layout; throws DatabaseError,
  // changing nothing, when the file holds what no version wrote.
  std::vector<std::string> layoutChanges();
  template <stored::Stored T> void collectionChanges(std::vector<std::string> &out);
  void refuseWritesOnceDamaged() const;
  void beginWrite(const void *origin);
  void commitWrite();
  void rollbackWrite();

  QString m_path;
  SqlConnection m_connection;
  bool m_inWriteTxn = false;
  const void *m_origin = nullptr;
  std::set<std::string> m_touched;
  std::vector<DatabaseWatcher *> m_watchers;
  std::vector<std::string> m_writeBuffers;
  std::function<void(const DatabaseError &)> m_damageHandler;
  bool m_createdFresh = false;
  bool m_opened = false;
  bool m_damageSeen = false;
};

// A query over one collection: and-ed conditions, one sort and a limit. Without a sort, rows
// come in the order they were first written.
template <stored::Stored T> class Query {
public:
  explicit Query(LocalDatabase *db);
  Query(const Query &other);
  Query(Query &&other) noexcept;
  Query &operator=(const Query &other);
  Query &operator=(Query &&other) noexcept;
  ~Query();

  Query &filter(const Condition &condition);
  Query &sortBy(const char *column, Sort order = Sort::ascending);
  Query &limit(int64_t count);
  // Reads `property` as missing, for lists that do not show it (a page list reads no
  // measurements). The rows are read only: writing one back would store the property empty.
  Query &without(const char *property) requires requires(T record) { record.leftOut; };

  // Rows that cannot be read are logged and left out (they stay stored).
  std::vector<T> findAll() const;
  // Throws CorruptRecordError when the first matching row cannot be read.
  std::optional<T> findFirst() const;
  // As findFirst, but a list whose text is as this database wrote it is decoded only when first
  // read (and throws then): for a row whose lists are replaced or written back unread.
  std::optional<T> findFirstKeepingListsUnread() const;
  int64_t count() const;
  // The digest each row's `property` (a list read when first used) was last written with, by the
  // row's unique key; rows whose text carries none are left out. A list that keeps what it made
  // of each row's list reads again, whole, only the rows whose digest changed. Answers what it
  // read before a damaged part of the file.
  QHash<QString, uint64_t> storedDigests(const char *property) const;
  // Inside a write transaction; returns the number of rows removed.
  int64_t deleteAll() const;
  bool deleteFirst() const;

  // A watcher that keeps the result and emits when it changed; `fireImmediately` also emits
  // once right after subscription (queued, so the caller can connect first).
  QueryWatcher<T> *watch(QObject *parent, bool fireImmediately = false) const;

private:
  std::optional<T> findFirst(detail::Unreadable unreadable) const;

  LocalDatabase *m_db;
  std::unique_ptr<detail::QueryPlan> m_plan;
};

// One collection of the database. Writes run inside a write transaction.
template <stored::Stored T> class Collection {
public:
  explicit Collection(LocalDatabase *db) : m_db(db) {}

  std::optional<T> get(int64_t id) const;
  // Inserts a new record (assigning its id) or replaces the row with the record's id. Fails
  // with DatabaseError when another row holds the same unique key, unless the collection's
  // puts replace by key.
  void put(T &record) const;
  void putAll(std::vector<T> &records) const;
  // Writes the record in place of the row with the same unique key, under that row's id.
  void putByKey(T &record) const;
  std::optional<T> getByKey(const QString &key) const;
  // As getByKey, with lists decoded when first read (Query::findFirstKeepingListsUnread).
  std::optional<T> getByKeyKeepingListsUnread(const QString &key) const;
  bool deleteByKey(const QString &key) const;
  bool deleteById(int64_t id) const;
  void clear() const;
  int64_t count() const;

  // The whole collection, to filter, sort and limit.
  Query<T> query() const;
  Query<T> where(const Condition &condition) const;

  // Emits after every committed transaction that changed a row of the collection.
  CollectionWatcher *watchLazy(QObject *parent, bool fireImmediately = false) const;

private:
  static Condition idEqualTo(int64_t id);
  static QString keyOf(const T &record);
  void adoptIdOfKey(T &record) const;
  // Per property: whether it is indexed and its stored value equals the record's. Setting an
  // indexed column, even to its own value, rewrites its index entries. Null when no row has the
  // record's id.
  std::optional<std::vector<bool>> unchangedIndexedFields(const T &record) const;
  std::optional<int64_t> idOfKey(const QString &key) const;
  void write(T &record) const;

  LocalDatabase *m_db;
};

// Built once, in local_database_collections.cpp, for each collection.
extern template class Query<ProjectEntity>;
extern template class Query<PageEntity>;
extern template class Query<ScaleEntity>;
extern template class Query<OutboxTaskEntity>;
extern template class Query<UserStatsEntity>;
extern template class Query<PreferencesEntity>;
extern template class Query<SyncCursorEntity>;
extern template class Query<PerimeterPricingEntity>;
extern template class Collection<ProjectEntity>;
extern template class Collection<PageEntity>;
extern template class Collection<ScaleEntity>;
extern template class Collection<OutboxTaskEntity>;
extern template class Collection<UserStatsEntity>;
extern template class Collection<PreferencesEntity>;
extern template class Collection<SyncCursorEntity>;
extern template class Collection<PerimeterPricingEntity>;
extern template class QueryWatcher<ProjectEntity>;
extern template class QueryWatcher<PageEntity>;
extern template class QueryWatcher<ScaleEntity>;
extern template class QueryWatcher<OutboxTaskEntity>;
extern template class QueryWatcher<UserStatsEntity>;
extern template class QueryWatcher<PreferencesEntity>;
extern template class QueryWatcher<SyncCursorEntity>;
extern template class QueryWatcher<PerimeterPricingEntity>;

} // namespace tavrin
