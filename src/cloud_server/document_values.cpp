/*
 * Turns the data of a write into the value to store, and gives stored values a total order across
 * kinds. A write enters at applyWrite, which walks the data and replaces each tagged value by its
 * result: the server time, a sum, or the removal of a field. Old values are followed down
 * alongside the new ones, so an increment finds the number at its own path. Nothing is shared
 * between calls, and the previous document is only read, so a malformed tag that throws halfway
 * leaves it as it was.
 */
#include "cloud_server/document_values.h"

#include "cloud_server/cloud_error.h"

#include <cstdint>
#include <string>

namespace tavrin {

namespace {

// An object with one key starting with '$' names a tagged value; it must be well formed.
enum class Tag { none, timestamp, serverTimestamp, increment, deleteField };

// An object with two or more keys is ordinary data, even when one of them is a tag name.
Tag tagOf(const Map &value) {
  if (!value.is_object() || value.size() != 1)
    return Tag::none;
  const std::string &key = value.begin().key();
  const Map &inner = value.begin().value();
  // It never returns; the declared Tag result lets it stand as an arm of the conditionals below.
  const auto malformed = [&]() -> Tag {
    throw CloudError("invalid-argument", "malformed " + key + " value");
  };
  if (key == kTimestampTag)
    return timestampOf(value) ? Tag::timestamp : malformed();
  if (key == kServerTimestampTag)
    return inner == true ? Tag::serverTimestamp : malformed();
  if (key == kIncrementTag)
    return inner.is_number() ? Tag::increment : malformed();
  if (key == kDeleteFieldTag)
    return inner == true ? Tag::deleteField : malformed();
  return Tag::none;
}

// A missing or non-numeric old value counts as nothing, so the operand itself becomes the value.
Map increment(const Map *previous, const Map &by) {
  if (!previous || !previous->is_number())
    return by;
  if (previous->is_number_integer() && by.is_number_integer()) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(previous->get<int64_t>(), by.get<int64_t>(), &sum))
      return sum;
  }
  // Reached for fractions and also when the integer sum overflows: the result then turns into a
  // double instead of wrapping round.
  return previous->get<double>() + by.get<double>();
}

const Map *childOf(const Map *parent, const std::string &key) {
  if (!parent || !parent->is_object())
    return nullptr;
  const auto it = parent->find(key);
  return it == parent->end() ? nullptr : &*it;
}

Map resolve(const Map &value, const Map *previous, const Map &serverTime);

// A new object from `data`, transforms resolved against `previous` at the same path.
Map resolveObject(const Map &data, const Map *previous, const Map &serverTime) {
  // Starts empty, so old fields absent from `data` vanish; `previous` only feeds increments. With
  // {"n": 4, "m": 1} before, an increment of 3 on "n" gives {"n": 7}.
  Map out = Map::object();
  for (auto it = data.begin(); it != data.end(); ++it) {
    if (tagOf(it.value()) == Tag::deleteField)
      continue;
    out[it.key()] = resolve(it.value(), childOf(previous, it.key()), serverTime);
  }
  return out;
}

Map resolveArray(const Map &data, const Map &serverTime) {
  Map out = Map::array();
  for (const auto &item : data) {
    if (tagOf(item) == Tag::deleteField || tagOf(item) == Tag::increment)
      throw CloudError("invalid-argument", "transforms are not allowed inside lists");
    // List items have no old value to match by position, so an increment in an object inside the
    // list yields its operand.
    out.push_back(resolve(item, nullptr, serverTime));
  }
  return out;
}

Map resolve(const Map &value, const Map *previous, const Map &serverTime) {
  switch (tagOf(value)) {
  case Tag::serverTimestamp:
    return serverTime;
  case Tag::increment:
    return increment(previous, value.begin().value());
  case Tag::timestamp:
    return value;
  // Callers deal with deleteField before they call, as only they can leave out or erase the key.
  case Tag::deleteField:
  case Tag::none:
    break;
  }
  if (value.is_object())
    return resolveObject(value, previous, serverTime);
  if (value.is_array())
    return resolveArray(value, serverTime);
  return value;
}

bool isPlainObject(const Map &value) { return value.is_object() && tagOf(value) == Tag::none; }

