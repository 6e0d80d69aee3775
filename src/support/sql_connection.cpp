/*
 * Wraps an SQLite handle and its prepared statements. A SqlStatement takes an idle statement out
 * of its connection's m_statements or prepares one, binds and steps it, and its destructor gives
 * it back reset, so it must end before the connection does. Errors from prepare, bind, step and
 * exec pass through SqlConnection::fail, where the failure handler sees them first.
 */
#include "support/sql_connection.h"

#include <sqlite3.h>

namespace tavrin {

SqlConnection::SqlConnection(const std::string &file, int flags) {
  const int rc = sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr);
  // SQLite usually leaves a handle even when opening fails: it holds the message and must be
  // closed here, since a constructor that throws gets no destructor call.
  if (rc != SQLITE_OK) {
    const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    sqlite3_close(m_db);
    throw DatabaseError("cannot open " + file + ": " + message, rc);
  }
}

SqlConnection::~SqlConnection() {
  // sqlite3_close refuses while prepared statements remain, so the idle ones are finalized first.
  for (const auto &[sql, stmt] : m_statements)
    sqlite3_finalize(stmt);
  sqlite3_close(m_db);
}

void SqlConnection::fail(const DatabaseError &error) const {
  if (m_failureHandler)
    m_failureHandler(error);
  throw error;
}

void SqlConnection::fail(int code, std::string_view what) const {
  fail(DatabaseError(std::string(what) + ": " + sqlite3_errmsg(m_db), code));
}

void SqlConnection::exec(const std::string &sql) {
  char *error = nullptr;
  const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    fail(DatabaseError(message, rc));
  }
}

void SqlConnection::run(std::string_view sql) { SqlStatement(*this, sql).run(); }

int64_t SqlConnection::changes() const { return sqlite3_changes64(m_db); }

int64_t SqlConnection::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

bool SqlConnection::transactionOpen() const { return sqlite3_get_autocommit(m_db) == 0; }

void SqlConnection::rollback() noexcept {
  // SQLite may have rolled back by itself after some errors, and ROLLBACK without a transaction is
  // an error.
  if (transactionOpen())
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

SqlStatement::SqlStatement(SqlConnection &connection, std::string_view sql)
    : m_connection(connection) {
  auto &statements = connection.m_statements;
  if (const auto it = statements.find(sql); it != statements.end()) {
    // The extracted node keeps its key, so giving it back needs no new copy of the text.
    m_cached = statements.extract(it);
    m_stmt = m_cached.mapped();
    return;
  }
  m_sql = sql;
  const int rc = sqlite3_prepare_v3(connection.m_db, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
  if (rc != SQLITE_OK)
    connection.fail(rc, "prepare");
}

SqlStatement::~SqlStatement() {
  // Query texts vary with their conditions: past a bound, a statement is not kept for reuse.
  constexpr size_t kKeptStatements = 256;
  auto &statements = m_connection.m_statements;
  // With 255 idle statements this one is kept as the 256th; with 256 it is finalized instead.
  if (statements.size() >= kKeptStatements) {
    sqlite3_finalize(m_stmt);
    return;
  }
  sqlite3_reset(m_stmt);
  // Clearing also drops pointers set by bindInPlace, whose text may be gone before the statement
  // is used again.
  sqlite3_clear_bindings(m_stmt);
  if (m_cached)
    statements.insert(std::move(m_cached));
  else
    statements.emplace(std::move(m_sql), m_stmt);
}

SqlStatement &SqlStatement::checked(int rc) {
  if (rc != SQLITE_OK)
    m_connection.fail(rc, "bind");
  return *this;
}

SqlStatement &SqlStatement::bind(int index, std::string_view text) {
  return checked(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT));
}

SqlStatement &SqlStatement::bindInPlace(int index, std::string_view text) {
  return checked(
      sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC));
}

SqlStatement &SqlStatement::bind(int index, int64_t value) {
  return checked(sqlite3_bind_int64(m_stmt, index, value));
}

SqlStatement &SqlStatement::bind(int index, const std::optional<int64_t> &value) {
  return value ? bind(index, *value) : bindNull(index);
}

SqlStatement &SqlStatement::bindReal(int index, double value) {
  return checked(sqlite3_bind_double(m_stmt, index, value));
}

SqlStatement &SqlStatement::bindNull(int index) {
  return checked(sqlite3_bind_null(m_stmt, index));
}

bool SqlStatement::step() {
  const int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  m_connection.fail(rc, "step");
}

void SqlStatement::run() {
  while (step()) {
  }
  // Reset leaves the bindings in place, so a parameter not bound again keeps its value in the next
  // run.
  sqlite3_reset(m_stmt); // ready to be bound and run again
}

int SqlStatement::type(int column) const { return sqlite3_column_type(m_stmt, column); }

bool SqlStatement::isNull(int column) const { return type(column) == SQLITE_NULL; }

int64_t SqlStatement::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

double SqlStatement::real(int column) const { return sqlite3_column_double(m_stmt, column); }

std::string SqlStatement::text(int column) const { return std::string(view(column)); }

std::string_view SqlStatement::view(int column) const {
  // The text call comes first because it may convert the value, and the byte count must be that of
  // the converted text: integer 42 gives "42" and 2 bytes.
  const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
  if (!text)
    return {};
  return {text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))};
}

} // namespace tavrin
