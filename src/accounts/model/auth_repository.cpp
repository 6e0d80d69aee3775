/*
 * Carries out the account requests against the cloud and keeps a user document for each account it
 * signs up or loads. Sign-up and the fallback for a missing document both write through
 * upsertUserDocAndVerify, which returns only after the server has shown the document. Sign-in,
 * sign-up, sign-out and the record load turn cloud failures into CustomException with a text for
 * the user. Deletion answers with a string instead, and the verification mail only logs its
 * failures.
 */
#include "accounts/model/auth_repository.h"

#include "accounts/model/accounts_log.h"
#include "app/model/app_log.h"
#include "app/model/timed_wait.h"
#include "cloud/cloud_app.h"
#include "domain/custom_exception.h"
#include "support/json_map.h"
#include "sync/firebase_paths.h"

#include <QDebug>

namespace tavrin {
namespace {

QString textOf(const std::exception &error) { return QString::fromUtf8(error.what()); }

constexpr const char *kInvalidCredentials = "Invalid credentials, Please try again";

// The message a failure carries for the user.
QString messageOf(const std::exception &error) {
  // A cloud failure has a message field of its own for the user; what() is used for the rest.
  if (const auto *cloud = dynamic_cast<const CloudException *>(&error))
    return cloud->message;
  return textOf(error);
}

// Waits for the store's pending writes for at most `limit`. The reads that follow tell whether
// the write arrived, so a failure or the limit only ends the wait.
QCoro::Task<void> pendingWritesSettled(TimerFactory &timers, QCoro::Task<void> writes,
                                       std::chrono::milliseconds limit) {
  // Whether the limit was reached is ignored too, since the server reads in upsertUserDocAndVerify
  // settle the question.
  try {
    co_await completesWithin(timers, std::move(writes), limit);
  } catch (const std::exception &) {
  }
}

} // namespace

// For an unknown user or a wrong password the service's message wins if there is one. Connection
// failures pass their message on even when it is empty, so they are not shown as bad credentials.
// Other codes give the general text, whatever their message says.
QString authErrorText(const QString &code, const QString &message) {
  if (code == "user-not-found" || code == "wrong-password")
    return message.isEmpty() ? kInvalidCredentials : message;
  if (code == kNetworkRequestFailed || code == kUnavailable || code == kDeadlineExceeded)
    return message;
  return kInvalidCredentials;
}

AuthRepository::AuthRepository(CloudApp &cloud, TimerFactory &timers)
    : m_cloud(cloud), m_timers(timers) {}

QCoro::Task<std::optional<CloudUser>>
AuthRepository::signinUserWithEmailAndPass(QString email, QString password) {
  try {
    co_return co_await m_cloud.auth().signIn(email, password);
  } catch (const CloudException &error) {
    // Only codes of the auth plugin have a meaning in authErrorText; failures of other plugins
    // keep their own message.
    if (error.plugin != "auth") {
      qCDebug(lcAccounts).noquote() << "signinUser Exception: " + textOf(error);
      throw CustomException(error.message);
    }
    qCDebug(lcAccounts).noquote() << "FirebaseAuthException in signinUser: " + textOf(error);
    throw CustomException(authErrorText(error.code, error.message));
  }
}

QCoro::Task<std::optional<CloudUser>>
AuthRepository::signupUserWithEmailAndPass(QString email, QString password, QString name,
                                           std::optional<QString> organization,
                                           std::optional<UserPhoneNumber> phone) {
  try {
    const CloudUser user = co_await m_tasks.guard(m_cloud.auth().signUp(email, password, name));
    // Without a uid there is no path to write a document to, so the sign-up ends with no user and
    // the controller returns to unauthenticated.
    if (user.uid.isEmpty())
      co_return std::nullopt;
    AppUser record{user.uid, name, email, organization, phone};
    const Map map = record.toMap();
    qCDebug(lcAccounts).noquote() << "User Data: " + QString::fromStdString(map.dump());
    qCDebug(lcAccounts).noquote() << "checking user ID: " + user.uid;
    qCDebug(lcAccounts).noquote() << "checking user email: " + user.email;
    // The account already exists at this point, so a failure here is reported although the user
    // was created. If the document is missing later, loadAppUserRecord writes a fallback.
    co_await upsertUserDocAndVerify(map, user.uid);
    co_return user;
  } catch (const CloudException &error) {
    if (error.plugin == "auth") {
      qCDebug(lcAccounts).noquote() << "FirebaseAuthException in signupUser: " + textOf(error);
      // Unlike sign-in, this shows the service's own reason and uses the general text only when
      // that is empty.
      throw CustomException(error.message.isEmpty() ? "Something is wrong, Please try again."
                                                    : error.message);
    }
    qCDebug(lcAccounts).noquote() << "signupUser Exception: " + textOf(error);
    throw CustomException(error.message);
  } catch (const CustomException &) {
    // These two types are caught ahead of the general handler, which would wrap them again.
    // OwnerGone in particular must not turn into a message for the user.
    throw;
  } catch (const OwnerGone &) {
    throw;
  } catch (const std::exception &error) {
    qCDebug(lcAccounts).noquote() << "signupUser Exception: " + textOf(error);
    throw CustomException(textOf(error));
  }
}

QCoro::Task<std::optional<CloudUser>> AuthRepository::signInGoogle() {
  throw CustomException("Google sign-in is not supported on this platform.");
  // Never reached, but the keyword makes this function a coroutine, so the exception above arrives
  // when the task is awaited, inside the controller's try block, and not from the call itself.
  co_return std::nullopt;
}

QCoro::Task<void> AuthRepository::sendPasswordResetEmail(QString email) {
  // Failures go to the caller as they are, without the translation used for sign-in.
  co_await m_cloud.auth().sendPasswordResetEmail(email);
}

QCoro::Task<void> AuthRepository::sendEmailVerification(std::optional<QString> email) {
  try {
    // An unverified signed-in user gets the verification mail. When nobody is signed in, or the
    // user is already verified, a given email gets a password reset mail instead. The exception
    // for neither case is caught just below, so the caller sees no difference.
    const auto &user = m_cloud.auth().currentUser();
    if (user && !user->emailVerified)
      co_await m_cloud.auth().sendEmailVerification();
    else if (email)
      co_await m_cloud.auth().sendPasswordResetEmail(*email);
    else
      throw std::runtime_error("No signed-in user and no email provided for reset.");
  } catch (const std::exception &error) {
    qCDebug(lcAccounts).noquote() << "sendEmailVerification Exc: " + textOf(error);
  }
}

QCoro::Task<void> AuthRepository::signOut() {
  try {
    co_await m_cloud.auth().signOut();
  } catch (const CloudException &error) {
    throw CustomException(textOf(error));
  }
}

QCoro::Task<QString> AuthRepository::deleteAccount() {
  // A copy, not a reference, because the email is still read after the deletion, when the
  // service's current user may have changed.
  const auto user = m_cloud.auth().currentUser();
  if (!user)
    co_return kDeleteFailed;
  try {
    co_await m_cloud.auth().deleteUser();
    qCDebug(lcAccounts).noquote() << ("user is :" + user->email);
    // AuthController::deleteAccount compares with this exact word and treats other answers as
    // failure, so both places must change together.
    co_return QStringLiteral("success");
  } catch (const std::exception &error) {
    qCDebug(lcAccounts).noquote() << "Error deleting account: " + textOf(error);
    co_return kRecentLoginRequired;
  }
}

QCoro::Task<std::optional<AppUser>> AuthRepository::loadAppUserRecord() {
  const auto user = m_cloud.auth().currentUser();
  if (!user)
    co_return std::nullopt;
  try {
    const QString path = FirebasePaths::userDoc(user->uid);
    // This read leaves the source to the store's default; only a document it reports as missing
    // leads to the fallback.
    CloudDocumentSnapshot doc = co_await m_tasks.guard(m_cloud.documents().get(path));
    if (!doc.exists) {
      qCDebug(lcAccounts).noquote()
          << ("loadAppUserRecord: missing user doc for uid=" + user->uid + "; creating fallback.");
      co_await createFallbackUserDoc(*user);
      // Read from the server, so that a local copy of the document just written is not taken as
      // proof that it arrived.
      doc = co_await m_tasks.guard(m_cloud.documents().get(path, Source::server));
      if (!doc.exists)
        throw std::logic_error("AppUser document still missing after fallback create for uid=" +
                               user->uid.toStdString());
    }
    co_return AppUser::fromSnapshot(doc);
  } catch (const OwnerGone &) {
    throw;
  } catch (const std::exception &error) {
    qCDebug(lcAccounts).noquote() << "loadAppUserRecord exc: " + textOf(error);
    throw CustomException(messageOf(error));
  }
}

QCoro::Task<void> AuthRepository::createFallbackUserDoc(CloudUser user) {
  const QString email = user.email;
  // With no display name, the part of the email before the @ is used: "ana" when that is what
  // stands there. Without an email the name stays empty.
  QString name = user.displayName.value_or(QString());
  if (name.isEmpty() && !email.isEmpty())
    name = email.section('@', 0, 0);
  co_await upsertUserDocAndVerify(AppUser{user.uid, name, email}.toMap(), user.uid);
}

QCoro::Task<void> AuthRepository::upsertUserDocAndVerify(Map map, QString uid) {
  const QString path = FirebasePaths::userDoc(uid);
  try {
    const auto current = m_cloud.auth().currentUser();
    qCDebug(lcAccounts).noquote() << "[UserDoc] attempt write -> " + path;
    qCDebug(lcAccounts).noquote() << "[UserDoc] currentUser.uid=" +
                                         (current ? current->uid : QStringLiteral("null")) +
                                         " (should equal " + uid + ")";
    // The document may only be written for the user who is signed in now. The session can have
    // changed since the caller took the uid, and then nothing is written.
    if (!current || current->uid != uid) {
      qCDebug(lcAccounts).noquote() << "[UserDoc] No signed-in user or UID mismatch.";
      throw std::logic_error("Auth missing or UID mismatch");
    }
    CloudDocumentStore &store = m_cloud.documents();
    co_await m_tasks.guard(store.set(path, map, true));
    qCDebug(lcAccounts).noquote() << "[UserDoc] set() completed (local). Verifying from server...";
    // Gives the write time to reach the server before the first read, but for no longer than
    // kPendingWritesWait.
    co_await m_tasks.guard(
        pendingWritesSettled(m_timers, store.waitForPendingWrites(), kPendingWritesWait));
    // Repeats only while the server answers that the document does not exist; an exception from a
    // read ends the loop at once.
    for (int attempt = 1; attempt <= kServerReadAttempts; ++attempt) {
      const CloudDocumentSnapshot doc = co_await m_tasks.guard(store.get(path, Source::server));
      qCDebug(lcAccounts).noquote() << QString("[UserDoc] server.exists=") +
                                           (doc.exists ? "true" : "false") + " (attempt " +
                                           QString::number(attempt) + ")";
      if (doc.exists) {
        qCDebug(lcAccounts).noquote()
            << "[UserDoc] server.data=" + QString::fromStdString(doc.data.dump());
        co_return;
      }
      // No pause after the last attempt, as no read would follow it: three attempts would have two
      // pauses.
      if (attempt < kServerReadAttempts)
        co_await m_tasks.guard(delayFor(m_timers, kServerReadPause));
    }
    throw std::logic_error("User doc not visible on server after write for uid=" +
                           uid.toStdString());
  } catch (const CloudException &error) {
    qCDebug(lcAccounts).noquote() << "[UserDoc][FIREBASE] code=" + error.code +
                                         " message=" + error.message;
    // Rethrown unchanged, so that signupUserWithEmailAndPass can still tell by the plugin which
    // text to show.
    throw;
  } catch (const std::exception &error) {
    qCDebug(lcAccounts).noquote() << "[UserDoc][OTHER] " + textOf(error);
    throw;
  }
}

} // namespace tavrin
