/*
 * Builds one HTTP client with the services that share it, and takes them apart so that what each
 * one uses outlives it.
 */
#include "cloud/cloud_app.h"

#include <QDir>

namespace tavrin {

CloudApp::CloudApp(const QUrl &baseUrl, const QString &dataDirectory)
    : m_http(baseUrl), m_functions(m_http), m_storage(m_http) {
  QDir().mkpath(dataDirectory);
  const QDir dir(dataDirectory);
  m_auth = std::make_unique<CloudAuth>(m_http, dir.filePath("cloud_session.json"));
  // Auth is built on the client and the client asks auth for tokens, so this link can only be made
  // once both exist.
  m_http.setTokenSource(m_auth.get());
  m_cacheFile = dir.filePath("cloud_cache.sqlite");
  m_documents = std::make_unique<CloudDocumentStore>(m_http, *m_auth, m_cacheFile);
}

CloudDocumentStore &CloudApp::documents() {
  if (m_documents->isTerminated()) {
    m_retired.push_back(std::move(m_documents));
    m_documents = std::make_unique<CloudDocumentStore>(m_http, *m_auth, m_cacheFile);
  }
  return *m_documents;
}

CloudApp::~CloudApp() {
  // Requests end while everything their callers use is still alive.
  m_http.abortAll();
  // The stores go before auth, which they hold by reference.
  m_documents.reset();
  m_retired.clear();
  m_http.setTokenSource(nullptr);
  m_auth.reset();
}

} // namespace tavrin
