// The server facing clients that misbehave: deep bodies, bad bytes, out-of-range numbers,
// connections that trickle or wait, crowds of sign-ins, forged hosts; and what it leaves on disk.
#include "cloud_test_client.h"

#include "support/uri_encoding.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace tavrin {
namespace {

using test::Reply;

// A raw connection to the server that sends what it is given and reads only when asked.
class RawConnection {
public:
  // A failed connect is recorded rather than reported here. Later sends then return false, so the
  // caller's ASSERT on send is where it shows up.
  explicit RawConnection(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected =
        ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
  }
  // Closing the descriptor is how a test makes its client leave; the abandoned watches below rely
  // on it when they clear their vector.
  ~RawConnection() { ::close(m_fd); }
  // A copy would close the same descriptor a second time, possibly after the system had given that
  // number to another socket. Tests that need many connections hold them by unique_ptr instead.
  RawConnection(const RawConnection &) = delete;
  RawConnection &operator=(const RawConnection &) = delete;

  // MSG_NOSIGNAL turns a write to a connection the server has closed into a false result; the
  // default SIGPIPE would end the whole test process. Anything short of a full write counts as
  // failure.
  bool send(const std::string &bytes) {
    return m_connected && ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(bytes.size());
  }

  // Everything the server sends until it closes; a server that never closes fails the test
  // after `bound` instead of hanging it.
  std::string readToEnd(std::chrono::seconds bound = std::chrono::seconds(30)) {
    // The receive timeout applies to each recv call, so the wait starts afresh whenever some bytes
    // arrive.
    const timeval timeout{static_cast<time_t>(bound.count()), 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string bytes;
    char chunk[4096];
    // The loop ends on 0, an orderly close, and on -1, a timeout or a reset, alike. The caller
    // gets whatever arrived before that and judges by its content.
    for (ssize_t n; (n = ::recv(m_fd, chunk, sizeof chunk, 0)) > 0;)
      bytes.append(chunk, static_cast<size_t>(n));
    return bytes;
  }

private:
  int m_fd;
  bool m_connected = false;
};

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string &text, const std::string &part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The mask drops the file type bits and leaves the nine permission bits, so the result compares
// directly with 0700 or 0600. If stat fails, the expectation is recorded and the zeroed struct
// yields 0.
unsigned modeOf(const std::filesystem::path &path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(HostileInputTest, DeeplyNestedBodiesAreRefusedAndTheServerKeepsServing) {
  test::CloudFixture cloud;
  const test::Session ann = cloud.signUp("ann@example.com");
  // The brackets balance, so each body is well-formed JSON of 200,000 extra bytes. Only its depth
  // can be the reason for the refusal.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::pair<const char *, std::string> requests[] = {
      {"/v1/query", R"({"collection": "users/)" + ann.uid + R"(/x", "where": )" + deep + "}"},
      {"/v1/commit", R"({"writes": )" + deep + "}"},
      {"/v1/functions/getProjectDeltas", R"({"data": )" + deep + "}"},
  };
  for (const auto &[target, body] : requests) {
    SCOPED_TRACE(target);
    const Reply reply = cloud.send("POST", target, body, ann.idToken);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.code(), "invalid-argument");
  }
  // The same token must still work after all three refusals, which shows that the server and the
  // session outlived them.
  EXPECT_EQ(cloud.get("/v1/accounts/me", ann.idToken).status, 200);
}

TEST(HostileInputTest, InvalidUtf8AndOutOfRangeVersionsAreRefusedAndStoreNothing) {
  test::CloudFixture cloud;
  const test::Session ann = cloud.signUp("ann@example.com");
  const std::string project = "users/" + ann.uid + "/projects/p1";
  ASSERT_EQ(cloud.set(project, {{"name", "P"}}, ann).status, 200);
  // Decoded by the UTF-8 bit pattern, these three bytes give 0xD800, the first of the surrogates,
  // which UTF-8 may not encode.
  const std::string surrogate = "\xED\xA0\x80"; // UTF-16 surrogate: not UTF-8
  // The prefix stops inside the quoted path, so each case that uses it must close the quote, the
  // write object, the array and the outer object itself.
  const std::string write = R"({"writes": [{"op": "set", "path": ")";
  // One more than the largest int64_t, 9223372036854775807. It is spliced into the bodies as text
  // because no signed 64-bit variable could hold it.
  const std::string twoTo63 = "9223372036854775808";
  struct Case {
    const char *name;
    std::string target;
    std::string body;
  };
  // Bad bytes travel raw inside JSON bodies but percent-encoded in targets, where %ED%A0%80 stands
  // for the same three bytes as the surrogate above. This covers both the JSON reading and the URL
  // decoding.
  const Case cases[] = {
      {"surrogate in a document path", "/v1/commit",
       write + "users/" + ann.uid + "/x/" + surrogate + R"(", "data": {}}]})"},
      {"stray byte in a value", "/v1/commit",
       write + "users/" + ann.uid + R"(/x/y", "data": {"a": ")" + "\xff" + R"("}}]})"},
      {"surrogate in a read path",
       "/v1/documents?path=users/" + ann.uid + "/x/%ED%A0%80", ""},
      {"surrogate in an upload name",
       "/v1/storage/upload?name=users/" + ann.uid + "/projects/%ED%A0%80/a.png", "bytes"},
      {"stray byte in a function name", "/v1/functions/get%FFDeltas", R"({"data": {}})"},
      {"project base version 2^63", "/v1/functions/applyProjectMutation",
       R"({"data": {"projectId": "p1", "baseVersion": )" + twoTo63 +
           R"(, "mutation": {"operation": "update", "data": {"name": "Q"}}}})"},
      {"negative feed cursor", "/v1/functions/getProjectDeltas",
       R"({"data": {"sinceVersion": -1, "limit": 10}})"},
      {"measurement base version 2^63", "/v1/functions/applyMeasurementMutation",
       R"({"data": {"projectId": "p1", "pageId": "g1", "pageBaseVersion": 0, "operations": [)"
       R"({"type": "upsert", "schema": 2, "measurement": {"uid": "m1"}, "baseVersion": )" +
           twoTo63 + "}]}}"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The target alone picks the method: the document read is the one GET among the cases, and
    // everything else is posted.
    const Reply reply = cloud.send(c.target.find("/v1/documents") == 0 ? "GET" : "POST", c.target,
                                   c.body, ann.idToken);
    // A function name with a stray byte matches no function, so it is answered as not found; the
    // other cases are invalid arguments.
    EXPECT_EQ(reply.status, c.target.find("get%FF") != std::string::npos ? 404 : 400)
        << reply.raw;
    // Error text that quoted the bad bytes back would make the answer itself invalid JSON, so the
    // refusal is parsed too.
    EXPECT_TRUE(reply.body.is_object()) << "the answer is JSON";
  }
  // The test set only the name, and the stored version is 1. Had the refused mutation been
  // applied, the name would be Q; a version other than 1 would show a write as well.
  EXPECT_EQ(cloud.read(project, ann).body["data"], Map({{"name", "P"}, {"version", 1}}));
  EXPECT_FALSE(cloud.read("users/" + ann.uid + "/x/y", ann).body["exists"]);
  // The folder itself must exist, since is_empty throws otherwise, but the refused upload may not
  // leave even a partial file in it.
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(cloud.dataDir()) / "storage"));
}

