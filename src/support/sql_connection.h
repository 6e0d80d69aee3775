// One SQLite layer for every folder that opens a database: a connection with its cache of
// prepared statements, statements that bind, step and read columns, transactions, and one error
// type that carries the engine's result code and text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrin {

// An error reported by the database engine (a broken unique key, the size limit, a damaged file).
class DatabaseError : public std::runtime_error {
public:
  DatabaseError(const std::string &message, int code) : std::runtime_error(message), m_code(code) {}
  int code() const { return m_code; } // the SQLite result code
private:
  int m_code;
};

// One open SQLite connection. Not shared between threads at once.
class SqlConnection {
public:
  // Opens `file` with SQLite's open flags. Throws DatabaseError.
  SqlConnection(const std::string &file, int flags);
  ~SqlConnection();
  SqlConnection(const SqlConnection &) = delete;
  SqlConnection &operator=(const SqlConnection &) = delete;

  sqlite3 *handle() const { return m_db; }
  // Told of every failure before it is thrown; it may throw an error of its own instead.
  void setFailureHandler(std::function<void(const DatabaseError &)> handler) {
    m_failureHandler = std::move(handler);
  }
  // Throws `error`, after the failure handler saw it.
  [[noreturn]] void fail(const DatabaseError &error) const;
  // Throws "<what>: <the engine's text>" with the result code `code`.
  [[noreturn]] void fail(int code, std::string_view what) const;

  // Runs one or more statements without parameters, prepared for this call only.
  void exec(const std::string &sql);
  // Runs a statement without parameters that recurs, prepared once.
  void run(std::string_view sql);
  int64_t changes() const;      // rows changed by the last statement
  int64_t lastInsertId() const; // id given to the last inserted row
  bool transactionOpen() const;
  // Rolls back the open transaction, if any; never throws.
  void rollback() noexcept;

  // Runs `body` between the statements `begin` and `end` (each skipped when empty) and returns
  // its result; when `body` or `end` throws, `undo` runs and the error passes on.
  template <typename F, typename U>
  auto bracketed(F &&body, std::string_view begin, std::string_view end, U &&undo) {
    if (!begin.empty())
      run(begin);
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        body();
        if (!end.empty())
          run(end);
      } else {
        auto result = body();
        if (!end.empty())
          run(end);
        return result;
      }
    } catch (...) {
      undo();
      throw;
    }
  }
  // Runs `body` as one write transaction: all of it is committed, or none when it throws.
  template <typename F> auto transaction(F &&body) {
    return bracketed(std::forward<F>(body), "BEGIN IMMEDIATE", "COMMIT", [this] { rollback(); });
  }

private:
  friend class SqlStatement;
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // Idle prepared statements by their text; a statement in use is taken out, so a second use
  // of the same text while the first runs prepares one of its own.
  using Statements = std::unordered_multimap<std::string, sqlite3_stmt *, Hash, std::equal_to<>>;

  sqlite3 *m_db = nullptr;
  Statements m_statements;
  std::function<void(const DatabaseError &)> m_failureHandler;
};

// A prepared statement, taken from its connection's cache by its text and given back (reset)
// when it goes out of scope. Binders take 1-based parameter indexes and return the statement
// for chaining; columns are 0-based.
class SqlStatement {
public:
  SqlStatement(SqlConnection &connection, std::string_view sql);
  ~SqlStatement();
  SqlStatement(const SqlStatement &) = delete;
  SqlStatement &operator=(const SqlStatement &) = delete;

  SqlStatement &bind(int index, std::string_view text); // copied
  // For a text that outlives the statement's run: SQLite reads it without a copy.
  SqlStatement &bindInPlace(int index, std::string_view text);
  SqlStatement &bind(int index, int64_t value);
  SqlStatement &bind(int index, const std::optional<int64_t> &value); // none binds NULL
  SqlStatement &bindReal(int index, double value);
  SqlStatement &bindNull(int index);

  // Steps once; true while a row is available.
  bool step();
  // Steps to completion (for statements without rows), ready to be bound and run again.
  void run();

  // The column's SQLite type (SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL).
  int type(int column) const;
  bool isNull(int column) const;
  int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  // The text in place, valid until the next step; null data for a NULL column.
  std::string_view view(int column) const;

private:
  SqlStatement &checked(int rc);

  SqlConnection &m_connection;
  sqlite3_stmt *m_stmt = nullptr;
  SqlConnection::Statements::node_type m_cached; // the cache's entry, when it came from there
  std::string m_sql;                             // else its text
};

} // namespace tavrin
