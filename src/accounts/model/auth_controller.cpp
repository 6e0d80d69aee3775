/*
 * Handles the cloud's changes of user one after another and serves the requests of the
 * authentication screens. The subscription queues each change under a rising number and a single
 * drain runs the signed-in or signed-out sequence for it. The sequences compare their number with
 * the newest one between steps and stop once a later change is queued or the controller is gone.
 * Requests such as sign-in set the state themselves, while the device, the local data, the user's
 * scope and the live record follow the queued change. Log-out and deletion leave a uid behind that
 * tells the next signed-out sequence what is already done or must be dropped.
 */
#include "accounts/model/auth_controller.h"

#include "accounts/model/account_preferences_repository.h"
#include "accounts/model/accounts_log.h"
#include "app/model/app_log.h"
#include "app/model/app_router.h"
#include "app/model/attribution_service.h"
#include "app/model/auth_intent.h"
#include "app/model/device_services.h"
#include "app/model/route_location.h"
#include "app/model/timed_wait.h"
#include "cloud/cloud_app.h"
#include "storage/local_data_problem.h"
#include "storage/local_database_provider.h"
#include "storage/local_queries.h"
#include "sync/firebase_paths.h"
#include "sync/local_state_reset.h"

#include <QDebug>
#include <QFile>

#include <cstdlib>
#include <string_view>
#include <utility>

