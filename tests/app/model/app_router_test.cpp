/*
 * Exercises the router, which keeps a stack of locations and redirects them by sign-in state, and
 * the container, which owns one service per type and a nested scope for the current user. The
 * router tests change a fake sign-in state or call the stack operations, then read the current
 * entry. The container tests use small types that record their construction and destruction, so
 * ownership and order can be checked from outside.
 */
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "fake_auth.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Status = AuthenticationState::Status;
using test::FakeAuth;

TEST(AppRouterTest, OpensOnTheWelcomeScreenWhenSignedOutAndFollowsSignIn) {
  FakeAuth auth;
  auth.set(Status::unauthenticated, std::nullopt);
  AppRouter router(auth);
  EXPECT_EQ(router.current().location, "/onboarding_screen");
  EXPECT_EQ(router.current().match->row->screen, "OnboardingScreen");

  // The target travels percent-encoded in `next`; signing in below decodes %2Fprofile and goes to
  // /profile.
  router.push("/login?next=%2Fprofile");
  EXPECT_EQ(router.current().location, "/login?next=%2Fprofile");
  EXPECT_TRUE(router.canPop());

  int changes = 0;
  QObject::connect(&router, &AppRouter::changed, [&] { ++changes; });
  // Sign-in replaces the whole stack, hence nothing to pop, and listeners hear of it once, not
  // once per removed entry.
  auth.set(Status::authenticated, "u1");
  EXPECT_EQ(router.current().location, "/profile");
  EXPECT_FALSE(router.canPop());
  EXPECT_EQ(changes, 1);

  // Signing out keeps the page that was open as `next`, so a later sign-in can return to it.
  auth.set(Status::unauthenticated, std::nullopt);
  EXPECT_EQ(router.current().location, "/onboarding_screen?next=%2Fprofile");
}

TEST(AppRouterTest, StackOperations) {
  FakeAuth auth;
  auth.set(Status::authenticated, "u1");
  AppRouter router(auth);
  EXPECT_EQ(router.current().location, "/project");
  router.push("/personal_details", 42);
  // The cast throws unless the stored type is exactly int.
  EXPECT_EQ(std::any_cast<int>(router.current().extra), 42);
  // The space is encoded in the location but the matched parameter holds the plain value.
  router.pushNamed("calculator_shell", {{"projectId", "p 1"}, {"pageId", "g"}});
  EXPECT_EQ(router.current().location, "/project/p%201/calculator/g");
  EXPECT_EQ(router.current().match->params.at("projectId"), "p 1");
  EXPECT_EQ(router.entries().size(), 3u);
  // Entry 1 is /personal_details. Popping must bring back that same entry with its key, not a new
  // one for the same location.
  const int key = router.entries()[1].key;
  router.pop();
  EXPECT_EQ(router.current().key, key);
  router.go("/profile");
  EXPECT_EQ(router.entries().size(), 1u);
  // The last entry cannot be popped, so the call leaves /profile in place.
  router.pop();
  EXPECT_EQ(router.current().location, "/profile");

  // The route needs a pageId too; the failure becomes an error on the current entry, not an
  // exception.
  router.pushNamed("calculator_shell", {{"projectId", "p"}});
  EXPECT_FALSE(router.current().error.isEmpty());
  router.pushNamed("no_such_route");
  EXPECT_FALSE(router.current().error.isEmpty());
  router.go("/nowhere");
  EXPECT_EQ(router.current().error, "No page at /nowhere");
  EXPECT_FALSE(router.current().match);
}

TEST(AppRouterTest, MoreThanFiveRedirectsInARowEndOnTheErrorPage) {
  FakeAuth auth;
  int hops = 0;
  // Each answer differs from the last, so this chain never settles; the one call beyond the limit
  // is what ends it.
  AppRouter::Redirect chain = [&](const RedirectInput &, const QString &location) {
    ++hops;
    return std::optional<QString>(location + "x");
  };
  AppRouter router(auth, "/a", chain);
  EXPECT_EQ(hops, AppRouter::kMaxRedirects + 1);
  EXPECT_TRUE(router.current().error.startsWith("Too many redirects"));

  // "/" has size 1 and grows by one per hop, so five hops reach size 6 and the sixth call returns
  // nothing. Five redirects are thus allowed, and the error left is the ordinary one for an
  // unknown page.
  AppRouter::Redirect five = [](const RedirectInput &, const QString &location) {
    return location.size() < 6 ? std::optional<QString>(location + "x") : std::nullopt;
  };
  AppRouter settled(auth, "/", five);
  EXPECT_EQ(settled.current().location, "/xxxxx");
  EXPECT_EQ(settled.current().error, "No page at /xxxxx");
}

// Counts living instances in the test's own variable. Implicit copies are not counted, so the
// tally relies on the object being built in place.
struct Counter {
  explicit Counter(int &alive) : alive(alive) { ++alive; }
  ~Counter() { --alive; }
  int &alive;
};
// The number makes each recorder a type of its own, as the container refuses a second service of
// the same type.
template <int N> struct Recorder {
  explicit Recorder(std::vector<int> *order) : order(order) {}
  ~Recorder() { order->push_back(N); }
  std::vector<int> *order;
};

TEST(AppContainerTest, UserScopeIsRebuiltOnUserChangeAndSeesTheRoot) {
  AppContainer container;
  container.emplace<QString>("root service");
  int alive = 0;
  std::vector<QString> built;
  container.addUserScopeBuilder([&](AppContainer &scope, const QString &uid) {
    built.push_back(uid);
    scope.emplace<Counter>(alive);
  });
  EXPECT_EQ(container.userScope(), nullptr);
  container.switchUser("u1");
  ASSERT_NE(container.userScope(), nullptr);
  // A lookup in the scope falls back to the root, but the root does not see into the scope.
  EXPECT_EQ(container.userScope()->get<QString>(), "root service");
  EXPECT_EQ(container.find<Counter>(), nullptr);
  EXPECT_EQ(alive, 1);
  // The same user again keeps the scope; only a different one rebuilds it, and the old Counter is
  // gone by then, so `alive` stays at 1.
  container.switchUser("u1");
  EXPECT_EQ(built.size(), 1u);
  container.switchUser("u2");
  EXPECT_EQ(built, (std::vector<QString>{"u1", "u2"}));
  EXPECT_EQ(alive, 1);
  container.switchUser(std::nullopt);
  EXPECT_EQ(alive, 0);
  EXPECT_THROW(container.get<Counter>(), std::logic_error);
  EXPECT_THROW(container.emplace<QString>("twice"), std::logic_error);
}

TEST(AppContainerTest, UserScopeBuildersRunInOrderAndSeeEarlierSteps) {
  AppContainer container;
  container.addUserScopeBuilder(
      [](AppContainer &scope, const QString &uid) { scope.emplace<QString>("first " + uid); });
  container.addUserScopeBuilder([](AppContainer &scope, const QString &) {
    // "first u1" has eight characters, so the value proves that the first builder had already run.
    scope.emplace<int>(static_cast<int>(scope.get<QString>().size()));
  });
  container.switchUser("u1");
  ASSERT_NE(container.userScope(), nullptr);
  EXPECT_EQ(container.userScope()->get<QString>(), "first u1");
  EXPECT_EQ(container.userScope()->get<int>(), 8);
}

TEST(AppContainerTest, DestroysInReverseOrder) {
  // Declared outside the block because the recorders write to it while the container is being
  // destroyed.
  std::vector<int> order;
  {
    AppContainer container;
    container.emplace<Recorder<1>>(&order);
    container.emplace<Recorder<2>>(&order);
  }
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

} // namespace
} // namespace tavrin
