/*
 * Takes an update link through three gates before the platform's updater runs: it must be a web
 * address, it must answer with HTTP 200, and its body must look like a feed with a download. Only
 * then does triggerUpdate set the feed and await the check. Failures on that path reach the caller
 * as DesktopUpdateServiceException carrying the text to show, while the updater's own error signal
 * goes to the log and on through errorReported until dispose cuts the connection.
 */
#include "accounts/model/desktop_update_service.h"

#include "support/log_categories.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace tavrin {
namespace {

constexpr const char *kMissingUrl = "Missing desktop update URL in remote config.";
constexpr const char *kInvalidLink = "Update link is invalid. Please contact support.";
constexpr const char *kInvalidResponse =
    "Update server returned an invalid response. Please try again shortly.";
constexpr const char *kInvalidFeed = "Update feed is invalid. Please contact support.";
constexpr const char *kUnreachable =
    "Cannot reach update server right now. Please try again shortly.";

} // namespace

QCoro::Task<void> LinuxPlatformUpdater::checkForUpdates() {
  emit updaterError(QString(kUnavailable));
  throw DesktopUpdateServiceException(kUnavailable);
  // Unreachable, yet it makes this function a coroutine: the throw above is kept in the task and
  // surfaces where the caller awaits it.
  co_return;
}

QString updateFailureMessage(const QString &errorText) {
  const QString text = errorText.toLower();
  auto has = [&text](std::initializer_list<const char *> parts) {
    for (const char *part : parts)
      if (text.contains(part))
        return true;
    return false;
  };
  // The order decides when several words match: "Feed request timed out" holds both "feed" and
  // "timed out" and gets the feed text, as this test comes first.
  if (has({"parsing", "feed", "appcast"}))
    return "Update feed could not be read. Please try again in a few minutes.";
  if (has({"network", "timed out", "timeout"}))
    return "Network issue while checking for updates. Please try again.";
  if (has({"403", "401", "forbidden"}))
    return "Update access is blocked. Please contact support.";
  return "Could not start update right now. Please try again later.";
}

DesktopUpdateService::DesktopUpdateService(PlatformUpdater &updater,
                                           QNetworkAccessManager &network, QString dataDirectory,
                                           QObject *parent)
    : QObject(parent), m_updater(updater), m_network(network),
      m_dataDirectory(std::move(dataDirectory)) {
  connect(&m_updater, &PlatformUpdater::updaterError, this, &DesktopUpdateService::onUpdaterError);
}

DesktopUpdateService::~DesktopUpdateService() { dispose(); }

void DesktopUpdateService::dispose() {
  if (m_disposed)
    return;
  m_disposed = true;
  // The updater is touched here, so it must still exist at the first call, which is the
  // destructor's at the latest.
  disconnect(&m_updater, nullptr, this, nullptr);
}

void DesktopUpdateService::onUpdaterError(const std::optional<QString> &message) {
  // An absent or blank message still gets reported, under a fixed text.
  const QString text = message && !message->trimmed().isEmpty() ? message->trimmed()
                                                                 : "Unknown update error.";
  log("[DesktopUpdateService][Updater] " + text);
  if (!m_disposed)
    emit errorReported(text);
}

std::optional<QString> DesktopUpdateService::logFilePath() {
  if (m_logPath)
    return m_logPath;
  const QString base = m_dataDirectory.trimmed();
  if (base.isEmpty())
    return std::nullopt;
  const QString folder = QDir(base).filePath("logs");
  if (!QDir().mkpath(folder))
    return std::nullopt;
  // Remembered only once the folder exists, so a failed mkpath is tried again at the next logged
  // line.
  m_logPath = QDir(folder).filePath("updater.log");
  return m_logPath;
}

void DesktopUpdateService::log(const QString &message) {
  const QString line =
      "[" + QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + "] " + message;
  qCDebug(lcAccounts).noquote() << line;
  // Appended at once, so lines reach the file in the order logged.
  const auto path = logFilePath();
  if (!path)
    return;
  QFile file(*path);
  // A write failure goes to the debug output alone; calling log() here would recurse into the same
  // failure.
  if (!file.open(QIODevice::Append | QIODevice::Text) ||
      file.write((line + "\n").toUtf8()) < 0 || !file.flush())
    qCDebug(lcAccounts).noquote()
        << "[DesktopUpdateService][Updater] failed writing updater.log: " + file.errorString();
}

QCoro::Task<void> DesktopUpdateService::validateFeed(QString link) {
  const QUrl url(link, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // Only web links: a file or other scheme would read this machine, not a feed.
  if (!url.isValid() || (scheme != "http" && scheme != "https"))
    throw DesktopUpdateServiceException(kInvalidLink);
  QNetworkRequest request(url);
  request.setTransferTimeout(int(std::chrono::milliseconds(kFeedTimeout).count()));
  std::unique_ptr<QNetworkReply> reply(m_network.get(request));
  // The flag tells our own abort from a network failure, so it is tested before the status. It
  // lives in the coroutine's frame, which keeps the captured reference valid while the download is
  // awaited.
  bool tooLarge = false;
  connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
          [&tooLarge, r = reply.get()](qint64 received, qint64) {
            if (received > kMaxFeedBytes) {
              tooLarge = true;
              r->abort();
            }
          });
  co_await qCoro(reply.get()).waitForFinished();
  if (tooLarge)
    throw DesktopUpdateServiceException(kInvalidFeed);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Status 0 means no HTTP answer arrived, as with a refused connection. So 0 and 503 count as
  // unreachable, while 404 falls through to the invalid-response text.
  if (status == 0 || status >= 500) {
    log("[DesktopUpdateService] feed fetch failed: " +
        (status ? "HTTP " + QString::number(status) : reply->errorString()));
    throw DesktopUpdateServiceException(kUnreachable);
  }
  if (status != 200)
    throw DesktopUpdateServiceException(kInvalidResponse);
  // A plain text search, not an XML parse; lowercasing lets "<RSS" match too.
  const QString body = QString::fromUtf8(reply->readAll()).trimmed().toLower();
  if (!body.contains("<rss") || !body.contains("<enclosure"))
    throw DesktopUpdateServiceException(kInvalidFeed);
}

QCoro::Task<void> DesktopUpdateService::triggerUpdate(QString url) {
  const QString link = url.trimmed();
  if (link.isEmpty())
    throw DesktopUpdateServiceException(kMissingUrl);
  try {
    // Validation comes first, so a rejected link never replaces the feed the updater already has.
    co_await validateFeed(link);
    m_updater.setFeedUrl(link);
    co_await m_updater.checkForUpdates();
  } catch (const DesktopUpdateServiceException &) {
    // This handler must stand before the std::exception one, its base. Otherwise kInvalidFeed,
    // whose text contains "feed", would be reworded by updateFailureMessage into advice to try
    // again in a few minutes.
    throw;
  } catch (const std::exception &error) {
    const QString text = QString::fromUtf8(error.what());
    log("[DesktopUpdateService] trigger failed: " + text);
    throw DesktopUpdateServiceException(updateFailureMessage(text));
  }
}

} // namespace tavrin
