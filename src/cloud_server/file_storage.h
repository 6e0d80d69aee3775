// File storage of the back end: objects under users/{uid}/projects/{projectId}/, kept as files
// with random names on disk, fetched by a plain GET of a download URL carrying a secret token.
#pragma once

#include "cloud_server/cloud_database.h"
#include "support/json_map.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class FileStorage {
public:
  FileStorage(CloudDatabase &db, std::filesystem::path folder);

  // Stores (or replaces) the object and answers {"name", "contentType", "size", "downloadUrl"}.
  // Throws CloudError "invalid-argument" for a bad name or content type and
  // "permission-denied" for a name outside the caller's tree.
  Map upload(const std::string &uid, const std::string &name, const std::string &contentType,
             const std::string &bytes, const std::string &baseUrl);

  // upload in two steps, for a caller that stores an object within a transaction of its own:
  // the bytes written to a new file (before taking the lock), then the object recorded under
  // `name` (the caller holds the lock and runs this inside the transaction). A blob that ends up
  // unrecorded, or whose transaction fails, is the caller's to remove (removeFiles).
  struct Blob {
    std::filesystem::path file;
    size_t size = 0;
  };
  Blob writeBlob(const std::string &bytes);
  struct Recorded {
    // "/v1/storage/download?name=...&token=...": what a client fetches, against the server's
    // address.
    std::string downloadReference;
    std::optional<std::filesystem::path> replaced; // the blob of the object it replaced
  };
  Recorded record(const std::string &uid, const std::string &name, const std::string &contentType,
                  const Blob &blob);

  struct Object {
    std::string contentType;
    std::filesystem::path file;
  };
  // The object when `token` is its download token; none otherwise.
  std::optional<Object> open(const std::string &name, const std::string &token);

  // Forgets every object of user `uid` and answers their files, for removeFiles once the
  // transaction committed. The caller holds the database lock.
  std::vector<std::filesystem::path> forgetObjectsOf(const std::string &uid);
  void removeFiles(const std::vector<std::filesystem::path> &files);

private:
  CloudDatabase &m_db;
  std::filesystem::path m_folder;
};

} // namespace tavrin
