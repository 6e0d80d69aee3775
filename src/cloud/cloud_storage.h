// File storage of the back end: uploads under the user's project folders and the download
// URL a plain HTTP GET can fetch.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace tavrin {

class CloudHttp;

struct StorageObject {
  QString name;
  QString contentType;
  qint64 size = 0;
  QString downloadUrl;
};

// Where a file's download address points, kept apart from the server's address: the embedded
// cloud listens on a new port at every start, and a stored absolute address would die with it.
// A download address of this back end becomes "/v1/storage/download?name=…&token=…"; any other
// text stays as it is.
QString storageReference(const QString &downloadUrl);
// Whether `text` names an uploaded file: an http(s) URL or a storage reference.
bool isStoredFileAddress(const QString &text);
// What to fetch for a stored address: a storage reference, or a download address of this back
// end on any server, against `cloudBase`; another http(s) URL, or any with no `cloudBase` given,
// as it is; none for anything else.
std::optional<QUrl> resolveStoredFileAddress(const QString &stored, const QUrl &cloudBase);

class CloudStorage {
public:
  explicit CloudStorage(CloudHttp &http) : m_http(http) {}

  // Stores `bytes` as object `name` (replacing it); an empty content type is sent as
  // "application/octet-stream". Fails with a CloudException of plugin "storage".
  QCoro::Task<StorageObject> putData(QString name, QByteArray bytes, QString contentType = {});

private:
  CloudHttp &m_http;
};

} // namespace tavrin
