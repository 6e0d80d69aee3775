/*
 * Builds the account objects in dependency order, since many constructors take references to
 * objects made just before them. Signed-out and signed-in use share one pattern, a preferences
 * notifier with onboarding on top: one set is built at once in the main container, the other by a
 * builder that receives each user's scope and uid. Both sets report through the same loaded flag
 * and theme notifier. The auth controller drives the change of user through a callback into the
 * container.
 */
#include "accounts/model/accounts_scope.h"

#include "accounts/model/account_preferences_repository.h"
#include "accounts/model/app_user_controller.h"
#include "accounts/model/auth_controller.h"
#include "accounts/model/auth_repository.h"
#include "accounts/model/help_center.h"
#include "accounts/model/onboarding.h"
#include "accounts/model/preferences_local_notifier.h"
#include "accounts/model/tutorials.h"
#include "app/model/app_config.h"
#include "app/model/app_container.h"
#include "app/model/app_environment.h"
#include "app/model/attribution_service.h"
#include "app/model/desktop_update_service.h"
#include "app/model/device_services.h"
#include "app/model/sync_startup.h"
#include "storage/local_database_provider.h"
#include "sync/local_state_reset.h"

#include <QNetworkAccessManager>
#include <QSettings>

namespace tavrin {
namespace {

// The onboarding store and controller over one preferences notifier.
void addOnboarding(AppContainer &scope, AccountPreferencesRepository *repository, const QString &uid,
                   PreferencesLocalNotifier &preferences, PreferencesLoadedFlag &loaded) {
  OnboardingStorage *storage = nullptr;
  // The callbacks hold the flag and the notifier by reference, so both must outlive the storage.
  // The uid is copied, because the parameter is a reference that need not last beyond this call.
  if (repository)
    storage = &scope.emplace<UserPreferencesOnboardingStorage>(
        *repository, uid,
        UserPreferencesOnboardingStorage::Callbacks{
            [&loaded] { return loaded.value(); }, [&preferences] { return preferences.state(); },
            [&preferences, uid](const UserPreferences &value) {
              preferences.replaceOnboardingState(uid, value);
            }});
  else
    storage = &scope.emplace<MemoryOnboardingStorage>();
  // Registered under the base type, so code that looks up the store need not know which of the two
  // kinds it gets.
  scope.expose<OnboardingStorage>(*storage);
  scope.emplace<OnboardingController>(*storage);
}

} // namespace

void addAccountServices(AppContainer &container, CloudApp &cloud, const QString &dataDirectory) {
  auto &settings = container.get<QSettings>();
  auto &database = container.get<LocalDatabaseProvider>();
  auto &theme = container.get<ThemeModeNotifier>();
  auto &devices = container.get<DeviceRegistryService>();
  // Reuses a heartbeat service that is already registered and creates one only when there is none.
  auto *heartbeat = container.find<DeviceHeartbeatService>();
  if (!heartbeat)
    heartbeat = &container.emplace<DeviceHeartbeatService>(devices, settings);

  auto &repository = container.emplace<AuthRepository>(cloud);
  auto &users = container.emplace<UserRepository>(cloud);
  auto &appUser = container.emplace<AppUserNotifier>();
  auto &preferences = container.emplace<AccountPreferencesRepository>(database, cloud);
  auto &auth = container.emplace<AuthController>(AuthController::Services{
      repository, devices, *heartbeat, container.get<AttributionService>(), database, appUser,
      [&container]() -> LocalStateReset * {
        // Looked up at each call and not now, so a sync service registered later is still found;
        // until then the answer is null.
        const auto *sync = container.find<AppSyncStartup>();
        return sync ? sync->localStateReset() : nullptr;
      },
      TimerFactory::system(), &preferences});
  container.expose<AuthStateSource>(auth);
  container.expose<AppUserSource>(container.emplace<AppUserController>(repository, users, appUser));

  auto &loaded = container.emplace<PreferencesLoadedFlag>();
  // Signed out: defaults that are never stored, progress kept in memory.
  auto &signedOut = container.emplace<PreferencesLocalNotifier>(nullptr, std::nullopt, loaded, &theme);
  // The null repository selects the in-memory store, so the empty uid is never used.
  addOnboarding(container, nullptr, {}, signedOut, loaded);

  // The captured references name objects owned by the container, not locals of this function, so
  // the builder can run long after it has returned.
  container.addUserScopeBuilder([&preferences, &loaded, &theme](AppContainer &scope,
                                                               const QString &uid) {
    auto &notifier = scope.emplace<PreferencesLocalNotifier>(&preferences, uid, loaded, &theme);
    addOnboarding(scope, &preferences, uid, notifier, loaded);
  });
  // Passes the optional on unchanged: a uid asks for that user's scope, an empty value for none.
  auth.setUserScopeSwitch(
      [&container](const std::optional<QString> &uid) { container.switchUser(uid); });

  auto &config = container.emplace<ConfigRepository>(cloud);
  auto &configProvider = container.emplace<AppConfigProvider>(config);
  container.emplace<TutorialNotifier>(cloud);
  auto &tickets = container.emplace<HelpCenterRepository>(cloud);
  container.emplace<HelpCenterTicketController>(tickets, configProvider, appUser);
  auto &network = container.emplace<QNetworkAccessManager>();
  // The updater and the update service below share one network manager, which therefore has to
  // exist before both.
  auto &updater = container.emplace<FeedUpdater>(network);
  container.expose<PlatformUpdater>(updater);
  container.emplace<DesktopUpdateService>(updater, network, dataDirectory);
}

void connectAccountsRouter(AppContainer &container, AppRouter &router) {
  // Needs addAccountServices to have run first, because the controller is created there.
  container.get<AuthController>().setRouter(&router);
}

} // namespace tavrin
