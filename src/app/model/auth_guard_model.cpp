/*
 * Chooses between splash, welcome screen and frame from two sources, the sign-in state and the
 * user's record. A signal from either leads to update, which works out the view afresh and starts
 * or stops the two watchdog timers. While the record is missing, retry asks for it again until
 * giveUp ends the wait, sets m_gaveUp and starts the session check. That flag keeps the welcome
 * screen up until a sign-out or the record clears it.
 */
#include "app/model/auth_guard_model.h"

#include "app/model/app_log.h"
#include "app/model/authentication_state.h"
#include "cloud/cloud_exception.h"

#include <QDebug>

namespace tavrin {

AuthGuardModel::AuthGuardModel(AuthStateSource &auth, AppUserSource &appUser,
                               std::function<QCoro::Task<void>()> refreshIdToken,
                               TimerFactory &timers, QObject *parent)
    : QObject(parent), m_auth(auth), m_appUser(appUser),
      m_refreshIdToken(std::move(refreshIdToken)),
      m_retryTimer(timers.createTimer([this] { retry(); })),
      m_timeoutTimer(timers.createTimer([this] { giveUp(); })) {
  connect(&m_auth, &AuthStateSource::authStateChanged, this, [this] {
    if (m_auth.authenticationState().status == AuthenticationState::Status::authenticated &&
        !m_appUser.hasAppUser())
      // Runs after this model may be gone: it touches only the record source, whose going
      // drops the call.
      QMetaObject::invokeMethod(
          &m_appUser, [&appUser = m_appUser] { appUser.loadInitialData(); },
          Qt::QueuedConnection);
    update();
  });
  connect(&m_appUser, &AppUserSource::appUserChanged, this, &AuthGuardModel::update);
  // Nobody can be connected to viewChanged yet, so the first view has to be read with view().
  update();
}

AuthGuardModel::~AuthGuardModel() = default;

void AuthGuardModel::update() {
  using Status = AuthenticationState::Status;
  const AuthenticationState state = m_auth.authenticationState();
  const auto cloudUid = m_auth.cloudUserId();
  View view = View::child;
  if (state.isLoading()) {
    view = cloudUid ? View::splash : View::onboarding;
  } else if (state.status == Status::unauthenticated) {
    stopWatchdog();
    view = View::onboarding;
  } else if (!m_appUser.hasAppUser()) {
    if (m_gaveUp || !cloudUid) {
      view = View::onboarding;
    } else {
      startWatchdog(*cloudUid);
      view = View::splash;
    }
  } else {
    // This also clears m_gaveUp, so a record that arrives after the guard gave up still opens the
    // frame.
    stopWatchdog();
  }
  if (view != m_view) {
    m_view = view;
    emit viewChanged(view);
  }
}

void AuthGuardModel::startWatchdog(const QString &uid) {
  // update comes here each time the record is still missing; a running timeout is left alone, so
  // the 12 s count from the first call.
  if (m_timeoutTimer->isActive() || m_gaveUp)
    return;
  qCDebug(lcApp).noquote() << "[AuthGuard] signed in as " + uid +
                                  " but no AppUser yet; retrying every " +
                                  QString::number(kRetryInterval.count()) + "s for " +
                                  QString::number(kGiveUpAfter.count()) + "s";
  m_watchedUid = uid;
  m_retryTimer->start(kRetryInterval);
  m_timeoutTimer->start(kGiveUpAfter);
}

void AuthGuardModel::stopWatchdog() {
  m_retryTimer->stop();
  m_timeoutTimer->stop();
  m_gaveUp = false;
}

void AuthGuardModel::retry() {
  if (m_appUser.hasAppUser())
    return;
  qCDebug(lcApp).noquote() << "[AuthGuard] retrying AppUser load for " + m_watchedUid;
  m_appUser.loadInitialData();
  // The timer fires once, so each retry arms the next: loads at about 4 s and 8 s, then giveUp at
  // 12 s stops it.
  m_retryTimer->start(kRetryInterval);
}

void AuthGuardModel::giveUp() {
  if (m_appUser.hasAppUser())
    return;
  m_retryTimer->stop();
  qCDebug(lcApp).noquote() << "[AuthGuard] AppUser never loaded — leaving the splash screen and "
                              "returning to onboarding so the user can sign in again";
  // Set before update, which would otherwise start the watchdog again and stay on the splash.
  m_gaveUp = true;
  update();
  signOutIfSessionRejected(m_watchedUid);
}

QCoro::Task<void> AuthGuardModel::signOutIfSessionRejected(QString uid) {
  if (m_auth.cloudUserId() != uid)
    co_return;
  QString rejection;
  try {
    // OwnerGone means the model went during the wait, so no member may be touched after it.
    co_await m_tasks.guard(m_refreshIdToken());
  } catch (const OwnerGone &) {
    co_return;
  } catch (const CloudException &error) {
    rejection = error.code;
  } catch (const std::exception &error) {
    qCDebug(lcApp).noquote() << "[AuthGuard] could not verify the saved session: " +
                                    QString::fromUtf8(error.what());
  }
  // Offline is not a rejection.
  if (rejection.isEmpty() || rejection == kNetworkRequestFailed || m_auth.cloudUserId() != uid)
    co_return;
  // Only a CloudException with a code other than the network one leads here, and only while the
  // same user still has the session.
  qCDebug(lcApp).noquote() << "[AuthGuard] saved session for " + uid + " was rejected (" +
                                  rejection + "); signing out";
  co_await m_auth.logOut();
}

} // namespace tavrin
