// File storage of the back end: uploads under the user's project folders and the download
// URL a plain HTTP GET can fetch.
#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

namespace tavrin {

class CloudHttp;

struct StorageObject {
  QString name;
  QString contentType;
  qint64 size = 0;
  QString downloadUrl;
};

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
