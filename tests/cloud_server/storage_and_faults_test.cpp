// File storage and the fault-injection hooks.
#include "cloud_test_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <vector>

namespace tavrin {
namespace {

using test::Reply;

// Exercises file upload and download and the server's fault hooks over HTTP. StorageTest gives
// each of its tests a new server with two accounts; uploads carry a session's token, while
// downloads use the URL from the upload's reply. Its members are initialised in order, so `cloud`
// has to stay ahead of the sessions that sign up through it. The FaultHookTest cases build their
// own fixture, switch a fault on, check what the client is answered, switch it off and check that
// the server works again and kept nothing it refused.
class StorageTest : public ::testing::Test {
protected:
  test::CloudFixture cloud;
  test::Session ann = cloud.signUp("ann@example.com");
  test::Session bob = cloud.signUp("bob@example.com");

  // The name goes into the query unescaped, so it must hold no character with a meaning there,
  // such as & or #.
  Reply upload(const std::string &name, const std::string &bytes, const std::string &type,
               const test::Session &who) {
    return cloud.send("POST", "/v1/storage/upload?name=" + name, bytes, who.idToken, type);
  }
  // The path and query of a download URL.
  static std::string target(const Reply &uploaded) {
    const std::string url = uploaded.body["downloadUrl"];
    // Drops the scheme, host and port, since the clients used here are already bound to a server.
    // If "/v1/" is missing, find gives npos and substr throws.
    return url.substr(url.find("/v1/"));
  }
};

TEST_F(StorageTest, UploadsAreFetchedByTheirDownloadUrlOnly) {
  const std::string name = "users/" + ann.uid + "/projects/p1/page_g1_1700000000000.png";
  // The length is given because the data holds a zero byte, where a plain C string would end: 8
  // bytes up to the last \n, the zero and \x01 make 10.
  const std::string bytes("\x89PNG\r\n\x1a\n\0\x01", 10);
  const Reply uploaded = upload(name, bytes, "image/png", ann);
  ASSERT_EQ(uploaded.status, 200) << uploaded.raw;
  EXPECT_EQ(uploaded.body["name"], name);
  EXPECT_EQ(uploaded.body["size"], 10);

  httplib::Client plain("127.0.0.1", cloud.server().port());
  auto fetched = plain.Get(target(uploaded).c_str());
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->status, 200);
  EXPECT_EQ(fetched->body, bytes);
  // Served as bytes to save, whatever type the uploader claimed.
  EXPECT_EQ(fetched->get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_EQ(fetched->get_header_value("Content-Disposition"), "attachment");
  EXPECT_EQ(fetched->get_header_value("X-Content-Type-Options"), "nosniff");

  // Only the last four characters change, so the name and the length stay right and the token
  // alone is wrong.
  const std::string wrongToken = target(uploaded).substr(0, target(uploaded).size() - 4) + "AAAA";
  EXPECT_EQ(cloud.get(wrongToken).code(), "not-found");
  EXPECT_EQ(cloud.get("/v1/storage/download?name=" + name).code(), "not-found");

  // Replacing the object ends the old URL.
  const Reply replaced = upload(name, "new", "application/pdf", ann);
  ASSERT_EQ(replaced.status, 200) << replaced.raw;
  EXPECT_EQ(replaced.body["contentType"], "application/pdf");
  EXPECT_EQ(cloud.get(target(uploaded)).code(), "not-found");
  EXPECT_EQ(cloud.get(target(replaced)).raw, "new");
}

TEST_F(StorageTest, NamesOutsideTheCallersProjectsAreRefused) {
  struct Case {
    std::string name;
    const char *code;
  };
  const std::string own = "users/" + ann.uid + "/projects/p1/";
  // A well-formed name in another user's folder is a matter of permission. The other rows are
  // malformed, whether by climbing out, a leading dot, an extra folder level, an escape, a wrong
  // collection or no name, and get invalid-argument even under the caller's own folder.
  const Case cases[] = {
      {"users/" + bob.uid + "/projects/p1/a.png", "permission-denied"},
      {own + "../../../../etc/passwd", "invalid-argument"},
      {own + "..", "invalid-argument"},
      {own + ".hidden", "invalid-argument"},
      {own + "sub/a.png", "invalid-argument"},
      {own + "a%20b.png", "invalid-argument"},
      {"users/" + ann.uid + "/other/p1/a.png", "invalid-argument"},
      {"users/" + ann.uid + "/projects/../a.png", "invalid-argument"},
      {"", "invalid-argument"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(upload(c.name, "x", "image/png", ann).code(), c.code);
  }
  // The name is fine here, so the refusal comes from the content type with its bytes outside
  // ASCII.
  EXPECT_EQ(upload(own + "a.png", "x", "image/png\xc3\xa9", ann).code(), "invalid-argument");
  EXPECT_EQ(
      cloud.send("POST", "/v1/storage/upload?name=" + own + "a.png", "x", "", "image/png").code(),
      "unauthenticated");
  const auto storage = std::filesystem::path(cloud.dataDir()) / "storage";
  // No refused upload may leave its bytes behind, however far it got.
  EXPECT_TRUE(std::filesystem::is_empty(storage));
}

TEST(FaultHookTest, RefusesDelaysAndAnswersInjectedCodes) {
  test::CloudFixture cloud;
  const test::Session ann = cloud.signUp("ann@example.com");
  const Map data = {{"sinceVersion", 0}, {"limit", 50}};

  // A fault holds the start of the path, a delay, an error code and the number of requests it
  // hits: here two calls fail and the third gets through.
  cloud.server().injectFault({"/v1/functions/", std::chrono::milliseconds(0), "unavailable", 2});
  EXPECT_EQ(cloud.call("getProjectDeltas", data, ann).code(), "unavailable");
  EXPECT_EQ(cloud.call("getProjectDeltas", data, ann).status, 503);
  EXPECT_EQ(cloud.call("getProjectDeltas", data, ann).status, 200); // used up
  EXPECT_EQ(cloud.get("/v1/accounts/me", ann.idToken).status, 200); // other paths untouched

  // The empty path covers the commit below too, the empty code delays without refusing, and -1
  // sets no limit on the number of requests.
  cloud.server().injectFault({"", std::chrono::milliseconds(20), "", -1});
  EXPECT_EQ(cloud.get("/v1/accounts/me", ann.idToken).status, 200); // slow but served
  // Added while the delay is still in place. Both match a commit, but the earlier one takes it, so
  // the next write goes through and stores 1.
  cloud.server().injectFault({"/v1/commit", std::chrono::milliseconds(0), "deadline-exceeded", -1});
  EXPECT_EQ(cloud.set("users/" + ann.uid + "/x/y", {{"a", 1}}, ann).status, 200); // delay first
  cloud.server().clearFaults();
  cloud.server().injectFault({"/v1/commit", std::chrono::milliseconds(0), "deadline-exceeded", -1});
  EXPECT_EQ(cloud.set("users/" + ann.uid + "/x/y", {{"a", 2}}, ann).code(), "deadline-exceeded");
  cloud.server().clearFaults();
  // Still the 1 from the delayed write: the injected error is answered without the write of 2
  // being applied.
  EXPECT_EQ(cloud.read("users/" + ann.uid + "/x/y", ann).body["data"]["a"], 1);

  const int port = cloud.server().port();
  cloud.server().setRefuseConnections(true);
  // Status 0 is how the test client reports that no reply came at all.
  EXPECT_EQ(cloud.get("/v1/accounts/me", ann.idToken).status, 0);
  cloud.server().setRefuseConnections(false);
  // Accepting again has to reuse the port, or clients that hold the old address would stay cut
  // off.
  EXPECT_EQ(cloud.server().port(), port);
  EXPECT_EQ(cloud.get("/v1/accounts/me", ann.idToken).status, 200);
}

TEST(FaultHookTest, ARefusedCommitAnswersAnErrorToEveryRequestOfItsBatch) {
  test::CloudFixture cloud;
  const test::Session ann = cloud.signUp("ann@example.com");
  const auto path = [&](int i) { return "users/" + ann.uid + "/devices/d" + std::to_string(i); };
  constexpr int kWriters = 8;

  cloud.server().setRefuseCommits(true);
  // Sent at once, the writes queue for the connection and share batches as they come.
  std::vector<std::future<Reply>> writes;
  // Each task copies `i`, because the loop moves on while the tasks run.
  for (int i = 0; i < kWriters; ++i)
    writes.push_back(std::async(std::launch::async, [&, i] {
      return cloud.set(path(i), {{"n", i}}, ann);
    }));
  const std::string name = "users/" + ann.uid + "/projects/p1/a.png";
  // An upload needs a commit as well, so it is refused too, and its file has to be gone by the
  // check of the storage folder below.
  const Reply upload =
      cloud.send("POST", "/v1/storage/upload?name=" + name, "x", ann.idToken, "image/png");
  for (auto &write : writes) {
    // A refused batch may hold several writes. Each waiting writer needs its own answer, or get()
    // would block here.
    const Reply reply = write.get();
    EXPECT_EQ(reply.status, 500) << reply.raw;
    EXPECT_EQ(reply.code(), "internal");
  }
  EXPECT_EQ(upload.code(), "internal");
  cloud.server().setRefuseCommits(false);

  // The server lives on, keeps nothing of what it refused and commits again.
  for (int i = 0; i < kWriters; ++i)
    EXPECT_FALSE(cloud.read(path(i), ann).body["exists"].get<bool>()) << path(i);
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(cloud.dataDir()) / "storage"));
  EXPECT_EQ(cloud.set(path(0), {{"n", 0}}, ann).status, 200);
  EXPECT_EQ(cloud.read(path(0), ann).body["data"]["n"], 0);
}

} // namespace
} // namespace tavrin
