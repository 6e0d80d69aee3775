/*
 * Checks which view the auth guard picks from the sign-in state and the user's record, and what it
 * does when the record does not come. While waiting it asks for the record every four seconds and
 * gives up at twelve, then refreshes the session to learn whether the server still accepts it. The
 * fixture supplies fakes for both sources and a virtual clock that the tests move by hand.
 */
#include "app/model/auth_guard_model.h"
#include "cloud/cloud_exception.h"
#include "fake_auth.h"
#include "support/virtual_time.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Status = AuthenticationState::Status;
using View = AuthGuardModel::View;
using std::chrono::seconds;
using test::FakeAppUser;
using test::FakeAuth;

class AuthGuardModelTest : public ::testing::Test {
protected:
  std::unique_ptr<AuthGuardModel> makeGuard() {
    return std::make_unique<AuthGuardModel>(
        auth, appUser,
        [this]() -> QCoro::Task<void> {
          ++refreshes;
          if (!refreshFailure.isEmpty())
            throw CloudException("auth", refreshFailure, "refused");
          co_return;
        },
        timers);
  }

  VirtualClock clock;
  VirtualTimerFactory timers{clock};
  FakeAuth auth;
  FakeAppUser appUser;
  int refreshes = 0;
  QString refreshFailure;
};

TEST_F(AuthGuardModelTest, ViewFollowsSignInAndUserRecord) {
  auto guard = makeGuard();
  EXPECT_EQ(guard->view(), View::onboarding); // loading, no cloud session
  auth.set(Status::initial, "u1");
  EXPECT_EQ(guard->view(), View::splash);
  auth.set(Status::authenticated, "u1");
  EXPECT_EQ(guard->view(), View::splash);
  // The load is posted, not made inside the sign-in call, so the event loop has to run before it
  // is counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(appUser.loads, 1);
  appUser.arrive();
  EXPECT_EQ(guard->view(), View::child);
  auth.set(Status::unauthenticated, std::nullopt);
  EXPECT_EQ(guard->view(), View::onboarding);
}

// The record's load is posted; a guard gone before it runs leaves it to the record source alone
// (the sanitizers catch a touch of the freed guard).
TEST_F(AuthGuardModelTest, AGuardGoneBeforeItsPostedLoadRunsIsNotTouched) {
  auto guard = makeGuard();
  auth.set(Status::authenticated, "u1");
  guard.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(appUser.loads, 1);
}

TEST_F(AuthGuardModelTest, RetriesEveryFourSecondsThenGivesUpAtTwelve) {
  auth.set(Status::authenticated, "u1");
  auto guard = makeGuard();
  EXPECT_EQ(guard->view(), View::splash);
  // Loads fall at 4 and 8 seconds. At 4 + 4 + 3 = 11 the splash still shows; the next second ends
  // the wait without a third load.
  clock.advance(seconds(4));
  EXPECT_EQ(appUser.loads, 1);
  clock.advance(seconds(4));
  EXPECT_EQ(appUser.loads, 2);
  clock.advance(seconds(3));
  EXPECT_EQ(guard->view(), View::splash);
  clock.advance(seconds(1));
  EXPECT_EQ(guard->view(), View::onboarding);
  EXPECT_TRUE(guard->gaveUp());
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(auth.logOuts, 0); // the server accepted the session
  clock.advance(seconds(20));
  EXPECT_EQ(appUser.loads, 2);
  // Giving up also stops the timers, so the guard cannot ask again by itself.
  EXPECT_EQ(clock.armedTimers(), 0u);
}

TEST_F(AuthGuardModelTest, OfflineKeepsTheSessionAndARejectionSignsOut) {
  struct Case {
    const char *code;
    int logOuts;
  };
  // A network failure says nothing about the session, so it is kept; a rejected token ends it.
  // Both cases leave the splash for onboarding.
  for (const Case c : {Case{kNetworkRequestFailed, 0}, Case{"user-token-expired", 1}}) {
    auth.set(Status::authenticated, "u1");
    auth.logOuts = 0;
    refreshFailure = c.code;
    // The guard lives for one pass, so the timers of one case do not reach into the next.
    auto guard = makeGuard();
    clock.advance(seconds(12));
    EXPECT_EQ(auth.logOuts, c.logOuts) << c.code;
    EXPECT_EQ(guard->view(), View::onboarding) << c.code;
  }
}

TEST_F(AuthGuardModelTest, ARecordArrivingInTimeStopsTheWatchdogAndALaterSignInStartsAgain) {
  auth.set(Status::authenticated, "u1");
  auto guard = makeGuard();
  clock.advance(seconds(5));
  appUser.arrive();
  EXPECT_EQ(guard->view(), View::child);
  clock.advance(seconds(20));
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(appUser.loads, 1);

  // Puts the fake back to having no record, or the second user would count as loaded at once.
  appUser.loaded = false;
  auth.set(Status::unauthenticated, std::nullopt);
  auth.set(Status::authenticated, "u2");
  EXPECT_EQ(guard->view(), View::splash);
  // The twelve seconds run from the new sign-in. The clock already stands at 25 here, so the guard
  // gives up at 37.
  clock.advance(seconds(12));
  EXPECT_EQ(guard->view(), View::onboarding);
  EXPECT_EQ(refreshes, 1);
}

} // namespace
} // namespace tavrin
