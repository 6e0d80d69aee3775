// Help-center tickets: a user's question stored in appdata/configs/help_center_tickets, then
// optionally mailed to the configured support address through the mail application.
#pragma once

#include "accounts/model/app_user.h"
#include "support/clock.h"
#include "support/date_time.h"
#include "support/json_map.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <functional>
#include <optional>

namespace tavrin {

class AppConfigProvider;
class CloudApp;

enum class HelpCenterTicketStatus { pending };

struct HelpCenterTicket {
  QString id; // the ticket document's own id
  QString question;
  HelpCenterTicketStatus status = HelpCenterTicketStatus::pending;
  std::optional<QString> userId;
  std::optional<QString> userEmail;
  std::optional<QString> userName;
  DateTime createdAt;

  // The seven keys, "createdAt" as a timestamp of the ticket's time.
  Map toMap() const;
  // As toMap with "createdAt" the server-timestamp marker: what is written.
  Map toCloudMap() const;
  bool operator==(const HelpCenterTicket &) const = default;
};

struct HelpCenterSubmissionResult {
  HelpCenterTicket ticket;
  QString supportEmail;
  bool operator==(const HelpCenterSubmissionResult &) const = default;
};

class HelpCenterRepository {
public:
  explicit HelpCenterRepository(CloudApp &cloud, Clock &clock = Clock::system())
      : m_cloud(cloud), m_clock(clock) {}
  // Writes a new ticket document (no merge) and answers the ticket.
  QCoro::Task<HelpCenterTicket> createTicket(QString question, std::optional<AppUser> user);

private:
  CloudApp &m_cloud;
  Clock &m_clock;
};

// "mailto:<address>?subject=Tavrin%20Help%20Center&body=<trimmed body>", each part encoded as
// a URI component.
QString supportMailtoUrl(const QString &address, const QString &body);

class HelpCenterTicketController : public QObject {
  Q_OBJECT
public:
  // Data with no result at start and after reset, loading while a submission runs.
  struct State {
    enum class Kind { data, loading, error };
    Kind kind = Kind::data;
    std::optional<HelpCenterSubmissionResult> result;
    QString error;
    bool operator==(const State &) const = default;
  };

  // `openUrl` answers whether the mail application opened; by default QDesktopServices.
  HelpCenterTicketController(HelpCenterRepository &repository, AppConfigProvider &config,
                             AppUserNotifier &appUser,
                             std::function<bool(const QUrl &)> openUrl = {},
                             QObject *parent = nullptr);

  const State &state() const { return m_state; }
  // Never throws; a blank question changes nothing.
  QCoro::Task<void> submitQuestion(QString question);
  // False for an empty address, an unopened mail application or any failure.
  bool launchSupportEmail(const QString &address, const QString &body);
  void reset();

signals:
  void stateChanged();

private:
  void setState(State state);

  HelpCenterRepository &m_repository;
  AppConfigProvider &m_config;
  AppUserNotifier &m_appUser;
  std::function<bool(const QUrl &)> m_openUrl;
  State m_state;
};

} // namespace tavrin
