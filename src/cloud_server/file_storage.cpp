/*
 * Keeps uploaded bytes as files in one folder, and their names, owners and token hashes in a
 * database table. An upload runs writeBlob, then record inside a transaction, then removes the
 * file it replaced. Files cannot be rolled back with the table, so a new file is written before
 * its row and an old one goes after the commit. open later matches a name and token against the
 * row and answers a path. upload and open take the database lock themselves, while record and
 * forgetObjectsOf run under the caller's.
 */
#include "cloud_server/file_storage.h"

#include "cloud_server/cloud_error.h"
#include "cloud_server/document_path.h"
#include "cloud_server/secure_token.h"
#include "support/date_time.h"
#include "support/durable_file.h"
#include "support/map_read.h"
#include "support/private_files.h"
#include "support/uri_encoding.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace tavrin {

namespace {

constexpr const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS storage_objects (
  name TEXT PRIMARY KEY,
  uid TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  blob TEXT NOT NULL,
  token_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
)sql";

[[noreturn]] void badName(const std::string &why) {
  throw CloudError("invalid-argument", "Storage object name " + why);
}

// Splits at every slash and keeps empty parts, so "users/u1/projects/p1/a.png" gives five while a
// leading or doubled slash gives six and fails. The form is checked before the owner: a malformed
// name is "invalid-argument" even in another user's tree.
void checkName(const std::string &uid, const std::string &name) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t slash = name.find('/', start);
    parts.push_back(
        name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos)
      break;
    start = slash + 1;
  }
  if (parts.size() != 5 || parts[0] != "users" || parts[2] != "projects")
    badName("must be users/{uid}/projects/{projectId}/{fileName}");
  checkSegment(parts[1], "uid");
  checkSegment(parts[3], "projectId");
  const std::string &file = parts[4];
  // Refusing a leading dot also rules out "." and "..". The lambda takes unsigned char because
  // std::isalnum is undefined for negative values.
  const bool fileOk = !file.empty() && file.size() <= 200 && file[0] != '.' &&
                      std::all_of(file.begin(), file.end(), [](unsigned char c) {
                        return std::isalnum(c) || c == '.' || c == '_' || c == '-';
                      });
  if (!fileOk)
    badName("has a file name other than letters, digits, '.', '_' and '-'");
  if (parts[1] != uid)
    throw CloudError("permission-denied", "Missing or insufficient permissions.");
}

// Accepts printable ASCII, 0x20 to 0x7E, so no line break gets into the value that open later
// hands back.
void checkContentType(const std::string &type) {
  const bool ok =
      !type.empty() && type.size() <= 200 &&
      std::all_of(type.begin(), type.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
  if (!ok)
    throw CloudError("invalid-argument", "Content type is not valid");
}

// 16 random bytes become 32 hex digits, plus one char for the terminating null that sodium_bin2hex
// writes. As the name owes nothing to the object's, a replacement gets a file of its own and
// leaves the old one whole until the commit.
std::string randomBlobName() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

} // namespace

FileStorage::FileStorage(CloudDatabase &db, std::filesystem::path folder)
    : m_db(db), m_folder(std::move(folder)) {
  makePrivateFolder(m_folder);
  auto lock = m_db.lock();
  m_db.exec(kSchema);
}

Map FileStorage::upload(const std::string &uid, const std::string &name,
                        const std::string &contentType, const std::string &bytes,
                        const std::string &baseUrl) {
  checkName(uid, name);
  checkContentType(contentType);
  // Written before the lock is taken, so other users of the database do not wait for the disk. The
  // name and type are checked first, so a refused upload leaves no file.
  const Blob blob = writeBlob(bytes);
  Recorded recorded;
  try {
    auto lock = m_db.lock();
    m_db.inTransaction([&] { recorded = record(uid, name, contentType, blob); });
  } catch (...) {
    // No row names the new file when recording fails, so nothing else would find it to delete it.
    removeFiles({blob.file});
    throw;
  }
  // Only after the commit: removed earlier, a failed transaction would leave the old row naming a
  // lost file.
  if (recorded.replaced)
    removeFiles({*recorded.replaced});
  Map out = Map::object();
  out["name"] = name;
  out["contentType"] = contentType;
  out["size"] = bytes.size();
  out["downloadUrl"] = baseUrl + recorded.downloadReference;
  return out;
}

