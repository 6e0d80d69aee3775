// Desktop update: validates the feed the configuration names, hands it to the updater and
// starts a check; updater errors are reported as a stream of messages and everything is logged
// to <app data>/logs/updater.log.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include "support/coro.h"
#include "support/task_scope.h"
#include <QCoro/QCoroFwd>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace tavrin {

// An update failure with the message to show.
class DesktopUpdateServiceException : public std::runtime_error {
public:
  explicit DesktopUpdateServiceException(const QString &message)
      : std::runtime_error(message.toStdString()), message(message) {}
  QString message;
};

// The platform's software updater.
class PlatformUpdater : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  virtual void setFeedUrl(const QString &url) = 0;
  // A foreground check.
  virtual QCoro::Task<void> checkForUpdates() = 0;

signals:
  // The updater failed after a check had started; the message may be absent.
  void updaterError(const std::optional<QString> &message);
};

// The newest release an appcast feed lists.
struct AppcastItem {
  QString version; // the item's short version, else its version; may be empty
  QUrl downloadPage;
};

// The item of the highest version (the first of equals) that names an http(s) page: its
// <link>, else its enclosure's url. Throws std::runtime_error, its text starting "Appcast",
// for malformed XML or a feed without such an item.
AppcastItem newestAppcastItem(const QByteArray &feed);

// Our own updater, for a platform without one: reads the newest item of the feed and offers
// its download page to the user's browser. Nothing is downloaded or run here.
class FeedUpdater final : public PlatformUpdater {
  Q_OBJECT
public:
  // Answers whether the browser took the link.
  using OpenUrl = std::function<bool(const QUrl &)>;

  // `openUrl` by default QDesktopServices.
  explicit FeedUpdater(QNetworkAccessManager &network, OpenUrl openUrl = {},
                       QObject *parent = nullptr);
  void setFeedUrl(const QString &url) override { m_feed = url; }
  // Fails when the feed cannot be read or the browser does not take the page.
  QCoro::Task<void> checkForUpdates() override;

private:
  QNetworkAccessManager &m_network;
  OpenUrl m_openUrl;
  QString m_feed;
  TaskScope m_scope;
};

// The message shown for an unexpected failure of setting the feed or starting the check.
QString updateFailureMessage(const QString &errorText);

class DesktopUpdateService : public QObject {
  Q_OBJECT
public:
  // Without data, while connecting or receiving.
  static constexpr std::chrono::seconds kFeedTimeout{15};
  // In all: a feed that trickles in is given up.
  static constexpr std::chrono::seconds kFeedDeadline{60};
  static constexpr qint64 kMaxFeedBytes = 8 * 1024 * 1024;

  // `dataDirectory` holds "logs/updater.log"; empty: no log file.
  DesktopUpdateService(PlatformUpdater &updater, QNetworkAccessManager &network,
                       QString dataDirectory, QObject *parent = nullptr);
  ~DesktopUpdateService() override;

  // Completes once the updater has the feed and was asked to check; fails with
  // DesktopUpdateServiceException.
  QCoro::Task<void> triggerUpdate(QString url);
  // Stops reporting updater errors.
  void dispose();
  // The log file; none without a data directory.
  std::optional<QString> logFilePath();

signals:
  // An updater error message, after a check has started.
  void errorReported(const QString &message);

private:
  QCoro::Task<void> validateFeed(QString url);
  void onUpdaterError(const std::optional<QString> &message);
  void log(const QString &message);

  PlatformUpdater &m_updater;
  QNetworkAccessManager &m_network;
  QString m_dataDirectory;
  std::optional<QString> m_logPath;
  bool m_disposed = false;
  TaskScope m_scope;
};

} // namespace tavrin
