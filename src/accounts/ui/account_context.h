// What the account screens read and change: the user record, the preferences, the theme mode,
// the remote configuration and tutorials, and the account actions (rename, reset mail, deletion,
// sign-out), gathered once from the provider container.
#pragma once

#include "accounts/model/app_user.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace tavrin {

class AppConfigProvider;
class AppUserSource;
class AppRouter;
class PreferencesLocalNotifier;
class ThemeModeNotifier;
class TutorialNotifier;
struct RouteContext;

// The account changes the screens ask for; the container's controllers in the application.
class AccountActions {
public:
  virtual ~AccountActions() = default;
  virtual QCoro::Task<void> updateUserName(QString name) = 0;
  virtual QCoro::Task<void> updatePhoneNumber(UserPhoneNumber phone) = 0;
  virtual QCoro::Task<void> sendPasswordResetEmail(QString email) = 0;
  // True when the account is gone.
  virtual QCoro::Task<bool> deleteAccount() = 0;
  virtual QCoro::Task<void> logOut() = 0;
};

struct AccountContext {
  AppUserNotifier *appUser = nullptr;
  AppUserSource *userRecords = nullptr; // loads the record when it is missing
  // The signed-in user's notifier; it goes away at a change of user.
  QPointer<PreferencesLocalNotifier> preferences;
  ThemeModeNotifier *theme = nullptr;
  AppConfigProvider *config = nullptr;   // none: the legal links stay empty
  TutorialNotifier *tutorials = nullptr; // none: the fallback row only
  AppRouter *router = nullptr;           // none: navigation does nothing
  std::shared_ptr<AccountActions> actions;
  // Opens a tutorial video link; throws when it cannot.
  std::function<void(const QString &)> openVideo;

  std::optional<AppUser> user() const;
  // The card offering to add a phone number while the user has none; none without a user
  // holder or actions.
  QWidget *missingPhoneNudgeCard() const;

  // From the route's container: the user's scope first for the preferences.
  static AccountContext from(const RouteContext &route);
};

} // namespace tavrin