namespace tavrin {
namespace {

QString textOf(const std::exception &error) { return QString::fromUtf8(error.what()); }

// Why the local work could not be set aside, in the user's words.
QString notSetAsideNotice(const std::exception &error) {
  // The pointer cast gives null for an exception of another type, so only a DatabaseError whose
  // code maps to diskFull is reported as a full disk. Other failures get the folder wording.
  const auto *databaseError = dynamic_cast<const DatabaseError *>(&error);
  const bool full =
      databaseError && localDataProblemOf(databaseError->code()) == LocalDataProblem::diskFull;
  return QString(AuthController::kLocalWorkKeptText)
      .arg(full ? "the disk is full" : "the application's data folder could not be written");
}

// The one notice of a sign-out, empty when there is nothing to tell: a refused session opens the
// notice of kept work in place of its "You are signed out.".
QString signOutNotice(bool sessionRefused, const std::optional<QString> &workKept) {
  // The splice below cuts the kept-work notice by the length of kSignedOutText. Should one of the
  // texts be reworded to open differently, the cut would take the wrong words, so the build stops
  // here instead.
  static_assert(std::string_view(AuthController::kUnsentWorkKeptText)
                    .starts_with(AuthController::kSignedOutText));
  static_assert(std::string_view(AuthController::kLocalWorkKeptText)
                    .starts_with(AuthController::kSignedOutText));
  if (!workKept)
    return sessionRefused ? QString(AuthController::kSessionEndedText) : QString();
  if (!sessionRefused)
    return *workKept;
  // Drops the first 19 characters, "You are signed out.", and keeps the space after them, giving
  // "Your session has ended. Please sign in again. Changes not yet sent ...". The size counts
  // bytes, which equals the characters to skip only while kSignedOutText stays plain ASCII.
  return AuthController::kSessionEndedText +
         workKept->mid(int(std::string_view(AuthController::kSignedOutText).size()));
}

// Keeps a failure to itself. The signed-out sequence awaits this before it changes the state, and
// an exception would end that sequence early; the record listener starts it without waiting, where
// nobody would receive one.
QCoro::Task<void> setAttributionUser(AttributionService &attribution, std::optional<QString> uid) {
  try {
    co_await attribution.setUserId(uid);
  } catch (const std::exception &error) {
    qCDebug(lcAccounts).noquote() << "AuthController: attribution user id failed: " + textOf(error);
  }
}

} // namespace

QString authenticationStateText(const AuthenticationState &state) {
  switch (state.status) {
  case AuthenticationState::Status::initial:
    return "AuthenticationState.initial()";
  case AuthenticationState::Status::inProgress:
    return "AuthenticationState.inprogress()";
  case AuthenticationState::Status::authenticated:
    return "AuthenticationState.authenticated(user: " +
           QString::fromStdString(state.user ? state.user->toMap().dump() : "null") + ")";
  case AuthenticationState::Status::unauthenticated:
    return "AuthenticationState.unauthenticated()";
  }
  // Reached only with a value outside the enumerators. Without a default branch the compiler can
  // warn when a new status is not handled above.
  return {};
}

AuthController::AuthController(Services services, QObject *parent)
    : AuthStateSource(parent), m_services(services) {
  m_authSub = m_services.repository.cloud().auth().subscribeAuthState(
      this, [this](const CloudAuth::User &user, CloudAuth::Change why) {
        enqueueUserChange(user, why == CloudAuth::Change::sessionRefused);
      });
}

// A suspended sequence holds its own share of Life, so it can still read the flag after the
// controller is destroyed and then leaves the members alone.
AuthController::~AuthController() {
  m_life->alive = false;
  QObject::disconnect(m_authSub);
  cancelUserDoc();
}

// Asks the account service directly. m_lastUid can differ from this while a change of user is
// still queued or in progress.
std::optional<QString> AuthController::cloudUserId() const {
  const auto &user = m_services.repository.cloud().auth().currentUser();
  return user ? std::optional(user->uid) : std::nullopt;
}

// Stores before emitting, so a slot that reads state() sees the new value. The signal is sent even
// when the state equals the one before.
void AuthController::setState(AuthenticationState state) {
  m_state = std::move(state);
  emit authStateChanged();
}

void AuthController::publish(const CustomException &error) { authException.set(error); }

// ---- change of user

void AuthController::enqueueUserChange(std::optional<CloudUser> user, bool sessionRefused) {
  // The account service reports the user a sign-up created before the sign-up returns: that
  // user's preferences are seeded before the user's scope first loads them.
  if (user && m_signUpConsent && m_services.preferences)
    m_services.preferences->seedAtFirstLoad(user->uid, *std::exchange(m_signUpConsent, {}));
  // Read before `user` is moved into the queue below. A refusal counts only when the change leaves
  // no user.
  const bool refused = !user && sessionRefused;
  // Raising latestEvent here, not when the change is taken up, makes the running sequence stop at
  // its next check. With change 3 running, queuing change 4 makes overtaken() true for 3 although
  // 4 has not started.
  m_userEvents.push_back({std::move(user), ++m_life->latestEvent, {refused, std::nullopt}});
  if (!m_draining)
    drainUserChanges(m_life);
}

// `life` is a by-value parameter, so the coroutine frame keeps it readable after the controller is
// gone. m_draining ensures that one drain runs at a time; changes queued meanwhile are picked up
// by its loop.
QCoro::Task<void> AuthController::drainUserChanges(std::shared_ptr<Life> life) {
  m_draining = true;
  // `alive` has to be tested first: after a wait the queue may have been destroyed with the
  // controller.
  while (life->alive && !m_userEvents.empty()) {
    // Taken off the queue before the wait, so that while this change runs the front is the one
    // that follows it. handOn relies on that.
    UserEvent change = std::move(m_userEvents.front());
    m_userEvents.pop_front();
    try {
      co_await onUserChanged(std::move(change), life);
    } catch (const std::exception &error) {
      // One failed change does not end the loop; the next queued change is still handled.
      qCDebug(lcAccounts).noquote() << "AuthController: _onUserChanged failed: " + textOf(error);
    }
  }
  if (life->alive)
    m_draining = false;
}

QCoro::Task<void> AuthController::onUserChanged(UserEvent change, std::shared_ptr<Life> life) {
  // Copied here because the sequences below overwrite or reset m_lastUid.
  const std::optional<QString> previousUid = m_lastUid;
  qCDebug(lcAccounts).noquote() << "AuthController: _onUserChanged called; fbUser=" +
                                       (change.user ? change.user->uid : "null") +
                                       " previousUid=" + previousUid.value_or("null");
  // Ended before either sequence runs, so a late snapshot cannot put the previous user's record
  // into the holder while the change is handled.
  cancelUserDoc();
  if (change.user)
    co_await signedIn(*change.user, change.event, life);
  else
    co_await signedOut(previousUid, std::move(change.news), change.event, life);
}

// Merges into the front of the queue: a refusal is added to the next sign-out's own, while a
// kept-work notice fills in only when that one has none. For sign-out, sign-out, sign-in, the
// second sign-out gets the news of the first, is overtaken itself, and drops it because a sign-in
// follows.
void AuthController::handOn(const SignOutNews &news) {
  if (m_userEvents.empty() || m_userEvents.front().user)
    return;
  SignOutNews &next = m_userEvents.front().news;
  next.sessionRefused = next.sessionRefused || news.sessionRefused;
  if (!next.workKept)
    next.workKept = news.workKept;
}

// An unset function and a function that returns null both come out as null, and the sequences then
// skip the local-data steps.
LocalStateReset *AuthController::localReset() const {
  return m_services.localReset ? m_services.localReset() : nullptr;
}

QCoro::Task<void> AuthController::signedOut(std::optional<QString> previousUid, SignOutNews news,
                                            uint64_t event, std::shared_ptr<Life> life) {
  qCDebug(lcAccounts).noquote() << "AuthController: user signed out";
  if (news.sessionRefused)
    qCDebug(lcAccounts).noquote() << "AuthController: the cloud no longer accepts the session";
  // Overtaken by a newer change of user: what this sign-out had to tell goes to the next one.
  const auto overtakenHere = [&] {
    // Overtaken is also true when the controller is gone, and handOn reads the queue, so `alive`
    // is tested again before it is called.
    if (!overtaken(*life, event))
      return false;
    if (life->alive)
      handOn(news);
    return true;
  };
  // No check for a newer change comes before this point, so the heartbeat stops and the release is
  // attempted even when the next user is already waiting.
  m_services.heartbeat.stop();
  // Two empty optionals compare equal, so without the first test a sign-out with no previous user
  // would count as released. The mark is cleared at once and serves a single sign-out.
  const bool released = previousUid && previousUid == m_releasedUid;
  m_releasedUid.reset();
  if (!released &&
      !co_await completesWithin(
          m_services.timers, m_services.devices.deactivateCurrentDevice(previousUid), kReleaseWait))
    qCDebug(lcAccounts).noquote()
        << "AuthController: device release not confirmed; the session has ended";
  if (overtakenHere())
    co_return;
  if (LocalStateReset *reset = localReset()) {
    bool setAside = true;
    try {
      if (co_await reset->purgeLocalState())
        news.workKept = kUnsentWorkKeptText;
    } catch (const std::exception &error) {
      qCWarning(lcAccounts).noquote()
          << "AuthController: the local work could not be set aside; it stays as it was: " +
                 textOf(error);
      // The data stays its owner's, and the engine works for nobody else: still signed out,
      // with word of why. The next sign-in of another user tries again.
      news.workKept = notSetAsideNotice(error);
      // Skips both the removal of the parked file and the switch to no active user below, since
      // the data is still in place.
      setAside = false;
    }
    // For a deleted account the parked file is removed before the check for a newer change, so a
    // sign-in that arrives meanwhile does not leave the file behind. The uid must match the user
    // who just left, so another user's parked work is not touched.
    if (setAside) {
      if (previousUid && previousUid == m_deletedUid)
        QFile::remove(reset->parkedFile(*previousUid));
      if (overtakenHere())
        co_return;
      co_await reset->ensureActiveUid(std::nullopt);
    }
  }
  co_await setAttributionUser(m_services.attribution, std::nullopt);
  if (overtakenHere())
    co_return;
  // No wait follows from here on, so the remaining steps run through without further checks. A
  // sign-out that stopped earlier leaves m_deletedUid and m_lastUid set, and the next sign-out
  // still knows whose session it is closing.
  m_deletedUid.reset();
  setState({AuthenticationState::Status::unauthenticated, std::nullopt});
  m_services.appUser.set(std::nullopt);
  clearPerUserProviders();
  m_lastUid.reset();
  // Told once the welcome screen stands and the user's screens are gone: nothing of theirs comes
  // after it to take its place, and its time runs while it can be read.
  const QString notice = signOutNotice(news.sessionRefused, news.workKept);
  // An empty notice is the ordinary case of a sign-out with an accepted session and no kept work.
  if (!notice.isEmpty())
    emit signedOutNotice(notice);
}

// The order matters: the local data is switched to this user first, then the user's scope is
// built, then the state is announced, and only then are the record and its live updates fetched. A
// failed switch ends in a sign-out before anything of the new user is shown by this sequence.
QCoro::Task<void> AuthController::signedIn(CloudUser user, uint64_t event,
                                           std::shared_ptr<Life> life) {
  qCDebug(lcAccounts).noquote() << "AuthController: user signed in uid=" + user.uid;
  if (LocalStateReset *reset = localReset()) {
    bool kept = false;
    try {
      co_await reset->ensureActiveUid(user.uid);
    } catch (const std::exception &error) {
      qCWarning(lcAccounts).noquote()
          << "AuthController: the previous user's local work could not be set aside; signing "
             "out: " +
                 textOf(error);
      // Carried out of the handler because C++ allows no co_await inside a catch block, and the
      // sign-out below has to be awaited.
      kept = true;
    }
    // Signed out again: the signed-out sequence tries once more and says why when it cannot.
    if (kept) {
      // When a newer change is queued, signing out here could end the session of the user it
      // brought.
      if (!overtaken(*life, event))
        co_await m_services.repository.signOut();
      co_return;
    }
  }
  if (overtaken(*life, event))
    co_return;
  // Set only after the local data belongs to this user. If the switch failed, m_lastUid still
  // names the previous user, and the sign-out that follows works on that user's data.
  m_lastUid = user.uid;
  // The user's services exist before anything that follows the state (the router) asks for them.
  if (m_switchScope)
    m_switchScope(user.uid);
  setState({AuthenticationState::Status::authenticated, user});
  // Started without waiting, so a slow registration does not delay the record. It makes its own
  // check for a newer change.
  registerDevice(user.uid, event, life);
  try {
    const std::optional<AppUser> record = co_await m_services.repository.loadAppUserRecord();
    if (overtaken(*life, event))
      co_return;
    m_services.appUser.set(record);
  } catch (const CustomException &error) {
    // Not the end of the sequence: the listener subscribed below can still deliver the record.
    // Until then the holder keeps what it had.
    qCDebug(lcAccounts).noquote() << "⚠️ failed to load initial AppUser: " + error.message();
  }
  // The path through the handler above comes here without a check, so it is made again before a
  // listener for this user is created.
  if (overtaken(*life, event))
    co_return;
  subscribeUserDoc(user.uid);
}

QCoro::Task<void> AuthController::registerDevice(QString uid, uint64_t event,
                                                 std::shared_ptr<Life> life) {
  // Both references are taken before the first wait, so afterwards the coroutine reads no member
  // of the controller, which may be gone by then.
  DeviceRegistryService &devices = m_services.devices;
  DeviceHeartbeatService &heartbeat = m_services.heartbeat;
  try {
    co_await devices.startDeviceTokenSync(uid);
    // The registration may settle after a sign-out or after the app closed: the heartbeat is
    // then not this user's to start, or no longer there.
    if (overtaken(*life, event))
      co_return;
    co_await heartbeat.start(uid);
  } catch (const std::exception &error) {
    // signedIn does not await this task, so a failure has to be dealt with here.
    qCDebug(lcAccounts).noquote() << "FCM device sync failed: " + textOf(error) + "\n";
  }
}

void AuthController::subscribeUserDoc(const QString &uid) {
  // The listener belongs to m_userDocSub; destroying it through cancelUserDoc also removes the two
  // connections made below.
  m_userDocSub =
      m_services.repository.cloud().documents().listen(FirebasePaths::userDoc(uid), true);
  connect(m_userDocSub.get(), &DocumentListener::snapshot, this,
          [this](const CloudDocumentSnapshot &snapshot) {
            // A document that does not exist empties the holder, while one that cannot be read
            // returns early and leaves the last good record in place.
            std::optional<AppUser> record;
            try {
              if (snapshot.exists)
                record = AppUser::fromSnapshot(snapshot);
            } catch (const std::exception &error) {
              qCDebug(lcAccounts).noquote()
                  << "AuthController: user doc update unreadable: " + textOf(error);
              return;
            }
            m_services.appUser.set(record);
            qCDebug(lcAccounts).noquote()
                << "🛎️ AppUser updated: " +
                       (record ? QString::fromStdString(record->toMap().dump()) : "null");
            if (record)
              setAttributionUser(m_services.attribution, record->uid);
          });
  connect(m_userDocSub.get(), &DocumentListener::error, this,
          [this](const QString &code, const QString &message) {
            qCDebug(lcAccounts).noquote()
                << "AuthController: user doc stream error: " + code + " " + message;
            // After a stream error the record is no longer kept current, so the holder is emptied.
            // The authentication state is not changed.
            m_services.appUser.set(std::nullopt);
          });
}

void AuthController::cancelUserDoc() { m_userDocSub.reset(); }

// Used at the end of a sign-out and after a deletion. The listener goes first, so that no snapshot
// refills the holder once it has been emptied.
void AuthController::clearPerUserProviders() {
  cancelUserDoc();
  qCDebug(lcAccounts).noquote() << "_clearProvidersOnLogout";
  m_services.appUser.set(std::nullopt);
  if (m_switchScope)
    m_switchScope(std::nullopt);
}

// ---- requests of the screens

void AuthController::goPostAuthDestination(const QPointer<QObject> &screen) {
  // The pointer turns null when the screen was deleted while the request was waiting.
  if (!screen || !m_router)
    return;
  // A screen the router has already left (its redirect moved the signed-in user on) is no
  // longer shown, and a screen no longer shown does not navigate.
  const std::optional<QString> shownAt = routeLocationOf(screen);
  if (shownAt && *shownAt != m_router->current().location)
    return;
  // The target comes from the `next` query value of the current location, passed through the
  // sanitizer. If no target results, the user goes to /project.
  const auto location = RouteLocation::parse(m_router->current().location);
  const auto target =
      sanitizeRedirectTarget(location ? location->queryValue("next") : std::nullopt);
  m_router->go(target.value_or("/project"));
}

// Arguments are taken by value because the coroutine goes on after the caller's own objects may
// have ended. The account service's report of the new user is handled separately by the queue, so
// this state may be set before or after signedIn sets its own.
QCoro::Task<bool> AuthController::signInEmailPassword(QString email, QString password,
                                                      QPointer<QObject> screen) {
  setState({AuthenticationState::Status::inProgress, std::nullopt});
  try {
    const auto user = co_await m_services.repository.signinUserWithEmailAndPass(email, password);
    qCDebug(lcAccounts).noquote() << "signInEmailPassword: user: " +
                                         (user ? QString::fromStdString(user->toMap().dump())
                                               : "null");
    if (user) {
      setState({AuthenticationState::Status::authenticated, user});
      goPostAuthDestination(screen);
    } else {
      setState({AuthenticationState::Status::unauthenticated, std::nullopt});
    }
    co_return true;
  } catch (const CustomException &error) {
    qCDebug(lcAccounts).noquote() << "authExceptionProvider Triggered";
    publish(error);
    setState({AuthenticationState::Status::unauthenticated, std::nullopt});
  } catch (const std::exception &error) {
    qCDebug(lcAccounts).noquote() << "Unexpected error: " + textOf(error);
    setState({AuthenticationState::Status::unauthenticated, std::nullopt});
    // Wrapped so that the screens read sign-in failures from authException in one type.
    publish(CustomException(textOf(error)));
  }
  co_return false;
}

QCoro::Task<void> AuthController::signupEmailPassword(QString email, QString password, QString name,
                                                      std::optional<QString> organization,
                                                      std::optional<UserPhoneNumber> phone,
                                                      QPointer<QObject> screen,
                                                      bool marketingConsent) {
  setState({AuthenticationState::Status::inProgress, std::nullopt});
  qCDebug(lcAccounts).noquote() << "login: Inprogress";
  // Taken by the user the sign-up creates; a sign-up that created none leaves none for a later
  // sign-in.
  m_signUpConsent = marketingConsent;
  try {
    const auto user = co_await m_services.repository.signupUserWithEmailAndPass(
        email, password, name, organization, phone);
    m_signUpConsent.reset();
    if (user) {
      setState({AuthenticationState::Status::authenticated, user});
      // Passing true skips the comparison of times, since a sign-up has just created the user.
      co_await logSignUpIfNew(*user, "password", true);
      goPostAuthDestination(screen);
    } else {
      setState({AuthenticationState::Status::unauthenticated, std::nullopt});
    }
  } catch (const CustomException &error) {
    m_signUpConsent.reset();
    publish(error);
    setState({AuthenticationState::Status::unauthenticated, std::nullopt});
  }
}

QCoro::Task<void> AuthController::signInWithGoogle(QPointer<QObject> screen) {
  setState({AuthenticationState::Status::inProgress, std::nullopt});
  qCDebug(lcAccounts).noquote() << "login: Inprogress";
  try {
    const auto user = co_await m_services.repository.signInGoogle();
    if (!user) {
      setState({AuthenticationState::Status::unauthenticated, std::nullopt});
      co_return;
    }
    qCDebug(lcAccounts).noquote() << "login in signInWithGoogle: Success";
    setState({AuthenticationState::Status::authenticated, user});
    // A Google sign-in may be a first or a returning one, so the user's creation and last sign-in
    // times decide whether the event is logged.
    co_await logSignUpIfNew(*user, "google");
    goPostAuthDestination(screen);
  } catch (const CustomException &error) {
    setState({AuthenticationState::Status::unauthenticated, std::nullopt});
    publish(error);
  }
}

QCoro::Task<void> AuthController::sendPasswordResetEmail(QString email) {
  co_await m_services.repository.sendPasswordResetEmail(email);
}

QCoro::Task<void> AuthController::sendEmailVerification(std::optional<QString> email) {
  co_await m_services.repository.sendEmailVerification(email);
}

void AuthController::updateTheStateToAuthenticated() {
  const auto &user = m_services.repository.cloud().auth().currentUser();
  if (user)
    setState({AuthenticationState::Status::authenticated, user});
}

QCoro::Task<bool> AuthController::deleteAccount() {
  // Read before the deletion, because afterwards the account service may no longer have a current
  // user to name.
  const std::optional<QString> uid = cloudUserId();
  try {
    const QString outcome = co_await m_services.repository.deleteAccount();
    if (outcome != "success")
      co_return false;
  } catch (const CloudException &) {
    co_return false;
  }
  m_deletedUid = uid;
  // The state is left alone here; signedOut sets it when the account service reports that there is
  // no user.
  clearPerUserProviders();
  co_return true;
}

QCoro::Task<int64_t> AuthController::warnIfPendingOutbox() {
  LocalDatabase *db = co_await m_services.database.database();
  const int64_t pending = outboxTasksWithStatus(*db, OutboxTaskStatus::pending).count();
  if (pending > 0)
    qCDebug(lcAccounts).noquote() << "WARN: Logging out with " + QString::number(pending) +
                                         " unsynced changes.";
  co_return pending;
}

QCoro::Task<void> AuthController::logOut() {
  // m_lastUid is still empty when the signed-in sequence has not got that far, and then the
  // account service's current user is the one to release.
  const std::optional<QString> uid = m_lastUid ? m_lastUid : cloudUserId();
  // Set before the waits below, so the screens react at once and not only after the count and the
  // release.
  setState({AuthenticationState::Status::unauthenticated, std::nullopt});
  m_services.appUser.set(std::nullopt);
  try {
    co_await warnIfPendingOutbox();
  } catch (const std::exception &error) {
    qCDebug(lcAccounts).noquote() << "AuthController: pending outbox count failed: " +
                                         textOf(error);
  }
  // While still signed in: the access rules refuse the release once the session has ended. It
  // holds the sign-out up only while the cloud answers, and no longer than a release may take.
  if (uid) {
    try {
      if (!co_await completesWithin(m_services.timers,
                                    m_services.devices.deactivateCurrentDevice(uid), kReleaseWait))
        qCDebug(lcAccounts).noquote() << "AuthController: device release not confirmed";
    } catch (const std::exception &error) {
      qCDebug(lcAccounts).noquote() << "AuthController: device release failed: " + textOf(error);
    }
    // Set even when the release failed or timed out, so the signed-out sequence does not wait for
    // a second attempt. It has to come before signOut, which can bring that sequence about.
    m_releasedUid = uid;
  }
  co_await m_services.repository.signOut();
}

QCoro::Task<void> AuthController::logSignUpIfNew(CloudUser user, QString method, bool knownNew) {
  if (!knownNew) {
    if (!user.creationTime || !user.lastSignInTime)
      co_return;
    // The absolute value makes the order of the two times irrelevant. Creation at 1,000,000 and
    // sign-in at 11,000,000 lie exactly 10,000,000 apart and still count as new; one microsecond
    // more does not.
    const int64_t apart = std::llabs(user.creationTime->microsecondsSinceEpoch -
                                     user.lastSignInTime->microsecondsSinceEpoch);
    if (apart > kNewUserWindowUs)
      co_return;
  }
  co_await m_services.attribution.log(AttributionEvents::signUpCompleted(method, kPlatform));
}

} // namespace tavrin
