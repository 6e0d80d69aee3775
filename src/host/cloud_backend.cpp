#include "host/cloud_backend.h"

#include "cloud_server/cloud_server.h"

#include <QDir>
#include <QHostAddress>

#include <stdexcept>

namespace tavrin {
namespace {

QString urlFromArguments(const QStringList &arguments) {
  const QString option = CloudBackend::kUrlOption;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == option && i + 1 < arguments.size())
      return arguments[i + 1];
    if (arguments[i].startsWith(option + "="))
      return arguments[i].mid(option.size() + 1);
  }
  return {};
}

QUrl checkedUrl(const QString &text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty())
    throw std::invalid_argument("Not a cloud URL: " + text.toStdString());
  const QHostAddress host(url.host());
  if (url.scheme() == "http" && url.host() != "localhost" && !host.isLoopback())
    qWarning("[Cloud] %s is reached without TLS: passwords and tokens cross the network in clear",
             qPrintable(url.host()));
  return url;
}

} // namespace

CloudBackend::CloudBackend(const QStringList &arguments, const QSettings &settings,
                           const QString &localDataDirectory) {
  QString remote = urlFromArguments(arguments);
  if (remote.isEmpty())
    remote = settings.value(kUrlSetting).toString();
  if (!remote.trimmed().isEmpty()) {
    m_baseUrl = checkedUrl(remote);
    return;
  }
  CloudServerOptions options;
  options.dataDirectory = QDir(localDataDirectory).filePath("cloud").toStdString();
  options.bindAddress = "127.0.0.1";
  options.port = 0;
  m_server = std::make_unique<CloudServer>(options);
  const int port = m_server->start();
  m_baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

CloudBackend::~CloudBackend() = default;

} // namespace tavrin
