/*
 * Tests sign-in, the stored session and the error codes of the cloud client against a test server
 * whose clock, mail and reachability the tests control. A client belongs to a named device folder,
 * so asking for the same name again plays a restart of the application. AuthLog gathers the states
 * the client reports, and the tests wait for its first entry before they go on.
 */
#include "cloud_fixture.h"

#include "cloud/cloud_http.h"
#include "support/map_read.h"

#include <QFile>
#include <QRegularExpression>

namespace tavrin::test {
namespace {

using CloudAuthTest = CloudClientTest;

// The auth states a subscriber saw, uid or "" for nobody.
struct AuthLog {
  // The callback writes through this, so the log must stay in place for as long as the
  // subscription can fire.
  AuthLog(CloudAuth &auth, QObject &context) {
    auth.subscribeAuthState(&context, [this](const CloudAuth::User &user) {
      states << (user ? user->uid : QString());
    });
  }
  QStringList states;
};

TEST_F(CloudAuthTest, SignInStateSurvivesRestartsInAnOwnerOnlySessionFile) {
  const QString sessionFile = folderOf("a") + "/cloud_session.json";
  QString uid;
  {
    auto app = device("a");
    QObject context;
    AuthLog log(app->auth(), context);
    // Waiting for the first report, nobody, fixes the order of the log before the sign-in adds the
    // uid.
    ASSERT_TRUE(waitUntil([&] { return log.states == QStringList{""}; }));
    uid = signIn(*app);
    EXPECT_EQ(log.states, QStringList({"", uid}));
  }
  QFile file(sessionFile);
  // On Unix, Qt also reports the rights of the current user, so those two flags are masked out.
  // What remains must be the owner's alone.
  EXPECT_EQ(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
            QFile::ReadOwner | QFile::WriteOwner);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("secret1"));

  {
    auto app = device("a");
    QObject context;
    AuthLog log(app->auth(), context);
    ASSERT_TRUE(waitUntil([&] { return !log.states.isEmpty(); }));
    // The restored uid is the first state reported; no "nobody" comes before it.
    EXPECT_EQ(log.states, QStringList{uid});
    // The restored session renews its id token before the first request.
    runTask(app->documents().set("users/" + uid + "/things/t", {{"v", 1}}));
    runTask(app->auth().signOut());
    EXPECT_EQ(log.states, QStringList({uid, ""}));
    EXPECT_FALSE(QFile::exists(sessionFile));
  }
  auto app = device("a");
  EXPECT_FALSE(app->auth().currentUser());
}

TEST_F(CloudAuthTest, ExpiredTokensRenewAndRevokedSessionsSignOutKeepingQueuedWrites) {
  auto app = device("a");
  const QString uid = signIn(*app);
  const QString path = "users/" + uid + "/things/t";
  runTask(app->documents().set(path, {{"v", 1}}));

  advanceServerClock(std::chrono::hours(2));
  // Reading from the server keeps the cache from answering, so this passes only if the client has
  // renewed its token.
  EXPECT_EQ(runTask(app->documents().get(path, Source::server)).data.value("v", Map()), 1);

  // A password reset elsewhere ends every session of the account.
  runTask(app->auth().sendPasswordResetEmail("ann@example.com"));
  const QString code = QRegularExpression("code=([A-Za-z0-9_-]+)").match(serverMail()).captured(1);
  ASSERT_FALSE(code.isEmpty());
  // The reset goes through a separate connection, so the signed-in client learns of it only from
  // its own next request.
  CloudHttp http(QUrl(QString::fromStdString(server().baseUrl())));
  runTask(http.sendJson("POST", "accounts/resetPassword",
                        {{"code", toStd(code)}, {"newPassword", "secret2"}},
                        {"auth", "network-request-failed"}, false));

  QObject context;
  AuthLog log(app->auth(), context);
  ASSERT_TRUE(waitUntil([&] { return !log.states.isEmpty(); }));
  // Kept as a task and not waited for: the write has to outlast the sign-out that it brings about,
  // and it reaches the server only after the new sign-in.
  auto write = app->documents().set(path, {{"v", 2}});
  ASSERT_TRUE(waitUntil([&] { return log.states.endsWith(""); }));
  EXPECT_FALSE(app->auth().currentUser());
  EXPECT_EQ(serverDocument(path)["v"], 1);

  runTask(app->auth().signIn("ann@example.com", "secret2"));
  runTask(std::move(write));
  EXPECT_EQ(serverDocument(path)["v"], 2);
}

TEST_F(CloudAuthTest, AccountErrorsKeepTheirCodes) {
  auto app = device("a");
  signIn(*app);
  runTask(app->auth().signOut());
  struct Case {
    const char *email, *password, *code;
  } cases[] = {{"ann@example.com", "wrong1", "wrong-password"},
               {"bob@example.com", "secret1", "user-not-found"},
               {"not an address", "secret1", "invalid-email"}};
  for (const Case &c : cases) {
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine, so it is
    // given a name that outlives the call.
    auto attempt = [&]() -> QCoro::Task<void> { co_await app->auth().signIn(c.email, c.password); };
    EXPECT_EQ(failureCode(attempt()), c.code) << c.email;
  }
  // The password is right this time, so the code can come only from the refused connection.
  server().setRefuseConnections(true);
  auto offline = [&]() -> QCoro::Task<void> {
    co_await app->auth().signIn("ann@example.com", "secret1");
  };
  EXPECT_EQ(failureCode(offline()), "network-request-failed");
}

} // namespace
} // namespace tavrin::test
