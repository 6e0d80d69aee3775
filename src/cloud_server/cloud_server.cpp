#include "cloud_server/cloud_server.h"

#include "cloud_server/cloud_error.h"
#include "cloud_server/document_store.h"
#include "cloud_server/file_storage.h"
#include "cloud_server/http_front.h"
#include "cloud_server/sample_project.h"
#include "cloud_server/server_log.h"
#include "cloud_server/versioned_functions.h"
#include "support/map_read.h"
#include "support/private_files.h"

#include <QDebug>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tavrin {

namespace asio = boost::asio;

namespace {

constexpr int64_t kDefaultWatchMs = 25000;
constexpr int64_t kMaxWatchMs = 60000;
// Documents one multiplexed watch may cover.
constexpr size_t kMaxWatchedDocuments = 1000;
// Filters and orders one query may hold: the application uses two or three; each becomes a
// clause of the SQL, which SQLite bounds.
constexpr size_t kMaxQueryFilters = 32;
constexpr size_t kMaxQueryOrders = 32;
constexpr const char *kUploadPath = "/v1/storage/upload";

HttpResponse errorResponse(const std::string &code, const std::string &message, int status = 0,
                           const Map &details = nullptr) {
  Map body = Map::object();
  body["error"] = Map::object();
  body["error"]["code"] = code;
  body["error"]["message"] = message;
  if (!details.is_null())
    body["error"]["details"] = details;
  // A message may quote bytes of the request that are not UTF-8.
  return {status ? status : httpStatusForCode(code), "application/json",
          body.dump(-1, ' ', false, Map::error_handler_t::replace), {}};
}

// Runs a JSON endpoint: its answer or the error body of its failure.
template <typename F> HttpResponse answer(const HttpRequest &req, F &&body) {
  try {
    return {200, "application/json", body(), {}};
  } catch (const CloudError &e) {
    return errorResponse(e.code(), e.what(), 0, e.details());
  } catch (const TypeError &e) {
    return errorResponse("invalid-argument", e.what());
  } catch (const nlohmann::json::exception &e) {
    return errorResponse("invalid-argument", std::string("Malformed request: ") + e.what());
  } catch (const std::invalid_argument &e) {
    return errorResponse("invalid-argument", e.what());
  } catch (const std::exception &e) {
    qCWarning(lcServer).noquote() << "internal error on" << QString::fromStdString(req.path) << ":"
                                  << e.what();
    return errorResponse("internal", "Internal error");
  }
}

// How much lower than the other threads the query threads run: when the cores are all busy,
// writes go first and a client paging a large collection does not hold up other clients' writes.
constexpr int kQueryNiceness = 10;

// Lowers the calling thread's priority by kQueryNiceness, once per thread (Linux gives each
// thread its own niceness).
void giveWayToWrites() {
  thread_local bool lowered = false;
  if (lowered)
    return;
  lowered = true;
  const auto self = static_cast<id_t>(gettid());
  errno = 0;
  const int niceness = getpriority(PRIO_PROCESS, self);
  if (errno == 0)
    setpriority(PRIO_PROCESS, self, std::min(niceness + kQueryNiceness, 19));
}

// Runs `work` on `pool` and resumes the awaiting coroutine on its own executor with the result.
template <typename F> asio::awaitable<std::invoke_result_t<F>> onPool(asio::thread_pool &pool, F work) {
  using Result = std::invoke_result_t<F>;
  return asio::async_initiate<const asio::use_awaitable_t<> &, void(Result)>(
      [&pool](auto handler, F work) {
        asio::post(pool, [handler = std::move(handler), work = std::move(work)]() mutable {
          Result result = work();
          auto executor = asio::get_associated_executor(handler);
          asio::dispatch(executor, [handler = std::move(handler),
                                    result = std::move(result)]() mutable {
            std::move(handler)(std::move(result));
          });
        });
      },
      asio::use_awaitable, std::move(work));
}

Map jsonBody(const HttpRequest &req) {
  Map body = parseMap(req.body);
  if (!body.is_object())
    throw CloudError("invalid-argument", "The request body must be a JSON object");
  return body;
}

std::string requiredText(const Map &map, const char *key) {
  const Map *value = valueAt(map, key);
  if (!value || !value->is_string())
    throw CloudError("invalid-argument", std::string("\"") + key + "\" must be text");
  return value->get<std::string>();
}

std::string param(const HttpRequest &req, const char *key) {
  const std::string *value = req.param(key);
  if (!value)
    throw CloudError("invalid-argument", std::string("The parameter \"") + key + "\" is missing");
  return *value;
}

std::string optionalParam(const HttpRequest &req, const char *key) {
  const std::string *value = req.param(key);
  return value ? *value : std::string();
}

int64_t integerParam(const HttpRequest &req, const char *key, int64_t fallback) {
  const std::string *text = req.param(key);
  if (!text)
    return fallback;
  size_t used = 0;
  try {
    const int64_t value = std::stoll(*text, &used);
    if (used == text->size())
      return value;
  } catch (const std::exception &) {
  }
  throw CloudError("invalid-argument",
                   std::string("The parameter \"") + key + "\" must be an integer");
}

std::chrono::milliseconds watchTimeout(int64_t ms) {
  if (ms < 0 || ms > kMaxWatchMs)
    throw CloudError("invalid-argument", "timeoutMs must lie between 0 and 60000");
  return std::chrono::milliseconds(ms);
}

std::string htmlPage(const std::string &title, const std::string &content) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body><h1>" + title + "</h1>" + content + "</body></html>";
}

