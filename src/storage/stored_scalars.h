// Stored values of the scalar kinds: how integers, floats, booleans, texts, date-times and
// lists of texts become a column's stored value or a member of an embedded record's JSON object,
// and what a stored record that lacks the property reads as.
#pragma once

#include "storage/stored_enums.h"
#include "storage/stored_json.h"
#include "support/date_time.h"
#include "support/json_map.h"
#include "support/key_writer.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavrin {

// The id of a record never written: its first put assigns one.
inline constexpr int64_t kNewRecordId = std::numeric_limits<int64_t>::min();

// A record written while a required property was never set; nothing was stored.
class MissingPropertyError : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

namespace stored {

// Column type in the table; embedded records and lists are JSON text.
enum class ColumnKind { integer, real, text, json };

// Text that is set, even when empty (a null QString marks a required text never set).
inline QString setText(const std::string &utf8) {
  return utf8.empty() ? QString(QLatin1StringView("")) : QString::fromStdString(utf8);
}

[[noreturn]] void wrongStoredKind(const char *expected, const Map &value);

// --- 64-bit integers; the smallest value is the null marker of an optional one.
inline ColumnKind columnKind(const int64_t *) { return ColumnKind::integer; }
inline Map toStored(int64_t v) { return v; }
void fromStored(const Map *v, int64_t &out);
inline ColumnKind columnKind(const std::optional<int64_t> *) { return ColumnKind::integer; }
Map toStored(const std::optional<int64_t> &v);
void fromStored(const Map *v, std::optional<int64_t> &out);

// --- 64-bit floats; NaN is the null marker of an optional one and reads back for a missing
// plain one. Infinities are kept as the texts "Infinity" and "-Infinity".
inline ColumnKind columnKind(const double *) { return ColumnKind::real; }
Map toStored(double v);
void fromStored(const Map *v, double &out);
inline ColumnKind columnKind(const std::optional<double> *) { return ColumnKind::real; }
Map toStored(const std::optional<double> &v);
void fromStored(const Map *v, std::optional<double> &out);

// --- booleans (stored as 0 or 1).
inline ColumnKind columnKind(const bool *) { return ColumnKind::integer; }
inline Map toStored(bool v) { return v; }
void fromStored(const Map *v, bool &out);

// --- texts; an empty optional text stays empty, apart from absence.
inline ColumnKind columnKind(const QString *) { return ColumnKind::text; }
inline Map toStored(const QString &v) { return v.toStdString(); }
void fromStored(const Map *v, QString &out);
inline ColumnKind columnKind(const std::optional<QString> *) { return ColumnKind::text; }
Map toStored(const std::optional<QString> &v);
void fromStored(const Map *v, std::optional<QString> &out);

// --- date-times: microseconds since the epoch, UTC; read back as local time.
inline ColumnKind columnKind(const DateTime *) { return ColumnKind::integer; }
inline Map toStored(const DateTime &v) { return v.microsecondsSinceEpoch; }
void fromStored(const Map *v, DateTime &out);
inline ColumnKind columnKind(const std::optional<DateTime> *) { return ColumnKind::integer; }
Map toStored(const std::optional<DateTime> &v);
void fromStored(const Map *v, std::optional<DateTime> &out);

// --- lists of texts.
inline ColumnKind columnKind(const std::vector<QString> *) { return ColumnKind::json; }
Map toStored(const std::vector<QString> &v);
void fromStored(const Map *v, std::vector<QString> &out);

// --- JSON forms, for embedded records and lists held in a column as JSON text. Scalars take
// their stored value's form.
void writeJsonValue(JsonWriter &w, const Map &value);
Map readJsonScalar(JsonCursor &c); // null, boolean, number, text or a list of them

// The frequent kinds, directly (null reads as a missing property).
void toJson(JsonWriter &w, int64_t v);
void toJson(JsonWriter &w, const std::optional<int64_t> &v);
void toJson(JsonWriter &w, double v);
void toJson(JsonWriter &w, const std::optional<double> &v);
void toJson(JsonWriter &w, bool v);
void toJson(JsonWriter &w, const QString &v);
void toJson(JsonWriter &w, const std::optional<QString> &v);
void fromJson(JsonCursor &c, int64_t &out);
void fromJson(JsonCursor &c, std::optional<int64_t> &out);
void fromJson(JsonCursor &c, double &out);
void fromJson(JsonCursor &c, std::optional<double> &out);
void fromJson(JsonCursor &c, bool &out);
void fromJson(JsonCursor &c, QString &out);
void fromJson(JsonCursor &c, std::optional<QString> &out);

// --- keys (see KeyWriter) of the values embedded records hold: equal keys, equal values.
inline void putKey(KeyWriter &k, int64_t v) { k.put(v); }
inline void putKey(KeyWriter &k, double v) { k.put(v); }
inline void putKey(KeyWriter &k, bool v) { k.put(v); }
inline void putKey(KeyWriter &k, const QString &v) {
  k.put(v.isNull());
  k.putText(v);
}
inline void putKey(KeyWriter &k, const DateTime &v) { k.put(v.microsecondsSinceEpoch); }

} // namespace stored
} // namespace tavrin
