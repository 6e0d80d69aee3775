#include "cloud/cloud_storage.h"

#include "cloud/cloud_exception.h"
#include "cloud/cloud_http.h"
#include "support/map_read.h"

namespace tavrin {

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