bool isTokenText(const std::string &text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_';
  });
}

DocumentWrite parseWrite(const Map &map) {
  if (!map.is_object())
    throw CloudError("invalid-argument", "every write must be an object");
  DocumentWrite write;
  const std::string op = requiredText(map, "op");
  write.path = DocumentPath::document(requiredText(map, "path"));
  if (op == "delete") {
    write.op = DocumentWrite::Op::remove;
  } else if (op == "set" || op == "update") {
    write.op = op == "set" ? DocumentWrite::Op::set : DocumentWrite::Op::update;
    const Map *data = valueAt(map, "data");
    if (!data || !data->is_object())
      throw CloudError("invalid-argument", "\"data\" must be an object");
    write.data = *data;
    write.merge = readBool(map, "merge");
  } else {
    throw CloudError("invalid-argument", "unknown write op \"" + op + "\"");
  }
  if (const Map *precondition = valueAt(map, "precondition"))
    write.mustExist = readOptionalBool(*precondition, "exists");
  return write;
}

std::optional<Map> cursorOf(const Map &body, const char *key) {
  const Map *value = valueAt(body, key);
  return value ? std::optional<Map>(*value) : std::nullopt;
}

DocumentQuery parseQuery(const Map &body) {
  DocumentQuery query{DocumentPath::collection(requiredText(body, "collection"))};
  if (const Map *where = valueAt(body, "where")) {
    if (!where->is_array() || where->size() > kMaxQueryFilters)
      throw CloudError("invalid-argument", "\"where\" must be a list of at most " +
                                               std::to_string(kMaxQueryFilters) + " filters");
    for (const Map &filter : *where) {
      if (!filter.is_object() || readText(filter, "op") != "==")
        throw CloudError("invalid-argument", "only equality filters (\"op\": \"==\") are served");
      const Map *value = valueAt(filter, "value");
      query.where.push_back({requiredText(filter, "field"), value ? *value : Map()});
    }
  }
  if (const Map *orderBy = valueAt(body, "orderBy")) {
    if (!orderBy->is_array() || orderBy->size() > kMaxQueryOrders)
      throw CloudError("invalid-argument", "\"orderBy\" must be a list of at most " +
                                               std::to_string(kMaxQueryOrders) + " orders");
    for (const Map &order : *orderBy) {
      const QString direction = readText(order, "direction", "asc");
      if (direction != "asc" && direction != "desc")
        throw CloudError("invalid-argument", "a direction is \"asc\" or \"desc\"");
      query.orderBy.push_back({requiredText(order, "field"), direction == "desc"});
    }
  }
  for (const auto &order : query.orderBy)
    if (order.field.empty())
      throw CloudError("invalid-argument", "a field name may not be empty");
  query.startAt = cursorOf(body, "startAt");
  query.startAfter = cursorOf(body, "startAfter");
  query.endAt = cursorOf(body, "endAt");
  query.endBefore = cursorOf(body, "endBefore");
  query.limit = readOptionalInt(body, "limit");
  return query;
}

// Watches on the event loop, woken by writes of the documents they cover and by nothing else.
class WatchHub {
public:
  explicit WatchHub(asio::io_context &context) : m_context(context) {}

  // One watch, registered from before its first read until it answers, so that a write of its
  // documents that comes while it reads is not missed. On the loop.
  class Waiter {
  public:
    Waiter(WatchHub &hub, const std::vector<std::string> &paths,
           std::chrono::steady_clock::time_point deadline)
        : m_hub(hub), m_paths(paths), m_timer(hub.m_context, deadline) {
      for (const auto &path : m_paths) {
        auto &waiting = m_hub.m_waiting[path];
        if (waiting.insert(this).second && waiting.size() == 1) {
          std::lock_guard lock(m_hub.m_watchedMutex);
          m_hub.m_watched.insert(path);
        }
      }
      m_hub.m_waiters.insert(this);
    }
    ~Waiter() {
      m_hub.m_waiters.erase(this);
      for (const auto &path : m_paths) {
        auto it = m_hub.m_waiting.find(path);
        if (it == m_hub.m_waiting.end())
          continue; // listed twice
        it->second.erase(this);
        if (it->second.empty()) {
          m_hub.m_waiting.erase(it);
          std::lock_guard lock(m_hub.m_watchedMutex);
          m_hub.m_watched.erase(path);
        }
      }
    }
    Waiter(const Waiter &) = delete;
    Waiter &operator=(const Waiter &) = delete;

