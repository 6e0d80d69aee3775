/*
 * Builds SQL conditions as text with "?" placeholders, the arguments to bind and the columns
 * named. The functions for single properties go through `single`, and `&&` and `||` merge two
 * conditions through `joined`. Placeholders are bound by position, so `args` has to stay in the
 * order in which the "?" marks appear in `sql`.
 */
#include "storage/query.h"

namespace tavrin {

namespace {

std::string quoted(const char *column) { return std::string("\"") + column + "\""; }

Condition single(const char *column, std::string sql, std::vector<Map> args = {}) {
  return {std::move(sql), std::move(args), {column}};
}

// The parentheses keep each side whole whatever operators it holds. The arguments of `a` go first
// because its placeholders do: `x = ?` and `y < ?` give `(x = ?) AND (y < ?)`.
Condition joined(Condition a, Condition b, const char *op) {
  Condition c;
  c.sql = "(" + a.sql + ") " + op + " (" + b.sql + ")";
  c.args = std::move(a.args);
  c.args.insert(c.args.end(), b.args.begin(), b.args.end());
  c.columns = std::move(a.columns);
  c.columns.insert(c.columns.end(), b.columns.begin(), b.columns.end());
  return c;
}

} // namespace

Condition operator&&(Condition a, Condition b) { return joined(std::move(a), std::move(b), "AND"); }
Condition operator||(Condition a, Condition b) { return joined(std::move(a), std::move(b), "OR"); }

Condition textEqualTo(const char *column, const QString &value, bool caseSensitive) {
  if (caseSensitive)
    return single(column, quoted(column) + " = ?", {value.toStdString()});
  return single(column, "tavrin_iequal(" + quoted(column) + ", ?)", {value.toStdString()});
}

Condition textContains(const char *column, const QString &value) {
  return single(column, "tavrin_icontains(" + quoted(column) + ", ?)", {value.toStdString()});
}

Condition textAnyOf(const char *column, const std::vector<QString> &values) {
  // With no values the condition is the constant 0, which is false for a row. Otherwise there is
  // one placeholder per value: three values give `IN (?,?,?)`.
  if (values.empty())
    return single(column, "0");
  std::string sql = quoted(column) + " IN (";
  std::vector<Map> args;
  for (size_t i = 0; i < values.size(); ++i) {
    sql += i ? ",?" : "?";
    args.emplace_back(values[i].toStdString());
  }
  return single(column, sql + ")", std::move(args));
}

Condition boolEqualTo(const char *column, bool value) {
  // A row written before the property existed holds null, which reads as false.
  return single(column, "coalesce(" + quoted(column) + ", 0) = ?", {value ? 1 : 0});
}

Condition enumByteEqualTo(const char *column, int64_t byte) {
  return single(column, "coalesce(" + quoted(column) + ", 0) = ?", {byte});
}

Condition isNotNull(const char *column) { return single(column, quoted(column) + " IS NOT NULL"); }

Condition dateLessThan(const char *column, const DateTime &value) {
  return single(column, quoted(column) + " < ?", {value.microsecondsSinceEpoch});
}

} // namespace tavrin
