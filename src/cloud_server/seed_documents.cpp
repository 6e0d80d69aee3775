/*
 * Reads a whole JSON file and commits it as one document. Parsing comes before the commit, so bad
 * JSON leaves the store unchanged.
 */
#include "cloud_server/seed_documents.h"

#include "cloud_server/cloud_server.h"
#include "cloud_server/document_store.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavrin {

void putDocumentFromFile(CloudServer &server, const std::string &assignment) {
  // The first "=" splits, so the file name may contain further ones but the document path cannot.
  const auto equals = assignment.find('=');
  if (equals == std::string::npos)
    throw std::invalid_argument("--put-document takes PATH=FILE.json");
  std::ifstream in(assignment.substr(equals + 1), std::ios::binary);
  if (!in)
    throw std::invalid_argument("cannot read " + assignment.substr(equals + 1));
  std::ostringstream text;
  text << in.rdbuf();
  DocumentWrite write;
  write.path = DocumentPath::document(assignment.substr(0, equals));
  write.data = parseMap(text.str());
  server.documents().commit({write}, {}, Caller{std::nullopt, true});
}

} // namespace tavrin
