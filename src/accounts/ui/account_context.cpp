/*
 * Gathers what the account screens need from a route's container and puts the two controllers
 * behind AccountActions. Most entries are looked up with find() and may be null, which their users
 * have to check.
 */
#include "accounts/ui/account_context.h"

#include "accounts/model/app_user_controller.h"
#include "accounts/model/auth_controller.h"
#include "accounts/model/preferences_local_notifier.h"
#include "accounts/model/tutorials.h"
#include "accounts/ui/phone_number_widgets.h"
#include "app/model/app_config.h"
#include "app/model/app_container.h"
#include "app/model/app_environment.h"
#include "app/ui/screen_registry.h"
#include "app/ui/tutorial_video_launcher.h"

#include <QDebug>

namespace tavrin {
namespace {

// Holds plain references, so both controllers must outlive every context that shares this object.
class ControllerAccountActions final : public AccountActions {
public:
  ControllerAccountActions(AuthController &auth, AppUserController &users)
      : m_auth(auth), m_users(users) {}
  QCoro::Task<void> updateUserName(QString name) override {
    return m_users.updateUserName(std::move(name));
  }
  QCoro::Task<void> updatePhoneNumber(UserPhoneNumber phone) override {
    return m_users.updatePhoneNumber(std::move(phone));
  }
  QCoro::Task<void> sendPasswordResetEmail(QString email) override {
    return m_auth.sendPasswordResetEmail(std::move(email));
  }
  QCoro::Task<bool> deleteAccount() override { return m_auth.deleteAccount(); }
  QCoro::Task<void> logOut() override { return m_auth.logOut(); }

private:
  AuthController &m_auth;
  AppUserController &m_users;
};

} // namespace

std::optional<AppUser> AccountContext::user() const {
  // A missing holder and a holder without a record look the same to the caller.
  return appUser ? appUser->value() : std::nullopt;
}

QWidget *AccountContext::missingPhoneNudgeCard() const {
  if (!appUser || !actions)
    return nullptr;
  // The callback shares ownership of the actions, so it works after this context is gone. The card
  // has no parent yet; the caller places it in a layout.
  return new MissingPhoneNudgeCard(
      [actions = actions](UserPhoneNumber phone) {
        return actions->updatePhoneNumber(std::move(phone));
      },
      *appUser);
}

AccountContext AccountContext::from(const RouteContext &route) {
  const AppContainer &scope = route.scope();
  AccountContext context;
  context.appUser = scope.find<AppUserNotifier>();
  context.userRecords = scope.find<AppUserSource>();
  context.preferences = scope.find<PreferencesLocalNotifier>();
  context.theme = scope.find<ThemeModeNotifier>();
  context.config = scope.find<AppConfigProvider>();
  context.tutorials = scope.find<TutorialNotifier>();
  context.router = route.router;
  // Taken with get() as references: unlike the entries above, these two have no null case to
  // check.
  context.actions = std::make_shared<ControllerAccountActions>(scope.get<AuthController>(),
                                                               scope.get<AppUserController>());
  // Makes a launcher for each call and captures nothing, so copies of the function can outlive the
  // context.
  context.openVideo = [](const QString &url) { TutorialVideoLauncher().open(url); };
  return context;
}

} // namespace tavrin
