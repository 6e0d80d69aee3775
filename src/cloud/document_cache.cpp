/*
 * Stores documents, query results and a queue of outgoing writes in one SQLite file, with maps
 * encoded as text columns. A write enters through enqueue(), is tied to a commit by setCommitId()
 * and leaves through settle(), which also stores the resulting documents. Document and query rows
 * are keyed by user, so a lookup sees one user's rows, while queuedWrites() returns the whole
 * queue. SQL failures after opening reach the caller as CloudException through the handler set in
 * the constructor.
 */
#include "cloud/document_cache.h"

#include "cloud/cloud_exception.h"
#include "support/private_files.h"
#include "support/sql_connection.h"

#include <QFile>

#include <sqlite3.h>

namespace tavrin {
namespace {

// A failure of the cache file: "resource-exhausted" on a full disk.
CloudException cacheError(const QString &what, const std::exception &error) {
  const auto *database = dynamic_cast<const DatabaseError *>(&error);
  // SQLite's extended codes keep the primary code in the low byte, so the mask catches every
  // variant: 778 & 0xff is 10, an I/O error, which is reported as "internal".
  const bool full = database && (database->code() & 0xff) == SQLITE_FULL;
  return CloudException("firestore", full ? "resource-exhausted" : "internal",
                        what + QString::fromUtf8(error.what()));
}

// Cached documents are the user's data: readable by the owner only.
std::unique_ptr<SqlConnection> openPrivately(const QString &file) {
  try {
    // This comes before SQLite opens the file, so the database is never created with default
    // permissions; SQLite gives its -wal and -shm files the permissions of the main file.
    makePrivateFile(file.toStdString());
    return std::make_unique<SqlConnection>(file.toStdString(),
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  } catch (const std::exception &error) {
    throw cacheError("Local cache cannot be opened: ", error);
  }
}

} // namespace

DocumentCache::DocumentCache(const QString &file) : m_db(openPrivately(file)) {
  m_db->setFailureHandler(
      [](const DatabaseError &error) { throw cacheError("Local cache: ", error); });
  m_db->exec("PRAGMA journal_mode=WAL");
  // In WAL mode NORMAL does not sync at each commit: a power cut may undo the latest commits but
  // leaves the database consistent.
  m_db->exec("PRAGMA synchronous=NORMAL");
  m_db->exec("CREATE TABLE IF NOT EXISTS documents (user TEXT NOT NULL, path TEXT NOT NULL, "
             "present INTEGER NOT NULL, revision INTEGER NOT NULL, data TEXT NOT NULL, "
             "PRIMARY KEY (user, path))");
  // AUTOINCREMENT keeps SQLite from reusing the ids of deleted rows, so an id held for a settled
  // write cannot come to mean a newer one, and id order is queue order.
  m_db->exec("CREATE TABLE IF NOT EXISTS queued_writes (id INTEGER PRIMARY KEY AUTOINCREMENT, "
             "user TEXT NOT NULL, write TEXT NOT NULL, commit_id TEXT)");
  // Files from before commit ids.
  if (!hasColumn("queued_writes", "commit_id"))
    m_db->exec("ALTER TABLE queued_writes ADD COLUMN commit_id TEXT");
  m_db->exec("CREATE TABLE IF NOT EXISTS query_results (user TEXT NOT NULL, query TEXT NOT NULL, "
             "paths TEXT NOT NULL, PRIMARY KEY (user, query))");
}

DocumentCache::~DocumentCache() = default;

// The table name is joined into the SQL text, so pass only literals. Column 1 of each table_info
// row is the column's name.
bool DocumentCache::hasColumn(const char *table, const char *column) {
  SqlStatement columns(*m_db, std::string("PRAGMA table_info(") + table + ")");
  while (columns.step())
    if (columns.view(1) == column)
      return true;
  return false;
}

// No value means that nothing is cached for the path; a row with present = 0 comes back as a
// document with exists == false, which is a known absence.
std::optional<CachedDocument> DocumentCache::document(const QString &user, const QString &path) {
  SqlStatement select(*m_db,
                      "SELECT present, revision, data FROM documents WHERE user=? AND path=?");
  select.bind(1, user.toStdString()).bind(2, path.toStdString());
  if (!select.step())
    return std::nullopt;
  return CachedDocument{select.integer(0) != 0, select.integer(1), parseMap(select.text(2))};
}

// Replaces the whole row without comparing revisions, so the caller decides which state is newer.
// It opens no transaction of its own, which lets settle() call it inside one.
void DocumentCache::putDocumentRow(const QString &user, const QString &path,
                                   const CachedDocument &document) {
  SqlStatement put(*m_db, "INSERT OR REPLACE INTO documents (user, path, present, revision, data) "
                          "VALUES (?, ?, ?, ?, ?)");
  put.bind(1, user.toStdString())
      .bind(2, path.toStdString())
      .bind(3, int64_t(document.exists))
      .bind(4, document.revision);
  put.bind(5, encodeMap(document.data)).run();
}

void DocumentCache::putDocument(const QString &user, const QString &path,
                                const CachedDocument &document) {
  putDocumentRow(user, path, document);
}

std::vector<QueuedWrite> DocumentCache::queuedWrites() {
  SqlStatement select(*m_db, "SELECT id, user, write, commit_id FROM queued_writes ORDER BY id");
  std::vector<QueuedWrite> writes;
  while (select.step())
    writes.push_back({select.integer(0), QString::fromStdString(select.text(1)),
                      CloudDocumentWrite::fromMap(parseMap(select.text(2))),
                      QString::fromStdString(select.text(3))});
  return writes;
}

qint64 DocumentCache::enqueue(const QString &user, const CloudDocumentWrite &write) {
  SqlStatement insert(*m_db, "INSERT INTO queued_writes (user, write) VALUES (?, ?)");
  insert.bind(1, user.toStdString()).bind(2, encodeMap(write.toMap())).run();
  return m_db->lastInsertId();
}

// NULLIF turns an empty id into NULL, the state of a freshly queued row, and stores any other id
// as given. The transaction marks all the writes of a commit or none.
void DocumentCache::setCommitId(const std::vector<qint64> &ids, const QString &commitId) {
  m_db->transaction([&] {
    SqlStatement mark(*m_db, "UPDATE queued_writes SET commit_id=NULLIF(?, '') WHERE id=?");
    for (const qint64 id : ids)
      mark.bind(1, commitId.toStdString()).bind(2, int64_t(id)).run();
  });
}

// Removal and storing share a transaction: otherwise an interruption between them could drop a
// write while the cache still shows the document without it. All documents are filed under the one
// `user`, so the ids should be that user's writes.
void DocumentCache::settle(const std::vector<qint64> &ids, const QString &user,
                           const std::vector<std::pair<QString, CachedDocument>> &documents) {
  m_db->transaction([&] {
    SqlStatement remove(*m_db, "DELETE FROM queued_writes WHERE id=?");
    for (const qint64 id : ids)
      remove.bind(1, int64_t(id)).run();
    for (const auto &[path, document] : documents)
      putDocumentRow(user, path, document);
  });
}

void DocumentCache::putQueryResult(const QString &user, const QString &query,
                                   const QStringList &paths) {
  // An empty result is stored as an empty array, so queryResult() can tell it from a query that
  // was never stored.
  Map list = Map::array();
  for (const QString &path : paths)
    list.push_back(path.toStdString());
  SqlStatement put(*m_db,
                   "INSERT OR REPLACE INTO query_results (user, query, paths) VALUES (?, ?, ?)");
  put.bind(1, user.toStdString()).bind(2, query.toStdString()).bind(3, encodeMap(list)).run();
}

std::optional<QStringList> DocumentCache::queryResult(const QString &user, const QString &query) {
  SqlStatement select(*m_db, "SELECT paths FROM query_results WHERE user=? AND query=?");
  select.bind(1, user.toStdString()).bind(2, query.toStdString());
  if (!select.step())
    return std::nullopt;
  QStringList paths;
  for (const Map &path : parseMap(select.text(0)))
    paths << QString::fromStdString(path.get<std::string>());
  return paths;
}

void DocumentCache::removeFile(const QString &file) {
  // The empty suffix is the database itself. A -wal file left behind would belong to the deleted
  // database, not to a new one of the same name. Files that do not exist are passed over.
  for (const char *suffix : {"", "-wal", "-shm"})
    QFile::remove(file + suffix);
}

} // namespace tavrin
