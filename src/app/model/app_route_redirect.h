// Where a navigation really goes, given who is signed in: signed-out users wait on the welcome
// screen with the wanted location as "next", signed-in users skip the splash and the sign-in
// loop.
#pragma once

#include "app/model/authentication_state.h"

#include <QString>

#include <optional>

namespace tavrin {

struct RedirectInput {
  AuthenticationState::Status status = AuthenticationState::Status::initial;
  bool hasCloudUser = false;
};

// The location to go to instead of `location`, or none to stay.
std::optional<QString> appRouteRedirect(const RedirectInput &input, const QString &location);

} // namespace tavrin
