// tavrin-cloud as a process: options, the line saying where it listens, seeding, clean stop.
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>
#include <fstream>
#include <regex>

namespace {

// Runs the server executable as a child process and checks it from outside. One test seeds a
// document from a file, learns the port from the first output line, fetches the document over HTTP
// and stops the server with SIGTERM. The other expects an unknown option to end the process with
// code 2 and a message.
TEST(StandaloneServerTest, ServesWhereItSaysAndStopsOnSignal) {
  QTemporaryDir dir;
  const std::string config = dir.filePath("config.json").toStdString();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // server starts.
  std::ofstream(config) << R"({"desktop": {"latestVersion": "1.2.0"}})";

  QProcess server;
  // Port 0 lets the system pick a free port, which is why the test has to read it from the output.
  server.start(TAVRIN_CLOUD_EXECUTABLE,
               {"--data", dir.filePath("data"), "--port", "0", "--put-document",
                QString::fromStdString("appdata/public_config=" + config)});
  ASSERT_TRUE(server.waitForStarted());
  ASSERT_TRUE(server.waitForReadyRead(10000)) << server.readAllStandardError().toStdString();
  const std::string line = server.readLine().toStdString();
  std::smatch match;
  ASSERT_TRUE(
      std::regex_search(line, match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))")))
      << line;

  httplib::Client client("127.0.0.1", std::stoi(match[1]));
  const auto reply = client.Get("/v1/documents?path=appdata/public_config");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_NE(reply->body.find(R"("latestVersion":"1.2.0")"), std::string::npos) << reply->body;

  ::kill(static_cast<pid_t>(server.processId()), SIGTERM);
  ASSERT_TRUE(server.waitForFinished(10000));
  // A process killed by the signal itself would report CrashExit; a normal exit means the server
  // caught it and returned.
  EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server.exitCode(), 0);
}

TEST(StandaloneServerTest, RefusesUnknownOptions) {
  QProcess server;
  server.start(TAVRIN_CLOUD_EXECUTABLE, {"--colour", "blue"});
  ASSERT_TRUE(server.waitForFinished(10000));
  EXPECT_EQ(server.exitCode(), 2);
  EXPECT_TRUE(server.readAllStandardError().contains("unknown option --colour"));
}

} // namespace
