/*
 * Runs the load and the edits of the signed-in user's record and publishes their progress as a
 * state. A result goes first into the shared notifier and then into the state, so a listener to
 * the state change already finds the new record there. Expected failures become an error state.
 */
#include "accounts/model/app_user_controller.h"

#include "accounts/model/accounts_log.h"
#include "accounts/model/auth_repository.h"
#include "domain/custom_exception.h"

#include <QDebug>
#include <QPointer>

namespace tavrin {

AppUserController::AppUserController(AuthRepository &auth, UserRepository &users,
                                     AppUserNotifier &appUser, QObject *parent)
    : AppUserSource(parent), m_auth(auth), m_users(users), m_appUser(appUser) {
  // Forwards each change of the notifier, including those made outside this controller.
  connect(&m_appUser, &StateHolderSignals::changed, this, &AppUserSource::appUserChanged);
}

void AppUserController::setState(AppUserState state) {
  m_state = std::move(state);
  emit stateChanged();
}

void AppUserController::loadInitialData() {
  // The controller is passed as a parameter because parameters live in the coroutine frame, while
  // captures would vanish with the temporary lambda at the first suspension.
  [](AppUserController *self) -> QCoro::Task<void> {
    try {
      co_await self->load();
    } catch (const std::exception &error) {
      // Nobody awaits this task, so what load() does not handle itself is logged here.
      qCDebug(lcAccounts).noquote()
          << "AppUserController: load failed: " + QString::fromUtf8(error.what());
    }
  }(this);
}

QCoro::Task<void> AppUserController::load() {
  setState(AppUserState::inprogress());
  try {
    // OwnerGone from the guard ends the coroutine quietly, without touching a member.
    const std::optional<AppUser> record = co_await m_tasks.guard(m_auth.loadAppUserRecord());
    if (!record) {
      setState(AppUserState::error("Failed to load user record."));
      co_return;
    }
    m_appUser.set(record);
    setState(AppUserState::success(*record));
  } catch (const OwnerGone &) {
  } catch (const CustomException &error) {
    setState(AppUserState::error(error.message()));
    qCDebug(lcAccounts).noquote() << "Exception: loadAppUserRecord: " + error.message();
  }
}

// Expects exactly one change to be set, as both callers below do: a name takes precedence, and
// without one the phone is dereferenced unchecked.
QCoro::Task<void> AppUserController::edit(AppUser::Changes changes, QString operation) {
  const std::optional<AppUser> held = m_appUser.value();
  if (!held)
    throw std::logic_error((operation + ": no user record is held").toStdString());
  try {
    if (changes.name)
      co_await m_tasks.guard(m_users.updateUserName(held->uid, *changes.name));
    else
      co_await m_tasks.guard(m_users.updateUserPhoneNumber(held->uid, *changes.phone));
    // Reached only once the cloud has accepted the edit, so a failed one leaves the held record as
    // it was.
    const AppUser updated = held->copyWith(changes);
    m_appUser.set(updated);
    setState(AppUserState::success(updated));
  } catch (const OwnerGone &) {
  } catch (const CustomException &error) {
    qCDebug(lcAccounts).noquote() << operation + " failed: " + error.message();
    setState(AppUserState::error(error.message()));
  }
}

QCoro::Task<void> AppUserController::updateUserName(QString name) {
  return edit({.name = std::move(name)}, "updateUserName");
}

QCoro::Task<void> AppUserController::updatePhoneNumber(UserPhoneNumber phone) {
  return edit({.phone = std::move(phone)}, "updatePhoneNumber");
}

} // namespace tavrin
