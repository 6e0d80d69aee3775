/*
 * Uploads files and converts their download addresses between an absolute form and a reference
 * without a server. storageReference strips the server part before an address is stored, and
 * resolveStoredFileAddress puts the current base back when the file is to be fetched. Both
 * recognise this back end's addresses by the end of their path, whatever the host.
 */
#include "cloud/cloud_storage.h"

#include "cloud/cloud_exception.h"
#include "cloud/cloud_http.h"
#include "support/map_read.h"

namespace tavrin {
namespace {

const QString kDownloadPath = QStringLiteral("/v1/storage/download");

bool isHttp(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

} // namespace

QString storageReference(const QString &downloadUrl) {
  const QUrl url(downloadUrl.trimmed(), QUrl::StrictMode);
  if (!isHttp(url) || !url.path().endsWith(kDownloadPath))
    return downloadUrl;
  return kDownloadPath + "?" + url.query(QUrl::FullyEncoded);
}

bool isStoredFileAddress(const QString &text) {
  return resolveStoredFileAddress(text, QUrl("http://localhost")).has_value();
}

std::optional<QUrl> resolveStoredFileAddress(const QString &stored, const QUrl &cloudBase) {
  const QString text = stored.trimmed();
  if (text.startsWith(kDownloadPath + "?")) {
    if (!isHttp(cloudBase))
      return std::nullopt;
    QUrl url = cloudBase;
    QString prefix = cloudBase.path();
    // All trailing slashes go, so a base path of "/api//" gives "/api/v1/storage/download".
    while (prefix.endsWith('/'))
      prefix.chop(1);
    url.setPath(prefix + kDownloadPath);
    // The extra 1 skips the question mark, which setQuery expects to be left out.
    url.setQuery(text.mid(kDownloadPath.size() + 1), QUrl::StrictMode);
    return url.isValid() ? std::optional<QUrl>(url) : std::nullopt;
  }
  const QUrl url(text, QUrl::StrictMode);
  if (!isHttp(url))
    return std::nullopt;
  // An address from another server is cut down to a reference and resolved again; the reference
  // takes the first branch, so this recurses only once.
  if (url.path().endsWith(kDownloadPath) && isHttp(cloudBase))
    return resolveStoredFileAddress(storageReference(text), cloudBase);
  return url;
}

QCoro::Task<StorageObject> CloudStorage::putData(QString name, QByteArray bytes,
                                                 QString contentType) {
  CloudRequest request;
  request.method = "POST";
  request.endpoint = "storage/upload";
  addQueryValue(request.query, "name", name);
  request.body = std::move(bytes);
  request.contentType =
      contentType.isEmpty() ? QByteArray("application/octet-stream") : contentType.toUtf8();
  // Large files on a slow line: the limit only stops a server that never answers.
  request.timeout = std::chrono::minutes(10);
  const CloudErrorStyle style{"storage", kUnavailable};
  const Map answer = co_await m_http.send(std::move(request), style);
  co_return StorageObject{readText(answer, "name"), readText(answer, "contentType"),
                          readTruncatedInt(answer, "size"), readText(answer, "downloadUrl")};
}

} // namespace tavrin
