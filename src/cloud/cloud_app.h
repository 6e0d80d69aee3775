// One connection to a cloud back end: its auth, document store, functions and storage, with
// the session and the document cache kept in a local folder.
#pragma once

#include "cloud/cloud_auth.h"
#include "cloud/cloud_document_store.h"
#include "cloud/cloud_functions.h"
#include "cloud/cloud_http.h"
#include "cloud/cloud_storage.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace tavrin {

class CloudApp {
public:
  // `dataDirectory` holds "cloud_session.json" and "cloud_cache.sqlite"; it is created when
  // missing.
  CloudApp(const QUrl &baseUrl, const QString &dataDirectory);
  ~CloudApp();

  CloudAuth &auth() { return *m_auth; }
  // The live store: after a terminate, a new one on the same cache file.
  CloudDocumentStore &documents();
  CloudFunctions &functions() { return m_functions; }
  CloudStorage &storage() { return m_storage; }
  const QUrl &baseUrl() const { return m_http.baseUrl(); }
  // Ends every request in flight; its caller sees it fail.
  void abortRequests() { m_http.abortAll(); }

private:
  CloudHttp m_http;
  std::unique_ptr<CloudAuth> m_auth;
  QString m_cacheFile;
  std::unique_ptr<CloudDocumentStore> m_documents;
  // Terminated stores stay until the end, so a reference kept to one fails instead of crashing.
  std::vector<std::unique_ptr<CloudDocumentStore>> m_retired;
  CloudFunctions m_functions;
  CloudStorage m_storage;
};

} // namespace tavrin
