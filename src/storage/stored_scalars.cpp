/*
 * Converts integers, floats, booleans, texts, date-times and text lists between C++ values and two
 * forms: a Map for a column, and JSON passed straight through JsonWriter and JsonCursor. The
 * fromStored readers take a pointer whose null means the record lacks the property, and then give
 * a fallback; a value of the wrong kind ends in wrongStoredKind. Optional numbers share a marker
 * with the plain ones, the smallest integer or NaN, which is turned into absence.
 */
#include "storage/stored_scalars.h"
#include "storage/stored_byte_enums.h"

namespace tavrin::stored {

// Declared as never returning, so callers such as integerOf can end on it without a return of
// their own.
void wrongStoredKind(const char *expected, const Map &value) {
  throw CorruptRecordError(std::string("expected ") + expected + ", found " + value.type_name());
}

namespace {

// Booleans count as 1 or 0 because toStored(bool) yields a boolean Map while a column keeps a
// number. A float such as 2.0 is refused, and so is a null Map: absence has to arrive as a null
// pointer, tested before this call.
int64_t integerOf(const Map &v) {
  if (v.is_number_integer())
    return v.get<int64_t>();
  if (v.is_boolean())
    return v.get<bool>() ? 1 : 0;
  wrongStoredKind("integer", v);
}

} // namespace

void fromStored(const Map *v, int64_t &out) {
  out = v ? integerOf(*v) : std::numeric_limits<int64_t>::min();
}

Map toStored(const std::optional<int64_t> &v) {
  if (!v || *v == std::numeric_limits<int64_t>::min())
    return nullptr;
  return *v;
}

void fromStored(const Map *v, std::optional<int64_t> &out) {
  if (!v) {
    out.reset();
    return;
  }
  // The smallest integer stands for null, so a stored -9223372036854775808 also reads as absent.
  const int64_t value = integerOf(*v);
  out = value == std::numeric_limits<int64_t>::min() ? std::nullopt : std::optional(value);
}

Map toStored(double v) {
  if (std::isnan(v))
    return nullptr;
  // JSON numbers have no infinity, so the sign travels in a text that fromStored matches exactly.
  if (std::isinf(v))
    return v > 0 ? "Infinity" : "-Infinity";
  return v;
}

void fromStored(const Map *v, double &out) {
  if (!v) {
    out = std::numeric_limits<double>::quiet_NaN();
  } else if (v->is_number()) {
    // Integers pass too: a stored 3 reads as 3.0.
    out = v->get<double>();
  } else if (v->is_string() && (*v == "Infinity" || *v == "-Infinity")) {
    out = *v == "Infinity" ? std::numeric_limits<double>::infinity()
                           : -std::numeric_limits<double>::infinity();
  } else {
    wrongStoredKind("number", *v);
  }
}

Map toStored(const std::optional<double> &v) { return v ? toStored(*v) : Map(); }

// The plain reader reports a missing value as NaN, so the single NaN test below covers absence.
void fromStored(const Map *v, std::optional<double> &out) {
  double value = 0;
  fromStored(v, value);
  out = std::isnan(value) ? std::nullopt : std::optional(value);
}

void fromStored(const Map *v, bool &out) { out = v && integerOf(*v) != 0; }

void fromStored(const Map *v, QString &out) {
  if (!v) {
    out = QString(QLatin1StringView(""));
    return;
  }
  if (!v->is_string())
    wrongStoredKind("text", *v);
  out = setText(v->get_ref<const std::string &>());
}

Map toStored(const std::optional<QString> &v) { return v ? toStored(*v) : Map(); }

void fromStored(const Map *v, std::optional<QString> &out) {
  if (!v) {
    out.reset();
    return;
  }
  out.emplace();
  fromStored(v, *out);
}

void fromStored(const Map *v, DateTime &out) {
  out = DateTime::fromMicrosecondsSinceEpoch(v ? integerOf(*v) : 0, false);
}

Map toStored(const std::optional<DateTime> &v) { return v ? toStored(*v) : Map(); }

void fromStored(const Map *v, std::optional<DateTime> &out) {
  // Absence must be caught here, as the plain reader would turn it into the epoch, 0 microseconds.
  if (!v) {
    out.reset();
    return;
  }
  out.emplace();
  fromStored(v, *out);
}

Map toStored(const std::vector<QString> &v) {
  Map list = Map::array();
  for (const QString &text : v)
    list.push_back(text.toStdString());
  return list;
}

void fromStored(const Map *v, std::vector<QString> &out) {
  // Cleared before the checks, so old items don't survive a missing list. An item of the wrong
  // kind throws with the earlier ones already added.
  out.clear();
  if (!v)
    return;
  if (!v->is_array())
    wrongStoredKind("list of texts", *v);
  out.reserve(v->size());
  for (const Map &item : *v) {
    if (!item.is_string())
      wrongStoredKind("text", item);
    out.push_back(setText(item.get_ref<const std::string &>()));
  }
}

int64_t enumByte(const Map &v) { return integerOf(v); }

} // namespace tavrin::stored

