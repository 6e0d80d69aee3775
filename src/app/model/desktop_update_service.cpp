/*
 * Vets an update feed and hands it to the platform updater, and implements an updater that works
 * from the feed alone. `triggerUpdate` fetches the feed to check it, sets it on the updater and
 * starts the check; `FeedUpdater` fetches it itself, picks the newest release and opens its page
 * in the browser. Failures travel as exceptions: the service's own already carry text for the
 * user, others are logged and translated by `updateFailureMessage`. That translation goes by words
 * in the text, so rewording an exception can change what the user reads.
 */
#include "app/model/desktop_update_service.h"

#include "app/model/app_config.h"
#include "app/model/app_log.h"

#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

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

// A feed's answer: the status (0 when none came), the transport error, the body.
struct FeedAnswer {
  int status = 0;
  QString error;
  QByteArray body;
  // Set when the size limit cut the download; `body` then stays empty while `status` may still be
  // 200.
  bool tooLarge = false;
};

// One GET within the feed's bounds: DesktopUpdateService::kFeedTimeout without data, and
// kFeedDeadline and kMaxFeedBytes in all.
QCoro::Task<FeedAnswer> fetchFeed(QNetworkAccessManager &network, QUrl url) {
  QNetworkRequest request(url);
  // This limit starts again whenever data arrives, so a slow trickle could outlast it; the
  // deadline timer below bounds the total.
  request.setTransferTimeout(
      int(std::chrono::milliseconds(DesktopUpdateService::kFeedTimeout).count()));
  std::unique_ptr<QNetworkReply> reply(network.get(request));
  FeedAnswer answer;
  QNetworkReply *r = reply.get();
  QObject::connect(r, &QNetworkReply::downloadProgress, r, [&answer, r](qint64 received, qint64) {
    if (received > DesktopUpdateService::kMaxFeedBytes) {
      answer.tooLarge = true;
      r->abort();
    }
  });
  // The reply is the timer's context, so a deadline that falls after the reply is deleted does
  // nothing.
  QTimer::singleShot(DesktopUpdateService::kFeedDeadline, r, &QNetworkReply::abort);
  co_await qCoro(r).waitForFinished();
  answer.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  answer.error = r->errorString();
  if (!answer.tooLarge)
    answer.body = r->readAll();
  co_return answer;
}

bool isWebLink(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

} // namespace

AppcastItem newestAppcastItem(const QByteArray &feed) {
  QXmlStreamReader xml(feed);
  std::optional<AppcastItem> newest;
  SemVer newestVersion;
  bool inItem = false;
  QString link, enclosure, version, shortVersion;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const QStringView name = xml.name();
      if (name == u"item") {
        inItem = true;
        // Cleared for each item, so one that lacks a field cannot inherit it from the item before.
        link.clear(), enclosure.clear(), version.clear(), shortVersion.clear();
      } else if (!inItem) {
        // Elements outside an item, such as the channel's own link, describe no release.
        continue;
      } else if (name == u"enclosure") {
        const QXmlStreamAttributes attributes = xml.attributes();
        enclosure = attributes.value("url").toString().trimmed();
        // The attribute fills only what no element has set, and an element read later overwrites
        // it, so a version element takes precedence in either order.
        if (version.isEmpty())
          version = attributes.value("sparkle:version").toString().trimmed();
        if (shortVersion.isEmpty())
          shortVersion = attributes.value("sparkle:shortVersionString").toString().trimmed();
      } else if (name == u"link" || name == u"version" || name == u"shortVersionString") {
        // `name` comes without its prefix, so `sparkle:version` arrives here as `version`. Reading
        // the text also moves the reader on to the element's end tag.
        QString &field = name == u"link" ? link : name == u"version" ? version : shortVersion;
        field = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
      }
    } else if (xml.isEndElement() && xml.name() == u"item" && inItem) {
      inItem = false;
      // The item's link is preferred as the page to open; the enclosure serves when the link is
      // missing or is not a web link.
      const QUrl page = isWebLink(QUrl(link, QUrl::StrictMode)) ? QUrl(link, QUrl::StrictMode)
                                                                : QUrl(enclosure, QUrl::StrictMode);
      const QString itemVersion = shortVersion.isEmpty() ? version : shortVersion;
      const SemVer parsed = safeVersionParse(itemVersion);
      // Strictly greater, so of items 1.4.0, 1.5.0 and 1.5.0 the second is kept. An item without a
      // usable page does not compete, however new it is.
      if (isWebLink(page) && (!newest || parsed > newestVersion)) {
        newest = AppcastItem{itemVersion, page};
        newestVersion = parsed;
      }
    }
  }
  // Checked even when releases were found: a feed cut off halfway is refused as a whole, since a
  // newer release may stand in the lost part.
  if (xml.hasError())
    throw std::runtime_error(QString("Appcast parsing failed at line %1: %2")
                                 .arg(xml.lineNumber())
                                 .arg(xml.errorString())
                                 .toStdString());
  if (!newest)
    throw std::runtime_error("Appcast feed lists no release with a web page to download from");
  return *newest;
}

FeedUpdater::FeedUpdater(QNetworkAccessManager &network, OpenUrl openUrl, QObject *parent)
    : PlatformUpdater(parent), m_network(network),
      m_openUrl(openUrl ? std::move(openUrl)
                        : [](const QUrl &url) { return QDesktopServices::openUrl(url); }) {}

