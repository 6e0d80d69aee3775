// The document store's persistent side: the last known server state of documents and query
// results, and the ordered queue of writes not yet confirmed by the server, in one SQLite file;
// every row belongs to the user who was signed in when it was made.
#pragma once

#include "cloud/cloud_document_write.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin {

class SqlConnection;

struct CachedDocument {
  bool exists = false;
  int64_t revision = 0;
  Map data = Map::object();
};

struct QueuedWrite {
  qint64 id = 0;
  QString user;
  CloudDocumentWrite write;
  QString commitId; // of the commit it was sent in, until the server answers it; else empty
};

class DocumentCache {
public:
  // Opens or creates the file; throws CloudException "internal" when it cannot.
  explicit DocumentCache(const QString &file);
  ~DocumentCache();
  DocumentCache(const DocumentCache &) = delete;
  DocumentCache &operator=(const DocumentCache &) = delete;

  std::optional<CachedDocument> document(const QString &user, const QString &path);
  void putDocument(const QString &user, const QString &path, const CachedDocument &document);

  // Every queued write of every user, oldest first.
  std::vector<QueuedWrite> queuedWrites();
  qint64 enqueue(const QString &user, const CloudDocumentWrite &write);
  // Marks writes as sent in the commit `commitId`; an empty id frees them for other commits.
  void setCommitId(const std::vector<qint64> &ids, const QString &commitId);
  // Drops settled writes and stores what the server made of them, in one transaction.
  void settle(const std::vector<qint64> &ids, const QString &user,
              const std::vector<std::pair<QString, CachedDocument>> &documents);

  void putQueryResult(const QString &user, const QString &query, const QStringList &paths);
  std::optional<QStringList> queryResult(const QString &user, const QString &query);

  // Deletes a closed cache file with its journal.
  static void removeFile(const QString &file);

private:
  bool hasColumn(const char *table, const char *column);
  void putDocumentRow(const QString &user, const QString &path, const CachedDocument &document);

  std::unique_ptr<SqlConnection> m_db;
};

} // namespace tavrin
