// The authentication service and the user's record as the sign-in screens need them: sign-in,
// sign-up with the user document, mails, deletion, sign-out and the loading of the signed-in
// user's record (with a fallback record when it has none).
#pragma once

#include "accounts/model/app_user.h"
#include "cloud/cloud_user.h"
#include "support/clock.h"
#include "support/task_scope.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace tavrin {

class CloudApp;

// The text a failed sign-in shows for an authentication-service failure of `code` with the
// service's `message`. Network failures keep their own text instead of blaming the credentials.
QString authErrorText(const QString &code, const QString &message);

class AuthRepository {
public:
  static constexpr std::chrono::seconds kPendingWritesWait{5};
  static constexpr int kServerReadAttempts = 3;
  static constexpr std::chrono::milliseconds kServerReadPause{400};
  static constexpr const char *kDeleteFailed = "Failed to delete an account, try again.";
  static constexpr const char *kRecentLoginRequired =
      "This operation is sensitive and requires recent authentication. Log in again before "
      "retrying this request";

  explicit AuthRepository(CloudApp &cloud, TimerFactory &timers = TimerFactory::system());

  CloudApp &cloud() { return m_cloud; }

  // Failures become a CustomException with the text of authErrorText, or the failure's text.
  QCoro::Task<std::optional<CloudUser>> signinUserWithEmailAndPass(QString email,
                                                                   QString password);
  // Creates the account (the name as display name), writes and verifies the user document.
  // The consent given at sign-up reaches the user's preferences through the outbox
  // (AccountPreferencesRepository::seedAtFirstLoad). Failures become a CustomException.
  QCoro::Task<std::optional<CloudUser>>
  signupUserWithEmailAndPass(QString email, QString password, QString name,
                             std::optional<QString> organization,
                             std::optional<UserPhoneNumber> phone);
  // Always throws a CustomException: not supported here.
  QCoro::Task<std::optional<CloudUser>> signInGoogle();
  QCoro::Task<void> sendPasswordResetEmail(QString email);
  // Never fails: a verification mail to the signed-in unverified user, else a reset mail to
  // `email`; failures are logged.
  QCoro::Task<void> sendEmailVerification(std::optional<QString> email);
  QCoro::Task<void> signOut();
  // "success" or the text to show.
  QCoro::Task<QString> deleteAccount();
  // The signed-in user's record, none when nobody is signed in; a missing document is replaced
  // by a fallback record first. Failures become a CustomException.
  QCoro::Task<std::optional<AppUser>> loadAppUserRecord();
  // Merges `map` into users/{uid} and waits until the server shows the document; throws
  // std::logic_error when another user is signed in or the server never shows it.
  QCoro::Task<void> upsertUserDocAndVerify(Map map, QString uid);

private:
  QCoro::Task<void> createFallbackUserDoc(CloudUser user);

  CloudApp &m_cloud;
  TimerFactory &m_timers;
  TaskScope m_tasks; // its waits stop when the repository goes, before the cloud it reads
};

} // namespace tavrin
