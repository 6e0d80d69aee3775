/*
 * Holds the route table and answers questions about it: which row a location matches, which row
 * has a name, and how a screen enters. A location is parsed and normalised first, then compared
 * with the rows segment by segment from the top. The rows handed out are pointers into one table
 * built on first use, so they stay valid while the program runs and can be compared by address.
 * The transition is worked out from both the matched row and the location text it was reached by.
 */
#include "app/model/route_table.h"

#include "app/model/route_location.h"

#include <QStringList>

namespace tavrin {
namespace {

using enum RouteShell;
// `using enum` already brings in RouteShell's `none`, so the transitions need names of their own
// to keep the rows short.
constexpr auto kNone = PageTransition::none;
constexpr auto kSlide = PageTransition::slide;

// Fields follow the order of RouteRow, and a row that stops early keeps the defaults, such as
// handedObject false. Since the first match wins, a row with a parameter belongs below literal
// rows of the same length: "/project/:id" above "/project/detail" would take its locations.
std::vector<RouteRow> buildTable() {
  return {
      {"/", "", "LogoSplashView", none, false, kNone},
      {"/db-inspector", "/db-inspector", "DatabaseInspectorPage", none, false,
       PageTransition::platformDefault},
      {"/onboarding_screen", "/onboarding_screen", "OnboardingScreen", auth, false, kNone},
      {"/login", "/login", "LoginScreen", auth, false, kSlide},
      {"/signup", "/signup", "SignUpScreen", auth, false, kSlide},
      {"/forgot_password", "/forgot_password", "ForgetPasswordScreen", auth, false, kSlide},
      {"/verify_email", "/verify_email", "VerifyEmailScreen", auth, false, kSlide},
      {"/termsofservices", "/termsofservices", "TermsOfServicePage", none, true, kNone},
      {"/privacyPolicy", "/privacyPolicy", "PrivacyPolicyPage", none, true, kNone},
      {"/project", "/project", "ProjectScreen", app, false, kNone},
      {"/project/detail", "project_detail_shell", "ProjectDetailScreen", app, false, kNone, true},
      {"/profile", "/profile", "AccountScreen", app, false, kNone},
      {"/profile/personal_details", "personal_details_shell", "ProfileScreen", app, false, kNone},
      {"/profile/measurement_system", "measurement_system_shell", "MeasurementSystemScreen", app,
       false, kNone},
      {"/profile/measurement_system_setup", "measurement_system_setup_shell", "OnboardingScreen",
       app, false, kNone},
      {"/project/search", "search_project_shell", "SearchProjectScreen", app, false, kNone},
      {"/project/:projectId/canvas/home", "canvas_home_shell", "CanvasProjectGate", app, false,
       kNone},
      {"/project/:projectId/canvas/page", "canvas_page_shell", "CanvasProjectGate", app, false,
       kNone},
      {"/project/:projectId/calculator/:pageId", "calculator_shell", "CalculatorProjectGate", app,
       false, kNone},
      {"/project_detail", "/project_detail", "ProjectDetailScreen", none, true, kSlide, true},
      {"/personal_details", "/personal_details", "ProfileScreen", none, true, kSlide},
      {"/measurementSystem", "/measurementSystem", "MeasurementSystemScreen", none, true, kSlide},
      {"/measurementSystemSetup", "/measurementSystemSetup", "OnboardingScreen", none, true,
       kSlide},
      {"/search_project", "/search_project", "SearchProjectScreen", none, true, kSlide},
      {"/canvas", "/canvas", "CanvasScreen", none, true, kSlide, true},
      {"/canvas_top", "/canvas_top", "CanvasScreen", none, true, kSlide, true},
      {"/calculator/:projectId/:pageId", "native_calculator_route", "CalculatorProjectGate", none,
       true, kSlide},
      {"/sharePreview", "/sharePreview", "SharePreviewScreen", none, true, kSlide, true},
      {"/forceUpdate", "/forceUpdate", "ForceUpdateScreen", none, true, kSlide},
  };
}

} // namespace

const std::vector<RouteRow> &appRouteTable() {
  static const std::vector<RouteRow> table = buildTable();
  return table;
}

std::optional<RouteMatch> matchRoute(const QString &location) {
  const auto parsed = RouteLocation::parse(location);
  if (!parsed || parsed->external)
    return std::nullopt;
  // The leading slash yields an empty first piece on both sides, so it matches itself.
  // "/project/42/canvas/home" becomes five pieces, is compared only with five-piece patterns, and
  // leaves projectId = "42".
  const QStringList path = normalizeRoutePath(parsed->path).split('/');
  for (const RouteRow &row : appRouteTable()) {
    const QStringList pattern = row.pattern.split('/');
    if (pattern.size() != path.size())
      continue;
    // Made afresh for each row, so parameters collected from a row that fails later on do not leak
    // into the next.
    RouteMatch match{&row, {}};
    bool matches = true;
    for (qsizetype i = 0; i < pattern.size() && matches; ++i) {
      // An empty segment never fills a parameter: it falls to the literal comparison, which fails,
      // so "/calculator//p1" matches no row.
      if (pattern[i].startsWith(':') && !path[i].isEmpty())
        match.params[pattern[i].mid(1)] = path[i];
      else
        matches = pattern[i] == path[i];
    }
    if (matches)
      return match;
  }
  return std::nullopt;
}

const RouteRow *routeNamed(const QString &name) {
  for (const RouteRow &row : appRouteTable()) {
    // Without the first test an empty `name` would find the nameless "/" row.
    if (!row.name.isEmpty() && row.name == name)
      return &row;
  }
  return nullptr;
}

PageTransition pageTransitionFor(const QString &location, const RouteRow &row) {
  // Only platformDefault is taken from the row; for the others the two lists below decide, so a
  // new row that should enter without a slide needs an entry there as well.
  if (row.page == PageTransition::platformDefault)
    return row.page;
  static const QStringList bareLocations{"/privacyPolicy", "/termsofservices", "/",
                                         "/onboarding_screen"};
  static const QStringList shellNames{"/project",
                                      "/profile",
                                      "project_detail_shell",
                                      "personal_details_shell",
                                      "measurement_system_shell",
                                      "measurement_system_setup_shell",
                                      "search_project_shell",
                                      "canvas_home_shell",
                                      "canvas_page_shell",
                                      "calculator_shell"};
  // The first list compares the whole text and the second the row's name. "/termsofservices?x=1"
  // therefore slides, while "/profile?x=1" still enters without a transition.
  if (bareLocations.contains(location) || shellNames.contains(row.name))
    return PageTransition::none;
  return PageTransition::slide;
}

} // namespace tavrin
