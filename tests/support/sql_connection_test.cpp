/*
 * Runs the SQLite wrapper against a real database file in a temporary folder. Statements are
 * prepared from text, bound by 1-based parameter, stepped row by row and read by 0-based column.
 * Failures pass through an optional handler before they reach the caller as exceptions, and a
 * transaction wraps a callback that either commits or leaves nothing behind.
 */
#include "support/sql_connection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace tavrin;

namespace {

struct Fixture {
  // Declared before the connection so that it is destroyed after it: the database is closed before
  // its folder is removed.
  QTemporaryDir dir;
  SqlConnection db{dir.filePath("t.sqlite").toStdString(),
                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE};
  Fixture() { db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE, size REAL)"); }
  int64_t rows() {
    SqlStatement count(db, "SELECT count(*) FROM t");
    // The count query yields exactly one row, which has to be stepped to before it can be read.
    count.step();
    return count.integer(0);
  }
};

} // namespace

TEST(SqlConnection, BindsStepsAndReadsEveryKind) {
  Fixture f;
  SqlStatement insert(f.db, "INSERT INTO t (id, name, size) VALUES (?, ?, ?)");
  insert.bind(1, int64_t{7}).bind(2, "seven").bindReal(3, 2.5).run();
  insert.bind(1, std::optional<int64_t>()).bind(2, "next").bindNull(3).run(); // run again
  // The second row was bound with no id, so SQLite gave it the largest id plus one: 7 + 1 = 8.
  EXPECT_EQ(f.db.lastInsertId(), 8);

  SqlStatement select(f.db, "SELECT id, name, size FROM t ORDER BY id");
  ASSERT_TRUE(select.step());
  EXPECT_EQ(select.integer(0), 7);
  EXPECT_EQ(select.text(1), "seven");
  EXPECT_EQ(select.view(1), "seven");
  EXPECT_DOUBLE_EQ(select.real(2), 2.5);
  ASSERT_TRUE(select.step());
  EXPECT_TRUE(select.isNull(2));
  // Null data is what tells an SQL NULL from an empty text in a view.
  EXPECT_EQ(select.view(2).data(), nullptr);
  EXPECT_FALSE(select.step());
}

TEST(SqlConnection, ASecondUseOfARunningStatementGetsItsOwn) {
  Fixture f;
  f.db.exec("INSERT INTO t (name) VALUES ('a'), ('b')");
  const char *sql = "SELECT name FROM t ORDER BY id";
  std::string seen;
  SqlStatement outer(f.db, sql);
  while (outer.step()) {
    // The outer statement with the same text is still in the middle of its rows. If both shared
    // one cursor, the inner loop would use up the outer one's rows and the four pairs below would
    // not come out.
    SqlStatement inner(f.db, sql);
    while (inner.step())
      seen += outer.text(0) + inner.text(0) + " ";
  }
  EXPECT_EQ(seen, "aa ab ba bb ");
  // Both are kept for reuse, reset: the next use starts from the first row.
  SqlStatement again(f.db, sql);
  ASSERT_TRUE(again.step());
  EXPECT_EQ(again.text(0), "a");
}

TEST(SqlConnection, FailuresCarryCodeAndTextThroughTheHandler) {
  Fixture f;
  f.db.exec("INSERT INTO t (name) VALUES ('a')");
  std::vector<int> told;
  // Records each code before the exception reaches the catch below.
  f.db.setFailureHandler([&](const DatabaseError &error) { told.push_back(error.code()); });
  struct Case {
    std::function<void()> run;
    int code;
    std::string text;
  };
  // The three cases fail at different points: while preparing, while stepping, and in exec, whose
  // text has no step name in front. The duplicate name reports the general SQLITE_CONSTRAINT, not
  // the extended code for uniqueness.
  const std::vector<Case> cases{
      {[&] { SqlStatement(f.db, "SELEC 1"); }, SQLITE_ERROR,
       "prepare: near \"SELEC\": syntax error"},
      {[&] { SqlStatement(f.db, "INSERT INTO t (name) VALUES ('a')").run(); }, SQLITE_CONSTRAINT,
       "step: UNIQUE constraint failed: t.name"},
      {[&] { f.db.exec("DROP TABLE missing"); }, SQLITE_ERROR, "no such table: missing"},
  };
  for (const Case &c : cases) {
    try {
      c.run();
      // Reached only when the call did not throw.
      ADD_FAILURE() << c.text;
    } catch (const DatabaseError &error) {
      EXPECT_EQ(error.code(), c.code);
      EXPECT_EQ(std::string(error.what()), c.text);
    }
  }
  // One entry per failure, in order, so no failure is reported twice.
  EXPECT_EQ(told, (std::vector<int>{SQLITE_ERROR, SQLITE_CONSTRAINT, SQLITE_ERROR}));

  // A handler may throw an error of its own instead.
  f.db.setFailureHandler([](const DatabaseError &) { throw std::logic_error("replaced"); });
  EXPECT_THROW(f.db.exec("DROP TABLE missing"), std::logic_error);
}

TEST(SqlConnection, ATransactionCommitsOrRollsBackWhole) {
  Fixture f;
  EXPECT_EQ(f.db.transaction([&] {
    f.db.exec("INSERT INTO t (name) VALUES ('kept')");
    return 1;
  }),
            1);
  // The first insert succeeds; the second repeats the committed name and breaks the UNIQUE rule.
  // The error must undo both and still reach the caller, which leaves the one row counted below.
  EXPECT_THROW(f.db.transaction([&] {
    f.db.exec("INSERT INTO t (name) VALUES ('lost')");
    f.db.exec("INSERT INTO t (name) VALUES ('kept')");
  }),
               DatabaseError);
  EXPECT_FALSE(f.db.transactionOpen());
  EXPECT_EQ(f.rows(), 1);
}