    // Before each read: forgets the writes heard so far and returns the documents they wrote.
    std::unordered_set<std::string> rewind() {
      m_woken = false;
      return std::exchange(m_written, {});
    }
    // Returns at once when one of the documents was written since rewind(), else once one is,
    // the deadline passes or the hub is released: true; or once the client left: false.
    asio::awaitable<bool> wait(ClientConnection &client) {
      if (m_woken)
        co_return true;
      co_return co_await client.waitWhileConnected(m_timer);
    }

  private:
    friend class WatchHub;
    void wake(const std::string *written = nullptr) {
      if (written)
        m_written.insert(*written);
      m_woken = true;
      m_timer.cancel();
    }
    WatchHub &m_hub;
    const std::vector<std::string> &m_paths;
    asio::steady_timer m_timer;
    bool m_woken = false;
    std::unordered_set<std::string> m_written; // the documents written since rewind()
  };

  // From any thread, after a write of `paths` (under the database lock). A write of documents
  // no watch covers costs the loop nothing: a watch that starts later reads its documents under
  // that lock, after the write.
  void changed(std::vector<std::string> paths) {
    {
      std::lock_guard lock(m_watchedMutex);
      std::erase_if(paths, [this](const std::string &path) { return !m_watched.contains(path); });
    }
    if (paths.empty())
      return;
    asio::post(m_context, [this, paths = std::move(paths)] {
      for (const auto &path : paths)
        if (const auto it = m_waiting.find(path); it != m_waiting.end())
          for (Waiter *waiter : it->second)
            waiter->wake(&path);
    });
  }
  bool released() const { return m_released; }

  // Answers every waiting watch at once (the server stops).
  void releaseAll() {
    m_released = true;
    for (Waiter *waiter : m_waiters)
      waiter->wake();
  }

private:
  asio::io_context &m_context;
  bool m_released = false;
  std::unordered_map<std::string, std::set<Waiter *>> m_waiting;
  std::set<Waiter *> m_waiters;
  // The keys of m_waiting, for writers on other threads.
  std::mutex m_watchedMutex;
  std::unordered_set<std::string> m_watched;
};

// What one watch request covers.
struct WatchPlan {
  std::vector<std::pair<DocumentPath, int64_t>> documents; // with the revision the client has
  std::vector<std::string> paths;
  Map refused = Map::array(); // multiplexed: documents the caller may not read, with the error
  std::chrono::milliseconds timeout{kDefaultWatchMs};
  bool multiplexed = false;
};

// An injected delay; false when the client left meanwhile (the server's stop closes every
// connection too): nobody waits for that answer any more.
asio::awaitable<bool> sleepFor(std::chrono::milliseconds delay, ClientConnection *client) {
  if (delay.count() <= 0)
    co_return true;
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  if (client)
    co_return co_await client->waitWhileConnected(timer);
  boost::system::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  co_return true;
}

} // namespace

struct CloudServer::State {
  explicit State(const CloudServerOptions &options)
      : options(options),
        db((makePrivateFolder(options.dataDirectory), options.dataDirectory / "cloud.sqlite")),
        mail(options.dataDirectory / "mail"), documents(db),
        accounts(db, mail, options.passwordCost, options.clock),
        files(db, options.dataDirectory / "storage"), functions(documents),
        work(std::max(1u, options.workerThreads)), queries(std::max(1u, options.queryThreads)),
        watches(std::max(1u, options.watchThreads)),
        hashing(options.hashingThreads ? options.hashingThreads
                                       : std::max(1u, std::thread::hardware_concurrency())) {
    documents.setChangeObserver([this](const std::vector<std::string> &paths) {
      std::lock_guard lock(servingMutex);
      if (serving)
        serving->hub.changed(paths);
    });
    sqlite3_commit_hook(
        db.handle(),
        [](void *refuse) { return static_cast<std::atomic<bool> *>(refuse)->load() ? 1 : 0; },
        &refuseCommits);
    routeAccounts();
    routeDocuments();
    routeFunctionsAndStorage();
  }

