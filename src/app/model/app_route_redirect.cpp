#include "app/model/app_route_redirect.h"

#include "app/model/auth_intent.h"
#include "app/model/route_location.h"

#include <QStringList>

namespace tavrin {

std::optional<QString> appRouteRedirect(const RedirectInput &input, const QString &location) {
  using Status = AuthenticationState::Status;
  const bool loading = input.status == Status::initial || input.status == Status::inProgress;
  if (loading && input.hasCloudUser)
    return std::nullopt;
  const bool loggedIn = input.status == Status::authenticated ||
                        (input.status != Status::unauthenticated && input.hasCloudUser);
  const auto parsed = RouteLocation::parse(location);
  const QString path = normalizeRoutePath(parsed ? parsed->path : QString());
  if (path == "/")
    return loggedIn ? "/project" : "/onboarding_screen";
  if (!loggedIn) {
    // "/login?next=..." and "/signup?next=..." are public like the rest of the sign-in loop:
    // the welcome screen forwards "next" to them, so sending them back would trap the user.
    static const QStringList publicPaths{"/login",          "/signup",        "/onboarding_screen",
                                         "/forgot_password", "/verify_email",  "/privacyPolicy",
                                         "/termsofservices"};
    if (publicPaths.contains(path))
      return std::nullopt;
    return buildAuthEntryRedirectWithNext(location);
  }
  return resolveLoggedInAuthRedirect(location);
}

} // namespace tavrin
