// One write of the document store as the client queues and sends it, and how it changes a
// document locally (merges, field transforms with local estimates) before the server answers.
#pragma once

#include "support/date_time.h"
#include "support/json_map.h"

#include <QString>

#include <optional>

namespace tavrin {

struct CloudDocumentWrite {
  enum class Kind { set, update, remove };

  Kind kind = Kind::set;
  QString path;
  Map data = Map::object();
  bool merge = false;

  // The wire form of one entry of a commit's "writes".
  Map toMap() const;
  static CloudDocumentWrite fromMap(const Map &map);
  bool operator==(const CloudDocumentWrite &) const = default;
};

// What the client knows of a document: nothing, that it is missing, or its data.
struct LocalDocument {
  bool known = false;
  bool exists = false;
  Map data = Map::object();

  static LocalDocument unknown() { return {}; }
  static LocalDocument missing() { return {true, false, Map::object()}; }
  static LocalDocument of(Map data) { return {true, true, std::move(data)}; }
  bool operator==(const LocalDocument &) const = default;
};

// The document after `write`, as the server will compute it; a server timestamp is estimated
// by `now`. An update of a missing document leaves it missing (the server will refuse it), and
// of an unknown one leaves it unknown; a merge into an unknown document shows the merged fields.
LocalDocument applyWrite(const LocalDocument &before, const CloudDocumentWrite &write,
                         const DateTime &now);

// Throws CloudException "invalid-argument" for a path that is not a document path.
void checkDocumentPath(const QString &path);
// The last segment of a path.
QString lastSegment(const QString &path);

} // namespace tavrin
