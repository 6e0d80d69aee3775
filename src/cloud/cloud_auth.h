// E-mail and password authentication against the back end: sign-up, sign-in, sign-out, id
// tokens renewed from the session's refresh token, reload, mails and deletion, with a state
// stream. The session lives in a file only the user can read, so a restart stays signed in.
#pragma once

#include "cloud/cloud_http.h"
#include "cloud/cloud_user.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tavrin {

class CloudAuth : public QObject, public TokenSource {
  Q_OBJECT
public:
  using User = std::optional<CloudUser>;
  // Why the signed-in user changed: a sign-in, sign-up, sign-out or deletion asked for here, or
  // the server no longer accepting the session (ended elsewhere, say, by a password reset).
  enum class Change { requested, sessionRefused };
  Q_ENUM(Change)

  // Restores the session kept in `sessionFile`, if any.
  CloudAuth(CloudHttp &http, QString sessionFile, QObject *parent = nullptr);

  const User &currentUser() const { return m_user; }

  // Calls `onChange` with the current user soon after subscribing, then on every sign-in and
  // sign-out, for as long as `context` lives.
  QMetaObject::Connection subscribeAuthState(QObject *context,
                                             std::function<void(const User &)> onChange);
  // The same, with why each change came; the current user comes as `requested`.
  QMetaObject::Connection subscribeAuthState(QObject *context,
                                             std::function<void(const User &, Change)> onChange);

  QCoro::Task<CloudUser> signUp(QString email, QString password,
                                std::optional<QString> displayName = {});
  QCoro::Task<CloudUser> signIn(QString email, QString password);
  // Ends the session here at once; telling the server is best effort.
  QCoro::Task<void> signOut();
  // A valid id token (renewed when it is due or forced); empty when nobody is signed in. A
  // refresh token the server no longer accepts signs the user out ("user-token-expired").
  QCoro::Task<QString> idToken(bool forceRefresh = false) override;
  QCoro::Task<QString> renewedIdToken(QString rejected) override;
  // The user as the server now knows it (e-mail verification, say).
  QCoro::Task<CloudUser> reload();
  QCoro::Task<void> sendEmailVerification();
  QCoro::Task<void> sendPasswordResetEmail(QString email);
  // Fails with "requires-recent-login" when the session is older than the server allows.
  QCoro::Task<void> deleteUser();

signals:
  void authStateChanged(const tavrin::CloudAuth::User &user, tavrin::CloudAuth::Change why);
  void refreshFinished();

private:
  QCoro::Task<Map> call(QString endpoint, Map body, bool authorized);
  CloudUser startSession(const Map &session);
  void endSession(Change why = Change::requested);
  void saveSession() const;
  void loadSession();
  QCoro::Task<void> refresh();

  CloudHttp &m_http;
  QString m_sessionFile;
  User m_user;
  QString m_refreshToken;
  QString m_idToken;
  qint64 m_idTokenExpiresAtMs = 0;
  bool m_refreshing = false;
};

} // namespace tavrin
