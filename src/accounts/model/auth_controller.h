// The controller every authentication screen talks to: sign-in, sign-up, mails, deletion and
// log-out, and the per-user lifecycle run on every change of the cloud user (device release or
// registration, local state kept apart per user, the user's record loaded and kept live).
#pragma once

#include "accounts/model/app_user.h"
#include "accounts/model/auth_repository.h"
#include "app/model/authentication_state.h"
#include "domain/custom_exception.h"
#include "support/state_holder.h"

#include <QPointer>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class AccountPreferencesRepository;
class AppRouter;
class AttributionService;
class DeviceHeartbeatService;
class DeviceRegistryService;
class DocumentListener;
class LocalDatabaseProvider;
class LocalStateReset;

// "AuthenticationState.initial()" and the like.
QString authenticationStateText(const AuthenticationState &state);

class AuthController : public AuthStateSource {
  Q_OBJECT
public:
  static constexpr const char *kPlatform = "linux";
  // A third-party sign-in counts as new when creation and last sign-in lie this close.
  static constexpr int64_t kNewUserWindowUs = 10'000'000;
  // The longest a sign-out waits for the device release of a cloud that takes the request but
  // does not answer: a log-out is not held up, and once the session has ended the release cannot
  // reach the server and later changes of user must not wait on it.
  static constexpr std::chrono::seconds kReleaseWait{5};
  // The opening words of the notices of a sign-out that kept work.
  static constexpr const char *kSignedOutText = "You are signed out.";
  // Shown when a sign-out kept unsent work.
  static constexpr const char *kUnsentWorkKeptText =
      "You are signed out. Changes not yet sent are kept on this device and will be sent after "
      "your next sign-in.";
  // Shown when the cloud no longer accepted the session (ended elsewhere) and signed the user out.
  // When the sign-out also kept work, it opens that notice in place of kSignedOutText.
  static constexpr const char *kSessionEndedText = "Your session has ended. Please sign in again.";
  // Shown when a change of user found the local work could not be set aside: the user is signed
  // out and the work stays as it was, sent to no one. %1 says why.
  static constexpr const char *kLocalWorkKeptText =
      "You are signed out. Changes not yet sent stay on this device as they were, because they "
      "could not be set aside: %1. Sign in again to try once more.";

  struct Services {
    AuthRepository &repository;
    DeviceRegistryService &devices;
    DeviceHeartbeatService &heartbeat;
    AttributionService &attribution;
    LocalDatabaseProvider &database;
    AppUserNotifier &appUser;
    // Keeps each user's local state apart; gives none until the sync engine runs.
    std::function<LocalStateReset *()> localReset = {};
    TimerFactory &timers = TimerFactory::system();
    // Gets the consent of a user signed up here, for that user's first preferences.
    AccountPreferencesRepository *preferences = nullptr;
  };

  explicit AuthController(Services services, QObject *parent = nullptr);
  ~AuthController() override;

  // Where a freshly signed-in user is sent.
  void setRouter(AppRouter *router) { m_router = router; }
  // Rebuilds the per-user scope: called with the uid at each sign-in, with none when cleared.
  void setUserScopeSwitch(std::function<void(const std::optional<QString> &)> switchScope) {
    m_switchScope = std::move(switchScope);
  }

  const AuthenticationState &state() const { return m_state; }
  AuthenticationState authenticationState() const override { return m_state; }
  std::optional<QString> cloudUserId() const override;
  // A change of user is still being handled (or waits to be).
  bool busy() const { return m_draining || !m_userEvents.empty(); }

  // The last failure of a sign-in or sign-up request, for the screens to show.
  StateHolder<std::optional<CustomException>> authException;
  // Whether the password fields hide their text.
  StateHolder<bool> passObscure{true};
  // Whether a Google sign-in attempt is running.
  StateHolder<bool> googleLoading{false};

