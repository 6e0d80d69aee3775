#include "cloud/page_file_service.h"

#include "cloud/cloud_http.h"
#include "cloud/cloud_log.h"
#include "cloud/cloud_storage.h"
#include "support/bytes_hash.h"
#include "support/durable_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

namespace tavrin {
namespace {

// The cache's name of the file at `url`. A storage download is named by its reference, which
// leaves out the host: the embedded cloud listens on a new port at every start.
QString fileEntryName(const QUrl &url) {
  return QStringLiteral("file:") + storageReference(url.toString(QUrl::FullyEncoded));
}

} // namespace

PageFileService::PageFileService(const QString &cacheDirectory, QUrl cloudBaseUrl, Limits limits,
                                 QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_cloudBaseUrl(std::move(cloudBaseUrl)), m_limits(limits),
      m_network(network ? network : new QNetworkAccessManager(this)) {
  if (cacheDirectory.isEmpty())
    return;
  m_directory = QDir(cacheDirectory).filePath(QStringLiteral("files"));
  // Where earlier versions kept thumbnails and their page images apart.
  QDir(QDir(cacheDirectory).filePath(QStringLiteral("thumbnails"))).removeRecursively();
}

PageFileService::~PageFileService() = default;

std::optional<QUrl> PageFileService::linkOf(const QString &storedAddress) const {
  return resolveStoredFileAddress(storedAddress, m_cloudBaseUrl);
}

QString PageFileService::entryPath(const QString &name) const {
  return QDir(m_directory).filePath(sha256Hex(name.toUtf8()));
}

std::optional<QByteArray> PageFileService::kept(const QString &name) {
  if (m_directory.isEmpty())
    return std::nullopt;
  const QString path = entryPath(name);
  const QFileInfo info(path);
  if (!info.exists())
    return std::nullopt;
  const auto unusedFor =
      std::chrono::milliseconds(info.lastModified().msecsTo(QDateTime::currentDateTime()));
  QFile file(path);
  if (info.size() > m_limits.maxFileBytes || unusedFor > m_limits.keepUnused ||
      !file.open(QIODevice::ReadOnly)) {
    if (QFile::remove(path) && m_cachedBytes >= 0)
      m_cachedBytes -= info.size();
    return std::nullopt;
  }
  // Marks the entry as used: the bound drops the least recently used first.
  file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
  return file.readAll();
}

void PageFileService::keep(const QString &name, const QByteArray &bytes) {
  if (m_directory.isEmpty() || bytes.size() > m_limits.maxFileBytes ||
      bytes.size() > m_limits.cacheBytes)
    return;
  if (!QDir().mkpath(m_directory)) {
    qCWarning(lcCloud).noquote() << "Page file not cached: cannot create" << m_directory;
    return;
  }
  const QString path = entryPath(name);
  const qint64 before = QFileInfo(path).size();
  if (const auto error = writeFileDurably(bytes, path)) {
    qCWarning(lcCloud).noquote() << "Page file not cached:" << *error;
    return;
  }
  if (m_cachedBytes >= 0)
    m_cachedBytes += bytes.size() - before;
  trim();
}

void PageFileService::trim() {
  QDir directory(m_directory);
  const QFileInfoList entries = directory.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
  if (m_cachedBytes < 0) {
    m_cachedBytes = 0;
    for (const QFileInfo &entry : entries)
      m_cachedBytes += entry.size();
  }
  // Oldest use first.
  for (const QFileInfo &entry : entries) {
    if (m_cachedBytes <= m_limits.cacheBytes)
      break;
    if (QFile::remove(entry.filePath()))
      m_cachedBytes -= entry.size();
  }
}

QCoro::Task<QByteArray> PageFileService::fetch(QUrl url) {
  if (!url.isValid() ||
      (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
    throw PageFileError("Download failed (not an http or https address)");
  const QString name = fileEntryName(url);
  // A stored page file never changes under its address: a kept copy needs no revalidation.
  if (std::optional<QByteArray> cached = kept(name))
    co_return std::move(*cached);
  QByteArray bytes = co_await download(url);
  keep(name, bytes);
  co_return bytes;
}

QCoro::Task<QByteArray> PageFileService::download(QUrl url) {
  // The query may carry the file's access token: it stays out of the log.
  qCInfo(lcCloud).noquote() << "Downloading page file"
                            << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
  QNetworkRequest request(url);
  request.setTransferTimeout(static_cast<int>(m_limits.timeout.count()));
  request.setMaximumRedirectsAllowed(m_limits.maxRedirects);
  // The manager deletes its replies when it goes, so the reply is held weakly.
  const QPointer<QNetworkReply> reply = m_network->get(request);
  const auto dropReply = qScopeGuard([reply] {
    if (reply) {
      reply->disconnect(); // its handlers hold this fetch's locals
      reply->deleteLater();
    }
  });
  // A service that goes ends its downloads, so their fetches finish rather than wait on replies
  // the manager deletes unfinished.
  connect(this, &QObject::destroyed, reply.data(), &QNetworkReply::abort);
  const qint64 maxBytes = m_limits.maxFileBytes;
  bool tooLarge = false;
  const auto abortPast = [r = reply.data(), &tooLarge, maxBytes](qint64 bytes) {
    if (bytes > maxBytes && !tooLarge) {
      tooLarge = true;
      r->abort();
    }
  };
  connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
          [abortPast](qint64 received, qint64 total) { abortPast(std::max(received, total)); });
  connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(),
          [r = reply.data(), abortPast] {
            abortPast(r->header(QNetworkRequest::ContentLengthHeader).toLongLong());
          });
  co_await m_tasks.guard(replyFinished(reply.data()));
  if (!reply)
    throw PageFileError("Download cancelled");
  if (tooLarge)
    throw PageFileError("Download failed (larger than " + std::to_string(maxBytes) + " bytes)");
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  QByteArray bytes = reply->readAll();
  // Not the reply's error text: it names the address.
  if (status == 0 && reply->error() != QNetworkReply::NoError)
    throw PageFileError("Download failed (network error " + std::to_string(int(reply->error())) +
                        ")");
  if (status != 200 || bytes.isEmpty())
    throw PageFileError("Download failed (code " + std::to_string(status) + ")");
  co_return bytes;
}

} // namespace tavrin
