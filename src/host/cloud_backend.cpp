/*
 * Decides which cloud the application talks to and settles its address in the constructor. The
 * command line is read first, then the settings; a non-blank URL is checked and kept, and no
 * server is created. Otherwise a server is started in this process and the address is built from
 * the port it reports. Either way the base URL is settled once the constructor returns.
 */
#include "host/cloud_backend.h"

#include "app/model/app_log.h"
#include "cloud_server/cloud_server.h"
#include "cloud_server/seed_documents.h"

#include <QDir>
#include <QHostAddress>

#include <stdexcept>

namespace tavrin {
namespace {

// Every value of `option`, given as "option value" or "option=value".
QStringList optionValues(const QStringList &arguments, const QString &option) {
  QStringList values;
  // Starts at 1 to skip the program name. An option given last with no value matches neither
  // branch and is ignored.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == option && i + 1 < arguments.size())
      values << arguments[++i];
    else if (arguments[i].startsWith(option + "="))
      values << arguments[i].mid(option.size() + 1);
  }
  return values;
}

QUrl checkedUrl(const QString &text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty())
    throw std::invalid_argument("Not a cloud URL: " + text.toStdString());
  const QHostAddress host(url.host());
  if (url.scheme() == "http" && url.host() != "localhost" && !host.isLoopback())
    qCWarning(lcApp,
              "[Cloud] %s is reached without TLS: passwords and tokens cross the network in clear",
              qPrintable(url.host()));
  return url;
}

} // namespace

CloudBackend::CloudBackend(const QStringList &arguments, const QSettings &settings,
                           const QString &localDataDirectory, PasswordCost passwordCost) {
  const QStringList urls = optionValues(arguments, kUrlOption);
  const QStringList seeds = optionValues(arguments, kPutDocumentOption);
  // The last URL given wins. An empty "--cloud-url=" still hides the setting, so it selects the
  // embedded server.
  const QString remote = urls.isEmpty() ? settings.value(kUrlSetting).toString() : urls.last();
  if (!remote.trimmed().isEmpty()) {
    if (!seeds.isEmpty())
      throw std::invalid_argument("--put-document seeds the embedded cloud, not " +
                                  remote.toStdString());
    m_baseUrl = checkedUrl(remote);
    return;
  }
  CloudServerOptions options;
  options.dataDirectory = QDir(localDataDirectory).filePath("cloud").toStdString();
  options.bindAddress = "127.0.0.1";
  // Port 0 lets the system pick a free port, so the real number is known only from start().
  options.port = 0;
  options.passwordCost = passwordCost;
  options.sampleProject = settings.value(kSampleProjectSetting, true).toBool();
  m_server = std::make_unique<CloudServer>(options);
  // Seeds go in before start(), so the first request already finds them.
  for (const QString &seed : seeds)
    putDocumentFromFile(*m_server, seed.toStdString());
  const int port = m_server->start();
  m_baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

// Defined here because the header only declares CloudServer, and unique_ptr needs the whole type
// to delete it.
CloudBackend::~CloudBackend() = default;

} // namespace tavrin
