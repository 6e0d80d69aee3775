// Desktop self-update: validates the feed the configuration names, hands it to the platform's
// software updater and starts a check; updater errors are reported as a stream of messages and
// everything is logged to <app data>/logs/updater.log.
#pragma once

#include <QObject>
#include <QString>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <chrono>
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

// This platform has no software updater: a check reports that as an updater error and fails.
class LinuxPlatformUpdater final : public PlatformUpdater {
  Q_OBJECT
public:
  static constexpr const char *kUnavailable =
      "Automatic updates are not available on this platform.";
  using PlatformUpdater::PlatformUpdater;
  void setFeedUrl(const QString &) override {}
  QCoro::Task<void> checkForUpdates() override;
};

// The message shown for an unexpected failure of setting the feed or starting the check.
QString updateFailureMessage(const QString &errorText);

class DesktopUpdateService : public QObject {
  Q_OBJECT
public:
  static constexpr std::chrono::seconds kFeedTimeout{15};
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
};

} // namespace tavrin