void mergeInto(Map &target, const Map &data, const Map &serverTime) {
  for (auto it = data.begin(); it != data.end(); ++it) {
    const Map &value = it.value();
    if (tagOf(value) == Tag::deleteField) {
      target.erase(it.key());
      continue;
    }
    if (isPlainObject(value)) {
      Map &child = target[it.key()];
      // A missing key was just created as null; that, or an old scalar or list, gives way to an
      // empty object to merge into.
      if (!child.is_object())
        child = Map::object();
      mergeInto(child, value, serverTime);
      continue;
    }
    // Lists arrive here too and replace the old list whole.
    const Map previous = target.contains(it.key()) ? target[it.key()] : Map();
    target[it.key()] = resolve(value, target.contains(it.key()) ? &previous : nullptr, serverTime);
  }
}

template <typename T> int threeWay(const T &a, const T &b) { return a < b ? -1 : (b < a ? 1 : 0); }

} // namespace

// compareValues switches on these numbers, so both must change together. The timestamp test has to
// come before the final return, since a timestamp is itself an object.
int kindRank(const Map &v) {
  if (v.is_null())
    return 0;
  if (v.is_boolean())
    return 1;
  if (v.is_number())
    return 2;
  if (isTimestamp(v))
    return 3;
  if (v.is_string())
    return 4;
  if (v.is_array())
    return 6;
  return 7;
}

Map applyWrite(const Map *previous, const Map &data, WriteMode mode, const Map &serverTime) {
  if (!data.is_object())
    throw CloudError("invalid-argument", "document data must be an object");
  if (mode == WriteMode::replace)
    return resolveObject(data, previous, serverTime);
  Map out = previous && previous->is_object() ? *previous : Map::object();
  if (mode == WriteMode::merge) {
    mergeInto(out, data, serverTime);
    return out;
  }
  // Unlike merge, this replaces each named top-level field whole: {"a": {"x": 1, "y": 2}} updated
  // with {"a": {"x": 5}} loses "y", while merge keeps it.
  for (auto it = data.begin(); it != data.end(); ++it) {
    if (tagOf(it.value()) == Tag::deleteField) {
      out.erase(it.key());
      continue;
    }
    out[it.key()] = resolve(it.value(), childOf(previous, it.key()), serverTime);
  }
  return out;
}

// The result points into `document` and lasts only as long as that value stays unchanged. Null
// means the path is missing or runs through a non-object; a stored JSON null gives a valid
// pointer.
const Map *fieldAt(const Map &document, std::string_view dottedPath) {
  const Map *current = &document;
  size_t start = 0;
  while (true) {
    const size_t dot = dottedPath.find('.', start);
    const std::string key(dottedPath.substr(
        start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    current = childOf(current, key);
    if (!current || dot == std::string_view::npos)
      return current;
    start = dot + 1;
  }
}

int compareValues(const Map &a, const Map &b) {
  const int ra = kindRank(a);
  const int rb = kindRank(b);
  if (ra != rb)
    return threeWay(ra, rb);
  switch (ra) {
  case 0:
    return 0;
  case 1:
    return threeWay(a.get<bool>(), b.get<bool>());
  case 2:
    // Integers are compared as such because doubles cannot tell 9007199254740993 from
    // 9007199254740992.
    if (a.is_number_integer() && b.is_number_integer())
      return threeWay(a.get<int64_t>(), b.get<int64_t>());
    return threeWay(a.get<double>(), b.get<double>());
  case 3:
    return threeWay(timestampOf(a)->microsecondsSinceEpoch, timestampOf(b)->microsecondsSinceEpoch);
  case 4:
    return threeWay(a.get_ref<const std::string &>(), b.get_ref<const std::string &>());
  case 6: {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (const int c = compareValues(a[i], b[i]); c != 0)
        return c;
    // With equal leading items the shorter list sorts first: [1, 2] before [1, 2, 0].
    return threeWay(a.size(), b.size());
  }
  default: {
    // Entries are paired in iteration order, key before value, so the order of the keys counts.
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
      if (const int c = threeWay(ia.key(), ib.key()); c != 0)
        return c;
      if (const int c = compareValues(ia.value(), ib.value()); c != 0)
        return c;
    }
    return threeWay(a.size(), b.size());
  }
  }
}

} // namespace tavrin
