// The routed screens of the accounts feature: authentication and account.
#pragma once

namespace tavrin {

class ScreenRegistry;

// Registers every screen and frame of the accounts feature.
void registerAccountScreens(ScreenRegistry &screens);

} // namespace tavrin
