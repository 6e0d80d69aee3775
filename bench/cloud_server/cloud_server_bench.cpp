// Loopback figures of the cloud back end: measurement mutations per second from one and from
// eight clients (also with 500 idle watches open), beside a bare HTTP server that stores one
// row per request as durably; a 10,000-page delta feed read in pages of 100, sign-in at the
// interactive argon2id cost, how long 1,000 waiting watches take to hear of one change, how
// long 400 watches of 1,000 documents take and how another user's reads fare meanwhile, and
// the memory 1,000 idle connections cost. The mutations and the echo also take turns in one
// benchmark, whose ratio load on the machine bends far less.
#include "cloud_server/cloud_server.h"
#include "cloud_server/document_store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>

namespace tavrin {
namespace {

std::unique_ptr<httplib::Client> loopbackClient(int port) {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
  client->set_keep_alive(true);
  client->set_tcp_nodelay(true);
  return client;
}

// The answer's text.
std::string postText(httplib::Client &client, const std::string &token, const std::string &target,
                     const std::string &body) {
  httplib::Headers headers;
  if (!token.empty())
    headers.emplace("Authorization", "Bearer " + token);
  auto reply = client.Post(target.c_str(), headers, body, "application/json");
  if (!reply || reply->status != 200)
    throw std::runtime_error("request failed: " +
                             (reply ? reply->body : std::string("no answer")));
  return std::move(reply->body);
}

std::string postText(httplib::Client &client, const std::string &token, const std::string &target,
                     const Map &body) {
  return postText(client, token, target, body.dump());
}

Map postJson(httplib::Client &client, const std::string &token, const std::string &target,
             const Map &body) {
  return parseMap(postText(client, token, target, body));
}

struct BenchCloud {
  QTemporaryDir dir;
  std::unique_ptr<CloudServer> server;
  std::unique_ptr<httplib::Client> client;
  std::string uid, token;

  explicit BenchCloud(PasswordCost cost = PasswordCost::minimum()) {
    CloudServerOptions options;
    options.dataDirectory = dir.path().toStdString();
    options.passwordCost = cost;
    // The idle watches of the benchmarks all come from one address.
    options.limits.maxConnectionsPerPeer = options.limits.maxConnections;
    server = std::make_unique<CloudServer>(options);
    server->start();
    client = loopbackClient(server->port());
    const Map session =
        post("/v1/accounts/signUp", {{"email", "bench@example.com"}, {"password", "secret-bench"}});
    uid = session["user"]["uid"];
    token = session["idToken"];
  }

  Map post(const std::string &target, const Map &body) {
    return postJson(*client, token, target, body);
  }

  void seed(const std::vector<DocumentWrite> &writes) {
    server->documents().commit(writes, {}, Caller{std::nullopt, true});
  }
};

Map measurement(int i) {
  return parseMap(R"({"uid": ")" + std::to_string(1700000000000 + i) + R"(", "fileId": "g1",
    "label": "Wall )" +
                  std::to_string(i) + R"(", "measurementType": "linearMeasurement",
    "pointCount": 3, "points": [{"x": 210.5, "y": 300.25}, {"x": 410.0, "y": 300.25},
    {"x": 410.0, "y": 512.75}], "segments": [{"start": 0, "end": 1}, {"start": 1, "end": 2}],
    "parts": [], "relation": "none", "parentUid": null, "outlineColor": 4294198070,
    "fillColor": 1442840575, "fillColorOpacity": 0.35, "outlineWidth": 2.0,
    "counterDotRadius": 6.0, "precision": 2, "unit": "feet", "area": 0.0,
    "linearDistance": 41.25, "labelPosition": null, "labelScale": 1.0, "version": 0})");
}

// One client editing its own page of 100 measurements over its own connection.
class PageEditor {
public:
  PageEditor(BenchCloud &cloud, const std::string &pageId)
      : m_cloud(cloud), m_client(loopbackClient(cloud.server->port())), m_pageId(pageId) {
    Map page = {{"uid", pageId}, {"projectUID", "p1"}, {"name", "Page " + pageId}};
    page["measurements"] = Map::array();
    for (int i = 0; i < 100; ++i) {
      Map stored = measurement(i);
      page["measurements"].push_back(stored);
      // The measurement's text around its label, which each edit changes.
      stored["label"] = "";
      const std::string text = stored.dump();
      constexpr std::string_view label = R"("label":"")";
      const size_t at = text.find(label);
      m_measurements.push_back(
          {text.substr(0, at + label.size() - 1), text.substr(at + label.size() - 1)});
    }
    DocumentWrite write;
    write.path = DocumentPath::document("users/" + cloud.uid + "/projects/p1/files/" + pageId);
    write.data = page;
    cloud.seed({write});
  }

