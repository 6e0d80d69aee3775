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

SqlStatement::SqlStatement(CloudDatabase &db, std::string_view sql)
    : SqlStatement(db.m_writer, sql) {}

SqlStatement::SqlStatement(SqlConnection &connection, std::string_view sql)
    : m_connection(connection), m_sql(sql) {
  auto &statements = connection.statements;
  if (const auto it = statements.find(m_sql); it != statements.end()) {
    m_stmt = it->second;
    statements.erase(it);
    return;
  }
  if (sqlite3_prepare_v3(connection.db, sql.data(), static_cast<int>(sql.size()),
                         SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
    fail(connection.db, "prepare");
}

SqlStatement::~SqlStatement() {
  // Query texts vary with their fields: past a bound, a statement is not kept for reuse.
  constexpr size_t kKeptStatements = 256;
  if (m_connection.statements.size() >= kKeptStatements) {
    sqlite3_finalize(m_stmt);
    return;
  }
  sqlite3_reset(m_stmt);
  sqlite3_clear_bindings(m_stmt);
  m_connection.statements.emplace(std::move(m_sql), m_stmt);
}

SqlStatement &SqlStatement::bind(int index, std::string_view text) {
  if (sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK)
    fail(m_connection.db, "bind");
  return *this;
}

SqlStatement &SqlStatement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
    fail(m_connection.db, "bind");
  return *this;
}

SqlStatement &SqlStatement::bindReal(int index, double value) {
  if (sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK)
    fail(m_connection.db, "bind");
  return *this;
}

SqlStatement &SqlStatement::bindNull(int index) {
  if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
    fail(m_connection.db, "bind");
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
  fail(m_connection.db, "step");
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
  std::vector<std::function<void()>> ended;
  bool done = false;   // under m_doneMutex
  bool failed = false; // under m_doneMutex
};

CloudDatabase::Hold::Hold(CloudDatabase &db) : m_db(db) {
  ++db.m_waiting;
  db.m_mutex.lock();
  --db.m_waiting;
  try {
    // A failed statement can end the transaction behind our back (full disk, I/O error).
    if (db.m_batch && sqlite3_get_autocommit(db.m_writer.db))
      db.finishBatch();
    if (!db.m_batch) {
      db.run("BEGIN");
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
                      sqlite3_get_autocommit(m_db.m_writer.db);
  if (commit)
    m_db.finishBatch();
  m_db.m_mutex.unlock();
  std::unique_lock lock(m_db.m_doneMutex);
  m_db.m_done.wait(lock, [this] { return m_batch->done; });
  if (m_batch->failed && std::uncaught_exceptions() == m_exceptions)
    throw std::runtime_error("The write could not be committed");
}

void CloudDatabase::finishBatch() {
  bool failed = sqlite3_get_autocommit(m_writer.db) != 0;
  if (!failed) {
    try {
      run("COMMIT");
    } catch (const std::exception &) {
      failed = true;
      if (!sqlite3_get_autocommit(m_writer.db))
        sqlite3_exec(m_writer.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  const std::shared_ptr<Batch> batch = std::move(m_batch);
  for (const auto &callback : batch->ended)
    callback();
  {
    std::lock_guard lock(m_doneMutex);
    batch->done = true;
    batch->failed = failed;
  }
  m_done.notify_all();
}

void CloudDatabase::undoJob() {
  if (sqlite3_get_autocommit(m_writer.db))
    return; // the whole batch is already lost
  run("ROLLBACK TO job");
  run("RELEASE job");
}

CloudDatabase::CloudDatabase(const std::filesystem::path &file) : m_file(file) {
  makePrivateFile(file);
  open(m_writer, file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  try {
    exec("PRAGMA journal_mode=WAL");
    // A client forgets a write once it is answered: the answer must survive a power loss.
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
  } catch (...) {
    close(m_writer);
    throw;
  }
}

CloudDatabase::~CloudDatabase() {
  for (const auto &reader : m_readers)
    close(*reader);
  close(m_writer);
}

CloudDatabase::ReadHold CloudDatabase::read() {
  {
    std::lock_guard lock(m_readMutex);
    if (!m_readers.empty()) {
      std::unique_ptr<SqlConnection> reader = std::move(m_readers.back());
      m_readers.pop_back();
      return ReadHold(*this, std::move(reader));
    }
  }
  // In WAL mode a reader sees the last commit while a batch is open on the writer.
  auto reader = std::make_unique<SqlConnection>();
  open(*reader, m_file, SQLITE_OPEN_READONLY);
  return ReadHold(*this, std::move(reader));
}

void CloudDatabase::ReadHold::keepSnapshot() { SqlStatement(*m_connection, "BEGIN").run(); }

CloudDatabase::ReadHold::~ReadHold() {
  if (!sqlite3_get_autocommit(m_connection->db))
    sqlite3_exec(m_connection->db, "COMMIT", nullptr, nullptr, nullptr);
  std::lock_guard lock(m_db.m_readMutex);
  m_db.m_readers.push_back(std::move(m_connection));
}

void CloudDatabase::open(SqlConnection &connection, const std::filesystem::path &file, int flags) {
  if (sqlite3_open_v2(file.string().c_str(), &connection.db, flags | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string message = connection.db ? sqlite3_errmsg(connection.db) : "out of memory";
    sqlite3_close(connection.db);
    connection.db = nullptr;
    throw std::runtime_error("cannot open " + file.string() + ": " + message);
  }
}

void CloudDatabase::close(SqlConnection &connection) {
  for (const auto &[sql, stmt] : connection.statements)
    sqlite3_finalize(stmt);
  connection.statements.clear();
  sqlite3_close(connection.db);
  connection.db = nullptr;
}

void CloudDatabase::exec(std::string_view sql) {
  char *error = nullptr;
  if (sqlite3_exec(m_writer.db, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(std::string(sql.substr(0, 40)) + ": " + message);
  }
}

void CloudDatabase::run(std::string_view sql) { SqlStatement(*this, sql).run(); }

void CloudDatabase::onBatchEnd(std::function<void()> callback) {
  m_batch->ended.push_back(std::move(callback));
}

int64_t CloudDatabase::changes() const { return sqlite3_changes64(m_writer.db); }

} // namespace tavrin
