// Document and collection paths of the store: validation of every segment that arrives from a
// client, and the access rules that decide who may read or write a path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct DocumentPath {
  std::vector<std::string> segments;

  // Throw CloudError("invalid-argument") for an empty, malformed or wrong-length path.
  static DocumentPath document(std::string_view text);
  static DocumentPath collection(std::string_view text);

  std::string text() const;
  // The collection a document lies in (or the document a collection lies under).
  std::string parentText() const;
  const std::string &id() const { return segments.back(); }

  // The user of a versioned document (users/{uid}/projects/{p} and its files/{g}), none otherwise.
  std::optional<std::string> versionedOwner() const;
};

// Throws CloudError("invalid-argument") unless `segment` is 1 to 200 bytes of valid UTF-8
// without '/', '\', control characters, and is neither "." nor "..".
void checkSegment(std::string_view segment, std::string_view what = "path segment");

// appdata/configs/help_center_tickets/{id}: created by signed-in users, read by nobody.
bool isHelpTicket(const DocumentPath &path);

enum class DocumentAccess { read, create, update, remove };

// Throws CloudError "unauthenticated" (no user where one is needed) or "permission-denied"
// unless `uid` (none when signed out) may access the document or collection at `path`.
void checkAccess(const DocumentPath &path, const std::optional<std::string> &uid,
                 DocumentAccess access);

} // namespace tavrin
