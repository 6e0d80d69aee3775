/*
 * Parses slash-separated text into checked segments and decides which callers may touch the
 * resulting path. The number of segments tells the kinds apart: even for a document, odd for a
 * collection. The access check looks at the segments, the caller's uid and the kind of access, not
 * at stored data, and needs at least one segment, which parsing ensures. Refusals are thrown as
 * CloudError, so a normal return means the path or the access is accepted.
 */
#include "cloud_server/document_path.h"

#include "cloud_server/cloud_error.h"

namespace tavrin {

namespace {

constexpr size_t kMaxSegmentBytes = 200;
constexpr size_t kMaxSegments = 100;

// Well-formed UTF-8 (RFC 3629): no overlong forms, surrogates or code points past U+10FFFF,
// which JSON answers could not carry.
bool validUtf8(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = byte(i);
    size_t extra = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the first continuation byte
    if (c < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 are left out because they could only start overlong forms.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      // After E0 a byte below A0 would be overlong; after ED one above 9F would be a surrogate, so
      // ED A0 80 (U+D800) fails.
      low = c == 0xE0 ? 0xA0 : 0x80;
      high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      low = c == 0xF0 ? 0x90 : 0x80;
      high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    // i + extra is the sequence's last byte, so a cut-off sequence fails here before byte() can
    // read past the end.
    if (i + extra >= text.size())
      return false;
    if (byte(i + 1) < low || byte(i + 1) > high)
      return false;
    for (size_t k = 2; k <= extra; ++k)
      if ((byte(i + k) & 0xC0) != 0x80)
        return false;
    i += extra + 1;
  }
  return true;
}

std::vector<std::string> split(std::string_view text) {
  if (text.empty())
    throw CloudError("invalid-argument", "empty path");
  std::vector<std::string> segments;
  size_t start = 0;
  while (true) {
    const size_t slash = text.find('/', start);
    const std::string_view segment = text.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Leading, trailing and doubled slashes yield an empty segment, which is refused here: "a/"
    // gives "a", then "".
    checkSegment(segment);
    segments.emplace_back(segment);
    if (segments.size() > kMaxSegments)
      throw CloudError("invalid-argument", "path too deep");
    if (slash == std::string_view::npos)
      return segments;
    start = slash + 1;
  }
}

[[noreturn]] void denied() {
  throw CloudError("permission-denied", "Missing or insufficient permissions.");
}

bool startsWith(const std::vector<std::string> &segments,
                std::initializer_list<std::string_view> prefix) {
  if (segments.size() < prefix.size())
    return false;
  size_t i = 0;
  for (const auto &p : prefix)
    if (segments[i++] != p)
      return false;
  return true;
}

} // namespace

void checkSegment(std::string_view segment, std::string_view what) {
  const auto bad = [&](std::string_view why) {
    throw CloudError("invalid-argument", std::string(what) + " " + std::string(why));
  };
  if (segment.empty())
    bad("is empty");
  if (segment.size() > kMaxSegmentBytes)
    bad("is too long");
  if (segment == "." || segment == "..")
    bad("may not be '.' or '..'");
  // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused as
  // control characters.
  for (const char c : segment)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      bad("holds a character that is not allowed");
  if (!validUtf8(segment))
    bad("is not valid UTF-8");
}

DocumentPath DocumentPath::document(std::string_view text) {
  DocumentPath path{split(text)};
  if (path.segments.size() % 2 != 0)
    throw CloudError("invalid-argument", "not a document path: " + std::string(text));
  return path;
}

DocumentPath DocumentPath::collection(std::string_view text) {
  DocumentPath path{split(text)};
  if (path.segments.size() % 2 != 1)
    throw CloudError("invalid-argument", "not a collection path: " + std::string(text));
  return path;
}

std::string DocumentPath::text() const {
  std::string out;
  for (const auto &s : segments) {
    if (!out.empty())
      out += '/';
    out += s;
  }
  return out;
}

// Needs at least one segment. A single segment has the empty text as its parent.
std::string DocumentPath::parentText() const {
  DocumentPath parent{{segments.begin(), segments.end() - 1}};
  return parent.text();
}

// Matches exactly users/<uid>/projects/<id> and users/<uid>/projects/<id>/files/<id>; collections
// and deeper paths give nullopt.
std::optional<std::string> DocumentPath::versionedOwner() const {
  const auto &s = segments;
  if (s.size() == 4 && s[0] == "users" && s[2] == "projects")
    return s[1];
  if (s.size() == 6 && s[0] == "users" && s[2] == "projects" && s[4] == "files")
    return s[1];
  return std::nullopt;
}

bool isHelpTicket(const DocumentPath &path) {
  return path.segments.size() == 4 &&
         startsWith(path.segments, {"appdata", "configs", "help_center_tickets"});
}

// The first matching rule decides, and a path that matches none is denied.
void checkAccess(const DocumentPath &path, const std::optional<std::string> &uid,
                 DocumentAccess access) {
  const auto &s = path.segments;
  const auto requireUser = [&] {
    if (!uid)
      throw CloudError("unauthenticated", "Sign in first.");
  };
  if (s[0] == "users" && s.size() >= 2) {
    requireUser();
    // requireUser has to run first, since uid is dereferenced here.
    if (s[1] != *uid)
      denied();
    return;
  }
  const bool publicConfig = s.size() == 2 && startsWith(s, {"appdata", "public_config"});
  // Up to four segments covers the collection and the documents directly in it, not anything
  // nested below them.
  const bool tutorials = startsWith(s, {"appdata", "configs", "app_tutorials"}) && s.size() <= 4;
  if (publicConfig || tutorials) {
    if (access != DocumentAccess::read)
      denied();
    return;
  }
  // Creating is all a signed-in user may do here; reading a ticket back falls through to the
  // denial.
  if (isHelpTicket(path) && access == DocumentAccess::create) {
    requireUser();
    return;
  }
  denied();
}

} // namespace tavrin
