// The five callable functions of versioned sync: delta feeds of projects and pages, and
// mutations of projects, pages and a page's measurements that are refused on a version
// conflict. Every call works on the caller's own tree.
#pragma once

#include "cloud_server/document_store.h"

#include <string>

namespace tavrin {

class VersionedFunctions {
public:
  explicit VersionedFunctions(DocumentStore &store) : m_store(store) {}

  // True for the names this class serves.
  static bool serves(const std::string &name);

  // The function's result map as JSON text. Throws CloudError: "invalid-argument" for a bad
  // request, "not-found" for a missing document, "failed-precondition" for a version conflict
  // (a measurement mutation's with the versions it conflicted with as its details).
  std::string call(const std::string &name, const std::string &uid, Map data);

private:
  Map mutateDocument(const DocumentPath &path, const Map &data, const char *what);
  // The result as JSON text, spliced from the measurements' stored text. The measurements of
  // `data` become the stored ones.
  std::string mutateMeasurements(const DocumentPath &pagePath, Map &data);

  DocumentStore &m_store;
};

} // namespace tavrin