// The page is stored by a plain set and no mutation has run on it, so the client has no version to
// name. A null baseVersion says so and must be accepted, unlike the out-of-range numbers above,
// which get 400.
TEST(HostileInputTest, APageThatNeverSyncedMayBeMutatedFromANullBaseVersion) {
  test::CloudFixture cloud;
  const test::Session ann = cloud.signUp("ann@example.com");
  const std::string page = "users/" + ann.uid + "/projects/p1/files/g1";
  ASSERT_EQ(cloud.set(page, {{"name", "A"}}, ann).status, 200);
  const Reply reply = cloud.call("applyPageMutation",
                                 {{"projectId", "p1"},
                                  {"pageId", "g1"},
                                  {"baseVersion", nullptr},
                                  {"mutation", {{"operation", "update"}, {"data", {{"note", "B"}}}}}},
                                 ann);
  EXPECT_EQ(reply.status, 200) << reply.raw;
}

// The fault matches by the start of the path, applies once, and lets the function run before its
// answer is swapped for the error.
TEST(FaultHookTest, AnAnswerReplacedAfterServingIsSentWhole) {
  test::CloudFixture cloud;
  const test::Session ann = cloud.signUp("ann@example.com");
  // The function's own answer is shorter than the error body that replaces it.
  cloud.server().injectFault({"/v1/functions/", std::chrono::milliseconds(0), "unavailable", 1,
                              true});
  const Reply reply = cloud.call("getProjectDeltas", {{"sinceVersion", 0}}, ann);
  EXPECT_EQ(reply.status, 503);
  // The code can be read only if the whole JSON body arrives. A Content-Length left over from the
  // shorter answer would cut the error body off and this would fail.
  EXPECT_EQ(reply.code(), "unavailable") << reply.raw;
}

