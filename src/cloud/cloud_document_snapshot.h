// What a read or a listener of the document store reports about one document.
#pragma once

#include "support/json_map.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

// Where a read may look: the server with the local cache as fallback, or only one of them.
enum class Source { serverAndCache, server, cache };

struct SnapshotMetadata {
  // The data shows local writes the server has not confirmed yet.
  bool hasPendingWrites = false;
  // The data comes from the local cache, not from a fresh server answer.
  bool isFromCache = false;
  bool operator==(const SnapshotMetadata &) const = default;
};

struct CloudDocumentSnapshot {
  QString path;
  QString id;
  bool exists = false;
  Map data = Map::object(); // empty when the document does not exist
  SnapshotMetadata metadata;
  bool operator==(const CloudDocumentSnapshot &) const = default;
};

struct QueryFilter {
  QString field; // dots name nested fields
  Map value;     // equality only
};

struct QueryOrder {
  QString field;
  bool descending = false;
};

// A query of one collection's documents, in the wire API's terms.
struct CloudQuery {
  QString collection;
  std::vector<QueryFilter> where;
  std::vector<QueryOrder> orderBy;
  // Cursors: the orderBy values in order, optionally followed by a document id.
  std::optional<Map> startAt, startAfter, endAt, endBefore;
  std::optional<int> limit;

  Map toMap() const;
};

} // namespace tavrin
