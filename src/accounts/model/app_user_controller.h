// Loads and edits the signed-in user's record for the account screens and the auth guard.
#pragma once

#include "accounts/model/app_user.h"
#include "app/model/authentication_state.h"
#include "support/task_scope.h"

namespace tavrin {

class AuthRepository;

class AppUserController : public AppUserSource {
  Q_OBJECT
public:
  AppUserController(AuthRepository &auth, UserRepository &users, AppUserNotifier &appUser,
                    QObject *parent = nullptr);

  const AppUserState &state() const { return m_state; }
  bool hasAppUser() const override { return m_appUser.value().has_value(); }
  // Starts `load` without waiting; its failures are logged.
  void loadInitialData() override;
  // Loads the record into the holder and reports the outcome in the state.
  QCoro::Task<void> load();
  // Both need a held record (std::logic_error otherwise, before anything is written).
  QCoro::Task<void> updateUserName(QString name);
  QCoro::Task<void> updatePhoneNumber(UserPhoneNumber phone);

signals:
  void stateChanged();

private:
  void setState(AppUserState state);
  QCoro::Task<void> edit(AppUser::Changes changes, QString operation);

  AuthRepository &m_auth;
  UserRepository &m_users;
  AppUserNotifier &m_appUser;
  AppUserState m_state;
  TaskScope m_tasks; // last: a load or edit that ends after the controller went touches nothing
};

} // namespace tavrin
