/*
 * Holds one signed-in user with an id token and a refresh token, and trades credentials or the
 * refresh token for new ones over HTTP. Sign-up, sign-in and refresh lead to startSession, which
 * replaces the tokens, writes the session file and announces a changed user; sign-out, deletion
 * and a refused refresh token lead to endSession, which undoes all that. Renewals run one at a
 * time: others wait for refreshFinished while m_refreshing is set. The user can change during an
 * await, so m_user is checked again where it matters.
 */
#include "cloud/cloud_auth.h"

#include "cloud/cloud_exception.h"
#include "cloud/cloud_log.h"
#include "support/durable_file.h"
#include "support/map_read.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>

namespace tavrin {
namespace {

const CloudErrorStyle kAuthErrors{"auth", kNetworkRequestFailed};
// Renew an id token this long before it runs out, so a request never carries a stale one.
constexpr qint64 kRenewMarginMs = 60'000;

} // namespace

CloudAuth::CloudAuth(CloudHttp &http, QString sessionFile, QObject *parent)
    : QObject(parent), m_http(http), m_sessionFile(std::move(sessionFile)) {
  loadSession();
}

QMetaObject::Connection CloudAuth::subscribeAuthState(QObject *context,
                                                      std::function<void(const User &)> onChange) {
  return subscribeAuthState(
      context, [onChange = std::move(onChange)](const User &user, Change) { onChange(user); });
}

QMetaObject::Connection
CloudAuth::subscribeAuthState(QObject *context,
                              std::function<void(const User &, Change)> onChange) {
  // The current user comes on the next turn of the event loop, as later events do.
  QTimer::singleShot(0, context, [self = QPointer<CloudAuth>(this), onChange] {
    // The timer is tied to the context only, so this object may be gone when it fires. The user is
    // read now rather than at subscribing, so a sign-in in between is heard twice: from the signal
    // and from here.
    if (self)
      onChange(self->m_user, Change::requested);
  });
  return connect(this, &CloudAuth::authStateChanged, context, std::move(onChange));
}

QCoro::Task<Map> CloudAuth::call(QString endpoint, Map body, bool authorized) {
  Map answer = co_await m_http.sendJson(QByteArray("POST"), "accounts/" + endpoint, std::move(body),
                                        kAuthErrors, authorized);
  co_return answer;
}

QCoro::Task<CloudUser> CloudAuth::signUp(QString email, QString password,
                                         std::optional<QString> displayName) {
  Map body = {{"email", toStd(email)}, {"password", toStd(password)}};
  if (displayName)
    body["displayName"] = toStd(*displayName);
  const Map session = co_await call(QStringLiteral("signUp"), std::move(body), false);
  co_return startSession(session);
}

QCoro::Task<CloudUser> CloudAuth::signIn(QString email, QString password) {
  Map body = {{"email", toStd(email)}, {"password", toStd(password)}};
  const Map session = co_await call(QStringLiteral("signIn"), std::move(body), false);
  co_return startSession(session);
}

QCoro::Task<void> CloudAuth::signOut() {
  if (!m_user)
    co_return;
  // The server ends the session (its refresh token too) only when told with a live id token.
  QString token = m_idToken;
  if (token.isEmpty() || QDateTime::currentMSecsSinceEpoch() >= m_idTokenExpiresAtMs) {
    try {
      token = co_await idToken(true);
    } catch (const CloudException &) {
      token.clear();
    }
  }
  // The session ends before the request goes out, so the request below carries its token by hand.
  // If the renewal above was refused, refresh() has already ended the session and this call
  // announces nothing.
  endSession();
  if (token.isEmpty())
    co_return;
  CloudRequest request;
  request.method = "POST";
  request.endpoint = "accounts/signOut";
  request.body = "{}";
  request.bearer = token;
  try {
    co_await m_http.send(request, kAuthErrors);
  } catch (const CloudException &) {
    // Offline or already ended: the session is gone here, which is what signing out promises.
  }
}

QCoro::Task<QString> CloudAuth::idToken(bool forceRefresh) {
  // A loop, because another waiter woken by the same signal may already have begun the next
  // renewal.
  while (m_refreshing)
    co_await qCoro(this, &CloudAuth::refreshFinished);
  if (!m_user)
    co_return QString();
  // With an expiresIn of 3600 the token is renewed from 3540 seconds after it came. After a
  // restart there is no id token, so the first call renews.
  const bool due = m_idToken.isEmpty() ||
                   QDateTime::currentMSecsSinceEpoch() + kRenewMarginMs >= m_idTokenExpiresAtMs;
  if (forceRefresh || due) {
    m_refreshing = true;
    try {
      co_await refresh();
    } catch (...) {
      // Waiters must wake after a failure too, or they would stay suspended. The flag drops before
      // the signal, so that a woken waiter does not find it still set; it then renews for itself,
      // or gets an empty token if the session has ended.
      m_refreshing = false;
      emit refreshFinished();
      throw;
    }
    m_refreshing = false;
    emit refreshFinished();
  }
  // A copy: GCC 12 moves from a member named in co_return.
  QString token = m_idToken;
  co_return token;
}

QCoro::Task<QString> CloudAuth::renewedIdToken(QString rejected) {
  while (m_refreshing)
    co_await qCoro(this, &CloudAuth::refreshFinished);
  // Requests refused together renew the token once.
  QString token = m_idToken;
  // When two requests are refused with token A, the first renews it to B; the second finds that B
  // is not the one rejected and takes it without another renewal.
  if (!m_user || token.isEmpty() || token == rejected)
    token = co_await idToken(true);
  co_return token;
}

QCoro::Task<void> CloudAuth::refresh() {
  Map session;
  try {
    Map body = {{"refreshToken", toStd(m_refreshToken)}};
    session = co_await call(QStringLiteral("refresh"), std::move(body), false);
  } catch (const CloudException &error) {
    // Only this code means that the session is over; other failures, such as being offline, leave
    // it as it is.
    if (error.code != "invalid-refresh-token")
      throw;
    if (m_user)
      qCInfo(lcCloud).noquote() << "[CloudAuth] the server no longer accepts the session of " +
                                       m_user->uid + "; signed out";
    endSession(Change::sessionRefused);
    throw CloudException("auth", "user-token-expired",
                         "The user's credential is no longer valid. The user must sign in again.");
  }
  startSession(session);
}

QCoro::Task<CloudUser> CloudAuth::reload() {
  if (!m_user)
    throw CloudException("auth", "no-current-user", "No user is signed in.");
  CloudRequest request;
  request.endpoint = "accounts/me";
  const Map answer = co_await m_http.send(request, kAuthErrors);
  CloudUser user = CloudUser::fromMap(coerceMap(valueAt(answer, "user")));
  // The user may have signed out or changed while the request was out; the answer is then returned
  // but not kept.
  if (m_user && m_user->uid == user.uid) {
    m_user = user;
    saveSession();
  }
  co_return user;
}

QCoro::Task<void> CloudAuth::sendEmailVerification() {
  if (!m_user)
    throw CloudException("auth", "no-current-user", "No user is signed in.");
  co_await call(QStringLiteral("sendEmailVerification"), Map::object(), true);
}

QCoro::Task<void> CloudAuth::sendPasswordResetEmail(QString email) {
  Map body = {{"email", toStd(email)}};
  co_await call(QStringLiteral("sendPasswordReset"), std::move(body), false);
}

QCoro::Task<void> CloudAuth::deleteUser() {
  if (!m_user)
    throw CloudException("auth", "no-current-user", "No user is signed in.");
  co_await call(QStringLiteral("delete"), Map::object(), true);
  // Reached only when the server agreed: a refusal throws from the line above and leaves the
  // session in place.
  endSession();
}

CloudUser CloudAuth::startSession(const Map &session) {
  CloudUser user = CloudUser::fromMap(coerceMap(valueAt(session, "user")));
  m_idToken = readText(session, "idToken");
  // The refresh token held so far is the default, for an answer that brings no new one.
  m_refreshToken = readText(session, "refreshToken", m_refreshToken);
  // Counted from the local clock at arrival, so the server's clock need not agree with it.
  m_idTokenExpiresAtMs =
      QDateTime::currentMSecsSinceEpoch() + readTruncatedInt(session, "expiresIn", 3600) * 1000;
  const User previous = m_user;
  m_user = user;
  saveSession();
  // A renewal for the same user stays silent; subscribers hear only of a different one.
  if (!previous || previous->uid != user.uid)
    emit authStateChanged(m_user, Change::requested);
  return user;
}

void CloudAuth::endSession(Change why) {
  m_idToken.clear();
  m_refreshToken.clear();
  m_idTokenExpiresAtMs = 0;
  QFile::remove(m_sessionFile);
  // Tokens and file are gone before the signal, so a subscriber that looks finds nobody signed in.
  if (m_user) {
    m_user.reset();
    emit authStateChanged(m_user, why);
  }
}

// Only the refresh token and the user are kept: an id token is fetched again after a restart.
void CloudAuth::saveSession() const {
  if (m_sessionFile.isEmpty() || !m_user)
    return;
  QDir().mkpath(QFileInfo(m_sessionFile).absolutePath());
  const Map session = {{"refreshToken", toStd(m_refreshToken)}, {"user", m_user->toMap()}};
  // Owner-only from its first byte: the file holds a secret.
  if (const auto error = writeFileDurably(QByteArray::fromStdString(encodeMap(session)),
                                          m_sessionFile, FileAccess::OwnerOnly))
    qCWarning(lcCloud).noquote() << "[CloudAuth] cannot write the session file: " + *error;
}

void CloudAuth::loadSession() {
  QFile file(m_sessionFile);
  if (m_sessionFile.isEmpty() || !file.open(QIODevice::ReadOnly))
    return;
  try {
    const Map session = parseMap(file.readAll().toStdString());
    m_refreshToken = readRequiredText(session, "refreshToken");
    m_user = CloudUser::fromMap(coerceMap(valueAt(session, "user")));
  } catch (const std::exception &) {
    qCWarning(lcCloud, "[CloudAuth] the session file is unreadable; signed out");
    // The refresh token may have been read before the user part failed, so both are dropped
    // together.
    m_refreshToken.clear();
    m_user.reset();
  }
}

} // namespace tavrin
