/*
 * Checks the routing rules as plain functions on location strings. A redirect depends on the
 * sign-in state and the location: a signed-out visitor goes to the welcome screen with the wanted
 * page kept in "next", and after signing in that value leads back to the page. Each "next" passes
 * through the same kind of filter, tested separately. The remaining tests cover the route table,
 * its page transitions and the functions that build and read locations.
 */
#include "app/model/app_route_redirect.h"
#include "app/model/auth_intent.h"
#include "app/model/route_table.h"
#include "app/model/router_names.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Status = AuthenticationState::Status;
// The second field says whether a cloud session exists. It matters while the status is still
// loading.
constexpr RedirectInput kSignedOut{Status::unauthenticated, false};
constexpr RedirectInput kSignedIn{Status::authenticated, true};

TEST(RouterTest, Redirects) {
  struct Case {
    RedirectInput input;
    const char *location;
    std::optional<QString> expected;
  };
  // The wanted location is encoded as a whole, including its percent signs: "a%20b" becomes
  // "a%2520b", so decoding "next" once gives the original back. "/" gets no "next". For signed-in
  // users a "next" that is not a usable path inside the app is replaced by "/project".
  const Case cases[] = {
      {kSignedOut, "/project/p1/canvas/home",
       "/onboarding_screen?next=%2Fproject%2Fp1%2Fcanvas%2Fhome"},
      {kSignedOut, "/project?pageId=a%20b", "/onboarding_screen?next=%2Fproject%3FpageId%3Da%2520b"},
      {kSignedOut, "/db-inspector", "/onboarding_screen?next=%2Fdb-inspector"},
      {kSignedOut, "/", "/onboarding_screen"},
      // A screen built from what the navigation handed over cannot be shown again from its
      // location: signing in goes to the projects.
      {kSignedOut, "/canvas_top", "/onboarding_screen"},
      {kSignedOut, "/project/detail", "/onboarding_screen"},
      // The welcome screen forwards "next" to sign-in and sign-up: both stay where they are.
      {kSignedOut, "/login?next=/project", std::nullopt},
      {kSignedOut, "/signup?next=%2Fproject%2Fp1%2Fcanvas%2Fhome", std::nullopt},
      {kSignedOut, "/login", std::nullopt},
      {kSignedOut, "/forgot_password", std::nullopt},
      {kSignedOut, "/verify_email", std::nullopt},
      {kSignedOut, "/privacyPolicy", std::nullopt},
      {kSignedOut, "/termsofservices", std::nullopt},
      {kSignedOut, "/onboarding_screen?next=%2Fproject", std::nullopt},
      {kSignedIn, "/", "/project"},
      {kSignedIn, "/onboarding_screen?next=/project/p1/canvas/home", "/project/p1/canvas/home"},
      {kSignedIn, "/onboarding_screen?next=%2Fproject%3FpageId%3Dx", "/project?pageId=x"},
      {kSignedIn, "/onboarding_screen?next=%2Fcanvas_top", "/project"},
      {kSignedIn, "/login?next=https://evil.example/project", "/project"},
      {kSignedIn, "/login?next=//evil.example/project", "/project"},
      {kSignedIn, "/login?next=/signup", "/project"},
      {kSignedIn, "/login?next=project", "/project"},
      {kSignedIn, "/login/", "/project"},
      {kSignedIn, "/forgot_password", std::nullopt},
      {kSignedIn, "/verify_email", std::nullopt},
      {kSignedIn, "/project/", std::nullopt},
      {kSignedIn, "/db-inspector", std::nullopt},
      // Loading: with a cloud session everything waits on the splash; without, it is signed out.
      {{Status::initial, true}, "/", std::nullopt},
      {{Status::inProgress, true}, "/project", std::nullopt},
      {{Status::initial, false}, "/", "/onboarding_screen"},
      {{Status::inProgress, false}, "/project", "/onboarding_screen?next=%2Fproject"},
      // Unauthenticated wins over a leftover cloud session.
      {{Status::unauthenticated, true}, "/", "/onboarding_screen"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(appRouteRedirect(c.input, c.location), c.expected) << c.location;
}

TEST(RouterTest, RedirectTargetsAreSanitised) {
  struct Case {
    std::optional<QString> raw;
    std::optional<QString> expected;
  };
  // A usable target is a path starting with a single slash; outer spaces and a trailing slash are
  // removed and the query stays. Full addresses, sign-in screens, broken percent codes and screens
  // that cannot be rebuilt from their location all give nothing.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"   ", std::nullopt},
      {" /project/p1/ ", "/project/p1"},
      {"/project?pageId=p2", "/project?pageId=p2"},
      {"mailto:someone@example.com", std::nullopt},
      {"http://example.com/project", std::nullopt},
      {"//example.com/project", std::nullopt},
      {"project", std::nullopt},
      {"/onboarding_screen", std::nullopt},
      {"/signup/", std::nullopt},
      {"/%zz", std::nullopt},
      {"/canvas", std::nullopt},
      {"/canvas_top?x=1", std::nullopt},
      {"/project_detail", std::nullopt},
      {"/sharePreview", std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(sanitizeRedirectTarget(c.raw), c.expected) << c.raw.value_or("<none>").toStdString();
}

TEST(RouterTest, AuthIntents) {
  // Other parameters of the sign-in location are added to the target's query. The target's own
  // values win, so a=1 stays and a=9 is dropped, and "intent" is left out.
  EXPECT_EQ(extractRedirectTargetFromAuthLocation("/login?next=%2Fproject%3Fa%3D1&b=2&intent=x&a=9"),
            "/project?a=1&b=2");
  // Without a usable "next" the remaining parameters do not make a target by themselves.
  EXPECT_EQ(extractRedirectTargetFromAuthLocation("/login?next=%20&b=2"), std::nullopt);
  EXPECT_EQ(extractRedirectTargetFromAuthLocation("/login?next=https://x.example/"), std::nullopt);
  EXPECT_EQ(extractRedirectTargetFromAuthLocation("/login?next=/login&b=2"), std::nullopt);

  // Only "intent" and "next" are carried over. The intent is trimmed to "buy", "next" is encoded
  // again and x is dropped.
  EXPECT_EQ(buildAuthRouteWithForwardedIntent("/signup", "/login?next=%2Fproject&intent=%20buy%20&x=1"),
            "/signup?intent=buy&next=%2Fproject");
  // With nothing left to forward, the path gets no question mark.
  EXPECT_EQ(buildAuthRouteWithForwardedIntent("/login", "/signup?next=%20"), "/login");
  EXPECT_EQ(extractForwardableAuthIntentQuery("/onboarding_screen?intent=trial"),
            (std::map<QString, QString>{{"intent", "trial"}}));

  // Only a sign-in location is redirected; an ordinary page such as "/profile" gives nothing.
  EXPECT_EQ(resolveLoggedInAuthRedirect("/signup?next=%2Fprofile"), "/profile");
  EXPECT_EQ(resolveLoggedInAuthRedirect("/profile"), std::nullopt);
  // An unusable target is dropped, but the visitor still reaches the welcome screen.
  EXPECT_EQ(buildAuthEntryRedirectWithNext(QString("https://x.example")), "/onboarding_screen");
}

TEST(RouterTest, MatchesRoutesWithParameters) {
  struct Case {
    const char *location;
    const char *pattern; // "" when nothing matches
    std::map<QString, QString> params;
  };
  // The query and a trailing slash do not affect the match. Parameters are decoded, so "p%201"
  // becomes "p 1". An empty segment cannot fill a parameter, which is why "/project//canvas/home"
  // has no match, and a full address has none either.
  const Case cases[] = {
      {"/", "/", {}},
      {"/project/", "/project", {}},
      {"/project?pageId=p", "/project", {}},
      {"/project/detail", "/project/detail", {}},
      {"/project/search", "/project/search", {}},
      {"/project/p1/canvas/home", "/project/:projectId/canvas/home", {{"projectId", "p1"}}},
      {"/project/p%201/canvas/page?pageId=x", "/project/:projectId/canvas/page",
       {{"projectId", "p 1"}}},
      {"/project/p1/calculator/g2", "/project/:projectId/calculator/:pageId",
       {{"projectId", "p1"}, {"pageId", "g2"}}},
      {"/calculator/p1/g2", "/calculator/:projectId/:pageId", {{"projectId", "p1"}, {"pageId", "g2"}}},
      {"/profile/measurement_system_setup", "/profile/measurement_system_setup", {}},
      {"/project//canvas/home", "", {}},
      {"/project/p1/canvas", "", {}},
      {"/nowhere", "", {}},
      {"https://example.com/project", "", {}},
  };
  for (const Case &c : cases) {
    const auto match = matchRoute(c.location);
    // An empty pattern marks a location that must not match. The loop moves on here because there
    // is no row to read.
    if (QString(c.pattern).isEmpty()) {
      EXPECT_FALSE(match) << c.location;
      continue;
    }
    ASSERT_TRUE(match) << c.location;
    EXPECT_EQ(match->row->pattern, c.pattern) << c.location;
    EXPECT_EQ(match->params, c.params) << c.location;
  }
  // Rows are found by route name, which need not equal the pattern. The result is a pointer, null
  // for an empty name.
  EXPECT_EQ(routeNamed("native_calculator_route")->pattern, "/calculator/:projectId/:pageId");
  EXPECT_EQ(routeNamed("/measurementSystemSetup")->screen, "OnboardingScreen");
  EXPECT_EQ(routeNamed(""), nullptr);
}

TEST(RouterTest, PageTransitions) {
  struct Case {
    const char *location;
    PageTransition expected;
  };
  // The same row can give two results: the welcome screen has no transition when opened plainly
  // but slides when it carries "next". That is why the function needs the location as well as the
  // row.
  const Case cases[] = {
      {"/", PageTransition::none},
      {"/onboarding_screen", PageTransition::none},
      {"/onboarding_screen?next=%2Fproject", PageTransition::slide},
      {"/privacyPolicy", PageTransition::none},
      {"/login", PageTransition::slide},
      {"/project", PageTransition::none},
      {"/profile", PageTransition::none},
      {"/project/p1/canvas/home", PageTransition::none},
      {"/personal_details", PageTransition::slide},
      {"/calculator/p/g", PageTransition::slide},
      {"/db-inspector", PageTransition::platformDefault},
  };
  for (const Case &c : cases) {
    const auto match = matchRoute(c.location);
    ASSERT_TRUE(match) << c.location;
    EXPECT_EQ(pageTransitionFor(c.location, *match->row), c.expected) << c.location;
  }
  // For a location equal to the bare pattern, the row's own setting must come back unchanged
  // throughout the table.
  for (const RouteRow &row : appRouteTable())
    EXPECT_EQ(pageTransitionFor(row.pattern, row), row.page) << row.pattern.toStdString();
}

TEST(RouterTest, LocationFunctions) {
  EXPECT_EQ(projectCanvasHomePath("p1"), "/project/p1/canvas/home");
  EXPECT_EQ(projectCanvasPagePath("p1"), "/project/p1/canvas/page");
  EXPECT_EQ(projectCalculatorPath("p1", "g"), "/project/p1/calculator/g");
  EXPECT_EQ(calculatorNativePath("p1", "g"), "/calculator/p1/g");
  // The query is not part of the id. Locations without a project segment give nothing.
  EXPECT_EQ(projectIdFromLocation("/project/p1/canvas/home?pageId=g"), "p1");
  EXPECT_EQ(projectIdFromLocation("/project"), std::nullopt);
  EXPECT_EQ(projectIdFromLocation("/profile/x"), std::nullopt);
  EXPECT_TRUE(isCanvasPageLocation("/project/p1/canvas/page?pageId=g"));
  EXPECT_FALSE(isCanvasPageLocation("/project/p1/canvas/home"));
  EXPECT_TRUE(isCanvasHomeLocation("/project/p1/canvas/home"));
  // The first segment must match whole: "/projects" is not "/project".
  EXPECT_FALSE(isCanvasHomeLocation("/projects/p1/canvas/home"));
}

} // namespace
} // namespace tavrin
