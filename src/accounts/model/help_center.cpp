/*
 * Stores a user's question as a ticket document and prepares a mail to the support address. The
 * controller moves its state to loading, reads the configuration, lets the repository write the
 * ticket, and ends in data with the ticket and address, or in error with the failure's text.
 * Opening the mail application is a separate call that leaves the state alone.
 */
#include "accounts/model/help_center.h"

#include "accounts/model/accounts_log.h"
#include "app/model/app_config.h"
#include "app/model/app_log.h"
#include "cloud/cloud_app.h"
#include "support/uri_encoding.h"
#include "sync/firebase_paths.h"

#include <QDebug>
#include <QDesktopServices>

namespace tavrin {
namespace {

void log(const char *source, const QString &line) {
  qCDebug(lcAccounts).noquote() << QString("[%1] ").arg(source) + line;
}

// Absent text becomes an explicit null, so the key stays in the document.
Map optionalText(const std::optional<QString> &text) {
  return text ? Map(text->toStdString()) : Map(nullptr);
}

} // namespace

Map HelpCenterTicket::toMap() const {
  Map map = Map::object();
  map["id"] = id.toStdString();
  map["question"] = question.toStdString();
  // A literal, independent of the status field: a second enum value would need a mapping here.
  map["status"] = "pending";
  map["userId"] = optionalText(userId);
  map["userEmail"] = optionalText(userEmail);
  map["userName"] = optionalText(userName);
  map["createdAt"] = timestampValue(createdAt);
  return map;
}

Map HelpCenterTicket::toCloudMap() const {
  Map map = toMap();
  // Replaces the local clock's time with the server's marker. The ticket handed back by
  // createTicket keeps the local time, so the two can differ slightly.
  map["createdAt"] = serverTimestampValue();
  return map;
}

QCoro::Task<HelpCenterTicket> HelpCenterRepository::createTicket(QString question,
                                                                 std::optional<AppUser> user) {
  // The id is made before the write because it serves both as the document's name and as the "id"
  // value inside it.
  const QString id = CloudDocumentStore::newDocumentId();
  HelpCenterTicket ticket{id,
                          question,
                          HelpCenterTicketStatus::pending,
                          user ? std::optional(user->uid) : std::nullopt,
                          user ? std::optional(user->email) : std::nullopt,
                          user ? std::optional(user->name) : std::nullopt,
                          m_clock.now()};
  log("HelpCenterRepository",
      "Writing help center ticket... " + QString::fromStdString(ticket.toMap().dump()));
  try {
    co_await m_cloud.documents().set(FirebasePaths::helpCenterTicketsC() + "/" + id,
                                     ticket.toCloudMap());
  } catch (const std::exception &error) {
    log("HelpCenterRepository", "Ticket write failed " + QString::fromUtf8(error.what()));
    // Rethrown after logging: submitQuestion relies on the exception to reach its error state.
    throw;
  }
  log("HelpCenterRepository", "Ticket write succeeded");
  co_return ticket;
}

QString supportMailtoUrl(const QString &address, const QString &body) {
  // Encoding each part keeps the question's own characters from being read as link syntax: in a
  // body "A & B" the ampersand becomes %26 and cannot start another field.
  return "mailto:" + encodeUriComponent(address) +
         "?subject=" + encodeUriComponent("Tavrin Help Center") +
         "&body=" + encodeUriComponent(body.trimmed());
}

HelpCenterTicketController::HelpCenterTicketController(HelpCenterRepository &repository,
                                                       AppConfigProvider &config,
                                                       AppUserNotifier &appUser,
                                                       std::function<bool(const QUrl &)> openUrl,
                                                       QObject *parent)
    : QObject(parent), m_repository(repository), m_config(config), m_appUser(appUser),
      m_openUrl(openUrl ? std::move(openUrl)
                        : [](const QUrl &url) { return QDesktopServices::openUrl(url); }) {}

void HelpCenterTicketController::setState(State state) {
  // Stored before the signal, so a slot reading state() sees the new value. The signal is sent
  // even when the state is equal to the old one.
  m_state = std::move(state);
  emit stateChanged();
}

QCoro::Task<void> HelpCenterTicketController::submitQuestion(QString question) {
  const QString trimmed = question.trimmed();
  // Returns before any state change, so an earlier result or error stays visible.
  if (trimmed.isEmpty())
    co_return;
  setState({State::Kind::loading, std::nullopt, {}});
  log("HelpCenterTicketController", "submitQuestion() called " + trimmed);
  try {
    // The user is read before the first wait, so the ticket belongs to whoever was signed in when
    // the question was submitted, even if that changes while the configuration loads.
    const std::optional<AppUser> user = m_appUser.value();
    const AppConfig config = co_await m_config.get();
    const QString supportEmail = config.supportConfig.helpCenterEmail;
    log("HelpCenterTicketController",
        "Config + user loaded " +
            QString::fromStdString(Map{{"supportEmail", supportEmail.toStdString()},
                                       {"userId", optionalText(user ? std::optional(user->uid)
                                                                    : std::nullopt)},
                                       {"userEmail", optionalText(user ? std::optional(user->email)
                                                                       : std::nullopt)}}
                                       .dump()));
    const HelpCenterTicket ticket = co_await m_repository.createTicket(trimmed, user);
    log("HelpCenterTicketController",
        "Ticket created " + QString::fromStdString(ticket.toMap().dump()));
    // The address travels with the ticket, so a caller can pass it to launchSupportEmail without
    // reading the configuration again.
    setState({State::Kind::data, HelpCenterSubmissionResult{ticket, supportEmail}, {}});
  } catch (const std::exception &error) {
    log("HelpCenterTicketController", "submitQuestion failed " + QString::fromUtf8(error.what()));
    setState({State::Kind::error, std::nullopt, QString::fromUtf8(error.what())});
  }
}

bool HelpCenterTicketController::launchSupportEmail(const QString &address, const QString &body) {
  if (address.isEmpty()) {
    log("HelpCenterTicketController", "launchSupportEmail called with empty email");
    return false;
  }
  try {
    // The link is already percent-encoded, so strict parsing takes it as built rather than trying
    // to correct it.
    const bool opened = m_openUrl(QUrl(supportMailtoUrl(address, body), QUrl::StrictMode));
    log("HelpCenterTicketController",
        QString("launchUrl mailto result: ") + (opened ? "true" : "false"));
    return opened;
  } catch (const std::exception &error) {
    log("HelpCenterTicketController", "launchUrl failed " + QString::fromUtf8(error.what()));
    return false;
  }
}

void HelpCenterTicketController::reset() { setState({}); }

} // namespace tavrin
