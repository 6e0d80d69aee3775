// The accounts feature in the provider container: the auth and user-record sources, the
// preferences, remote configuration, tutorials, help center and updater services, and the
// per-user scope (preferences notifier, onboarding store and controller) rebuilt at every
// change of user.
#pragma once

#include <QString>

namespace tavrin {

class AppContainer;
class AppRouter;
class CloudApp;

// Needs in `container`: QSettings, AttributionService, DeviceRegistryService,
// LocalDatabaseProvider and ThemeModeNotifier; takes LocalStateReset when present. Exposes the
// AuthController as AuthStateSource and the AppUserController as AppUserSource.
void addAccountServices(AppContainer &container, CloudApp &cloud, const QString &dataDirectory);

// Once the router exists: where a freshly signed-in user is sent.
void connectAccountsRouter(AppContainer &container, AppRouter &router);

} // namespace tavrin
