#include "accounts_fixture.h"

#include "accounts/model/preferences_local_notifier.h"
#include "cloud/cloud_exception.h"
#include "cloud/cloud_http.h"
#include "storage/local_queries.h"
#include "support/map_read.h"
#include "sync/firebase_paths.h"
#include "sync/outbox_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <QCoro/QCoroSignal>

namespace tavrin::test {
namespace {

using Status = AuthenticationState::Status;

QString messageOf(const std::optional<CustomException> &error) {
  return error ? error->message() : QString("<none>");
}

size_t signUpEvents(const AccountsDevice &d) {
  return std::count_if(d.events.begin(), d.events.end(),
                       [](const AttributionEvent &e) { return e.name == "sign_up"; });
}

// The user scope's preferences notifier, built afresh at every change of user as in the app.
struct ShownPreferences {
  explicit ShownPreferences(AccountsDevice &d) {
    d.auth->setUserScopeSwitch([this, &d](const std::optional<QString> &uid) {
      notifier.reset();
      if (uid)
        notifier = std::make_unique<PreferencesLocalNotifier>(&d.preferences, *uid, loaded);
    });
  }
  bool loadedFor(const QString &uid) {
    return waitUntil([&] { return loaded.value() && notifier && notifier->uid() == uid; });
  }

  PreferencesLoadedFlag loaded;
  std::unique_ptr<PreferencesLocalNotifier> notifier;
};

// Another device asks for a reset mail and its link sets a new password (the old one again):
// every session of the account ends at the server, this device's among them, which finds out at
// its next request.
void resetPasswordElsewhere(CloudHarness &cloud, const QString &email) {
  auto elsewhere = cloud.device("elsewhere");
  runTask(elsewhere->auth().sendPasswordResetEmail(email));
  QString code;
  auto links = QRegularExpression("mode=resetPassword&code=([A-Za-z0-9_-]+)")
                   .globalMatch(cloud.serverMail());
  while (links.hasNext())
    code = links.next().captured(1);
  ASSERT_FALSE(code.isEmpty());
  CloudHttp http(QUrl(QString::fromStdString(cloud.server().baseUrl())));
  runTask(http.sendJson("POST", "accounts/resetPassword",
                        {{"code", toStd(code)}, {"newPassword", "secret1"}},
                        {"auth", kNetworkRequestFailed}, false));
}

// A request of this device, run to its end whatever it answers.
using DeviceRequest = QCoro::Task<void> (*)(AccountsDevice &, QString uid);
QCoro::Task<void> attempt(DeviceRequest request, AccountsDevice &d, QString uid) {
  try {
    co_await request(d, uid);
  } catch (const std::exception &) {
    // The refusal, or what a request sent after the session ended gets.
  }
}

// The notices of sign-outs, and whether each came once the user was signed out and the user's
// scope (the screens' services) was gone.
struct SignOutNotices {
  explicit SignOutNotices(AccountsDevice &d) {
    d.auth->setUserScopeSwitch([this](const std::optional<QString> &uid) { scope = uid; });
    QObject::connect(d.auth.get(), &AuthController::signedOutNotice, &listener,
                     [this, &d](const QString &notice) {
                       told << notice;
                       allAfterTheScreensWent = allAfterTheScreensWent &&
                                                d.auth->state().status == Status::unauthenticated &&
                                                !d.appUser.value() && !scope;
                     });
  }
  std::optional<QString> scope;
  QStringList told;
  bool allAfterTheScreensWent = true;
  QObject listener;
};

// A project made on this device whose creation has not reached the cloud yet.
void queueUnsentProject(AccountsDevice &d, const char *name) {
  d.db->writeTxn([&] {
    ProjectEntity row;
    row.uid = name;
    row.name = name;
    row.measurementSystem = "imperial";
    d.db->projectEntitys().put(row);
    OutboxWriter(*d.db, d.clock)
        .enqueueOrMergeTask(QString("createProject:") + name, OutboxTaskType::createProject, name,
                            std::nullopt, Map{{"uid", name}, {"name", name}});
  });
}

// An earlier parked state of `uid` that cannot be moved out of the way: the local work can no
// longer be set aside for another account.
void blockParking(AccountsDevice &d, const QString &uid) {
  const QString parked = d.reset->parkedFile(uid);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(parked).absolutePath()));
  QFile(parked).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QFile::link("/nonexistent/parked.sqlite", parked + ".1.unrestored"));
}

