#include "accounts/ui/accounts_screens.h"

#include "app/ui/screen_registry.h"

namespace tavrin {

void registerAccountScreens(ScreenRegistry &screens) {
  (void)screens;
}

} // namespace tavrin
