/*
 * Hands the one screen registry it is given to four registration functions in turn, so a further
 * group of account screens needs its call here.
 */
#include "accounts/ui/accounts_screens.h"

#include "accounts/ui/account_screens.h"
#include "accounts/ui/desktop_auth_flow_shell.h"
#include "accounts/ui/login_screens.h"
#include "accounts/ui/verify_email_screen.h"
#include "app/ui/screen_registry.h"

namespace tavrin {

void registerAccountScreens(ScreenRegistry &screens) {
  registerAccountSettingsScreens(screens);
  registerDesktopAuthFlowShell(screens);
  registerLoginScreens(screens);
  registerVerifyEmailScreen(screens);
}

} // namespace tavrin
