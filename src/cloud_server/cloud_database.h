// The back end's one SQLite database: a connection shared by every component, used under a lock,
// with small helpers for prepared statements and write transactions.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace tavrin {

class CloudDatabase;

// A prepared statement, taken from the database's cache of statements by their text and given
// back (reset) when it goes out of scope.
class SqlStatement {
public:
  SqlStatement(CloudDatabase &db, std::string_view sql);
  ~SqlStatement();
  SqlStatement(const SqlStatement &) = delete;
  SqlStatement &operator=(const SqlStatement &) = delete;

  // Binders take 1-based parameter indexes and return the statement for chaining.
  SqlStatement &bind(int index, std::string_view text);
  SqlStatement &bind(int index, int64_t value);
  SqlStatement &bindNull(int index);
  SqlStatement &bind(int index, const std::optional<int64_t> &value);

  // Steps once; true while a row is available.
  bool step();
  // Steps to completion (for statements without rows).
  void run();

  std::string text(int column) const;
  int64_t integer(int column) const;
  bool isNull(int column) const;

private:
  CloudDatabase &m_db;
  std::string m_sql;
  sqlite3_stmt *m_stmt = nullptr;
};

class CloudDatabase {
public:
  explicit CloudDatabase(const std::filesystem::path &file);
  ~CloudDatabase();
  CloudDatabase(const CloudDatabase &) = delete;
  CloudDatabase &operator=(const CloudDatabase &) = delete;

  // Every use of the connection holds this lock.
  std::unique_lock<std::mutex> lock() { return std::unique_lock(m_mutex); }
  sqlite3 *handle() const { return m_db; }
  void exec(std::string_view sql);
  int64_t changes() const;

  // Runs `body` in one write transaction (the caller holds the lock); rolls back when it throws.
  template <typename F> auto inTransaction(F &&body) {
    exec("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(body())>) {
        body();
        exec("COMMIT");
      } else {
        auto result = body();
        exec("COMMIT");
        return result;
      }
    } catch (...) {
      exec("ROLLBACK");
      throw;
    }
  }

private:
  friend class SqlStatement;
  sqlite3 *m_db = nullptr;
  std::mutex m_mutex;
  // Idle prepared statements by their text; used under the lock.
  std::unordered_multimap<std::string, sqlite3_stmt *> m_statements;
};

} // namespace tavrin
