/*
 * Answers the application's sign-in questions from the cloud session without keeping a copy of the
 * user. Each query reads the session's current user anew, and changes pass as signals from
 * CloudAuth through SessionAuthState to SessionAppUser.
 */
#include "host/session_auth.h"

#include "cloud/cloud_auth.h"

namespace tavrin {

SessionAuthState::SessionAuthState(CloudAuth &auth, QObject *parent)
    : AuthStateSource(parent), m_auth(auth) {
  connect(&m_auth, &CloudAuth::authStateChanged, this, &AuthStateSource::authStateChanged);
}

AuthenticationState SessionAuthState::authenticationState() const {
  if (const auto &user = m_auth.currentUser())
    return {AuthenticationState::Status::authenticated, *user};
  return {AuthenticationState::Status::unauthenticated, std::nullopt};
}

std::optional<QString> SessionAuthState::cloudUserId() const {
  if (const auto &user = m_auth.currentUser())
    return user->uid;
  return std::nullopt;
}

QCoro::Task<void> SessionAuthState::logOut() { co_await m_auth.signOut(); }

SessionAppUser::SessionAppUser(SessionAuthState &auth, QObject *parent)
    : AppUserSource(parent), m_auth(auth) {
  // Having an app user depends only on having a user id, so one signal can announce both.
  connect(&m_auth, &AuthStateSource::authStateChanged, this, &AppUserSource::appUserChanged);
}

bool SessionAppUser::hasAppUser() const { return m_auth.cloudUserId().has_value(); }

} // namespace tavrin
