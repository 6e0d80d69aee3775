// The sign-in state the router and the auth guard follow, and the two interfaces through which
// they read it; the accounts feature implements both.
#pragma once

#include "cloud/cloud_user.h"

#include <QObject>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <optional>

namespace tavrin {

struct AuthenticationState {
  enum class Status { initial, inProgress, authenticated, unauthenticated };

  Status status = Status::initial;
  std::optional<CloudUser> user; // set when authenticated

  bool isLoading() const { return status == Status::initial || status == Status::inProgress; }
  bool operator==(const AuthenticationState &) const = default;
};

class AuthStateSource : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  virtual AuthenticationState authenticationState() const = 0;
  // The uid of the cloud session, which may exist before the state is authenticated.
  virtual std::optional<QString> cloudUserId() const = 0;
  virtual QCoro::Task<void> logOut() = 0;

signals:
  // The state or the cloud user changed.
  void authStateChanged();
};

// The signed-in user's record (`AppUser`), as far as the shell needs it.
class AppUserSource : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  virtual bool hasAppUser() const = 0;
  // Starts loading the record of the signed-in user; `appUserChanged` tells the outcome.
  virtual void loadInitialData() = 0;

signals:
  void appUserChanged();
};

} // namespace tavrin
