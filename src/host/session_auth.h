// The sign-in state straight from the cloud session, until the accounts feature provides its
// controller: signed in exactly when the session has a user, and the user's record counts as
// loaded with it.
#pragma once

#include "app/model/authentication_state.h"

namespace tavrin {

class CloudAuth;

class SessionAuthState final : public AuthStateSource {
  Q_OBJECT
public:
  explicit SessionAuthState(CloudAuth &auth, QObject *parent = nullptr);
  AuthenticationState authenticationState() const override;
  std::optional<QString> cloudUserId() const override;
  QCoro::Task<void> logOut() override;

private:
  CloudAuth &m_auth;
};

class SessionAppUser final : public AppUserSource {
  Q_OBJECT
public:
  explicit SessionAppUser(SessionAuthState &auth, QObject *parent = nullptr);
  bool hasAppUser() const override;
  void loadInitialData() override {}

private:
  SessionAuthState &m_auth;
};

} // namespace tavrin