  // The event loop of one listening period and its waiting watches.
  struct Serving {
    Serving(State &state)
        : front(
              state.options.limits,
              [&state, this](HttpRequest req) { return state.handle(std::move(req), *this); },
              [](const std::string &code, const std::string &message, int status) {
                return errorResponse(code, message, status);
              },
              kUploadPath),
          hub(front.context()), purgeTimer(front.context()) {
      front.onStop([this] {
        hub.releaseAll();
        purgeTimer.cancel();
      });
      asio::co_spawn(front.context(), state.purgeRegularly(*this), asio::detached);
    }
    HttpFront front;
    WatchHub hub;
    asio::steady_timer purgeTimer;
  };

  asio::awaitable<void> purgeRegularly(Serving &serving) {
    while (true) {
      serving.purgeTimer.expires_after(options.purgeInterval);
      boost::system::error_code ec;
      co_await serving.purgeTimer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      if (ec || serving.front.stopping())
        co_return;
      co_await onPool(work, [this] {
        purgeExpired();
        return HttpResponse{};
      });
    }
  }

  void purgeExpired() {
    accounts.purgeExpired();
    documents.purgeExpired();
  }

  enum class Work { store, query, hashing };
  struct Route {
    std::string method, path;
    bool prefix = false; // `path` is a prefix: the rest is the endpoint's argument
    Work work = Work::store;
    std::function<HttpResponse(const HttpRequest &)> serve;
  };

  const CloudServerOptions &options;
  CloudDatabase db;
  std::atomic<bool> refuseCommits = false; // test hook, read by the database's commit hook
  MailDrop mail;
  DocumentStore documents;
  Accounts accounts;
  FileStorage files;
  VersionedFunctions functions;
  std::vector<Route> routes;
  // Last: joined before the parts their jobs use go away.
  asio::thread_pool work;
  asio::thread_pool queries;
  asio::thread_pool watches;
  asio::thread_pool hashing;

  asio::thread_pool &poolFor(Work kind) {
    switch (kind) {
    case Work::store:
      return work;
    case Work::query:
      return queries;
    case Work::hashing:
      return hashing;
    }
    return work;
  }

  std::mutex servingMutex;
  std::unique_ptr<Serving> serving;
  std::mutex hookMutex; // of the faults and counts the test hooks set
  std::vector<FaultRule> faults;
  // Path prefixes whose requests the test hook counts, with their counts.
  std::vector<std::pair<std::string, uint64_t>> counted;
  std::atomic<uint64_t> watchReads = 0;
  std::atomic<uint64_t> watchedDocumentReads = 0;
  int port = 0;

  std::string baseUrl() const {
    return options.publicUrl.empty()
               ? "http://" + options.bindAddress + ":" + std::to_string(port)
               : options.publicUrl;
  }