QCoro::Task<void> FeedUpdater::checkForUpdates() {
  const QUrl url(m_feed, QUrl::StrictMode);
  if (!isWebLink(url))
    throw std::runtime_error("Appcast link is not a web link");
  const FeedAnswer answer = co_await m_scope.guard(fetchFeed(m_network, url));
  // Tested before the status, as an oversized reply can carry 200 with an empty body.
  if (answer.tooLarge)
    throw std::runtime_error("Appcast feed is larger than the allowed size");
  if (answer.status != 200)
    throw std::runtime_error(
        ("Appcast fetch failed: " +
         (answer.status ? "HTTP " + QString::number(answer.status) : answer.error))
            .toStdString());
  const AppcastItem newest = newestAppcastItem(answer.body);
  if (!m_openUrl(newest.downloadPage))
    throw std::runtime_error(
        ("The browser did not open " + newest.downloadPage.toString()).toStdString());
}

// The first matching group wins, so the order of the tests matters: a text that names both a feed
// and a timeout gets the feed message. Case is ignored, and a text that matches no group gets the
// general message at the end.
QString updateFailureMessage(const QString &errorText) {
  const QString text = errorText.toLower();
  auto has = [&text](std::initializer_list<const char *> parts) {
    for (const char *part : parts)
      if (text.contains(part))
        return true;
    return false;
  };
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

// Further calls do nothing. The first one uses `m_updater`, so the updater must still exist when
// it runs, at the latest in the destructor.
void DesktopUpdateService::dispose() {
  if (m_disposed)
    return;
  m_disposed = true;
  disconnect(&m_updater, nullptr, this, nullptr);
}

void DesktopUpdateService::onUpdaterError(const std::optional<QString> &message) {
  const QString text = message && !message->trimmed().isEmpty() ? message->trimmed()
                                                                 : "Unknown update error.";
  // Logged whether or not the service is disposed; only the signal is held back.
  log("[DesktopUpdateService][Updater] " + text);
  if (!m_disposed)
    emit errorReported(text);
}

std::optional<QString> DesktopUpdateService::logFilePath() {
  // Only a success is remembered; after a failed `mkpath` the next log line tries again.
  if (m_logPath)
    return m_logPath;
  const QString base = m_dataDirectory.trimmed();
  if (base.isEmpty())
    return std::nullopt;
  const QString folder = QDir(base).filePath("logs");
  if (!QDir().mkpath(folder))
    return std::nullopt;
  m_logPath = QDir(folder).filePath("updater.log");
  return m_logPath;
}

void DesktopUpdateService::log(const QString &message) {
  const QString line =
      "[" + QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + "] " + message;
  qCDebug(lcApp).noquote() << line;
  // Appended at once, so lines reach the file in the order logged.
  const auto path = logFilePath();
  if (!path)
    return;
  QFile file(*path);
  // A failed write is reported to the debug log alone, so it does not stop the update being
  // logged.
  if (!file.open(QIODevice::Append | QIODevice::Text) ||
      file.write((line + "\n").toUtf8()) < 0 || !file.flush())
    qCDebug(lcApp).noquote()
        << "[DesktopUpdateService][Updater] failed writing updater.log: " + file.errorString();
}

QCoro::Task<void> DesktopUpdateService::validateFeed(QString link) {
  const QUrl url(link, QUrl::StrictMode);
  // Only web links: a file or other scheme would read this machine, not a feed.
  if (!isWebLink(url))
    throw DesktopUpdateServiceException(kInvalidLink);
  const FeedAnswer answer = co_await m_scope.guard(fetchFeed(m_network, url));
  if (answer.tooLarge)
    throw DesktopUpdateServiceException(kInvalidFeed);
  // No status at all or a 5xx reads as a server out of reach, which may pass; a 404 or a 204 falls
  // through to the invalid response below.
  if (answer.status == 0 || answer.status >= 500) {
    log("[DesktopUpdateService] feed fetch failed: " +
        (answer.status ? "HTTP " + QString::number(answer.status) : answer.error));
    throw DesktopUpdateServiceException(kUnreachable);
  }
  if (answer.status != 200)
    throw DesktopUpdateServiceException(kInvalidResponse);
  const QString body = QString::fromUtf8(answer.body).trimmed().toLower();
  // A substring test on lower-cased text, not a parse: broken XML that holds both tags passes here
  // and is left to the updater.
  if (!body.contains("<rss") || !body.contains("<enclosure"))
    throw DesktopUpdateServiceException(kInvalidFeed);
}

QCoro::Task<void> DesktopUpdateService::triggerUpdate(QString url) {
  const QString link = url.trimmed();
  if (link.isEmpty())
    throw DesktopUpdateServiceException(kMissingUrl);
  try {
    // Comes before `setFeedUrl`, so a refused link does not replace the updater's feed.
    co_await validateFeed(link);
    m_updater.setFeedUrl(link);
    co_await m_updater.checkForUpdates();
  } catch (const DesktopUpdateServiceException &) {
    // Already worded for the user; the general handler would log it and put a broader message in
    // its place.
    throw;
  } catch (const OwnerGone &) {
    // Passed on unchanged, neither logged nor reworded, so the caller can still tell it from a
    // failed update.
    throw;
  } catch (const std::exception &error) {
    const QString text = QString::fromUtf8(error.what());
    log("[DesktopUpdateService] trigger failed: " + text);
    throw DesktopUpdateServiceException(updateFailureMessage(text));
  }
}

} // namespace tavrin