  // The client does little beyond the round trip, as the echo's does: the request is spliced
  // from text made beforehand, and of the answer only the page version read.
  void mutate() {
    const int index = m_edits++ % 100;
    const auto &[beforeLabel, afterLabel] = m_measurements[index];
    const std::string body = R"({"data":{"projectId":"p1","pageId":")" + m_pageId +
                             R"(","pageBaseVersion":)" + std::to_string(m_pageVersion) +
                             R"(,"operations":[{"type":"upsert","measurement":)" + beforeLabel +
                             "Edit " + std::to_string(m_edits) + afterLabel + R"(,"baseVersion":)" +
                             std::to_string(m_versions[index]) + R"(,"schema":2}]}})";
    const auto start = std::chrono::steady_clock::now();
    const std::string result =
        postText(*m_client, m_cloud.token, "/v1/functions/applyMeasurementMutation", body);
    latencies.push_back(std::chrono::steady_clock::now() - start);
    // The answer starts {"result":{"pageVersion":N, ...: N is all this client reads of it.
    constexpr std::string_view key = R"("pageVersion":)";
    const size_t at = result.find(key);
    if (at == std::string::npos)
      throw std::runtime_error("no page version in " + result);
    m_pageVersion = std::stoll(result.substr(at + key.size(), 20));
    m_versions[index] = m_pageVersion;
  }

  std::vector<std::chrono::steady_clock::duration> latencies;

private:
  BenchCloud &m_cloud;
  std::unique_ptr<httplib::Client> m_client;
  std::string m_pageId;
  std::vector<std::pair<std::string, std::string>> m_measurements; // text before and after label
  std::vector<int64_t> m_versions = std::vector<int64_t>(100, 0);
  int64_t m_pageVersion = 1;
  int m_edits = 0;
};

double seconds(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }
double processUserSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return seconds(usage.ru_utime);
}
double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

constexpr int kRoundTrips = 16;

// Runs `roundTrip(client)` kRoundTrips times from each of `clients` threads; the seconds taken.
template <typename F> double roundTripsFrom(int clients, const F &roundTrip) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&roundTrip, c] {
      for (int i = 0; i < kRoundTrips; ++i)
        roundTrip(c);
    });
  for (auto &thread : threads)
    thread.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs roundTripsFrom() once per iteration. The process's CPU time per round trip (server and
// clients alike) is a figure load on the machine does not bend as it bends the rates.
template <typename F> void runConcurrently(benchmark::State &state, int clients, F roundTrip) {
  const double cpuBefore = processCpuSeconds();
  const double userBefore = processUserSeconds();
  for (auto _ : state)
    roundTripsFrom(clients, roundTrip);
  const auto roundTrips = state.iterations() * kRoundTrips * clients;
  state.SetItemsProcessed(roundTrips);
  state.counters["cpu_us_per_request"] = (processCpuSeconds() - cpuBefore) * 1e6 / double(roundTrips);
  state.counters["user_us_per_request"] = (processUserSeconds() - userBefore) * 1e6 / double(roundTrips);
}

