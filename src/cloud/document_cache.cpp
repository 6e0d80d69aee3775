#include "cloud/document_cache.h"

#include "cloud/cloud_exception.h"
#include "support/private_files.h"

#include <QFile>

#include <sqlite3.h>

namespace tavrin {
namespace {

[[noreturn]] void fail(sqlite3 *db, const char *what) {
  throw CloudException("firestore", "internal",
                       QStringLiteral("Local cache: %1: %2").arg(what, sqlite3_errmsg(db)));
}

} // namespace

class DocumentCache::Statement {
public:
  Statement(sqlite3 *db, const char *sql) : m_db(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
      fail(db, "prepare");
  }
  ~Statement() { sqlite3_finalize(m_stmt); }
  Statement &bind(int index, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(m_stmt, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
    return *this;
  }
  Statement &bind(int index, const std::string &text) {
    sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement &bind(int index, int64_t value) {
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
  }
  // True while there is a row.
  bool step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      fail(m_db, "step");
    return rc == SQLITE_ROW;
  }
  void run() {
    step();
    sqlite3_reset(m_stmt);
  }
  int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
  std::string text(int column) const {
    const auto *chars = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return chars ? std::string(chars, sqlite3_column_bytes(m_stmt, column)) : std::string();
  }

private:
  sqlite3 *m_db;
  sqlite3_stmt *m_stmt = nullptr;
};

DocumentCache::DocumentCache(const QString &file) {
  // Cached documents are the user's data: readable by the owner only.
  try {
    makePrivateFile(file.toStdString());
  } catch (const std::exception &error) {
    throw CloudException("firestore", "internal",
                         QStringLiteral("Local cache cannot be opened: %1").arg(error.what()));
  }
  if (sqlite3_open(file.toUtf8().constData(), &m_db) != SQLITE_OK) {
    const QString why = sqlite3_errmsg(m_db);
    sqlite3_close(m_db);
    throw CloudException("firestore", "internal", "Local cache cannot be opened: " + why);
  }
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  exec("CREATE TABLE IF NOT EXISTS documents (user TEXT NOT NULL, path TEXT NOT NULL, "
       "present INTEGER NOT NULL, revision INTEGER NOT NULL, data TEXT NOT NULL, "
       "PRIMARY KEY (user, path))");
  exec("CREATE TABLE IF NOT EXISTS queued_writes (id INTEGER PRIMARY KEY AUTOINCREMENT, "
       "user TEXT NOT NULL, write TEXT NOT NULL, commit_id TEXT)");
  // Files from before commit ids.
  if (!hasColumn("queued_writes", "commit_id"))
    exec("ALTER TABLE queued_writes ADD COLUMN commit_id TEXT");
  exec("CREATE TABLE IF NOT EXISTS query_results (user TEXT NOT NULL, query TEXT NOT NULL, "
       "paths TEXT NOT NULL, PRIMARY KEY (user, query))");
}

DocumentCache::~DocumentCache() { sqlite3_close(m_db); }

void DocumentCache::exec(const char *sql) {
  if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    fail(m_db, sql);
}

bool DocumentCache::hasColumn(const char *table, const char *column) {
  Statement columns(m_db, (std::string("PRAGMA table_info(") + table + ")").c_str());
  while (columns.step())
    if (columns.text(1) == column)
      return true;
  return false;
}

std::optional<CachedDocument> DocumentCache::document(const QString &user, const QString &path) {
  Statement select(m_db, "SELECT present, revision, data FROM documents WHERE user=? AND path=?");
  select.bind(1, user).bind(2, path);
  if (!select.step())
    return std::nullopt;
  return CachedDocument{select.integer(0) != 0, select.integer(1), parseMap(select.text(2))};
}

void DocumentCache::putDocumentRow(const QString &user, const QString &path,
                                   const CachedDocument &document) {
  Statement put(m_db, "INSERT OR REPLACE INTO documents (user, path, present, revision, data) "
                      "VALUES (?, ?, ?, ?, ?)");
  put.bind(1, user).bind(2, path).bind(3, int64_t(document.exists)).bind(4, document.revision);
  put.bind(5, encodeMap(document.data)).run();
}

void DocumentCache::putDocument(const QString &user, const QString &path,
                                const CachedDocument &document) {
  putDocumentRow(user, path, document);
}

std::vector<QueuedWrite> DocumentCache::queuedWrites() {
  Statement select(m_db, "SELECT id, user, write, commit_id FROM queued_writes ORDER BY id");
  std::vector<QueuedWrite> writes;
  while (select.step())
    writes.push_back({select.integer(0), QString::fromStdString(select.text(1)),
                      CloudDocumentWrite::fromMap(parseMap(select.text(2))),
                      QString::fromStdString(select.text(3))});
  return writes;
}

qint64 DocumentCache::enqueue(const QString &user, const CloudDocumentWrite &write) {
  Statement insert(m_db, "INSERT INTO queued_writes (user, write) VALUES (?, ?)");
  insert.bind(1, user).bind(2, encodeMap(write.toMap())).run();
  return sqlite3_last_insert_rowid(m_db);
}

void DocumentCache::transact(const std::function<void()> &work) {
  exec("BEGIN IMMEDIATE");
  try {
    work();
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void DocumentCache::setCommitId(const std::vector<qint64> &ids, const QString &commitId) {
  transact([&] {
    Statement mark(m_db, "UPDATE queued_writes SET commit_id=NULLIF(?, '') WHERE id=?");
    for (const qint64 id : ids)
      mark.bind(1, commitId).bind(2, int64_t(id)).run();
  });
}

void DocumentCache::settle(const std::vector<qint64> &ids, const QString &user,
                           const std::vector<std::pair<QString, CachedDocument>> &documents) {
  transact([&] {
    Statement remove(m_db, "DELETE FROM queued_writes WHERE id=?");
    for (const qint64 id : ids)
      remove.bind(1, int64_t(id)).run();
    for (const auto &[path, document] : documents)
      putDocumentRow(user, path, document);
  });
}

void DocumentCache::putQueryResult(const QString &user, const QString &query,
                                   const QStringList &paths) {
  Map list = Map::array();
  for (const QString &path : paths)
    list.push_back(path.toStdString());
  Statement put(m_db, "INSERT OR REPLACE INTO query_results (user, query, paths) VALUES (?, ?, ?)");
  put.bind(1, user).bind(2, query).bind(3, encodeMap(list)).run();
}

std::optional<QStringList> DocumentCache::queryResult(const QString &user, const QString &query) {
  Statement select(m_db, "SELECT paths FROM query_results WHERE user=? AND query=?");
  select.bind(1, user).bind(2, query);
  if (!select.step())
    return std::nullopt;
  QStringList paths;
  for (const Map &path : parseMap(select.text(0)))
    paths << QString::fromStdString(path.get<std::string>());
  return paths;
}

void DocumentCache::removeFile(const QString &file) {
  for (const char *suffix : {"", "-wal", "-shm"})
    QFile::remove(file + suffix);
}

} // namespace tavrin
