// What the database needs to know of a collection beyond its properties: its name, its unique
// text key and its other indexes.
#pragma once

#include <initializer_list>
#include <vector>

namespace tavrin {

struct CollectionSchema {
  const char *name;
  const char *uniqueKey; // a text property; no two rows share its value
  std::vector<const char *> indexes;
  // A put of a record whose key another row holds replaces that row (under its id) instead of
  // failing.
  bool putReplacesByKey = false;
};

} // namespace tavrin
