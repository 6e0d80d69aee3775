/*
 * Exercises the client's function calls and storage against the harness server. Each failure case
 * first injects a fault, then makes one call and compares the error code and a piece of the
 * message. The cases share one signed-in device and one server, so a fault must be used up by its
 * own case. The storage test uploads bytes, fetches them back without credentials, and tries to
 * write into another user's folder.
 */
#include "cloud_fixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoro/QCoroNetworkReply>

namespace tavrin::test {
namespace {

using CloudFunctionsTest = CloudClientTest;

// Both fields stay empty when the call succeeds, so a case that expects a code fails on an
// unexpected success.
struct CallFailure {
  QString code;
  QString message;
};

// Lower-cases the message, so the hints in the table must be written in lower case.
CallFailure callFailure(CloudFunctions &functions, const QString &name,
                        std::chrono::milliseconds timeout) {
  try {
    runTask(functions.call(name, {{"sinceVersion", 0}, {"limit", 10}}, timeout));
  } catch (const CloudException &error) {
    EXPECT_EQ(error.plugin, "functions");
    return {error.code, error.message.toLower()};
  }
  return {};
}

TEST_F(CloudFunctionsTest, ResultsAndErrorCodesTheRetryRulesRecognise) {
  auto app = device("a");
  signIn(*app);
  const Map result =
      runTask(app->functions().call("getProjectDeltas", {{"sinceVersion", 0}, {"limit", 10}}));
  EXPECT_EQ(result["items"], Map::array());
  EXPECT_EQ(result["lastVersion"], 0);

  using std::chrono::milliseconds;
  // The fault is a function, so that it takes effect when its row runs and not when the table is
  // built. The row that refuses connections has to stay last: nothing turns the refusal off again.
  struct Case {
    const char *name;
    std::function<void()> fault;
    QString function;
    milliseconds timeout;
    QString code;
    QString messageHint; // what the outbox looks for in an unknown error's message
  } cases[] = {
      {"unknown function", [] {}, "noSuchFunction", milliseconds(30000), "not-found", ""},
      {"server busy",
       [&] {
         server().injectFault({"/v1/functions/", milliseconds(0), "resource-exhausted", 1});
       },
       "getProjectDeltas", milliseconds(30000), "resource-exhausted", ""},
      {"time-out",
       [&] {
         // The answer is held back 1500 ms against a time-out of 200 ms, so the client gives up
         // first.
         server().injectFault({"/v1/functions/", milliseconds(1500), "", 1});
       },
       "getProjectDeltas", milliseconds(200), "deadline-exceeded", "deadline exceeded"},
      {"answer cut short",
       [&] {
         server().injectFault({"/v1/functions/", milliseconds(0), "", 1, true, true});
       },
       "getProjectDeltas", milliseconds(30000), "unavailable", "unavailable"},
      {"server down", [&] { server().setRefuseConnections(true); }, "getProjectDeltas",
       milliseconds(30000), "unavailable", "unavailable"},
  };
  for (const Case &c : cases) {
    c.fault();
    const CallFailure failure = callFailure(app->functions(), c.function, c.timeout);
    EXPECT_EQ(failure.code, c.code) << c.name;
    // An empty hint is contained in every string, so those rows check the code alone.
    EXPECT_TRUE(failure.message.contains(c.messageHint))
        << c.name << ": " << failure.message.toStdString();
  }
}

// Takes the address by value, as a coroutine may still need it after the caller's argument is
// gone. The reply is declared after the manager and so is destroyed before it. A failed download
// gives empty bytes.
QCoro::Task<QByteArray> download(QString url) {
  QNetworkAccessManager network;
  std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
  co_await reply.get();
  co_return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

TEST_F(CloudFunctionsTest, StorageUploadGivesAPlainDownloadUrl) {
  auto app = device("a");
  const QString uid = signIn(*app);
  // The length is explicit: one byte 0x89 and 14 characters make 15. That first byte is not valid
  // UTF-8 on its own, so treating the content as text would damage it.
  const QByteArray bytes("\x89PNG page bytes", 15);
  const StorageObject object = runTask(app->storage().putData(
      "users/" + uid + "/projects/p1/page_g1_1700000000000.png", bytes, "image/png"));
  EXPECT_EQ(object.size, bytes.size());
  EXPECT_EQ(object.contentType, "image/png");
  EXPECT_EQ(runTask(download(object.downloadUrl)), bytes);

  // The closure is kept in a variable because the coroutine reads its captures through it; a
  // temporary could be gone before the task ends.
  auto foreign = [&]() -> QCoro::Task<void> {
    co_await app->storage().putData("users/other/projects/p1/x.png", bytes);
  };
  EXPECT_EQ(failureCode(foreign()), "permission-denied");
}

} // namespace
} // namespace tavrin::test
