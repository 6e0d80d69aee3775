// Query conditions on a collection's properties. Values are always bound as parameters; column
// names are checked against the collection's properties before any SQL is built.
#pragma once

#include "storage/stored_byte_enums.h"

#include <QString>

#include <string>
#include <vector>

namespace tavrin {

struct Condition {
  std::string sql;                   // with "?" placeholders and quoted column names
  std::vector<Map> args;             // bound in order
  std::vector<const char *> columns; // every column the condition names

  friend Condition operator&&(Condition a, Condition b);
  friend Condition operator||(Condition a, Condition b);
};

enum class Sort { ascending, descending };

// Text comparisons are case-sensitive unless said otherwise.
Condition textEqualTo(const char *column, const QString &value, bool caseSensitive = true);
// Case-insensitive containment (Unicode case folding).
Condition textContains(const char *column, const QString &value);
// The column holds one of `values` (none: no row).
Condition textAnyOf(const char *column, const std::vector<QString> &values);
Condition boolEqualTo(const char *column, bool value);
// A byte-coded enum property; a row written before the property existed holds the first value.
Condition enumByteEqualTo(const char *column, int64_t byte);
Condition isNotNull(const char *column);
// Strictly before `value`; rows without a date-time do not match.
Condition dateLessThan(const char *column, const DateTime &value);
template <stored::ByteEnum E> Condition enumEqualTo(const char *column, E value) {
  return enumByteEqualTo(column, static_cast<int64_t>(value));
}

} // namespace tavrin
