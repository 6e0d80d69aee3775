/*
 * Tests how a user record is read from and written to its document, and how the controller edits
 * the record held for the signed-in user. The map tests need no server. The device tests sign in
 * and wait for the authentication state to settle before they load, since edits work on the held
 * record.
 */
#include "accounts_fixture.h"

#include "support/map_read.h"
#include "sync/firebase_paths.h"

namespace tavrin::test {
namespace {

using Status = AuthenticationState::Status;

TEST(AppUserMap, ReadsWhatTheDocumentHolds) {
  const DateTime before = DateTime::now();
  const AppUser minimal = AppUser::fromMap({{"uid", "u1"}, {"name", "Ann"}, {"email", "a@x"}});
  EXPECT_EQ(minimal.organization, std::nullopt);
  EXPECT_EQ(minimal.phone, std::nullopt);
  EXPECT_TRUE(minimal.notification);
  // With no createdAt in the map the record takes the current time, which can only be bounded from
  // below by the time noted before the call.
  EXPECT_GE(minimal.createdAt, before);

  EXPECT_EQ(AppUser::fromMap({{"uid", "u1"}, {"phone", nullptr}}).phone, std::nullopt);
  // A phone map with parts missing is accepted, and the missing parts read as empty strings.
  EXPECT_EQ(AppUser::fromMap({{"phone", {{"countryISOCode", "US"}}}}).phone,
            (UserPhoneNumber{"US", "", ""}));
  EXPECT_EQ(AppUser::fromMap({{"uid", nullptr}}).uid, "");
}

// Nothing is converted: a createdAt given as a number or as date text is refused, just as a number
// for the name is.
TEST(AppUserMap, RejectsValuesOfTheWrongKind) {
  const Map cases[] = {
      {{"createdAt", 1700000000000}}, {{"createdAt", "2024-01-01"}}, {{"name", 3}},
      {{"notification", "yes"}},      {{"phone", "555"}},            {{"organization", false}},
  };
  for (const Map &map : cases)
    EXPECT_THROW(AppUser::fromMap(map), TypeError) << map.dump();
}

TEST(AppUserMap, WritesKeysInOrderLeavingOutAbsentOnes) {
  const DateTime at = DateTime::utc(2024, 5, 6, 7, 8, 9, 123456);
  const AppUser bare{"u1", "Ann", "a@x", std::nullopt, std::nullopt, at};
  const Map map = bare.toMap();
  std::vector<std::string> keys;
  for (const auto &[key, value] : map.items())
    keys.push_back(key);
  // The expected order is not alphabetical, so the comparison also fails if the map sorts its
  // keys. The absent organization and phone leave no key behind, not even a null one.
  EXPECT_EQ(keys, (std::vector<std::string>{"uid", "name", "email", "notification", "createdAt"}));

  // Every field away from its default survives a round trip, to the microsecond.
  const AppUser full{"u1", "Ann", "a@x", "Acme", UserPhoneNumber{"GB", "+44", "7700"}, at, false};
  EXPECT_EQ(AppUser::fromMap(full.toMap()).toMap(), full.toMap());
  EXPECT_TRUE(full.toString().startsWith("AppUser(uid: u1"));
  EXPECT_EQ(full.copyWith({.name = "Bo"}).createdAt, at);
}

TEST(AppUserMap, SnapshotsMustHoldAMap) {
  CloudDocumentSnapshot missing{"users/u1", "u1", false};
  EXPECT_THROW(AppUser::fromSnapshot(missing), std::logic_error);
  CloudDocumentSnapshot wrong{"users/u1", "u1", true, Map::array()};
  // Caught by hand so that the text can be compared as well; FAIL() ends the test if nothing is
  // thrown.
  try {
    AppUser::fromSnapshot(wrong);
    FAIL();
  } catch (const std::logic_error &error) {
    EXPECT_STREQ(error.what(), "AppUser document has unexpected type for uid=u1");
  }
}

// Two kinds of failure are told apart: editing with no held record throws and leaves the state
// idle, while an edit the server refuses throws nothing and shows as an error state.
TEST_F(AccountsTest, EditsNeedAHeldRecordAndReportRefusals) {
  auto d = makeDevice("a");
  EXPECT_THROW(runTask(d->appUserController->updateUserName("Ann")), std::logic_error);
  EXPECT_EQ(d->appUserController->state(), AppUserState::idle());

  const QString uid = signIn(*d->app);
  ASSERT_TRUE(d->settled(Status::authenticated));
  runTask(d->appUserController->load());
  ASSERT_EQ(d->appUserController->state().kind, AppUserState::Kind::success);
  runTask(d->appUserController->updatePhoneNumber({"US", "+1", "555"}));
  EXPECT_EQ(readText(serverDocument(FirebasePaths::userDoc(uid))["phone"], "number"), "555");

  // Copied before the document is removed and put back afterwards, so that the edit gets past the
  // check for a held record and fails at the missing document.
  const AppUser held = *d->appUser.value();
  runTask(d->app->documents().remove(FirebasePaths::userDoc(uid)));
  d->appUser.set(held); // as a screen would still hold it
  runTask(d->appUserController->updateUserName("Robert"));
  EXPECT_EQ(d->appUserController->state().kind, AppUserState::Kind::error);
  EXPECT_FALSE(d->appUserController->state().errorText.isEmpty());
}

// Unlike an edit, loading without a user does not throw; the failure is reported through the
// state.
TEST_F(AccountsTest, LoadWithNobodySignedInReportsNoRecord) {
  auto d = makeDevice("a");
  runTask(d->appUserController->load());
  EXPECT_EQ(d->appUserController->state(), AppUserState::error("Failed to load user record."));
}

} // namespace
} // namespace tavrin::test
