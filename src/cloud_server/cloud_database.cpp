#include "cloud_server/cloud_database.h"

#include "support/private_files.h"

#include <stdexcept>

namespace tavrin {

namespace {

// Bounds of one batch: a release commits once the batch holds this many jobs or is this old.
constexpr int kMaxBatchJobs = 64;
constexpr auto kMaxBatchAge = std::chrono::milliseconds(5);

[[noreturn]] void fail(sqlite3 *db, std::string_view what) {
  throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

} // namespace

SqlStatement::SqlStatement(CloudDatabase &db, std::string_view sql) : m_db(db), m_sql(sql) {
  if (const auto it = db.m_statements.find(m_sql); it != db.m_statements.end()) {
    m_stmt = it->second;
    db.m_statements.erase(it);
    return;
  }
  if (sqlite3_prepare_v3(db.handle(), sql.data(), static_cast<int>(sql.size()),
                         SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
    fail(db.handle(), "prepare");
}

SqlStatement::~SqlStatement() {
  sqlite3_reset(m_stmt);
  sqlite3_clear_bindings(m_stmt);
  m_db.m_statements.emplace(std::move(m_sql), m_stmt);
}

SqlStatement &SqlStatement::bind(int index, std::string_view text) {
  if (sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK)
    fail(m_db.handle(), "bind");
  return *this;
}

SqlStatement &SqlStatement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
    fail(m_db.handle(), "bind");
  return *this;
}

SqlStatement &SqlStatement::bindReal(int index, double value) {
  if (sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK)
    fail(m_db.handle(), "bind");
  return *this;
}

SqlStatement &SqlStatement::bindNull(int index) {
  if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
    fail(m_db.handle(), "bind");
  return *this;
}

SqlStatement &SqlStatement::bind(int index, const std::optional<int64_t> &value) {
  return value ? bind(index, *value) : bindNull(index);
}

bool SqlStatement::step() {
  const int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  fail(m_db.handle(), "step");
}

void SqlStatement::run() {
  while (step()) {
  }
}

std::string SqlStatement::text(int column) const {
  const auto *bytes = sqlite3_column_text(m_stmt, column);
  return bytes ? std::string(reinterpret_cast<const char *>(bytes),
                             static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)))
               : std::string();
}

int64_t SqlStatement::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

bool SqlStatement::isNull(int column) const {
  return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

struct CloudDatabase::Batch {
  std::chrono::steady_clock::time_point opened;
  int jobs = 0;
  bool done = false;   // under m_doneMutex
  bool failed = false; // under m_doneMutex
};

CloudDatabase::Hold::Hold(CloudDatabase &db) : m_db(db) {
  ++db.m_waiting;
  db.m_mutex.lock();
  --db.m_waiting;
  try {
    // A failed statement can end the transaction behind our back (full disk, I/O error).
    if (db.m_batch && sqlite3_get_autocommit(db.m_db))
      db.finishBatch();
    if (!db.m_batch) {
      db.exec("BEGIN");
      db.m_batch = std::make_shared<Batch>(Batch{.opened = db.m_clock()});
    }
  } catch (...) {
    db.m_mutex.unlock();
    throw;
  }
  ++db.m_batch->jobs;
  m_batch = db.m_batch;
}

CloudDatabase::Hold::~Hold() noexcept(false) {
  const bool commit = m_db.m_waiting == 0 || m_batch->jobs >= kMaxBatchJobs ||
                      m_db.m_clock() - m_batch->opened >= kMaxBatchAge ||
                      sqlite3_get_autocommit(m_db.m_db);
  if (commit)
    m_db.finishBatch();
  m_db.m_mutex.unlock();
  std::unique_lock lock(m_db.m_doneMutex);
  m_db.m_done.wait(lock, [this] { return m_batch->done; });
  if (m_batch->failed && std::uncaught_exceptions() == m_exceptions)
    throw std::runtime_error("The write could not be committed");
}

void CloudDatabase::finishBatch() {
  bool failed = sqlite3_get_autocommit(m_db) != 0;
  if (!failed && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    failed = true;
    if (!sqlite3_get_autocommit(m_db))
      sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  const std::shared_ptr<Batch> batch = std::move(m_batch);
  {
    std::lock_guard lock(m_doneMutex);
    batch->done = true;
    batch->failed = failed;
  }
  m_done.notify_all();
}

void CloudDatabase::undoJob() {
  if (sqlite3_get_autocommit(m_db))
    return; // the whole batch is already lost
  exec("ROLLBACK TO job");
  exec("RELEASE job");
}

CloudDatabase::CloudDatabase(const std::filesystem::path &file) {
  makePrivateFile(file);
  if (sqlite3_open_v2(file.string().c_str(), &m_db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    sqlite3_close(m_db);
    throw std::runtime_error("cannot open " + file.string() + ": " + message);
  }
  exec("PRAGMA journal_mode=WAL");
  // A client forgets a write once it is answered: the answer must survive a power loss.
  exec("PRAGMA synchronous=FULL");
  exec("PRAGMA foreign_keys=ON");
}

CloudDatabase::~CloudDatabase() {
  for (const auto &[sql, stmt] : m_statements)
    sqlite3_finalize(stmt);
  sqlite3_close(m_db);
}

void CloudDatabase::exec(std::string_view sql) {
  char *error = nullptr;
  if (sqlite3_exec(m_db, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(std::string(sql.substr(0, 40)) + ": " + message);
  }
}

int64_t CloudDatabase::changes() const { return sqlite3_changes64(m_db); }

} // namespace tavrin
