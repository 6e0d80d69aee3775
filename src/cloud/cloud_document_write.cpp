/*
 * Works out what a document looks like locally after a queued write, and turns writes into maps
 * and back. applyWrite chooses by kind: a removal gives a missing document, a plain set builds
 * fresh data through resolved, a merging set goes through mergeInto, and an update replaces the
 * named top-level fields. Both helpers recurse into nested objects, handing down the earlier value
 * at the same path so that increments have something to add to.
 */
#include "cloud/cloud_document_write.h"

#include "cloud/cloud_exception.h"
#include "support/map_read.h"

#include <QStringList>

namespace tavrin {
namespace {

// Timestamps and transform markers can be objects too, so they are ruled out here; otherwise they
// would be walked and merged key by key like user data.
bool isPlainObject(const Map &value) {
  return value.is_object() && !isTimestamp(value) && !isServerTimestamp(value) &&
         !isIncrement(value) && !isDeleteField(value);
}

Map incremented(const Map *previous, const Map &by) {
  // Without an earlier number the operand itself becomes the value: an increment by 5 on a missing
  // field gives 5.
  if (!previous || !previous->is_number())
    return by;
  // Two integers stay an integer (2 + 3 gives 5); with a floating-point number on either side the
  // sum is a double (2 + 0.5 gives 2.5).
  if (previous->is_number_integer() && by.is_number_integer())
    return previous->get<int64_t>() + by.get<int64_t>();
  return previous->get<double>() + by.get<double>();
}

// `value` with its transforms computed against `previous` (the value at the same field path
// before the write); delete-field markers inside it are dropped.
Map resolved(const Map &value, const Map *previous, const DateTime &now) {
  if (isServerTimestamp(value))
    return timestampValue(now);
  if (isIncrement(value))
    return incremented(previous, value[kIncrementTag]);
  if (!isPlainObject(value))
    return value;
  Map result = Map::object();
  for (const auto &[key, child] : value.items()) {
    if (isDeleteField(child))
      continue;
    const Map *before = previous && previous->is_object() ? valueAt(*previous, key) : nullptr;
    result[key] = resolved(child, before, now);
  }
  return result;
}

// Nested objects merge key by key; anything else replaces the field.
void mergeInto(Map &target, const Map &data, const DateTime &now) {
  for (const auto &[key, value] : data.items()) {
    if (isDeleteField(value)) {
      target.erase(key);
      continue;
    }
    const Map *before = valueAt(target, key);
    if (isPlainObject(value) && before && isPlainObject(*before)) {
      Map child = *before;
      mergeInto(child, value, now);
      target[key] = std::move(child);
    } else {
      target[key] = resolved(value, before, now);
    }
  }
}

} // namespace

Map CloudDocumentWrite::toMap() const {
  switch (kind) {
  case Kind::set:
    return {{"op", "set"}, {"path", toStd(path)}, {"data", data}, {"merge", merge}};
  case Kind::update:
    return {{"op", "update"}, {"path", toStd(path)}, {"data", data}};
  case Kind::remove:
    break;
  }
  return {{"op", "delete"}, {"path", toStd(path)}};
}

CloudDocumentWrite CloudDocumentWrite::fromMap(const Map &map) {
  CloudDocumentWrite write;
  const QString op = readRequiredText(map, "op");
  write.kind = op == "set" ? Kind::set : op == "update" ? Kind::update : Kind::remove;
  write.path = readRequiredText(map, "path");
  write.data = coerceMap(valueAt(map, "data"));
  write.merge = readBool(map, "merge");
  return write;
}

LocalDocument applyWrite(const LocalDocument &before, const CloudDocumentWrite &write,
                         const DateTime &now) {
  switch (write.kind) {
  case CloudDocumentWrite::Kind::remove:
    return LocalDocument::missing();
  case CloudDocumentWrite::Kind::set:
    if (!write.merge)
      return LocalDocument::of(resolved(write.data, before.exists ? &before.data : nullptr, now));
    {
      Map data = before.exists ? before.data : Map::object();
      mergeInto(data, write.data, now);
      return LocalDocument::of(std::move(data));
    }
  case CloudDocumentWrite::Kind::update:
    break;
  }
  // Unknown and missing documents both have `exists` false, so either comes back unchanged.
  if (!before.exists)
    return before;
  Map data = before.data;
  // Fields are replaced whole here, unlike in a merge: with f = {a: 1, b: 2}, updating f to {a:
  // increment 3} gives {a: 4}, while a merging set gives {a: 4, b: 2}.
  for (const auto &[key, value] : write.data.items()) {
    if (isDeleteField(value))
      data.erase(key);
    else
      data[key] = resolved(value, valueAt(before.data, key), now);
  }
  return LocalDocument::of(std::move(data));
}

void checkDocumentPath(const QString &path) {
  const QStringList segments = path.split('/');
  // The segment count must be even: "a/b" has 2 and passes, "a/b/c" has 3 and fails. An empty path
  // splits into one empty segment and fails too.
  bool valid = segments.size() % 2 == 0;
  for (const QString &segment : segments)
    valid =
        valid && !segment.isEmpty() && segment != "." && segment != ".." && !segment.contains('\\');
  if (!valid)
    throw CloudException("firestore", "invalid-argument", "Not a document path: " + path);
}

QString lastSegment(const QString &path) { return path.section('/', -1); }

} // namespace tavrin
