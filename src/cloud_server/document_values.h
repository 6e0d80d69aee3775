// Values inside stored documents: applying a write with its transforms to the previous document,
// and the ordering and equality that queries use.
#pragma once

#include "support/json_map.h"

#include <string_view>

namespace tavrin {

enum class WriteMode {
  replace, // the document becomes the data
  merge,   // nested objects merge key by key into the previous document
  update,  // top-level keys of the data replace those fields whole
};

// The document after writing `data` over `previous` (null when there is none). Transforms:
// {"$serverTimestamp": true} becomes `serverTime`, {"$increment": n} adds n to the previous value
// at the same field path, {"$delete": true} removes the field. Throws CloudError
// "invalid-argument" when `data` is not an object or holds a malformed tagged value.
Map applyWrite(const Map *previous, const Map &data, WriteMode mode, const Map &serverTime);

// The value at a dotted field path ("a.b"), or null when any step is missing.
const Map *fieldAt(const Map &document, std::string_view dottedPath);

// Total order of values: null < booleans < numbers < timestamps < texts < lists < objects;
// numbers by value whatever their kind. Returns <0, 0 or >0.
int compareValues(const Map &a, const Map &b);
// The place of a value's kind in that order: 0 null, 1 boolean, 2 number, 3 timestamp, 4 text,
// 6 list, 7 object.
int kindRank(const Map &value);

} // namespace tavrin
