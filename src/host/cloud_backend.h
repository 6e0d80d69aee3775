// Where the application's cloud lives: a tavrin-cloud named by the command line
// ("--cloud-url <url>") or the setting "cloud/url", or else a server started inside this
// process on a loopback port with its data beside the local database. The embedded server can
// be seeded with documents ("--put-document PATH=FILE.json", repeatable), and gives new accounts
// the sample project of the guided tour unless the setting "cloud/sampleProject" is false.
#pragma once

#include "cloud_server/accounts.h"

#include <QSettings>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace tavrin {

class CloudServer;

class CloudBackend {
public:
  static constexpr const char *kUrlOption = "--cloud-url";
  static constexpr const char *kUrlSetting = "cloud/url";
  static constexpr const char *kPutDocumentOption = "--put-document";
  // Whether the embedded cloud gives every new account the sample project (true unless set
  // false).
  static constexpr const char *kSampleProjectSetting = "cloud/sampleProject";

  // Throws std::invalid_argument for a URL that is not http(s) or seed documents for a remote
  // cloud, and what the server throws when it cannot start or a seed cannot be read.
  // `passwordCost` is the embedded server's hashing cost (tests lower it).
  CloudBackend(const QStringList &arguments, const QSettings &settings,
               const QString &localDataDirectory,
               PasswordCost passwordCost = PasswordCost::interactive());
  ~CloudBackend();

  const QUrl &baseUrl() const { return m_baseUrl; }
  // The server running in this process; null when a remote one is used.
  CloudServer *embeddedServer() const { return m_server.get(); }

private:
  std::unique_ptr<CloudServer> m_server;
  QUrl m_baseUrl;
};

} // namespace tavrin
