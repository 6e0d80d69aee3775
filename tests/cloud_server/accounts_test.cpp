// Accounts over HTTP: codes of sign-up and sign-in, tokens, mails and their links, deletion.
#include "cloud_server/accounts.h"
#include "cloud_test_client.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <regex>
#include <thread>

namespace tavrin {
namespace {

using test::parse;
using test::Reply;

// Runs a cloud server whose clock the tests can move. The server reads real time plus
// `offsetSeconds`, so expiry is tested without waiting, and requests go over HTTP through the
// helpers below.
class AccountsTest : public ::testing::Test {
protected:
  // Declared before `cloud`, whose clock callback reads it: it is initialised first and destroyed
  // last. Atomic, because the callback may run on a thread other than the test's.
  std::atomic<int64_t> offsetSeconds = 0;
  test::CloudFixture cloud{[this] {
    // The offset is added to the present time and does not accumulate: 3601 puts the clock
    // 3,601,000,000 microseconds ahead, and setting 0 brings it back.
    DateTime now = DateTime::now();
    now.microsecondsSinceEpoch += offsetSeconds.load() * 1'000'000;
    return now;
  }};

  // Leave `token` empty for calls made without a session, such as signIn, refresh or
  // resetPassword.
  Reply account(const char *call, const Map &body, const std::string &token = {}) {
    return cloud.post(std::string("/v1/accounts/") + call, body, token);
  }
  static Map credentials(const std::string &email, const std::string &password) {
    return {{"email", email}, {"password", password}};
  }
  // The code of the newest mail's link, after checking the mail names its receiver.
  std::string codeFromMail(const std::string &to) {
    // Takes the last file name in sort order as the newest mail, so the names must sort by time.
    // With no mail, value(0) is an empty name and the checks fail without an index out of range.
    QDir folder(QString::fromStdString(cloud.dataDir() + "/mail"));
    const auto files = folder.entryList({"*.eml"}, QDir::Files, QDir::Name | QDir::Reversed);
    EXPECT_FALSE(files.isEmpty());
    QFile file(folder.filePath(files.value(0)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string mail = file.readAll().toStdString();
    EXPECT_NE(mail.find("To: " + to), std::string::npos);
    std::smatch match;
    // The code ends at the first character outside letters, digits, "_" and "-". The match points
    // into `mail`, so the return copies the group out while that string still lives.
    EXPECT_TRUE(std::regex_search(mail, match, std::regex("code=([A-Za-z0-9_-]+)")));
    return match[1];
  }
};

TEST_F(AccountsTest, SignUpAndSignInAnswerTheCodesClientsMap) {
  const test::Session ann = cloud.signUp("Ann@Example.com ", "secret1");
  struct Case {
    const char *name;
    const char *call;
    Map body;
    const char *code;
  };
  // An empty code stands for success. The rows do not depend on each other: the sign-ups among
  // them are all refused, so no row adds an account.
  const Case cases[] = {
      {"sign-in ignores case and blanks", "signIn", credentials(" ann@EXAMPLE.com", "secret1"), ""},
      {"wrong password", "signIn", credentials("ann@example.com", "secret2"), "wrong-password"},
      {"unknown user", "signIn", credentials("zed@example.com", "secret1"), "user-not-found"},
      {"malformed e-mail", "signIn", credentials("ann.example.com", "secret1"), "invalid-email"},
      {"address in use", "signUp", credentials("ANN@example.com", "another1"),
       "email-already-in-use"},
      {"short password", "signUp", credentials("cy@example.com", "12345"), "weak-password"},
      {"e-mail not text", "signUp", {{"email", 5}, {"password", "secret1"}}, "invalid-argument"},
      {"unknown reset address",
       "sendPasswordReset",
       {{"email", "zed@example.com"}},
       "user-not-found"},
      {"bad refresh token", "refresh", {{"refreshToken", "nope"}}, "invalid-refresh-token"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = account(c.call, c.body);
    EXPECT_EQ(reply.code(), c.code) << reply.raw;
  }
  const Reply signedIn = account("signIn", credentials("ann@example.com", "secret1"));
  EXPECT_EQ(signedIn.body["user"]["uid"], ann.uid);
  EXPECT_EQ(signedIn.body["user"]["email"], "ann@example.com");
  EXPECT_FALSE(signedIn.body["user"]["emailVerified"].get<bool>());
  EXPECT_TRUE(signedIn.body["user"]["lastSignInTime"].contains("$timestamp"));
  // The id token's lifetime in seconds; the tests below step to 3601 to be just past it.
  EXPECT_EQ(signedIn.body["expiresIn"], 3600);
}

TEST_F(AccountsTest, TokensExpireRefreshAndEndAtSignOut) {
  const test::Session ann = cloud.signUp("ann@example.com");
  EXPECT_EQ(cloud.get("/v1/accounts/me", ann.idToken).body["user"]["uid"], ann.uid);

  // One second past the id token's 3600. The refresh token outlives it and can still fetch a new
  // one.
  offsetSeconds = 3601;
  EXPECT_EQ(cloud.get("/v1/accounts/me", ann.idToken).code(), "unauthenticated");
  const Reply refreshed = account("refresh", {{"refreshToken", ann.refreshToken}});
  ASSERT_EQ(refreshed.status, 200) << refreshed.raw;
  std::string fresh = refreshed.body["idToken"];
  EXPECT_NE(fresh, ann.idToken);
  // The new token counts its lifetime from the moved clock, so it is valid although the first one
  // has run out.
  EXPECT_EQ(cloud.get("/v1/accounts/me", fresh).status, 200);

  // A refresh ends the id token it replaces, even one still valid and in use.
  const std::string renewed =
      account("refresh", {{"refreshToken", ann.refreshToken}}).body["idToken"];
  EXPECT_EQ(cloud.get("/v1/accounts/me", fresh).code(), "unauthenticated");
  EXPECT_EQ(cloud.get("/v1/accounts/me", renewed).status, 200);
  fresh = renewed;

  EXPECT_EQ(account("signOut", Map::object(), fresh).status, 200);
  EXPECT_EQ(cloud.get("/v1/accounts/me", fresh).code(), "unauthenticated");
  // Signing out with the id token ends the refresh token too; otherwise the session could be
  // revived.
  EXPECT_EQ(account("refresh", {{"refreshToken", ann.refreshToken}}).code(),
            "invalid-refresh-token");
  EXPECT_EQ(cloud.get("/v1/accounts/me", "").code(), "unauthenticated");
}

// Searches the raw database bytes, so a secret is found in whichever table or column it might
// land.
TEST_F(AccountsTest, PasswordsAndTokensAreNotStoredInClear) {
  const test::Session ann = cloud.signUp("ann@example.com", "correct horse");
  QFile database(QString::fromStdString(cloud.dataDir() + "/cloud.sqlite"));
  QFile wal(QString::fromStdString(cloud.dataDir() + "/cloud.sqlite-wal"));
  ASSERT_TRUE(database.open(QIODevice::ReadOnly));
  QByteArray bytes = database.readAll();
  // SQLite may keep recent changes in the write-ahead log until a checkpoint, so the main file
  // alone could miss them. The log may also be absent, hence no assertion here.
  if (wal.open(QIODevice::ReadOnly))
    bytes += wal.readAll();
  for (const std::string &secret : {std::string("correct horse"), ann.idToken, ann.refreshToken})
    EXPECT_FALSE(bytes.contains(QByteArray::fromStdString(secret))) << secret;
  // Shows that the password's hash is among the bytes read; without it the checks above would also
  // pass on an empty file.
  EXPECT_TRUE(bytes.contains("$argon2id$"));
}

TEST_F(AccountsTest, ExpiredCodesAndCommitIdsArePurged) {
  const test::Session ann = cloud.signUp("ann@example.com");
  ASSERT_EQ(account("sendPasswordReset", {{"email", "ann@example.com"}}).status, 200);
  const Map write = {{"op", "set"}, {"path", "users/" + ann.uid + "/x/y"}, {"data", Map::object()}};
  ASSERT_EQ(cloud.post("/v1/commit", {{"writes", {write}}, {"commitId", "c1"}}, ann.idToken).status,
            200);
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open((cloud.dataDir() + "/cloud.sqlite").c_str(), &db), SQLITE_OK);
  // Runs one statement and returns the first column of its first row, or -1 when there is none, as
  // for the INSERT below. Finalizing each statement lets the connection close at the end.
  const auto run = [&](const char *sql) {
    sqlite3_stmt *stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
    const int64_t value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return value;
  };
  // A commit id remembered more than a day ago.
  run("INSERT INTO applied_commits (uid, commit_id, revisions, applied_at) "
      "VALUES ('u0', 'c0', '[1]', 0)");
  // The row applied at time 0 is far over a day old and goes, while "c1" stays, so one of the two
  // is left. The reset code has not expired yet and stays as well.
  cloud.server().purgeExpired();
  EXPECT_EQ(run("SELECT COUNT(*) FROM action_codes"), 1);
  EXPECT_EQ(run("SELECT COUNT(*) FROM applied_commits"), 1);
  // Two hours is past the life of the reset code but well within the day for which a commit id is
  // kept.
  offsetSeconds = 2 * 3600;
  cloud.server().purgeExpired();
  EXPECT_EQ(run("SELECT COUNT(*) FROM action_codes"), 0);
  EXPECT_EQ(run("SELECT COUNT(*) FROM applied_commits"), 1);
  sqlite3_close(db);
}

TEST_F(AccountsTest, VerificationAndResetMailsCarryWorkingSingleUseLinks) {
  const test::Session ann = cloud.signUp("ann@example.com", "secret1");
  ASSERT_EQ(account("sendEmailVerification", Map::object(), ann.idToken).status, 200);
  // Read before another mail is sent, because the helper looks only at the newest one.
  const std::string verify = codeFromMail("ann@example.com");
  // A person follows the link with a browser.
  const Reply page = cloud.get("/v1/accounts/action?mode=verifyEmail&code=" + verify);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.raw.find("Email verified"), std::string::npos);
  // The id token from sign-up already shows the change, so no refresh is needed after verifying.
  EXPECT_TRUE(cloud.get("/v1/accounts/me", ann.idToken).body["user"]["emailVerified"].get<bool>());
  // Opening the link has spent the code, so sending it again through the call is refused.
  EXPECT_EQ(account("verifyEmail", {{"code", verify}}).code(), "invalid-action-code");

  ASSERT_EQ(account("sendPasswordReset", {{"email", "ann@example.com"}}).status, 200);
  const std::string reset = codeFromMail("ann@example.com");
  // A password that is too short must not spend the code: the next call uses the same one and
  // succeeds.
  EXPECT_EQ(account("resetPassword", {{"code", reset}, {"newPassword", "123"}}).code(),
            "weak-password");
  ASSERT_EQ(account("resetPassword", {{"code", reset}, {"newPassword", "newsecret"}}).status, 200);
  EXPECT_EQ(account("resetPassword", {{"code", reset}, {"newPassword", "another"}}).code(),
            "invalid-action-code");
  EXPECT_EQ(account("signIn", credentials("ann@example.com", "secret1")).code(), "wrong-password");
  EXPECT_EQ(account("signIn", credentials("ann@example.com", "newsecret")).status, 200);
  // A reset also ends sessions opened with the old password.
  EXPECT_EQ(cloud.get("/v1/accounts/me", ann.idToken).code(), "unauthenticated");

  ASSERT_EQ(account("sendPasswordReset", {{"email", "ann@example.com"}}).status, 200);
  const std::string expired = codeFromMail("ann@example.com");
  // The code was issued at offset 0, so this is one second past an hour.
  offsetSeconds = 3601;
  EXPECT_EQ(account("resetPassword", {{"code", expired}, {"newPassword", "later1"}}).code(),
            "invalid-action-code");
}

// A reset link is opened in a browser: one that can no longer reset the password says so at
// once, and opening a good one spends nothing.
TEST_F(AccountsTest, AResetLinkThatNoLongerWorksSaysSoWhenOpened) {
  const test::Session ann = cloud.signUp("ann@example.com", "secret1");
  // Issues a new code on each call, so a row that spends or outlives its code does not affect the
  // next.
  const auto resetCode = [&] {
    EXPECT_EQ(account("sendPasswordReset", {{"email", "ann@example.com"}}).status, 200);
    return codeFromMail("ann@example.com");
  };
  // `code` is a function because each row must prepare its link inside the loop, after the clock
  // is set back. `form` decides all three checks: status 200 with a form, or 400 with the message
  // and no form.
  struct Case {
    const char *name;
    std::function<std::string()> code;
    bool form;
  } cases[] = {
      {"for verification",
       [&] {
         // A live code, but for another purpose. This row needs Ann's id token and so must come
         // before the "used" row, whose password reset ends her session.
         EXPECT_EQ(account("sendEmailVerification", Map::object(), ann.idToken).status, 200);
         return codeFromMail("ann@example.com");
       },
       false},
      {"usable", resetCode, true},
      {"used",
       [&] {
         const std::string code = resetCode();
         // Sets the password she already has; what matters is that the code gets spent.
         EXPECT_EQ(account("resetPassword", {{"code", code}, {"newPassword", "secret1"}}).status,
                   200);
         return code;
       },
       false},
      {"expired",
       [&] {
         const std::string code = resetCode();
         // Moved after the code is issued and left there, so that the page is requested at the
         // later time.
         offsetSeconds = 3601;
         return code;
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the step of an earlier row, so each code is issued and opened at the present time
    // unless its row moves the clock.
    offsetSeconds = 0;
    const std::string code = c.code();
    const Reply page = cloud.get("/v1/accounts/action?mode=resetPassword&code=" + code);
    EXPECT_EQ(page.status, c.form ? 200 : 400);
    EXPECT_EQ(page.raw.find("<form") != std::string::npos, c.form);
    EXPECT_EQ(page.raw.find("The link is invalid, expired or already used.") != std::string::npos,
              !c.form);
  }
  // The usable link, opened again, still resets the password.
  offsetSeconds = 0;
  const std::string code = resetCode();
  // Opens the page first and resets with the same code after, which fails if viewing the link
  // spends it.
  ASSERT_EQ(cloud.get("/v1/accounts/action?mode=resetPassword&code=" + code).status, 200);
  EXPECT_EQ(account("resetPassword", {{"code", code}, {"newPassword", "secret2"}}).status, 200);
}

TEST_F(AccountsTest, DeletionNeedsARecentSignIn) {
  const test::Session ann = cloud.signUp("ann@example.com", "secret1");
  ASSERT_EQ(cloud.set("users/" + ann.uid, parse(R"({"name": "Ann"})"), ann).status, 200);

  // Six minutes leave the id token valid but make the sign-in too old for deletion.
  offsetSeconds = 6 * 60;
  const Reply refreshed = account("refresh", {{"refreshToken", ann.refreshToken}});
  const std::string stale = refreshed.body["idToken"];
  // Refreshing gives a new token but does not count as signing in, so a client cannot get round
  // the rule by refreshing.
  EXPECT_EQ(account("delete", Map::object(), stale).code(), "requires-recent-login");
  // The refused deletion leaves the account and this session as they were.
  EXPECT_EQ(cloud.get("/v1/accounts/me", stale).status, 200);

  const Reply again = account("signIn", credentials("ann@example.com", "secret1"));
  ASSERT_EQ(account("delete", Map::object(), again.body["idToken"]).status, 200);
  EXPECT_EQ(account("signIn", credentials("ann@example.com", "secret1")).code(), "user-not-found");
  // This token belongs to the earlier session, not the one that asked for the deletion, and must
  // end as well.
  EXPECT_EQ(cloud.get("/v1/accounts/me", stale).code(), "unauthenticated");
  // The user's documents go with the account.
  EXPECT_FALSE(cloud.server().documents().get(DocumentPath::document("users/" + ann.uid)).exists);
}

// Every request checks its token first: that read sees committed sessions and does not wait
// while another job holds the database with its batch open.
TEST(AccountsDatabaseTest, TokenLookupWaitsForNoOpenBatch) {
  QTemporaryDir dir;
  const std::filesystem::path folder = dir.path().toStdString();
  CloudDatabase db(folder / "cloud.sqlite");
  MailDrop mail(folder / "mail");
  // Built directly on the database, without a server, so the test can hold the lock itself. The
  // minimum password cost keeps the one sign-up quick.
  Accounts accounts(db, mail, PasswordCost::minimum(), [] { return DateTime::now(); });
  const Map session = accounts.signUp("ann@example.com", "secret1", std::nullopt);
  const std::string token = session["idToken"];

  // `held` tells the test that the lock is taken and a change is pending; `release` lets the
  // holder finish. Without the first, the lookup could run before the lock is held and prove
  // nothing.
  std::promise<void> held, release;
  std::thread holder([&] {
    auto hold = db.lock();
    // Leaves an uncommitted change in the batch, so the lookup has to read past it to the session
    // committed earlier.
    db.exec("CREATE TABLE pending(n INTEGER)");
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  // Needs a thread of its own: a deferred task would never report ready to wait_for.
  auto lookup = std::async(std::launch::async, [&] { return accounts.uidForToken(token); });
  // A bound for a broken build only: the lookup takes no lock the holder has.
  const bool answered = lookup.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  // Release and join come before the assertion. A failing ASSERT returns at once, and destroying a
  // thread that is still joinable would end the whole test program.
  release.set_value();
  holder.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(lookup.get(), session["user"]["uid"].get<std::string>());
}

} // namespace
} // namespace tavrin