// The answer's head and half its body arrive, then the connection ends; served or not as asked.
TEST(FaultHookTest, ACutAnswerEndsTheConnectionHalfwayBeforeOrAfterServing) {
  test::CloudFixture cloud;
  const test::Session ann = cloud.signUp("ann@example.com");
  for (const bool afterServing : {false, true}) {
    SCOPED_TRACE(afterServing ? "after serving" : "before serving");
    // Each pass writes its own document, so the existence check at the end cannot be satisfied by
    // the other pass.
    const std::string path = "users/" + ann.uid + (afterServing ? "/x/after" : "/x/before");
    const std::string write = R"({"writes": [{"op": "set", "path": ")" + path + R"(", "data": {}}]})";
    // The last field asks for the cut, and afterServing decides whether the commit runs before it.
    // A raw connection is needed because the test has to see the incomplete answer byte by byte.
    cloud.server().injectFault(
        {"/v1/commit", std::chrono::milliseconds(0), "", 1, afterServing, true});
    RawConnection connection(cloud.server().port());
    ASSERT_TRUE(connection.send("POST /v1/commit HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                                ann.idToken + "\r\nContent-Type: application/json\r\n"
                                "Content-Length: " + std::to_string(write.size()) + "\r\n\r\n" +
                                write));
    const std::string answer = connection.readToEnd();
    const size_t bodyAt = answer.find("\r\n\r\n");
    ASSERT_NE(bodyAt, std::string::npos) << answer;
    const std::string lengthHeader = "Content-Length: ";
    const size_t lengthAt = answer.find(lengthHeader);
    // This also covers a missing header: npos is the largest size_t, so it can never be less than
    // bodyAt.
    ASSERT_LT(lengthAt, bodyAt) << answer;
    // The number needs no trimming, because stoul stops at the carriage return that ends the
    // header line.
    const size_t promised = std::stoul(answer.substr(lengthAt + lengthHeader.size()));
    EXPECT_GT(promised, 0u) << answer;
    // The 4 is the length of the blank line's "\r\n\r\n". With the head ending at 100, an answer
    // of 114 bytes and 20 promised, 10 body bytes arrived, which is fewer than 20 as required.
    EXPECT_LT(answer.size() - bodyAt - 4, promised) << answer;
    // After serving, the write is stored although the client never got a whole answer; before
    // serving, nothing may be stored.
    EXPECT_EQ(cloud.read(path, ann).body["exists"], afterServing);
  }
  EXPECT_EQ(cloud.get("/v1/accounts/me", ann.idToken).status, 200); // used up
}

TEST(HostileClientsTest, TricklingAndWaitingConnectionsLeaveOthersServed) {
  test::CloudFixture cloud;
  const test::Session ann = cloud.signUp("ann@example.com");
  const int port = cloud.server().port();
  // Declared after the fixture, so the sockets close before the server is destroyed. Until then
  // they all stay open, which is what puts the load on the server.
  std::vector<std::unique_ptr<RawConnection>> held;
  // Requests whose header never ends, and watches that wait for a change.
  for (int i = 0; i < 200; ++i) {
    held.push_back(std::make_unique<RawConnection>(port));
    // One byte starts a request line that never ends, so the server is left waiting for the rest
    // of the header.
    ASSERT_TRUE(held.back()->send("G"));
  }
  const std::string watch = "GET /v1/watch?path=" +
                            encodeUriComponent(QString::fromStdString("users/" + ann.uid + "/a/b")).toStdString() +
                            "&revision=0&timeoutMs=60000 HTTP/1.1\r\nHost: x\r\nAuthorization: "
                            "Bearer " +
                            ann.idToken + "\r\n\r\n";
  // Nothing writes users/<uid>/a/b during the test, so these watches have no change to report and
  // may wait their full 60 seconds. With the 200 trickling connections, 400 are now open.
  for (int i = 0; i < 200; ++i) {
    held.push_back(std::make_unique<RawConnection>(port));
    ASSERT_TRUE(held.back()->send(watch));
  }
  // Far more than enough for a server that is serving; a server whose threads are all held
  // would answer only once the watches time out.
  httplib::Client other("127.0.0.1", port);
  // Ten seconds is well below the watches' 60, so an answer that came only once they expired would
  // count as a failure.
  other.set_read_timeout(std::chrono::seconds(10));
  const auto read = other.Get(("/v1/documents?path=users/" + ann.uid + "/a/b").c_str(),
                              {{"Authorization", "Bearer " + ann.idToken}});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 200);
  // Signing in has to hash the password, so this checks that heavier work gets through as well as
  // a plain read.
  const auto signIn = other.Post("/v1/accounts/signIn",
                                 R"({"email": "ann@example.com", "password": "secret1"})",
                                 "application/json");
  ASSERT_TRUE(signIn);
  EXPECT_EQ(signIn->status, 200);
}

