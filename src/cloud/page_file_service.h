// The files of plan pages kept in cloud storage (a page's picture or PDF): fetched over the
// network once and kept in one cache on disk, which the canvas and the page thumbnails share.
// The cache also keeps what is made from a file (a decoded thumbnail) under the same bounds.
// Every resource is bounded: a file's size, a fetch's time and redirects, the cache's size and
// how long an unused entry stays; past a bound the answer is a PageFileError that says which.
#pragma once

#include "support/task_scope.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace tavrin {

// A page file that could not be had: not an http(s) address, refused, unreachable, too large.
// The text never holds the address (a storage link carries its access token).
class PageFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The bounds of a PageFileService.
struct PageFileLimits {
  qint64 maxFileBytes = qint64{256} << 20; // one file, downloaded or kept
  std::chrono::milliseconds timeout{std::chrono::seconds(60)}; // without a byte received
  int maxRedirects = 5;
  qint64 cacheBytes = qint64{1} << 30; // the least recently used entries go past it
  std::chrono::hours keepUnused{24 * 30};
};

class PageFileService : public QObject {
  Q_OBJECT
public:
  using Limits = PageFileLimits;

  // The cache lives in `cacheDirectory`/files; without a directory nothing is kept. Stored
  // addresses are fetched against `cloudBaseUrl`. Without `network` the service makes its own.
  explicit PageFileService(const QString &cacheDirectory, QUrl cloudBaseUrl = {},
                           Limits limits = {}, QNetworkAccessManager *network = nullptr,
                           QObject *parent = nullptr);
  ~PageFileService() override;

  const Limits &limits() const { return m_limits; }
  // What to fetch for a page's stored address; none when it is not an http(s) address.
  std::optional<QUrl> linkOf(const QString &storedAddress) const;
  // The file at `url`, from the cache or else downloaded and kept. Throws PageFileError.
  QCoro::Task<QByteArray> fetch(QUrl url);

  // Something made from a page file, kept under `name` in the same cache; none when it was
  // never kept or has been dropped since.
  std::optional<QByteArray> kept(const QString &name);
  // Keeps `bytes` under `name`; an entry larger than a bound, or one the disk refuses, is not
  // kept (logged).
  void keep(const QString &name, const QByteArray &bytes);

private:
  QCoro::Task<QByteArray> download(QUrl url);
  QString entryPath(const QString &name) const;
  // Drops the least recently used entries until the cache fits its bound.
  void trim();

  QString m_directory;
  QUrl m_cloudBaseUrl;
  Limits m_limits;
  QNetworkAccessManager *m_network;
  qint64 m_cachedBytes = -1; // the entries' total size; -1 until counted
  TaskScope m_tasks;         // last: it ends first
};

} // namespace tavrin