namespace tavrin::stored {

void writeJsonValue(JsonWriter &w, const Map &value) {
  switch (value.type()) {
  case Map::value_t::null:
    w.null();
    break;
  case Map::value_t::boolean:
    w.boolean(value.get<bool>());
    break;
  case Map::value_t::number_integer:
  // Both integer types share a path: a Map parsed from JSON holds 5 as unsigned, one built from
  // int64_t as signed.
  case Map::value_t::number_unsigned:
    w.integer(value.get<int64_t>());
    break;
  case Map::value_t::number_float:
    w.number(value.get<double>());
    break;
  case Map::value_t::string:
    w.text(QString::fromStdString(value.get_ref<const std::string &>()));
    break;
  case Map::value_t::array:
    w.beginArray();
    for (const Map &item : value)
      writeJsonValue(w, item);
    w.endArray();
    break;
  default:
    throw std::logic_error("stored values are scalars or lists of them");
  }
}

// The next character alone picks the branch. An opening brace at the top level matches no case and
// goes to numberValue.
Map readJsonScalar(JsonCursor &c) {
  switch (c.peekChar()) {
  case 'n':
    c.takeNull();
    return nullptr;
  case 't':
  case 'f':
    return c.boolean();
  case '"':
    return c.text().toStdString();
  case '[': {
    // Stored lists hold scalars only, so a list is read without recursion.
    Map list = Map::array();
    c.beginArray();
    while (c.nextItem()) {
      // Looks ahead because the call below would accept an inner list; with this check it goes
      // just one level deep. In [1,[2]] the 1 is added, then the inner bracket throws.
      if (c.peekChar() == '[' || c.peekChar() == '{')
        throw CorruptRecordError("a stored list holds a list or an object");
      list.push_back(readJsonScalar(c));
    }
    return list;
  }
  default:
    return c.numberValue();
  }
}

// The frequent kinds read and write JSON directly, without a stored value between.
void toJson(JsonWriter &w, int64_t v) { w.integer(v); }
// The marker is written as null, as in toStored, so it reads back as absent.
void toJson(JsonWriter &w, const std::optional<int64_t> &v) {
  if (!v || *v == std::numeric_limits<int64_t>::min())
    w.null();
  else
    w.integer(*v);
}
void toJson(JsonWriter &w, double v) { w.number(v); }
void toJson(JsonWriter &w, const std::optional<double> &v) {
  if (v)
    w.number(*v);
  else
    w.null();
}
void toJson(JsonWriter &w, bool v) { w.boolean(v); }
void toJson(JsonWriter &w, const QString &v) { w.text(v); }
void toJson(JsonWriter &w, const std::optional<QString> &v) {
  if (v)
    w.text(*v);
  else
    w.null();
}

void fromJson(JsonCursor &c, int64_t &out) {
  out = c.takeNull() ? std::numeric_limits<int64_t>::min() : c.integer();
}
void fromJson(JsonCursor &c, std::optional<int64_t> &out) {
  int64_t value = 0;
  fromJson(c, value);
  out = value == std::numeric_limits<int64_t>::min() ? std::nullopt : std::optional(value);
}
void fromJson(JsonCursor &c, double &out) {
  out = c.takeNull() ? std::numeric_limits<double>::quiet_NaN() : c.number();
}
void fromJson(JsonCursor &c, std::optional<double> &out) {
  double value = 0;
  fromJson(c, value);
  out = std::isnan(value) ? std::nullopt : std::optional(value);
}
// takeNull has to run first: once it has consumed a null, && skips the boolean read and the result
// is false.
void fromJson(JsonCursor &c, bool &out) { out = !c.takeNull() && c.boolean(); }
void fromJson(JsonCursor &c, QString &out) {
  out = c.takeNull() ? QString(QLatin1StringView("")) : c.text();
}
void fromJson(JsonCursor &c, std::optional<QString> &out) {
  if (c.takeNull())
    out.reset();
  else
    out = c.text();
}

} // namespace tavrin::stored