// A waiting watch notices at once that its client left, so abandoned watches do not hold the
// connections of their address (nor lock it out) until they time out.
TEST(HostileClientsTest, AbandonedWatchesFreeTheirConnectionsAtOnce) {
  // A small limit, so that 50 watches fill the address's allowance exactly and the next connection
  // is the first one over it.
  constexpr size_t kPerPeer = 50;
  test::CloudFixture cloud([] { return DateTime::now(); }, [](CloudServerOptions &options) {
    options.limits.maxConnectionsPerPeer = kPerPeer;
  });
  const test::Session ann = cloud.signUp("ann@example.com");
  const int port = cloud.server().port();
  const std::string watch = "GET /v1/watch?path=users/" + ann.uid +
                            "/a/b&revision=0&timeoutMs=60000 HTTP/1.1\r\nHost: x\r\n"
                            "Authorization: Bearer " + ann.idToken + "\r\n\r\n";
  std::vector<std::unique_ptr<RawConnection>> watches;
  for (size_t i = 0; i < kPerPeer; ++i) {
    watches.push_back(std::make_unique<RawConnection>(port));
    ASSERT_TRUE(watches.back()->send(watch));
  }
  RawConnection beyond(port);
  ASSERT_TRUE(beyond.send("GET /v1/accounts/me HTTP/1.1\r\nHost: x\r\n\r\n"));
  // The request carries no token, yet 429 is expected rather than an authorization error: the
  // connection limit is applied first. Searching with rfind from position 0 tests only the start
  // of the answer.
  ASSERT_EQ(beyond.readToEnd().rfind("HTTP/1.1 429 ", 0), 0u) << "the watches hold the address";
  // Destroying the connections closes all 50 sockets without reading an answer, as a client that
  // vanishes would.
  watches.clear();
  // Far longer than a server that notices needs, far shorter than the watches' time-out.
  const auto deadline = std::chrono::steady_clock::now() + test::scaled(std::chrono::seconds(20));
  int status = 0;
  // The server learns of the closed sockets in its own time, so refusals are expected at first and
  // the request is repeated until it succeeds or the deadline passes.
  while (status != 200 && std::chrono::steady_clock::now() < deadline) {
    status = cloud.get("/v1/accounts/me", ann.idToken).status;
    if (status != 200)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(status, 200);
}

// A proxy in front may frame a body otherwise than the server: every framing that two readers
// could take differently is refused and the connection closed, so what follows the first
// request on the connection is never served as a request of its own.
TEST(HostileClientsTest, AmbiguousBodyFramingsAreRefusedAndWhatFollowsIsNeverServed) {
  test::CloudFixture cloud;
  const test::Session ann = cloud.signUp("ann@example.com");
  struct Case {
    const char *name;
    std::string version;
    std::string framing; // header lines
    std::string body;    // what the server, read as it reads today, takes as the body
  };
  const std::string http11 = "HTTP/1.1";
  // The body column places the second request exactly where the server would resume reading. Where
  // it would read chunks, "0\r\n\r\n" is the empty final chunk; elsewhere it would take no body,
  // so the column is empty.
  const Case cases[] = {
      {"identity", http11, "Transfer-Encoding: identity\r\n", ""},
      {"gzip", http11, "Transfer-Encoding: gzip\r\n", ""},
      {"chunked not last", http11, "Transfer-Encoding: chunked, identity\r\n", ""},
      {"xchunked with a length", http11,
       "Transfer-Encoding: xchunked\r\nContent-Length: 0\r\n", ""},
      {"any coding in HTTP/1.0", "HTTP/1.0",
       "Connection: keep-alive\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n"},
      {"length, then chunked", http11, "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n",
       ""},
      {"chunked, then length", http11, "Transfer-Encoding: chunked\r\nContent-Length: 0\r\n",
       "0\r\n\r\n"},
      {"two lengths", http11, "Content-Length: 0\r\nContent-Length: 5\r\n", ""},
      {"a list of lengths", http11, "Content-Length: 0, 5\r\n", ""},
      {"blank before the colon", http11, "Content-Length : 0\r\n", ""},
  };
  const std::string headers = "Host: x\r\nAuthorization: Bearer " + ann.idToken + "\r\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.name);
    // Each case aims at its own document, d0, d1 and so on, so a write that slipped through is
    // blamed on the right framing.
    const std::string path = "users/" + ann.uid + "/smuggled/d" + std::to_string(i);
    const std::string write = R"({"writes": [{"op": "set", "path": ")" + path + R"(", "data": {}}]})";
    // The second request is complete and carries a valid token, so if the server read on, it would
    // succeed and leave a document behind. Its Connection: close makes the server hang up even
    // then, so that readToEnd need not wait for its timeout.
    const std::string second = "POST /v1/commit HTTP/1.1\r\n" + headers +
                               "Connection: close\r\nContent-Type: application/json\r\n"
                               "Content-Length: " +
                               std::to_string(write.size()) + "\r\n\r\n" + write;
    RawConnection connection(cloud.server().port());
    // Both requests go out in one send, so the second normally already lies in the server's input
    // when the first is refused.
    ASSERT_TRUE(connection.send("GET /v1/accounts/me " + c.version + "\r\n" + headers +
                                c.framing + "\r\n" + c.body + second));
    const std::string answer = connection.readToEnd();
    EXPECT_EQ(answer.rfind("HTTP/1.1 400 ", 0), 0u) << answer;
    // One status line means one answer. This catches a second request that was answered in any
    // way, even with an error, while the read below catches one that was carried out.
    EXPECT_EQ(occurrences(answer, "HTTP/1."), 1u) << answer;
    EXPECT_FALSE(cloud.read(path, ann).body["exists"]);
  }
  EXPECT_EQ(cloud.get("/v1/accounts/me", ann.idToken).status, 200);
}