FileStorage::Blob FileStorage::writeBlob(const std::string &bytes) {
  const auto file = m_folder / randomBlobName();
  // On the disk before the answer: the client forgets the upload once it is answered.
  if (const auto error =
          writeFileDurably(bytes, QString::fromStdString(file.string()), FileAccess::OwnerOnly))
    throw std::runtime_error("cannot write " + file.string() + ": " + error->toStdString());
  return {file, bytes.size()};
}

FileStorage::Recorded FileStorage::record(const std::string &uid, const std::string &name,
                                          const std::string &contentType, const Blob &blob) {
  // Checked again because a caller can come here through writeBlob without passing upload.
  checkName(uid, name);
  checkContentType(contentType);
  // Each recording makes a new token and overwrites the stored hash, so replacing an object ends
  // its former download URL.
  const std::string token = newSecureToken();
  Recorded recorded;
  // Must run before the insert, which replaces the row and with it the old file's name.
  SqlStatement old(m_db, "SELECT blob FROM storage_objects WHERE name = ?1");
  old.bind(1, name);
  if (old.step())
    recorded.replaced = m_folder / old.text(0);
  SqlStatement put(m_db, "INSERT OR REPLACE INTO storage_objects(name, uid, content_type, size, "
                         "blob, token_hash, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  put.bind(1, name).bind(2, uid).bind(3, contentType);
  // Stores the bare file name; readers join it to m_folder, so rows do not depend on where the
  // folder lies.
  put.bind(4, static_cast<int64_t>(blob.size)).bind(5, blob.file.filename().string());
  put.bind(6, tokenHash(token)).bind(7, DateTime::now().microsecondsSinceEpoch).run();
  recorded.downloadReference =
      "/v1/storage/download?name=" + toStd(encodeUriComponent(toQString(name))) + "&token=" + token;
  return recorded;
}

std::optional<FileStorage::Object> FileStorage::open(const std::string &name,
                                                     const std::string &token) {
  auto lock = m_db.lock();
  SqlStatement stmt(m_db,
                    "SELECT content_type, blob, token_hash FROM storage_objects WHERE name = ?1");
  stmt.bind(1, name);
  if (!stmt.step())
    return std::nullopt;
  const std::string expected = stmt.text(2);
  const std::string given = tokenHash(token);
  // sodium_memcmp compares equal lengths in constant time, hence the size test first. A wrong
  // token gets the same empty answer as an unknown name.
  if (expected.size() != given.size() ||
      sodium_memcmp(expected.data(), given.data(), given.size()) != 0)
    return std::nullopt;
  return Object{stmt.text(0), m_folder / stmt.text(1)};
}

std::vector<std::filesystem::path> FileStorage::forgetObjectsOf(const std::string &uid) {
  std::vector<std::filesystem::path> files;
  // Collects the file names before the delete, since the rows are their only record.
  SqlStatement list(m_db, "SELECT blob FROM storage_objects WHERE uid = ?1");
  list.bind(1, uid);
  while (list.step())
    files.push_back(m_folder / list.text(0));
  SqlStatement forget(m_db, "DELETE FROM storage_objects WHERE uid = ?1");
  forget.bind(1, uid).run();
  return files;
}

// Carries on past a file that is missing or cannot be removed; by now the outcome in the table is
// settled.
void FileStorage::removeFiles(const std::vector<std::filesystem::path> &files) {
  for (const auto &file : files) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
}

} // namespace tavrin
