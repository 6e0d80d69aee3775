/*
 * Turns scalar values and text lists into Maps and back, with absence and wrong kinds settled in
 * one place per type. Integers, booleans, date-times and enum bytes all pass through integerOf, so
 * they accept the same input. Optional texts and date-times test for a null pointer before they
 * call the plain reader, whereas optional floats call it first and then look for NaN.
 */
#include "storage/stored_value.h"

namespace tavrin::stored {

void wrongStoredKind(const char *expected, const Map &value) {
  throw CorruptRecordError(std::string("expected ") + expected + ", found " + value.type_name());
}

namespace {

// Accepts signed and unsigned integers and booleans; everything else throws, a null Map included.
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

// An optional holding the smallest integer is stored like an empty one, so the two can't be told
// apart afterwards.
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
  const int64_t value = integerOf(*v);
  out = value == std::numeric_limits<int64_t>::min() ? std::nullopt : std::optional(value);
}

Map toStored(double v) {
  if (std::isnan(v))
    return nullptr;
  if (std::isinf(v))
    return v > 0 ? "Infinity" : "-Infinity";
  return v;
}

void fromStored(const Map *v, double &out) {
  if (!v) {
    out = std::numeric_limits<double>::quiet_NaN();
  } else if (v->is_number()) {
    // Reached for whole numbers as well, since is_number covers integers and floats.
    out = v->get<double>();
  } else if (v->is_string() && (*v == "Infinity" || *v == "-Infinity")) {
    out = *v == "Infinity" ? std::numeric_limits<double>::infinity()
                           : -std::numeric_limits<double>::infinity();
  } else {
    wrongStoredKind("number", *v);
  }
}

Map toStored(const std::optional<double> &v) { return v ? toStored(*v) : Map(); }

void fromStored(const Map *v, std::optional<double> &out) {
  double value = 0;
  fromStored(v, value);
  out = std::isnan(value) ? std::nullopt : std::optional(value);
}

// The pointer test comes first, so a missing property gives false without a dereference.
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

// An absent text resets the optional, while a stored empty text leaves it set; the plain reader
// alone would give an empty text for both.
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

// A boolean passes here as 0 or 1, and the result keeps its full 64 bits.
int64_t enumByte(const Map &v) { return integerOf(v); }

} // namespace tavrin::stored