  // True when the request finished without an exception (also without a user).
  QCoro::Task<bool> signInEmailPassword(QString email, QString password, QPointer<QObject> screen);
  // Publishes failures in `authException`; other failures reach the caller.
  QCoro::Task<void> signupEmailPassword(QString email, QString password, QString name,
                                        std::optional<QString> organization,
                                        std::optional<UserPhoneNumber> phone,
                                        QPointer<QObject> screen, bool marketingConsent);
  QCoro::Task<void> signInWithGoogle(QPointer<QObject> screen);
  QCoro::Task<void> sendPasswordResetEmail(QString email);
  QCoro::Task<void> sendEmailVerification(std::optional<QString> email);
  // Authenticated with the signed-in user; nothing when nobody is signed in.
  void updateTheStateToAuthenticated();
  QCoro::Task<bool> deleteAccount();
  // Releases the device, then signs out; unsent work stays for this user's next sign-in.
  QCoro::Task<void> logOut() override;

  // Counts pending outbox tasks and logs a warning when there are some; answers the count.
  QCoro::Task<int64_t> warnIfPendingOutbox();
  // Logs the sign-up event: always when `knownNew`, else when the user's creation and last
  // sign-in lie at most 10 s apart.
  QCoro::Task<void> logSignUpIfNew(CloudUser user, QString method, bool knownNew = false);

signals:
  // Given at the very end of a sign-out, once the state is unauthenticated (the welcome screen
  // stands) and the user's scope is gone: `notice` tells why the session ended when the cloud
  // refused it, and what became of work not yet sent (kept for the user's next sign-in, or left
  // as it was, kLocalWorkKeptText). One notice for one sign-out; none when there is nothing to
  // tell.
  void signedOutNotice(const QString &notice);

private:
  // What a running sequence checks after each wait: the controller may be gone, or a newer
  // change of user may have come.
  struct Life {
    bool alive = true;
    uint64_t latestEvent = 0;
  };
  // What a signed-out sequence has to tell once it is through; a sign-out overtaken by another
  // hands it on.
  struct SignOutNews {
    bool sessionRefused = false;
    // The notice of the work the sign-out kept, if it kept some.
    std::optional<QString> workKept;
  };
  // One change of user, as the account service reported it.
  struct UserEvent {
    std::optional<CloudUser> user;
    uint64_t event = 0;
    SignOutNews news; // of a sign-out
  };

  void setState(AuthenticationState state);
  void enqueueUserChange(std::optional<CloudUser> user, bool sessionRefused);
  QCoro::Task<void> drainUserChanges(std::shared_ptr<Life> life);
  QCoro::Task<void> onUserChanged(UserEvent change, std::shared_ptr<Life> life);
  LocalStateReset *localReset() const;
  QCoro::Task<void> signedOut(std::optional<QString> previousUid, SignOutNews news, uint64_t event,
                              std::shared_ptr<Life> life);
  // Gives what an overtaken sign-out had to tell to the sign-out that comes next; a sign-in next
  // makes it moot.
  void handOn(const SignOutNews &news);
  QCoro::Task<void> signedIn(CloudUser user, uint64_t event, std::shared_ptr<Life> life);
  QCoro::Task<void> registerDevice(QString uid, uint64_t event, std::shared_ptr<Life> life);
  void subscribeUserDoc(const QString &uid);
  void cancelUserDoc();
  void clearPerUserProviders();
  void goPostAuthDestination(const QPointer<QObject> &screen);
  void publish(const CustomException &error);
  static bool overtaken(const Life &life, uint64_t event) {
    return !life.alive || event != life.latestEvent;
  }

  Services m_services;
  AppRouter *m_router = nullptr;
  std::function<void(const std::optional<QString> &)> m_switchScope;
  AuthenticationState m_state;
  std::unique_ptr<DocumentListener> m_userDocSub;
  std::optional<QString> m_lastUid;
  // The uid whose device logOut already released, so the signed-out sequence skips it.
  std::optional<QString> m_releasedUid;
  // The uid whose account was deleted: its local state is dropped, not parked.
  std::optional<QString> m_deletedUid;
  // The consent of the sign-up under way, for the user it creates.
  std::optional<bool> m_signUpConsent;
  std::deque<UserEvent> m_userEvents;
  bool m_draining = false;
  QMetaObject::Connection m_authSub;
  std::shared_ptr<Life> m_life = std::make_shared<Life>();
};

} // namespace tavrin