QCoro::Task<void> renewToken(AccountsDevice &d, QString) { co_await d.app->auth().idToken(true); }

int httpStatus(const QString &url) {
  QNetworkAccessManager network;
  std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
  waitUntil([&] { return reply->isFinished(); });
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

TEST(AuthErrorText, ChoosesTheTextByCode) {
  struct Case {
    const char *code;
    const char *message;
    const char *expected;
  } cases[] = {
      {"wrong-password", "The password is invalid.", "The password is invalid."},
      {"user-not-found", "", "Invalid credentials, Please try again"},
      {"invalid-email", "Badly formatted.", "Invalid credentials, Please try again"},
      {"network-request-failed", "Could not connect", "Could not connect"},
      {"unavailable", "Server busy", "Server busy"},
      {"deadline-exceeded", "No answer within 30 s", "No answer within 30 s"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(authErrorText(c.code, c.message), c.expected) << c.code;
}

TEST_F(AccountsTest, SignUpWritesTheRecordAndLogsTheEventOnce) {
  auto d = makeDevice("a");
  ASSERT_TRUE(d->settled(Status::unauthenticated));
  runTask(d->auth->signupEmailPassword("ann@example.com", "secret1", "Ann", "Acme",
                                       UserPhoneNumber{"US", "+1", "5550100"}, nullptr, true));
  ASSERT_TRUE(d->settled(Status::authenticated));
  const QString uid = d->auth->state().user->uid;
  const Map user = serverDocument(FirebasePaths::userDoc(uid));
  EXPECT_EQ(readText(user, "name"), "Ann");
  EXPECT_EQ(readText(user, "organization"), "Acme");
  EXPECT_EQ(readText(user["phone"], "number"), "5550100");
  EXPECT_EQ(signUpEvents(*d), 1u);
  ASSERT_TRUE(waitUntil([&] { return d->appUser.value() && d->appUser.value()->phone; }));
  EXPECT_EQ(d->appUser.value()->organization, "Acme");

  // A later password sign-in logs no event.
  runTask(d->auth->logOut());
  ASSERT_TRUE(d->settled(Status::unauthenticated));
  EXPECT_TRUE(runTask(d->auth->signInEmailPassword("ann@example.com", "secret1", nullptr)));
  ASSERT_TRUE(d->settled(Status::authenticated));
  EXPECT_EQ(signUpEvents(*d), 1u);
}

// The default preferences of a new user, with the consent given at sign-up, are made on this
// device and sent by the outbox: the sign-up needs no answer for them, an unreachable cloud only
// delays them, and only the device that signed the user up writes them.
TEST_F(AccountsTest, TheSignUpConsentReachesTheCloudThroughTheOutbox) {
  for (const bool consent : {true, false}) {
    SCOPED_TRACE(consent ? "consent given" : "consent refused");
    const QString name = consent ? "yes" : "no";
    const QString email = name + "@example.com";
    auto d = makeDevice(name);
    ShownPreferences shown(*d);
    ASSERT_TRUE(d->settled(Status::unauthenticated));
    runTask(d->engine->start());
    d->connectivity.set(false);
    runTask(d->auth->signupEmailPassword(email, "secret1", "Ann", std::nullopt, std::nullopt,
                                         nullptr, consent));
    ASSERT_TRUE(d->settled(Status::authenticated));
    const QString uid = d->auth->state().user->uid;
    const QString path = FirebasePaths::userPrefsDoc(uid);
    ASSERT_TRUE(shown.loadedFor(uid));
    EXPECT_EQ(shown.notifier->state().marketingConsent, consent);
    EXPECT_EQ(shown.notifier->state().marketingConsentSource, "signup");

    // Nothing went to the cloud by the document client; the outbox holds the defaults.
    runTask(d->app->documents().waitForPendingWrites());
    EXPECT_TRUE(serverDocument(path).is_null());
    const auto task = d->db->outboxTaskEntitys().getByKey("prefs:" + uid);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->type, OutboxTaskType::updatePreferences);
    EXPECT_EQ(task->status, OutboxTaskStatus::pending);
    EXPECT_EQ(task->payloadMap()["consent"]["marketingConsent"], consent);
    EXPECT_EQ(d->db->preferencesEntitys().getByKey(uid)->syncState, SyncState::pending);

    // Online again but the cloud does not take writes: the task stays and is tried again.
    server().injectFault({"/v1/commit", std::chrono::milliseconds(0), "unavailable"});
    d->connectivity.set(true);
    ASSERT_TRUE(waitUntil([&] {
      d->clock.advance(std::chrono::milliseconds(250));
      return d->db->outboxTaskEntitys().getByKey("prefs:" + uid)->lastError.has_value();
    }));
    EXPECT_TRUE(serverDocument(path).is_null());

    server().clearFaults();
    ASSERT_TRUE(waitUntil([&] {
      d->clock.advance(std::chrono::milliseconds(250));
      return !serverDocument(path).is_null();
    }));
    const Map prefs = serverDocument(path);
    EXPECT_EQ(prefs["consent"]["marketingConsent"], consent);
    // Everything else is the defaults.
    UserPreferences stored = UserPreferences::fromMap(prefs);
    EXPECT_TRUE(std::exchange(stored.marketingConsentUpdatedAt, std::nullopt));
    UserPreferences expected;
    expected.marketingConsent = consent;
    expected.marketingConsentSource = "signup";
    EXPECT_EQ(stored, expected);
    ASSERT_TRUE(waitUntil([&] {
      d->clock.advance(std::chrono::milliseconds(250));
      return d->db->preferencesEntitys().getByKey(uid)->syncState == SyncState::synced;
    }));

    // A second device signing in to the account reads them and writes none of its own.
    auto other = makeDevice(name + "-other");
    ShownPreferences otherShown(*other);
    EXPECT_TRUE(runTask(other->auth->signInEmailPassword(email, "secret1", nullptr)));
    ASSERT_TRUE(other->settled(Status::authenticated));
    ASSERT_TRUE(otherShown.loadedFor(uid));
    EXPECT_EQ(otherShown.notifier->state().marketingConsent, consent);
    EXPECT_FALSE(other->db->outboxTaskEntitys().getByKey("prefs:" + uid));
  }
}

TEST_F(AccountsTest, AUserWithoutDocumentGetsTheFallbackRecord) {
  auto d = makeDevice("a");
  const QString uid = signIn(*d->app, "bob.smith@example.com");
  ASSERT_TRUE(d->settled(Status::authenticated));
  ASSERT_TRUE(waitUntil([&] { return d->appUser.value().has_value(); }));
  EXPECT_EQ(d->appUser.value()->name, "bob.smith");
  EXPECT_EQ(readText(serverDocument(FirebasePaths::userDoc(uid)), "email"),
            "bob.smith@example.com");
}

TEST_F(AccountsTest, FailedSignInsPublishTheirTexts) {
  auto d = makeDevice("a");
  signIn(*d->app);
  runTask(d->app->auth().signOut());
  ASSERT_TRUE(d->settled(Status::unauthenticated));

  EXPECT_FALSE(runTask(d->auth->signInEmailPassword("ann@example.com", "wrong!", nullptr)));
  EXPECT_EQ(d->auth->state().status, Status::unauthenticated);
  const QString wrong = messageOf(d->auth->authException.value());
  EXPECT_NE(wrong, "Invalid credentials, Please try again");
  EXPECT_FALSE(wrong.isEmpty());

  server().setRefuseConnections(true);
  EXPECT_FALSE(runTask(d->auth->signInEmailPassword("ann@example.com", "secret1", nullptr)));
  EXPECT_TRUE(messageOf(d->auth->authException.value()).startsWith("Could not connect"))
      << messageOf(d->auth->authException.value()).toStdString();
}

TEST_F(AccountsTest, UnsentWorkSurvivesOtherUsersAndReachesTheServerAtTheNextSignIn) {
  auto d = makeDevice("a");
  const QString ann = signIn(*d->app, "ann@example.com");
  ASSERT_TRUE(d->settled(Status::authenticated));
  // Three edits queued while the server cannot take them.
  for (const char *name : {"one", "two", "three"})
    queueUnsentProject(*d, name);
  EXPECT_EQ(runTask(d->auth->warnIfPendingOutbox()), 3);
  // The user is told that the work waits for the next sign-in; only when some does.
  int toldKept = 0;
  QObject::connect(d->auth.get(), &AuthController::signedOutNotice, [&](const QString &notice) {
    EXPECT_EQ(notice, AuthController::kUnsentWorkKeptText);
    ++toldKept;
  });

  runTask(d->auth->logOut());
  ASSERT_TRUE(d->settled(Status::unauthenticated));
  EXPECT_EQ(d->db->outboxTaskEntitys().count(), 0);
  EXPECT_EQ(toldKept, 1);

  const QString bob = signIn(*d->app, "bob@example.com");
  ASSERT_TRUE(d->settled(Status::authenticated));
  EXPECT_EQ(d->auth->state().user->uid, bob);
  EXPECT_EQ(d->db->outboxTaskEntitys().count(), 0);
  EXPECT_EQ(d->db->projectEntitys().count(), 0);
  runTask(d->auth->logOut());
  ASSERT_TRUE(d->settled(Status::unauthenticated));
  EXPECT_EQ(toldKept, 1);

  EXPECT_TRUE(runTask(d->auth->signInEmailPassword("ann@example.com", "secret1", nullptr)));
  ASSERT_TRUE(d->settled(Status::authenticated));
  d->sync();
  for (const char *name : {"one", "two", "three"})
    EXPECT_EQ(readText(serverDocument(FirebasePaths::projectDoc(ann, name)), "name"), name);
  EXPECT_TRUE(serverDocument(FirebasePaths::projectDoc(bob, "one")).is_null());
}

// Ann's unsent work cannot be set aside for another account (an earlier parked state of hers
// cannot be moved out of the way): her sign-out leaves it as it was and says why, Bob's sign-in
// tries again, fails the same way and leaves him signed out, and nothing is sent under his
// account or pulled into hers meanwhile. Ann finds her work at her next sign-in and it goes.
TEST_F(AccountsTest, WorkThatCannotBeSetAsideGoesToNoOtherAccount) {
  auto other = device("other");
  const QString bob = signIn(*other, "bob@example.com");
  runTask(other->documents().set(FirebasePaths::projectDoc(bob, "bobs"), {{"name", "Bob's"}}));
  auto d = makeDevice("a");
  // Its sign-in listener wakes the engine at every sign-in, as in the application.
  runTask(d->engine->start());
  const QString ann = signIn(*d->app, "ann@example.com");
  ASSERT_TRUE(d->settled(Status::authenticated));
  queueUnsentProject(*d, "one");
  blockParking(*d, ann);
  QStringList told;
  QObject::connect(d->auth.get(), &AuthController::signedOutNotice,
                   [&](const QString &notice) { told << notice; });
  const auto annsWorkStays = [&] {
    EXPECT_TRUE(d->db->outboxTaskEntitys().getByKey("createProject:one"));
    EXPECT_EQ(d->settings.value(LocalStateReset::kActiveUidKey).toString(), ann);
  };

  runTask(d->auth->logOut());
  ASSERT_TRUE(d->settled(Status::unauthenticated));
  ASSERT_EQ(told.size(), 1);
  EXPECT_EQ(told.front(), QString(AuthController::kLocalWorkKeptText)
                              .arg("the application's data folder could not be written"));
  annsWorkStays();

  signIn(*d->app, "bob@example.com");
  ASSERT_TRUE(d->settled(Status::unauthenticated));
  d->sync();
  EXPECT_FALSE(d->app->auth().currentUser());
  EXPECT_EQ(told.size(), 2);
  annsWorkStays();
  EXPECT_TRUE(serverDocument(FirebasePaths::projectDoc(bob, "one")).is_null());
  EXPECT_FALSE(d->db->projectEntitys().getByKey("bobs"));

  EXPECT_TRUE(runTask(d->auth->signInEmailPassword("ann@example.com", "secret1", nullptr)));
  ASSERT_TRUE(d->settled(Status::authenticated));
  d->sync();
  EXPECT_EQ(readText(serverDocument(FirebasePaths::projectDoc(ann, "one")), "name"), "one");
}

TEST_F(AccountsTest, LogOutReleasesTheDeviceBeforeSigningOut) {
  auto d = makeDevice("a");
  const QString uid = signIn(*d->app);
  ASSERT_TRUE(d->settled(Status::authenticated));
  const QString device = FirebasePaths::deviceDoc(uid, d->devices.getOrCreateDeviceId());
  ASSERT_TRUE(waitUntil([&] { return !serverDocument(device).is_null(); }));
  runTask(d->auth->logOut());
  EXPECT_EQ(d->auth->state().status, Status::unauthenticated);
  ASSERT_TRUE(d->settled(Status::unauthenticated));
  EXPECT_FALSE(readBool(serverDocument(device), "isActive", true));
}

TEST_F(AccountsTest, DeletionNeedsARecentSignInAndThenRemovesDocumentsAndFiles) {
  auto d = makeDevice("a");
  const QString uid = signIn(*d->app);
  ASSERT_TRUE(d->settled(Status::authenticated));
  runTask(d->app->documents().set(FirebasePaths::projectDoc(uid, "p1"), {{"name", "P"}}));
  const StorageObject file = runTask(d->app->storage().putData(
      FirebasePaths::storageObjectName(uid, "p1", "page.png"), "png bytes", "image/png"));

  ASSERT_EQ(httpStatus(file.downloadUrl), 200);

  advanceServerClock(std::chrono::minutes(6));
  EXPECT_FALSE(runTask(d->auth->deleteAccount()));
  EXPECT_EQ(d->app->auth().currentUser()->uid, uid);

  advanceServerClock(std::chrono::minutes(-6));
  runTask(d->app->auth().signOut());
  ASSERT_TRUE(d->settled(Status::unauthenticated));
  EXPECT_TRUE(runTask(d->auth->signInEmailPassword("ann@example.com", "secret1", nullptr)));
  ASSERT_TRUE(d->settled(Status::authenticated));
  EXPECT_TRUE(runTask(d->auth->deleteAccount()));
  ASSERT_TRUE(d->settled(Status::unauthenticated));
  EXPECT_TRUE(serverDocument(FirebasePaths::userDoc(uid)).is_null());
  EXPECT_TRUE(serverDocument(FirebasePaths::projectDoc(uid, "p1")).is_null());
  EXPECT_NE(httpStatus(file.downloadUrl), 200);
}

TEST_F(AccountsTest, SignOutThenSignInAtOnceEndsWithTheSecondUser) {
  auto d = makeDevice("a");
  signIn(*d->app, "ann@example.com");
  ASSERT_TRUE(d->settled(Status::authenticated));
  signIn(*d->app, "bob@example.com"); // make the account
  ASSERT_TRUE(d->settled(Status::authenticated));
  runTask(d->app->auth().signOut());
  ASSERT_TRUE(d->settled(Status::unauthenticated));

  signIn(*d->app, "ann@example.com");
  runTask(d->app->auth().signOut());
  const QString bob = signIn(*d->app, "bob@example.com");
  ASSERT_TRUE(d->settled(Status::authenticated));
  EXPECT_EQ(d->auth->state().user->uid, bob);
  ASSERT_TRUE(waitUntil([&] { return d->appUser.value() && d->appUser.value()->uid == bob; }));
  // The live subscription is Bob's: a change of his document reaches the holder.
  runTask(d->app->documents().update(FirebasePaths::userDoc(bob), {{"name", "Robert"}}));
  EXPECT_TRUE(waitUntil([&] { return d->appUser.value()->name == "Robert"; }));
}

TEST_F(AccountsTest, TheSignUpEventOfAThirdPartySignInNeedsNewness) {
  auto d = makeDevice("a");
  const DateTime created = DateTime::utc(2024, 1, 1);
  struct Case {
    std::optional<int64_t> lastSignInAfterUs;
    bool logged;
  } cases[] = {{0, true},
               {10'000'000, true},
               {-10'000'000, true},
               {10'000'001, false},
               {std::nullopt, false}};
  for (const Case &c : cases) {
    CloudUser user{"u1", "a@x", false, std::nullopt, created};
    if (c.lastSignInAfterUs)
      user.lastSignInTime = DateTime::fromMicrosecondsSinceEpoch(created.microsecondsSinceEpoch +
                                                                 *c.lastSignInAfterUs);
    const size_t before = signUpEvents(*d);
    runTask(d->auth->logSignUpIfNew(user, "google"));
    EXPECT_EQ(signUpEvents(*d) - before, c.logged ? 1u : 0u) << c.lastSignInAfterUs.value_or(-1);
  }
  const auto &event = d->events.back();
  EXPECT_EQ(event.params["platform"], "linux");
  EXPECT_EQ(event.params["method"], "google");
}

TEST_F(AccountsTest, GoogleSignInFailsWithItsText) {
  auto d = makeDevice("a");
  ASSERT_TRUE(d->settled(Status::unauthenticated));
  runTask(d->auth->signInWithGoogle(nullptr));
  EXPECT_EQ(d->auth->state().status, Status::unauthenticated);
  EXPECT_EQ(messageOf(d->auth->authException.value()),
            "Google sign-in is not supported on this platform.");
}

TEST_F(AccountsTest, ResendingWithNobodySignedInSendsAResetMail) {
  auto d = makeDevice("a");
  signIn(*d->app, "ann@example.com");
  runTask(d->app->auth().signOut());
  runTask(d->auth->sendEmailVerification(QString("ann@example.com")));
  EXPECT_TRUE(serverMail().contains("mode=resetPassword"));
  // Nobody and no address: nothing is sent and nothing fails.
  runTask(d->auth->sendEmailVerification(std::nullopt));
}

// A password reset elsewhere ends the session: whichever request of this device the cloud
// refuses first, the sign-out it brings ends in the one notice that says so, given once the user
// is signed out and the user's screens are gone.
TEST_F(AccountsTest, ASessionRefusedToAnyRequestEndsInTheSessionEndedNotice) {
  struct Case {
    const char *request;
    DeviceRequest run;
  } cases[] = {
      {"document read",
       [](AccountsDevice &d, QString uid) -> QCoro::Task<void> {
         co_await d.app->documents().get(FirebasePaths::userDoc(uid), Source::server);
       }},
      {"document write",
       [](AccountsDevice &d, QString uid) -> QCoro::Task<void> {
         co_await d.app->documents().set(FirebasePaths::projectDoc(uid, "p1"), {{"name", "P"}},
                                         false, {}, true);
       }},
      {"watch",
       [](AccountsDevice &d, QString uid) -> QCoro::Task<void> {
         // A new document to watch asks the cloud at once; the session then ends.
         const auto listener = d.app->documents().listen(FirebasePaths::projectDoc(uid, "p1"));
         co_await qCoro(&d.app->auth(), &CloudAuth::authStateChanged);
       }},
      {"function",
       [](AccountsDevice &d, QString) -> QCoro::Task<void> {
         co_await d.app->functions().call("getProjectDeltas", {{"sinceVersion", 0}});
       }},
      {"storage upload",
       [](AccountsDevice &d, QString uid) -> QCoro::Task<void> {
         co_await d.app->storage().putData(FirebasePaths::storageObjectName(uid, "p1", "page.png"),
                                           "png bytes", "image/png");
       }},
      {"account reload",
       [](AccountsDevice &d, QString) -> QCoro::Task<void> { co_await d.app->auth().reload(); }},
      {"token renewal", renewToken},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    auto d = makeDevice(c.request);
    const QString uid = signIn(*d->app, "ann@example.com");
    ASSERT_TRUE(d->settled(Status::authenticated));
    SignOutNotices notices(*d);
    resetPasswordElsewhere(*this, "ann@example.com");
    runTask(attempt(c.run, *d, uid));
    ASSERT_TRUE(d->settled(Status::unauthenticated));
    EXPECT_EQ(notices.told, QStringList{AuthController::kSessionEndedText});
    EXPECT_TRUE(notices.allAfterTheScreensWent);
  }
}

// With work not yet sent at the reset, the one notice says both: the session ended, and the work
// is kept for the next sign-in, or stays as it was when it could not be set aside.
TEST_F(AccountsTest, ARefusedSessionWithUnsentWorkSaysBothInOneNotice) {
  for (const bool parkable : {true, false}) {
    SCOPED_TRACE(parkable ? "parked" : "cannot be set aside");
    auto d = makeDevice(parkable ? "parked" : "stays");
    const QString ann = signIn(*d->app, "ann@example.com");
    ASSERT_TRUE(d->settled(Status::authenticated));
    queueUnsentProject(*d, "one");
    if (!parkable)
      blockParking(*d, ann);
    SignOutNotices notices(*d);
    resetPasswordElsewhere(*this, "ann@example.com");
    runTask(attempt(renewToken, *d, ann));
    ASSERT_TRUE(d->settled(Status::unauthenticated));
    EXPECT_EQ(notices.told,
              QStringList{parkable ? "Your session has ended. Please sign in again. Changes not "
                                     "yet sent are kept on this device and will be sent after "
                                     "your next sign-in."
                                   : "Your session has ended. Please sign in again. Changes not "
                                     "yet sent stay on this device as they were, because they "
                                     "could not be set aside: the application's data folder "
                                     "could not be written. Sign in again to try once more."});
    EXPECT_TRUE(notices.allAfterTheScreensWent);
  }
}

// The session is refused while the sign-out of an earlier refusal is still under way, after the
// user signed in again: the sign-in and the first sign-out are overtaken, and the last sign-out,
// the one that ends signed out, says the session ended, once.
TEST_F(AccountsTest, ARefusalThatOvertakesASignInIsToldOnce) {
  auto d = makeDevice("a");
  const QString ann = signIn(*d->app, "ann@example.com");
  ASSERT_TRUE(d->settled(Status::authenticated));
  SignOutNotices notices(*d);
  // The first sign-out waits near its end, on the virtual clock that only settling moves.
  d->userIdClearDelay = std::chrono::seconds(1);
  resetPasswordElsewhere(*this, "ann@example.com");
  runTask(attempt(renewToken, *d, ann));
  ASSERT_FALSE(d->app->auth().currentUser());
  ASSERT_TRUE(d->auth->busy());
  EXPECT_EQ(signIn(*d->app, "ann@example.com"), ann);
  resetPasswordElsewhere(*this, "ann@example.com");
  runTask(attempt(renewToken, *d, ann));
  ASSERT_FALSE(d->app->auth().currentUser());
  ASSERT_TRUE(d->settled(Status::unauthenticated));
  EXPECT_EQ(notices.told, QStringList{AuthController::kSessionEndedText});
  EXPECT_TRUE(notices.allAfterTheScreensWent);
}

} // namespace
} // namespace tavrin::test