  std::string bearerToken(const HttpRequest &req) const {
    const std::string header = req.header("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
      throw CloudError("unauthenticated", "Sign in first.");
    return header.substr(prefix.size());
  }

  // The signed-in caller, none without an Authorization header; a bad token is an error.
  std::optional<std::string> caller(const HttpRequest &req) {
    if (!req.hasHeader("Authorization"))
      return std::nullopt;
    auto uid = accounts.uidForToken(bearerToken(req));
    if (!uid)
      throw CloudError("unauthenticated", "The token is invalid or expired.");
    return uid;
  }

  std::string requireCaller(const HttpRequest &req) {
    auto uid = caller(req);
    if (!uid)
      throw CloudError("unauthenticated", "Sign in first.");
    return *uid;
  }

  // The first rule that hits the request, counting the hit.
  std::optional<FaultRule> takeFault(const std::string &path, bool afterServing) {
    std::lock_guard lock(hookMutex);
    for (auto &rule : faults) {
      if (rule.times == 0 || rule.afterServing != afterServing ||
          path.compare(0, rule.pathPrefix.size(), rule.pathPrefix) != 0)
        continue;
      if (rule.times > 0)
        --rule.times;
      return rule;
    }
    return std::nullopt;
  }

  asio::awaitable<HttpResponse> onPool(asio::thread_pool &pool,
                                       std::function<HttpResponse()> job) {
    return asio::async_initiate<const asio::use_awaitable_t<> &, void(HttpResponse)>(
        [&pool](auto handler, std::function<HttpResponse()> job) {
          asio::post(pool, [handler = std::move(handler), job = std::move(job)]() mutable {
            HttpResponse response;
            try {
              response = job();
            } catch (const std::exception &e) {
              qCWarning(lcServer).noquote() << "internal error:" << e.what();
              response = errorResponse("internal", "Internal error");
            }
            auto executor = asio::get_associated_executor(handler);
            asio::dispatch(executor, [handler = std::move(handler),
                                      response = std::move(response)]() mutable {
              std::move(handler)(std::move(response));
            });
          });
        },
        asio::use_awaitable, std::move(job));
  }

  const Route *routeFor(const HttpRequest &req) const {
    for (const Route &route : routes)
      if (route.method == req.method &&
          (route.prefix ? req.path.compare(0, route.path.size(), route.path) == 0
                        : req.path == route.path))
        return &route;
    return nullptr;
  }

  void countRequest(const std::string &path) {
    std::lock_guard lock(hookMutex);
    for (auto &[prefix, count] : counted)
      if (path.compare(0, prefix.size(), prefix) == 0)
        ++count;
  }

  asio::awaitable<HttpResponse> handle(HttpRequest req, Serving &serving) {
    countRequest(req.path);
    if (const auto fault = takeFault(req.path, false)) {
      if (!co_await sleepFor(fault->delay, req.connection))
        co_return errorResponse("cancelled", "The client left");
      if (fault->cutShort) {
        HttpResponse cut = errorResponse("unavailable", "Injected fault");
        cut.cutShort = true;
        co_return cut;
      }
      if (!fault->errorCode.empty())
        co_return errorResponse(fault->errorCode, "Injected fault");
    }
    HttpResponse response;
    if (req.path == "/v1/watch" && (req.method == "GET" || req.method == "POST")) {
      response = co_await watch(req, serving);
    } else if (const Route *route = routeFor(req)) {
      response = co_await onPool(poolFor(route->work), [&] {
        if (route->work == Work::query)
          giveWayToWrites();
        return route->serve(req);
      });
    } else {
      response = errorResponse("not-found", "No such endpoint");
    }
    if (const auto fault = takeFault(req.path, true)) {
      if (!co_await sleepFor(fault->delay, req.connection))
        co_return response;
      if (!fault->errorCode.empty())
        response = errorResponse(fault->errorCode, "Injected fault");
      response.cutShort = fault->cutShort;
    }
    co_return response;
  }

  void add(std::string method, std::string path, Work work,
           std::function<std::string(const HttpRequest &)> body) {
    routes.push_back({std::move(method), std::move(path), false, work,
                      [body = std::move(body)](const HttpRequest &req) {
                        return answer(req, [&] { return body(req); });
                      }});
  }

  WatchPlan planWatch(const HttpRequest &req);
  std::string watchAnswer(const WatchPlan &plan, const std::unordered_set<std::string> *only,
                          bool *changed);
  asio::awaitable<HttpResponse> watch(const HttpRequest &req, Serving &serving);
  HttpResponse action(const HttpRequest &req);
  HttpResponse download(const HttpRequest &req);
  void routeAccounts();
  // The account with its first session, and the sample project when the options ask for it, in
  // one transaction: the account never goes without its sample, and a sign-up retried finds the
  // address taken and adds no second one.
  Map signUp(const Accounts::NewAccount &account);
  void routeDocuments();
  void routeFunctionsAndStorage();
};

Map CloudServer::State::signUp(const Accounts::NewAccount &account) {
  if (!options.sampleProject)
    return documents.transact(
        [&](DocumentTransaction &) { return accounts.createAccount(account); });
  const FileStorage::Blob plan = files.writeBlob(SampleProject::plan()); // before the lock
  bool added = false;
  try {
    Map session = documents.transact([&](DocumentTransaction &txn) {
      Map created = accounts.createAccount(account);
      added = SampleProject::add(txn, files, toStd(readText(created["user"], "uid")), plan,
                                 options.clock());
      return created;
    });
    if (!added)
      files.removeFiles({plan.file});
    return session;
  } catch (...) {
    files.removeFiles({plan.file});
    throw;
  }
}

void CloudServer::State::routeAccounts() {
  add("POST", "/v1/accounts/signUp", Work::hashing, [this](const HttpRequest &req) {
    const Map body = jsonBody(req);
    const auto name = readOptionalText(body, "displayName");
    return signUp(accounts.prepareSignUp(
                      requiredText(body, "email"), requiredText(body, "password"),
                      name ? std::optional<std::string>(toStd(*name)) : std::nullopt))
        .dump();
  });
  add("POST", "/v1/accounts/signIn", Work::hashing, [this](const HttpRequest &req) {
    const Map body = jsonBody(req);
    return accounts.signIn(requiredText(body, "email"), requiredText(body, "password")).dump();
  });
  add("POST", "/v1/accounts/refresh", Work::store, [this](const HttpRequest &req) {
    return accounts.refresh(requiredText(jsonBody(req), "refreshToken")).dump();
  });
  add("GET", "/v1/accounts/me", Work::store,
      [this](const HttpRequest &req) { return accounts.reload(requireCaller(req)).dump(); });
  add("POST", "/v1/accounts/sendEmailVerification", Work::store, [this](const HttpRequest &req) {
    accounts.sendEmailVerification(requireCaller(req), baseUrl());
    return std::string("{}");
  });
  add("POST", "/v1/accounts/sendPasswordReset", Work::store, [this](const HttpRequest &req) {
    accounts.sendPasswordReset(requiredText(jsonBody(req), "email"), baseUrl());
    return std::string("{}");
  });
  add("POST", "/v1/accounts/verifyEmail", Work::store, [this](const HttpRequest &req) {
    accounts.verifyEmail(requiredText(jsonBody(req), "code"));
    return std::string("{}");
  });
  add("POST", "/v1/accounts/resetPassword", Work::hashing, [this](const HttpRequest &req) {
    const Map body = jsonBody(req);
    accounts.resetPassword(requiredText(body, "code"), requiredText(body, "newPassword"));
    return std::string("{}");
  });
  add("POST", "/v1/accounts/delete", Work::store, [this](const HttpRequest &req) {
    // The account, its documents and its files go in one transaction.
    std::vector<std::filesystem::path> files;
    documents.transact([&](DocumentTransaction &txn) {
      const std::string uid = accounts.deleteAccount(bearerToken(req));
      txn.removeTree(DocumentPath::document("users/" + uid));
      files = this->files.forgetObjectsOf(uid);
    });
    this->files.removeFiles(files);
    return std::string("{}");
  });
  add("POST", "/v1/accounts/signOut", Work::store, [this](const HttpRequest &req) {
    requireCaller(req);
    accounts.signOut(bearerToken(req));
    return std::string("{}");
  });
  // The links of the mails, for a person with a browser.
  for (const char *method : {"GET", "POST"})
    routes.push_back({method, "/v1/accounts/action", false, Work::hashing,
                      [this](const HttpRequest &req) { return action(req); }});
}

HttpResponse CloudServer::State::action(const HttpRequest &req) {
  const std::string mode = optionalParam(req, "mode");
  const std::string code = optionalParam(req, "code");
  const auto html = [](int status, const std::string &title, const std::string &content) {
    return HttpResponse{status, "text/html", htmlPage(title, content), {}};
  };
  try {
    if (!isTokenText(code))
      throw CloudError("invalid-action-code", "The link is invalid.");
    if (mode == "verifyEmail") {
      accounts.verifyEmail(code);
      return html(200, "Email verified", "<p>You can return to Tavrin.</p>");
    }
    // A link used or expired says so when it is opened, not only once a password was typed.
    if (mode == "resetPassword" && req.method == "GET" && !accounts.resetCodeUsable(code))
      throw CloudError("invalid-action-code", "The link is invalid, expired or already used.");
    if (mode == "resetPassword" && req.method == "GET")
      return html(200, "Reset your password",
                  "<form method=\"post\" action=\"/v1/accounts/action?mode=resetPassword&code=" +
                      code +
                      "\"><input type=\"password\" name=\"newPassword\" minlength=\"6\" "
                      "required> <button type=\"submit\">Save</button></form>");
    if (mode == "resetPassword") {
      std::string password;
      for (const auto &[key, value] : formItems(req.body))
        if (key == "newPassword")
          password = value;
      accounts.resetPassword(code, password);
      return html(200, "Password changed", "<p>Sign in to Tavrin with it.</p>");
    }
    throw CloudError("invalid-argument", "Unknown action.");
  } catch (const CloudError &e) {
    return html(400, "Something went wrong",
                std::string("<p>") +
                    (e.code() == "weak-password"
                         ? "The password is too short."
                         : "The link is invalid, expired or already used.") +
                    "</p>");
  }
}

void CloudServer::State::routeDocuments() {
  add("GET", "/v1/documents", Work::store, [this](const HttpRequest &req) {
    const auto path = DocumentPath::document(param(req, "path"));
    checkAccess(path, caller(req), DocumentAccess::read);
    return documents.get(path).toMap().dump();
  });
  add("POST", "/v1/commit", Work::store, [this](const HttpRequest &req) {
    const Map body = jsonBody(req);
    const auto uid = caller(req);
    std::vector<DocumentWrite> writes;
    std::vector<ReadCheck> reads;
    if (const Map *list = valueAt(body, "writes"); list && list->is_array())
      for (const Map &write : *list)
        writes.push_back(parseWrite(write));
    else
      throw CloudError("invalid-argument", "\"writes\" must be a list");
    if (const Map *list = valueAt(body, "reads")) {
      if (!list->is_array())
        throw CloudError("invalid-argument", "\"reads\" must be a list");
      for (const Map &read : *list)
        reads.push_back(
            {DocumentPath::document(requiredText(read, "path")), readInt(read, "revision")});
    }
    std::optional<std::string> commitId;
    if (const Map *id = valueAt(body, "commitId")) {
      if (!id->is_string() || id->get_ref<const std::string &>().empty() ||
          id->get_ref<const std::string &>().size() > 100)
        throw CloudError("invalid-argument", "\"commitId\" must be text of 1 to 100 characters");
      commitId = id->get<std::string>();
    }
    const auto revisions = documents.commit(writes, reads, Caller{uid}, commitId);
    Map results = Map::array();
    for (size_t i = 0; i < writes.size(); ++i) {
      Map result = Map::object();
      result["path"] = writes[i].path.text();
      result["revision"] = revisions[i];
      results.push_back(std::move(result));
    }
    Map out = Map::object();
    out["results"] = std::move(results);
    return out.dump();
  });
  add("POST", "/v1/query", Work::query, [this](const HttpRequest &req) {
    const DocumentQuery query = parseQuery(jsonBody(req));
    checkAccess(query.collection, caller(req), DocumentAccess::read);
    return documents.query(query);
  });
}

// GET: one document, `path` and `revision` in the query. POST: several, as
// {"documents": [{"path", "revision"}], "timeoutMs"}.
WatchPlan CloudServer::State::planWatch(const HttpRequest &req) {
  WatchPlan plan;
  const auto uid = caller(req);
  const auto cover = [&](const std::string &text, int64_t revision) {
    auto path = DocumentPath::document(text);
    checkAccess(path, uid, DocumentAccess::read);
    plan.paths.push_back(path.text());
    plan.documents.emplace_back(std::move(path), revision);
  };
  if (req.method == "GET") {
    cover(param(req, "path"), integerParam(req, "revision", -1));
    plan.timeout = watchTimeout(integerParam(req, "timeoutMs", kDefaultWatchMs));
    return plan;
  }
  plan.multiplexed = true;
  const Map body = jsonBody(req);
  const Map *list = valueAt(body, "documents");
  if (!list || !list->is_array() || list->empty() || list->size() > kMaxWatchedDocuments)
    throw CloudError("invalid-argument", "\"documents\" must list 1 to 1000 documents");
  for (const Map &entry : *list) {
    if (!entry.is_object())
      throw CloudError("invalid-argument", "every watched document must be an object");
    // One refused document does not end the watch of the others.
    try {
      cover(requiredText(entry, "path"), readInt(entry, "revision"));
    } catch (const CloudError &e) {
      if (e.code() == "invalid-argument")
        throw;
      Map refusal = Map::object();
      refusal["path"] = entry["path"];
      refusal["error"] = {{"code", e.code()}, {"message", e.what()}};
      plan.refused.push_back(std::move(refusal));
    }
  }
  plan.timeout = watchTimeout(readOptionalInt(body, "timeoutMs").value_or(kDefaultWatchMs));
  return plan;
}

// The single form answers the snapshot; the multiplexed one the snapshots that changed and the
// documents it refused. The multiplexed form reads only the documents in `only`, when given.
std::string CloudServer::State::watchAnswer(const WatchPlan &plan,
                                            const std::unordered_set<std::string> *only,
                                            bool *changed) {
  ++watchReads;
  if (!plan.multiplexed) {
    const auto &[path, revision] = plan.documents.front();
    const DocumentSnapshot snapshot = documents.get(path);
    ++watchedDocumentReads;
    *changed = snapshot.revision != revision;
    return snapshot.toMap().dump();
  }
  Map list = Map::array();
  for (const auto &[path, revision] : plan.documents) {
    if (only && !only->contains(path.text()))
      continue;
    const DocumentSnapshot snapshot = documents.get(path);
    ++watchedDocumentReads;
    if (snapshot.revision != revision)
      list.push_back(snapshot.toMap());
  }
  *changed = !list.empty() || !plan.refused.empty();
  Map out = Map::object();
  out["documents"] = std::move(list);
  out["refused"] = plan.refused;
  return out.dump();
}

asio::awaitable<HttpResponse> CloudServer::State::watch(const HttpRequest &req,
                                                        Serving &serving) {
  // Watches have threads of their own: however many a write wakes, reads and commits of others
  // never wait behind them for a thread.
  WatchPlan plan;
  HttpResponse response = co_await onPool(watches, [&] {
    giveWayToWrites();
    return answer(req, [&] {
      plan = planWatch(req);
      return std::string();
    });
  });
  if (response.status != 200)
    co_return response;
  const auto deadline = std::chrono::steady_clock::now() + plan.timeout;
  WatchHub::Waiter waiter(serving.hub, plan.paths, deadline);
  // The first read looks at every document; each later one only at those written since the
  // read before, as the others still have the revisions the client has.
  std::optional<std::unordered_set<std::string>> written;
  while (true) {
    bool changed = false;
    response = co_await onPool(watches, [&] {
      giveWayToWrites();
      return answer(req,
                    [&] { return watchAnswer(plan, written ? &*written : nullptr, &changed); });
    });
    if (response.status != 200 || changed || serving.hub.released() ||
        std::chrono::steady_clock::now() >= deadline)
      co_return response;
    // A write of these documents heard while they were read is looked at again at once.
    if (!co_await waiter.wait(*req.connection))
      co_return errorResponse("cancelled", "The client left");
    written = waiter.rewind();
  }
}

void CloudServer::State::routeFunctionsAndStorage() {
  routes.push_back({"POST", "/v1/functions/", true, Work::store, [this](const HttpRequest &req) {
                      const std::string name = req.path.substr(std::strlen("/v1/functions/"));
                      if (!VersionedFunctions::serves(name))
                        return errorResponse("not-found", "No function named " + name);
                      return answer(req, [&] {
                        const std::string uid = requireCaller(req);
                        Map body = jsonBody(req);
                        // Moved into the call, which stores the measurements it holds.
                        const auto data = body.find("data");
                        const bool given = data != body.end() && !data->is_null();
                        return R"({"result":)" +
                               functions.call(name, uid, given ? std::move(*data) : Map::object()) +
                               "}";
                      });
                    }});
  add("POST", kUploadPath, Work::store, [this](const HttpRequest &req) {
    const std::string type = req.header("Content-Type");
    return files
        .upload(requireCaller(req), param(req, "name"),
                type.empty() ? "application/octet-stream" : type, req.body, baseUrl())
        .dump();
  });
  routes.push_back({"GET", "/v1/storage/download", false, Work::store,
                    [this](const HttpRequest &req) { return download(req); }});
}

HttpResponse CloudServer::State::download(const HttpRequest &req) {
  const auto object = files.open(optionalParam(req, "name"), optionalParam(req, "token"));
  if (!object || !std::filesystem::is_regular_file(object->file))
    return errorResponse("not-found", "No such object");
  // Sent from the file as it is read, never held whole. Whatever type the uploader claimed, a
  // browser following the link saves the bytes and never renders them as a page of this server.
  return {200,
          "application/octet-stream",
          {},
          {{"Content-Disposition", "attachment"}, {"X-Content-Type-Options", "nosniff"}},
          object->file};
}

CloudServer::CloudServer(CloudServerOptions options)
    : m_options(std::move(options)), m_state(std::make_unique<State>(m_options)) {
  // Requests build and drop whole documents; handing that memory back to the system after each
  // one (and faulting it in again) costs more than the request itself.
  constexpr int kTrimThreshold = 64 << 20;
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

CloudServer::~CloudServer() { stop(); }

void CloudServer::listen() {
  auto &state = *m_state;
  {
    std::lock_guard lock(state.servingMutex);
    state.serving = std::make_unique<State::Serving>(state);
  }
  try {
    m_port = state.serving->front.start(m_options.bindAddress, m_port);
  } catch (const std::exception &e) {
    std::lock_guard lock(state.servingMutex);
    state.serving.reset();
    throw std::runtime_error("cannot listen on " + m_options.bindAddress + ":" +
                             std::to_string(m_port) + ": " + e.what());
  }
  state.port = m_port;
}

int CloudServer::start() {
  if (m_state->serving)
    return m_port;
  m_port = m_options.port;
  listen();
  return m_port;
}

void CloudServer::stop() {
  auto &state = *m_state;
  if (!state.serving)
    return;
  state.serving->front.stop();
  std::lock_guard lock(state.servingMutex);
  state.serving.reset();
}

std::string CloudServer::baseUrl() const { return m_state->baseUrl(); }

DocumentStore &CloudServer::documents() { return m_state->documents; }

void CloudServer::purgeExpired() { m_state->purgeExpired(); }

uint64_t CloudServer::watchReads() const { return m_state->watchReads; }

uint64_t CloudServer::watchedDocumentReads() const { return m_state->watchedDocumentReads; }

void CloudServer::setRefuseConnections(bool refuse) {
  if (refuse) {
    const int port = m_port;
    stop();
    m_port = port;
  } else if (!m_state->serving) {
    listen();
  }
}

void CloudServer::setRefuseCommits(bool refuse) { m_state->refuseCommits = refuse; }

void CloudServer::injectFault(FaultRule rule) {
  std::lock_guard lock(m_state->hookMutex);
  m_state->faults.push_back(std::move(rule));
}

void CloudServer::countRequests(std::string pathPrefix) {
  std::lock_guard lock(m_state->hookMutex);
  for (auto &[prefix, count] : m_state->counted)
    if (prefix == pathPrefix) {
      count = 0;
      return;
    }
  m_state->counted.emplace_back(std::move(pathPrefix), 0);
}

uint64_t CloudServer::countedRequests(const std::string &pathPrefix) const {
  std::lock_guard lock(m_state->hookMutex);
  for (const auto &[prefix, count] : m_state->counted)
    if (prefix == pathPrefix)
      return count;
  return 0;
}

void CloudServer::clearFaults() {
  std::lock_guard lock(m_state->hookMutex);
  m_state->faults.clear();
}

} // namespace tavrin
