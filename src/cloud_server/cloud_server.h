// The cloud back end as one object: documents, callable functions, storage and accounts behind
// an HTTP/JSON front (docs/cloud-api.md), runnable inside the application or as tavrin-cloud.
#pragma once

#include "cloud_server/accounts.h"
#include "cloud_server/http_limits.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tavrin {

class DocumentStore;

struct CloudServerOptions {
  std::filesystem::path dataDirectory;
  std::string bindAddress = "127.0.0.1";
  int port = 0; // 0: a free port chosen by the system
  // Where clients reach the server, for links in mails and download URLs (scheme, host and
  // port, no trailing slash); empty: http://bindAddress:port.
  std::string publicUrl;
  HttpLimits limits;
  // Password hashes run at most this many at once (each takes the hash's memory cost).
  unsigned hashingThreads = 0; // 0: the number of cores
  // Threads that serve requests off the event loop; SQLite work among them runs one at a time.
  unsigned workerThreads = 4;
  // Threads that serve queries, which read committed data only, at a lower priority: a long page
  // never holds up the writes queued behind it, for a thread nor for a core.
  unsigned queryThreads = 2;
  // Threads that read for watches, at the queries' priority: the watches a write wakes wait for
  // these and leave the other threads to reads and commits.
  unsigned watchThreads = 1;
  // How often expired action codes and commit ids are removed while serving.
  std::chrono::milliseconds purgeInterval = std::chrono::hours(1);
  PasswordCost passwordCost = PasswordCost::interactive();
  // Every new account starts with the sample project that the guided tour runs on
  // (sample_project.h). Off for a bare server; the application's embedded cloud turns it on.
  bool sampleProject = false;
  Accounts::Clock clock = [] { return DateTime::now(); };
};

// A fault the test hook injects into requests whose path starts with `pathPrefix`.
struct FaultRule {
  std::string pathPrefix;
  std::chrono::milliseconds delay{0};
  std::string errorCode; // empty: serve normally after the delay
  int times = -1;        // how many requests it hits; negative: until cleared
  // Serve the request first and answer `errorCode` instead of its answer: it took effect,
  // but the client cannot know.
  bool afterServing = false;
  // Cut the connection halfway through the answer instead of finishing it.
  bool cutShort = false;
};

class CloudServer {
public:
  explicit CloudServer(CloudServerOptions options);
  ~CloudServer();
  CloudServer(const CloudServer &) = delete;
  CloudServer &operator=(const CloudServer &) = delete;

  // Binds and starts serving on a thread of its own; returns the port. Throws when it cannot bind.
  int start();
  void stop();
  int port() const { return m_port; }
  // The public URL (see CloudServerOptions::publicUrl).
  std::string baseUrl() const;

  // The store itself, for the embedding process and for seeding read-only documents.
  DocumentStore &documents();

  // Removes expired action codes and commit ids (also every purgeInterval while serving).
  void purgeExpired();

  // Test hooks.
  void setRefuseConnections(bool refuse);
  // How often watches have read the documents they cover.
  uint64_t watchReads() const;
  // How many documents those reads read.
  uint64_t watchedDocumentReads() const;
  // Every commit of the database fails (as on a full disk) until cleared.
  void setRefuseCommits(bool refuse);
  void injectFault(FaultRule rule);
  void clearFaults();
  // Counts from now on, from 0 again when it counted before, the requests whose path starts with
  // `pathPrefix` ("/v1/functions/"); countedRequests answers how many arrived since, 0 for a
  // prefix not counted.
  void countRequests(std::string pathPrefix);
  uint64_t countedRequests(const std::string &pathPrefix) const;

private:
  struct State;
  void listen();

  CloudServerOptions m_options;
  std::unique_ptr<State> m_state;
  int m_port = 0;
};

} // namespace tavrin