// A loopback connection that has sent `request`; -1 when it could not.
int sendOnNewConnection(int port, const std::string &request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A raw watch request for `path` at `revision`, waiting up to a minute.
std::string watchRequest(const BenchCloud &cloud, const std::string &path, const Map &revision) {
  const std::string body =
      Map({{"documents", {{{"path", path}, {"revision", revision}}}}, {"timeoutMs", 60000}}).dump();
  return "POST /v1/watch HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + cloud.token +
         "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// `count` watches of one document that does not change, each on its own connection.
std::vector<int> openIdleWatches(BenchCloud &cloud, int count) {
  const std::string path = "users/" + cloud.uid + "/things/idle";
  cloud.post("/v1/commit", {{"writes", {{{"op", "set"}, {"path", path}, {"data", {{"n", 0}}}}}}});
  const Map known = cloud.post("/v1/watch", {{"documents", {{{"path", path}, {"revision", -1}}}},
                                             {"timeoutMs", 0}});
  const std::string request = watchRequest(cloud, path, known["documents"][0]["revision"]);
  const uint64_t reads = cloud.server->watchReads();
  std::vector<int> watches;
  for (int i = 0; i < count; ++i)
    if (const int fd = sendOnNewConnection(cloud.server->port(), request); fd >= 0)
      watches.push_back(fd);
  // Measured once every watch has read its document and waits.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (cloud.server->watchReads() < reads + watches.size() &&
         std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return watches;
}

// `count` projects of the user, created a minute apart; returns their collection.
std::string seedProjects(BenchCloud &cloud, int64_t count) {
  const std::string collection = "users/" + cloud.uid + "/projects";
  std::vector<DocumentWrite> writes;
  for (int64_t i = 0; i < count; ++i) {
    DocumentWrite write;
    const std::string id = "p" + std::to_string(i);
    write.path = DocumentPath::document(collection + "/" + id);
    write.data = {{"uid", id},
                  {"name", "Project " + std::to_string(i * 7919 % count)},
                  {"status", "Active"},
                  {"created", timestampValue(DateTime::fromMillisecondsSinceEpoch(
                                  1700000000000 + i * 60000))}};
    writes.push_back(std::move(write));
    if (writes.size() == 1000 || i + 1 == count) {
      cloud.seed(writes);
      writes.clear();
    }
  }
  return collection;
}

// The page of 1,000 seeded projects, newest first, below project number `cursor`, as text.
std::string projectsAfter(httplib::Client &client, const BenchCloud &cloud, int64_t cursor) {
  const Map after =
      timestampValue(DateTime::fromMillisecondsSinceEpoch(1700000000000 + cursor * 60000));
  return postText(client, cloud.token, "/v1/query",
                  {{"collection", "users/" + cloud.uid + "/projects"},
                   {"orderBy", {{{"field", "created"}, {"direction", "desc"}}}},
                   {"startAfter", {after, "p" + std::to_string(cursor)}},
                   {"limit", 1000}});
}

// Mutation round trips from state.range(0) concurrent clients, each on its own page, while
// state.range(1) idle watches are open and, when state.range(2) is 1, another client pages
// through 60,000 projects; one iteration is 16 round trips from each client.
void BM_ApplyMeasurementMutation(benchmark::State &state) {
  BenchCloud cloud;
  const std::vector<int> watches = openIdleWatches(cloud, int(state.range(1)));
  std::atomic<bool> paging = state.range(2) != 0;
  std::thread pager;
  if (paging) {
    constexpr int64_t kProjects = 60000;
    seedProjects(cloud, kProjects);
    pager = std::thread([&] {
      const auto client = loopbackClient(cloud.server->port());
      for (int64_t cursor = kProjects - 1; paging;
           cursor = cursor > 2000 ? cursor - 1000 : kProjects - 1)
        projectsAfter(*client, cloud, cursor);
    });
  }
  std::vector<std::unique_ptr<PageEditor>> editors;
  for (int64_t i = 0; i < state.range(0); ++i)
    editors.push_back(std::make_unique<PageEditor>(cloud, "g" + std::to_string(i)));
  runConcurrently(state, int(state.range(0)), [&](int client) { editors[client]->mutate(); });
  std::vector<std::chrono::steady_clock::duration> latencies;
  for (const auto &editor : editors)
    latencies.insert(latencies.end(), editor->latencies.begin(), editor->latencies.end());
  std::sort(latencies.begin(), latencies.end());
  state.counters["p99_ms"] =
      std::chrono::duration<double, std::milli>(latencies[latencies.size() * 99 / 100]).count();
  paging = false;
  if (pager.joinable())
    pager.join();
  for (const int fd : watches)
    ::close(fd);
}
BENCHMARK(BM_ApplyMeasurementMutation)
    ->ArgNames({"clients", "idle_watches", "paging_60k"})
    ->Args({1, 0, 0})
    ->Args({8, 0, 0})
    ->Args({1, 500, 0})
    ->Args({8, 500, 0})
    ->Args({1, 5000, 0})
    ->Args({8, 5000, 0})
    ->Args({8, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor under an acknowledged write on this machine: an HTTP server that stores one row
// per request as durably as the back end (WAL, synchronous=FULL, no batching) and answers.
class DurableEcho {
public:
  DurableEcho() {
    sqlite3_open((m_dir.path() + "/echo.sqlite").toUtf8().constData(), &m_db);
    sqlite3_exec(m_db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                 "CREATE TABLE rows(id INTEGER PRIMARY KEY, body TEXT)",
                 nullptr, nullptr, nullptr);
    m_server.Post("/echo", [this](const httplib::Request &request, httplib::Response &response) {
      {
        std::lock_guard lock(m_mutex);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(m_db, "INSERT INTO rows(body) VALUES (?1)", -1, &insert, nullptr);
        sqlite3_bind_text(insert, 1, request.body.data(), int(request.body.size()),
                          SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_finalize(insert);
      }
      response.set_content(request.body, "application/json");
    });
    m_server.set_tcp_nodelay(true);
    // Connections stay open as the clients keep them (cpp-httplib closes after 5 by default).
    m_server.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running())
      std::this_thread::yield();
  }
  ~DurableEcho() {
    m_server.stop();
    m_thread.join();
    sqlite3_close(m_db);
  }
  int port() const { return m_port; }

private:
  QTemporaryDir m_dir;
  sqlite3 *m_db = nullptr;
  std::mutex m_mutex;
  httplib::Server m_server;
  int m_port = 0;
  std::thread m_thread;
};

// Clients of a DurableEcho, each sending the body a measurement mutation would.
class EchoClients {
public:
  EchoClients(const DurableEcho &echo, int count) {
    for (int i = 0; i < count; ++i)
      m_clients.push_back(loopbackClient(echo.port()));
    // Connected one after another before the clock runs: the echo's listen backlog is short,
    // and a connection it drops is tried again only a second later.
    for (int client = 0; client < count; ++client)
      roundTrip(client);
  }

  void roundTrip(int client) const {
    auto reply = m_clients[client]->Post("/echo", m_body, "application/json");
    if (!reply || reply->status != 200)
      throw std::runtime_error("echo failed");
  }

private:
  std::vector<std::unique_ptr<httplib::Client>> m_clients;
  std::string m_body = Map({{"data", measurement(0)}}).dump();
};

void BM_DurableEchoOneRow(benchmark::State &state) {
  DurableEcho echo;
  const EchoClients clients(echo, int(state.range(0)));
  runConcurrently(state, int(state.range(0)), [&](int client) { clients.roundTrip(client); });
}
BENCHMARK(BM_DurableEchoOneRow)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Mutations and echo round trips from state.range(0) clients in alternating blocks, so that both
// rates are taken under the same load on the machine: the ratio is steadier than that of the two
// benchmarks above run one after the other.
void BM_MutationsBesideDurableEcho(benchmark::State &state) {
  const int clients = int(state.range(0));
  BenchCloud cloud;
  std::vector<std::unique_ptr<PageEditor>> editors;
  for (int i = 0; i < clients; ++i)
    editors.push_back(std::make_unique<PageEditor>(cloud, "g" + std::to_string(i)));
  DurableEcho echo;
  const EchoClients echoClients(echo, clients);
  double mutationSeconds = 0;
  double echoSeconds = 0;
  for (auto _ : state) {
    mutationSeconds += roundTripsFrom(clients, [&](int c) { editors[c]->mutate(); });
    echoSeconds += roundTripsFrom(clients, [&](int c) { echoClients.roundTrip(c); });
  }
  const double roundTrips = double(state.iterations()) * kRoundTrips * clients;
  state.counters["mutations_per_s"] = roundTrips / mutationSeconds;
  state.counters["echo_per_s"] = roundTrips / echoSeconds;
  state.counters["ratio"] = echoSeconds / mutationSeconds;
}
BENCHMARK(BM_MutationsBesideDurableEcho)
    ->ArgName("clients")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PageDeltaFeedOf10000Pages(benchmark::State &state) {
  BenchCloud cloud;
  std::vector<DocumentWrite> writes;
  for (int i = 0; i < 10000; ++i) {
    DocumentWrite write;
    const std::string id = "page" + std::to_string(i);
    write.path = DocumentPath::document("users/" + cloud.uid + "/projects/p1/files/" + id);
    write.data = {{"uid", id},
                  {"projectUID", "p1"},
                  {"name", "Page " + id},
                  {"serverPath", "http://127.0.0.1/x"},
                  {"type", "Image"},
                  {"measurementsCount", 0},
                  {"measurements", Map::array()},
                  {"pdfPageIndex", i + 1},
                  {"pxPerPdfPoint", 2.0}};
    writes.push_back(std::move(write));
    if (writes.size() == 1000) {
      cloud.seed(writes);
      writes.clear();
    }
  }
  for (auto _ : state) {
    int64_t since = 0;
    size_t read = 0;
    while (true) {
      const Map result = cloud.post(
          "/v1/functions/getProjectPageDeltas",
          {{"data", {{"projectId", "p1"}, {"sinceVersion", since}, {"limit", 100}}}})["result"];
      read += result["items"].size();
      since = result["lastVersion"];
      if (result["items"].size() < 100)
        break;
    }
    if (read != 10000)
      state.SkipWithError("the feed did not return every page");
  }
}
BENCHMARK(BM_PageDeltaFeedOf10000Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

// One page of 1,000 projects, newest first, from the middle of a collection of state.range(0)
// projects (after the 1,000th of 1,001): the cost of a page should not grow with the collection.
void BM_QueryPageOf1000(benchmark::State &state) {
  BenchCloud cloud;
  const int64_t count = state.range(0);
  const std::string collection = seedProjects(cloud, count);
  const int64_t cursor = std::max<int64_t>(1000, count / 2);
  for (auto _ : state) {
    const Map page = parseMap(projectsAfter(*cloud.client, cloud, cursor));
    if (page["documents"].size() != 1000)
      state.SkipWithError("the page is not full");
  }
}
BENCHMARK(BM_QueryPageOf1000)->Arg(1001)->Arg(60000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SignInInteractiveCost(benchmark::State &state) {
  BenchCloud cloud(PasswordCost::interactive());
  cloud.token.clear();
  for (auto _ : state)
    cloud.post("/v1/accounts/signIn",
               {{"email", "bench@example.com"}, {"password", "secret-bench"}});
}
BENCHMARK(BM_SignInInteractiveCost)->Unit(benchmark::kMillisecond)->UseRealTime();

// From one write to the last of 1,000 waiting watches answering it, each on its own connection.
void BM_ThousandWatchesToldOfOneChange(benchmark::State &state) {
  BenchCloud cloud;
  const std::string path = "users/" + cloud.uid + "/things/t";
  const auto write = [&](int n) {
    cloud.post("/v1/commit",
               {{"writes", {{{"op", "set"}, {"path", path}, {"data", {{"n", n}}}}}}});
  };
  write(0);
  int n = 0;
  for (auto _ : state) {
    const Map known = cloud.post("/v1/watch", {{"documents", {{{"path", path}, {"revision", -1}}}},
                                               {"timeoutMs", 0}});
    const std::string request = watchRequest(cloud, path, known["documents"][0]["revision"]);
    std::vector<int> watches;
    for (int i = 0; i < 1000; ++i)
      if (const int fd = sendOnNewConnection(cloud.server->port(), request); fd >= 0)
        watches.push_back(fd);
    const auto start = std::chrono::steady_clock::now();
    write(++n);
    char buffer[4096];
    for (const int fd : watches) {
      while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
      ::close(fd);
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["watches"] = static_cast<double>(watches.size());
  }
}
BENCHMARK(BM_ThousandWatchesToldOfOneChange)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

double percentile(std::vector<double> samples, double fraction) {
  if (samples.empty())
    return 0;
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, size_t(fraction * double(samples.size())))];
}

// Another user's plain reads of one document, one after another, with the time each took in ms.
class PlainReader {
public:
  explicit PlainReader(BenchCloud &cloud) : m_client(loopbackClient(cloud.server->port())) {
    m_client->set_read_timeout(std::chrono::seconds(60));
    const Map session = postJson(*m_client, {}, "/v1/accounts/signUp",
                                 {{"email", "reader@example.com"}, {"password", "secret-bench"}});
    m_token = session["idToken"];
    m_target =
        "/v1/documents?path=users/" + session["user"]["uid"].get<std::string>() + "/things/r";
    postText(*m_client, m_token, "/v1/commit",
             {{"writes",
               {{{"op", "set"},
                 {"path", m_target.substr(m_target.find('=') + 1)},
                 {"data", Map::object()}}}}});
  }
  double readMs() {
    const auto start = std::chrono::steady_clock::now();
    auto reply =
        m_client->Get(m_target.c_str(), httplib::Headers{{"Authorization", "Bearer " + m_token}});
    if (!reply || reply->status != 200)
      throw std::runtime_error("read failed: " + (reply ? reply->body : std::string("no answer")));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  }

private:
  std::unique_ptr<httplib::Client> m_client;
  std::string m_token, m_target;
};

// 400 waiting watches of 1,000 documents each and one write of a document they all cover: from
// the write to the last watch answered, and another user's plain reads meanwhile (p99 and the
// slowest) beside the same reads on the idle server.
void BM_FourHundredLargeWatchesAndOneWrite(benchmark::State &state) {
  constexpr int kWatches = 400;
  constexpr int kDocuments = 1000;
  BenchCloud cloud;
  PlainReader reader(cloud);
  const std::string collection = "users/" + cloud.uid + "/things/";
  std::vector<DocumentWrite> seed;
  for (int i = 0; i < kDocuments; ++i)
    seed.push_back({DocumentWrite::Op::set,
                    DocumentPath::document(collection + std::to_string(i)),
                    {{"n", i}}});
  cloud.seed(seed);
  std::vector<double> idle;
  for (int i = 0; i < 300; ++i)
    idle.push_back(reader.readMs());
  int n = 0;
  std::vector<double> busy; // over every iteration
  double slowest = 0;
  for (auto _ : state) {
    Map documents = Map::array();
    for (int i = 0; i < kDocuments; ++i) {
      const std::string path = collection + std::to_string(i);
      documents.push_back(
          {{"path", path},
           {"revision", cloud.server->documents().get(DocumentPath::document(path)).revision}});
    }
    const std::string body = Map({{"documents", documents}, {"timeoutMs", 60000}}).dump();
    const std::string request =
        "POST /v1/watch HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + cloud.token +
        "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    const uint64_t reads = cloud.server->watchReads();
    std::vector<int> watches;
    for (int i = 0; i < kWatches; ++i)
      if (const int fd = sendOnNewConnection(cloud.server->port(), request); fd >= 0)
        watches.push_back(fd);
    while (cloud.server->watchReads() < reads + watches.size())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Every watch has begun its first read; this waits for the last to finish it.
    reader.readMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::atomic<bool> answered = false;
    std::thread reading([&] {
      while (!answered)
        busy.push_back(reader.readMs());
    });
    const auto start = std::chrono::steady_clock::now();
    cloud.post("/v1/commit",
               {{"writes", {{{"op", "set"}, {"path", collection + "0"}, {"data", {{"n", ++n}}}}}}});
    char buffer[65536];
    for (const int fd : watches) {
      while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
      ::close(fd);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    answered = true;
    reading.join();
    state.SetIterationTime(seconds);
    slowest = std::max(slowest, seconds);
    state.counters["watches"] = double(watches.size());
  }
  state.counters["all_answered_max_s"] = slowest;
  state.counters["reads"] = double(busy.size());
  state.counters["read_p99_ms"] = percentile(busy, 0.99);
  state.counters["read_max_ms"] = percentile(busy, 1.0);
  state.counters["idle_read_p99_ms"] = percentile(idle, 0.99);
}
BENCHMARK(BM_FourHundredLargeWatchesAndOneWrite)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

double residentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Resident memory of the process (server and client sockets) with 1,000 connections open that
// have sent nothing yet, above the idle server's.
void BM_ThousandIdleConnectionsMemory(benchmark::State &state) {
  BenchCloud cloud;
  for (auto _ : state) {
    const double idle = residentMiB();
    std::vector<int> connections;
    for (int i = 0; i < 1000; ++i)
      if (const int fd = sendOnNewConnection(cloud.server->port(), ""); fd >= 0)
        connections.push_back(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the server accepts them
    state.counters["MiB_above_idle"] = residentMiB() - idle;
    state.counters["connections"] = double(connections.size());
    for (const int fd : connections)
      ::close(fd);
  }
}
BENCHMARK(BM_ThousandIdleConnectionsMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Open sockets of the process (server and client ends). Other descriptors do not count: the
// read connections of the database, which grow with the reads that ran at once, stay open.
size_t openSockets() {
  size_t sockets = 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec).string().starts_with("socket:"))
      ++sockets;
  }
  return sockets;
}

// 2,000 watches opened and then abandoned by their clients: how long until the server has closed
// their connections, and the memory and sockets left above the start once it has.
void BM_TwoThousandWatchesAbandoned(benchmark::State &state) {
  BenchCloud cloud;
  for (auto _ : state) {
    const size_t sockets = openSockets();
    const double memory = residentMiB();
    const std::vector<int> watches = openIdleWatches(cloud, 2000);
    for (const int fd : watches)
      ::close(fd);
    const auto start = std::chrono::steady_clock::now();
    const auto bound = start + std::chrono::seconds(10);
    while (openSockets() > sockets && std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["watches"] = double(watches.size());
    state.counters["sockets_above_start"] = double(openSockets()) - double(sockets);
    state.counters["MiB_above_start"] = residentMiB() - memory;
  }
}
BENCHMARK(BM_TwoThousandWatchesAbandoned)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace
} // namespace tavrin

BENCHMARK_MAIN();
