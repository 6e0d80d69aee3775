#include "accounts/ui/accounts_screens.h"

#include "accounts/ui/account_screens.h"
#include "app/ui/screen_registry.h"

namespace tavrin {

void registerAccountScreens(ScreenRegistry &screens) {
  registerAccountSettingsScreens(screens);
}

} // namespace tavrin
