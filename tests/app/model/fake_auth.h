// Sign-in state and user record the tests set by hand.
#pragma once

#include "app/model/authentication_state.h"

namespace tavrin::test {

class FakeAuth : public AuthStateSource {
public:
  AuthenticationState state;
  std::optional<QString> cloudUid;
  int logOuts = 0;

  AuthenticationState authenticationState() const override { return state; }
  std::optional<QString> cloudUserId() const override { return cloudUid; }
  QCoro::Task<void> logOut() override {
    // Counts the call, then signs out through set(), so listeners are notified as for a change
    // made by hand.
    ++logOuts;
    set(AuthenticationState::Status::unauthenticated, std::nullopt);
    co_return;
  }
  // State, uid and user are all updated before the signal, so a slot reads the new values. An
  // authenticated status without a uid leaves no user.
  void set(AuthenticationState::Status status, std::optional<QString> uid) {
    state.status = status;
    cloudUid = std::move(uid);
    if (status == AuthenticationState::Status::authenticated && cloudUid)
      state.user = CloudUser{*cloudUid, "ann@example.com"};
    else
      state.user.reset();
    emit authStateChanged();
  }
};

class FakeAppUser : public AppUserSource {
public:
  bool loaded = false;
  int loads = 0;
  bool hasAppUser() const override { return loaded; }
  // Only counts the request; the user appears when the test calls arrive().
  void loadInitialData() override { ++loads; }
  void arrive() {
    loaded = true;
    emit appUserChanged();
  }
};

} // namespace tavrin::test