// Many clients send the whole body before they read: past the limit they still find the 413,
// however large the body, instead of a broken pipe.
TEST(HostileClientsTest, AHugeBodySentBeforeReadingGetsItsAnswer) {
  test::CloudFixture cloud;
  const test::Session ann = cloud.signUp("ann@example.com");
  const std::string body(100'000'000, ' ');
  RawConnection connection(cloud.server().port());
  ASSERT_TRUE(connection.send("POST /v1/commit HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                              ann.idToken + "\r\nContent-Type: application/json\r\n"
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n"));
  // The send succeeds only if the server keeps taking in the body it has already refused. Closing
  // with unread input would reset the connection, which can fail this send or discard the 413
  // before it is read.
  ASSERT_TRUE(connection.send(body));
  const std::string answer = connection.readToEnd();
  EXPECT_EQ(answer.rfind("HTTP/1.1 413 ", 0), 0u) << answer;
  EXPECT_NE(answer.find("Request body too large"), std::string::npos) << answer;
}

TEST(HostileClientsTest, ConcurrentSignInsHashWithinBoundedMemory) {
  QTemporaryDir dir;
  // The server is built directly from default options, so that hashing has the real memory cost
  // that this test measures. The temporary directory is declared first and therefore outlives the
  // server.
  CloudServerOptions options;
  options.dataDirectory = dir.path().toStdString();
  CloudServer server(options); // interactive cost: 64 MiB a hash
  server.start();
  httplib::Client client("127.0.0.1", server.port());
  const std::string credentials = R"({"email": "ann@example.com", "password": "secret1"})";
  ASSERT_EQ(client.Post("/v1/accounts/signUp", credentials, "application/json")->status, 200);
  std::vector<std::future<int>> signIns;
  // The async policy gives every sign-in its own thread. Under the default policy they could be
  // deferred and run one by one at get(), and memory would never come under pressure.
  for (int i = 0; i < 64; ++i)
    signIns.push_back(std::async(std::launch::async, [&] {
      httplib::Client one("127.0.0.1", server.port());
      // When hashes must take turns, the last of the 64 sign-ins waits for many others, so the
      // client needs far more patience than usual.
      one.set_read_timeout(std::chrono::seconds(120));
      const auto reply = one.Post("/v1/accounts/signIn", credentials, "application/json");
      // A request without any reply becomes 0, which fails the comparison with 200 instead of
      // dereferencing an empty result.
      return reply ? reply->status : 0;
    }));
  for (auto &signIn : signIns)
    EXPECT_EQ(signIn.get(), 200);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in KiB. It is the peak of the whole process since it started, so
  // earlier tests in the same run count towards it.
  const long peakMiB = usage.ru_maxrss / 1024;
  // The bound allows one 64 MiB hash per hardware thread plus 200 MiB for the rest: 712 MiB on 8
  // threads, against 4096 MiB if all 64 hashed at once. hardware_concurrency may return 0, hence
  // the max.
  EXPECT_LT(peakMiB, long(std::max(1u, std::thread::hardware_concurrency())) * 64 + 200);
}

TEST(PublicUrlTest, MailLinksIgnoreTheHostTheRequestNamed) {
  for (const std::string &publicUrl : {std::string(), std::string("https://cloud.example.com")}) {
    SCOPED_TRACE(publicUrl);
    test::CloudFixture cloud([] { return DateTime::now(); },
                             [&](CloudServerOptions &options) { options.publicUrl = publicUrl; });
    cloud.signUp("ann@example.com");
    httplib::Client client("127.0.0.1", cloud.server().port());
    const auto sent = client.Post("/v1/accounts/sendPasswordReset",
                                  {{"Host", "evil.example:80"}}, R"({"email": "ann@example.com"})",
                                  "application/json");
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 200);
    // Without a configured public URL the link must name the loopback address and the port
    // actually in use; otherwise it must start with the configured URL. The Host header counts in
    // neither case.
    const std::string expected =
        publicUrl.empty() ? "http://127.0.0.1:" + std::to_string(cloud.server().port()) : publicUrl;
    // Every file in the mail folder is held to the reset link, so a signUp that also sent mail
    // would fail this loop.
    for (const auto &mail :
         std::filesystem::directory_iterator(std::filesystem::path(cloud.dataDir()) / "mail")) {
      std::ifstream in(mail.path());
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      EXPECT_NE(text.find(expected + "/v1/accounts/action?mode=resetPassword&code="),
                std::string::npos)
          << text;
      EXPECT_EQ(text.find("evil"), std::string::npos);
    }
  }
}

TEST(FileModesTest, EverythingTheServerWritesIsTheOwnersOnly) {
  // Under umask 022 files would by default come out as 0644 and folders as 0755, so owner-only
  // modes can come only from the server. The umask belongs to the whole process, so the old one is
  // restored once the fixture is gone.
  const mode_t previous = ::umask(022);
  {
    test::CloudFixture cloud;
    const test::Session ann = cloud.signUp("ann@example.com");
    // The upload puts a file into the storage folder and the password reset below puts one into
    // mail, so that both folders have contents to check.
    ASSERT_EQ(cloud.send("POST", "/v1/storage/upload?name=users/" + ann.uid + "/projects/p1/a.png",
                         "bytes", ann.idToken, "image/png")
                  .status,
              200);
    ASSERT_EQ(cloud.post("/v1/accounts/sendPasswordReset", {{"email", "ann@example.com"}}).status,
              200);
    const std::filesystem::path data = cloud.dataDir();
    EXPECT_EQ(modeOf(data), 0700u);
    for (const char *folder : {"storage", "mail"}) {
      EXPECT_EQ(modeOf(data / folder), 0700u) << folder;
      // The iterator does not descend, so this checks the direct entries and expects plain files:
      // a subfolder with mode 0700 would fail against 0600.
      for (const auto &file : std::filesystem::directory_iterator(data / folder))
        EXPECT_EQ(modeOf(file.path()), 0600u) << file.path();
    }
    // The top level also holds the two folders checked above, hence the filter for regular files.
    for (const auto &file : std::filesystem::directory_iterator(data))
      if (file.is_regular_file())
        EXPECT_EQ(modeOf(file.path()), 0600u) << file.path();
  }
  ::umask(previous);
}

} // namespace
} // namespace tavrin
