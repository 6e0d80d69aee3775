#include "cloud_server/cloud_server.h"

#include "cloud_server/cloud_error.h"
#include "cloud_server/document_store.h"
#include "cloud_server/file_storage.h"
#include "cloud_server/versioned_functions.h"
#include "support/map_read.h"

#include <QDebug>

#include <httplib.h>

#include <malloc.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace tavrin {

namespace {

constexpr size_t kMaxJsonBody = 8u << 20;
constexpr size_t kMaxUpload = 256u << 20;
constexpr size_t kServerThreads = 64;
constexpr int64_t kDefaultWatchMs = 25000;
constexpr int64_t kMaxWatchMs = 60000;
constexpr const char *kJson = "application/json";

void sendError(httplib::Response &res, const std::string &code, const std::string &message,
               int status = 0) {
  Map body = Map::object();
  body["error"] = Map::object();
  body["error"]["code"] = code;
  body["error"]["message"] = message;
  res.status = status ? status : httpStatusForCode(code);
  res.set_content(body.dump(), kJson);
}

// Runs a JSON endpoint: its answer or the error body of its failure.
template <typename F> void respond(const httplib::Request &req, httplib::Response &res, F &&body) {
  if (req.body.size() > kMaxJsonBody && req.path != "/v1/storage/upload")
    return sendError(res, "invalid-argument", "Request body too large", 413);
  try {
    res.set_content(body(), kJson);
    res.status = 200;
  } catch (const CloudError &e) {
    sendError(res, e.code(), e.what());
  } catch (const TypeError &e) {
    sendError(res, "invalid-argument", e.what());
  } catch (const nlohmann::json::exception &e) {
    sendError(res, "invalid-argument", std::string("Malformed request: ") + e.what());
  } catch (const std::invalid_argument &e) {
    sendError(res, "invalid-argument", e.what());
  } catch (const std::exception &e) {
    qWarning().noquote() << "[tavrin-cloud] internal error on" << QString::fromStdString(req.path)
                         << ":" << e.what();
    sendError(res, "internal", "Internal error");
  }
}

Map jsonBody(const httplib::Request &req) {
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

std::string param(const httplib::Request &req, const char *key) {
  if (!req.has_param(key))
    throw CloudError("invalid-argument", std::string("The parameter \"") + key + "\" is missing");
  return req.get_param_value(key);
}

int64_t integerParam(const httplib::Request &req, const char *key, int64_t fallback) {
  if (!req.has_param(key))
    return fallback;
  const std::string text = req.get_param_value(key);
  size_t used = 0;
  try {
    const int64_t value = std::stoll(text, &used);
    if (used == text.size())
      return value;
  } catch (const std::exception &) {
  }
  throw CloudError("invalid-argument",
                   std::string("The parameter \"") + key + "\" must be an integer");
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
    if (!where->is_array())
      throw CloudError("invalid-argument", "\"where\" must be a list");
    for (const Map &filter : *where) {
      if (!filter.is_object() || readText(filter, "op") != "==")
        throw CloudError("invalid-argument", "only equality filters (\"op\": \"==\") are served");
      const Map *value = valueAt(filter, "value");
      query.where.push_back({requiredText(filter, "field"), value ? *value : Map()});
    }
  }
  if (const Map *orderBy = valueAt(body, "orderBy")) {
    if (!orderBy->is_array())
      throw CloudError("invalid-argument", "\"orderBy\" must be a list");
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

} // namespace

struct CloudServer::State {
  explicit State(const CloudServerOptions &options)
      : db((std::filesystem::create_directories(options.dataDirectory),
            options.dataDirectory / "cloud.sqlite")),
        mail(options.dataDirectory / "mail"), documents(db),
        accounts(db, mail, options.passwordCost, options.clock),
        files(db, options.dataDirectory / "storage"), functions(documents) {}

  CloudDatabase db;
  MailDrop mail;
  DocumentStore documents;
  Accounts accounts;
  FileStorage files;
  VersionedFunctions functions;

  std::unique_ptr<httplib::Server> http;
  std::thread listener;
  std::mutex faultMutex;
  std::vector<FaultRule> faults;

  std::string bindAddress;
  int port = 0;

  std::string baseUrl(const httplib::Request &req) const {
    const std::string host = req.get_header_value("Host");
    const bool plain = !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
    return "http://" + (plain ? host : bindAddress + ":" + std::to_string(port));
  }

  std::string bearerToken(const httplib::Request &req) const {
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
      throw CloudError("unauthenticated", "Sign in first.");
    return header.substr(prefix.size());
  }

  // The signed-in caller, none without an Authorization header; a bad token is an error.
  std::optional<std::string> caller(const httplib::Request &req) {
    if (!req.has_header("Authorization"))
      return std::nullopt;
    auto uid = accounts.uidForToken(bearerToken(req));
    if (!uid)
      throw CloudError("unauthenticated", "The token is invalid or expired.");
    return uid;
  }

  std::string requireCaller(const httplib::Request &req) {
    auto uid = caller(req);
    if (!uid)
      throw CloudError("unauthenticated", "Sign in first.");
    return *uid;
  }

  // The first rule that hits the request, counting the hit, after its delay.
  std::optional<FaultRule> takeFault(const httplib::Request &req, bool afterServing) {
    std::optional<FaultRule> hit;
    {
      std::lock_guard lock(faultMutex);
      for (auto &rule : faults) {
        if (rule.times == 0 || rule.afterServing != afterServing ||
            req.path.compare(0, rule.pathPrefix.size(), rule.pathPrefix) != 0)
          continue;
        if (rule.times > 0)
          --rule.times;
        hit = rule;
        break;
      }
    }
    if (hit)
      std::this_thread::sleep_for(hit->delay);
    return hit;
  }

  httplib::Server::HandlerResponse applyFaults(const httplib::Request &req,
                                               httplib::Response &res) {
    const auto hit = takeFault(req, false);
    if (!hit || hit->errorCode.empty())
      return httplib::Server::HandlerResponse::Unhandled;
    sendError(res, hit->errorCode, "Injected fault");
    return httplib::Server::HandlerResponse::Handled;
  }

  void replaceAnswer(const httplib::Request &req, httplib::Response &res) {
    const auto hit = takeFault(req, true);
    if (hit && !hit->errorCode.empty())
      sendError(res, hit->errorCode, "Injected fault");
  }

  void routeAccounts(httplib::Server &http);
  void routeDocuments(httplib::Server &http);
  void routeFunctionsAndStorage(httplib::Server &http);
  std::unique_ptr<httplib::Server> build();
};

void CloudServer::State::routeAccounts(httplib::Server &server) {
  server.Post("/v1/accounts/signUp", [this](const auto &req, auto &res) {
    respond(req, res, [&] {
      const Map body = jsonBody(req);
      const auto name = readOptionalText(body, "displayName");
      return accounts
          .signUp(requiredText(body, "email"), requiredText(body, "password"),
                  name ? std::optional<std::string>(toStd(*name)) : std::nullopt)
          .dump();
    });
  });
  server.Post("/v1/accounts/signIn", [this](const auto &req, auto &res) {
    respond(req, res, [&] {
      const Map body = jsonBody(req);
      return accounts.signIn(requiredText(body, "email"), requiredText(body, "password")).dump();
    });
  });
  server.Post("/v1/accounts/refresh", [this](const auto &req, auto &res) {
    respond(req, res,
            [&] { return accounts.refresh(requiredText(jsonBody(req), "refreshToken")).dump(); });
  });
  server.Get("/v1/accounts/me", [this](const auto &req, auto &res) {
    respond(req, res, [&] { return accounts.reload(requireCaller(req)).dump(); });
  });
  server.Post("/v1/accounts/sendEmailVerification", [this](const auto &req, auto &res) {
    respond(req, res, [&] {
      accounts.sendEmailVerification(requireCaller(req), baseUrl(req));
      return std::string("{}");
    });
  });
  server.Post("/v1/accounts/sendPasswordReset", [this](const auto &req, auto &res) {
    respond(req, res, [&] {
      accounts.sendPasswordReset(requiredText(jsonBody(req), "email"), baseUrl(req));
      return std::string("{}");
    });
  });
  server.Post("/v1/accounts/verifyEmail", [this](const auto &req, auto &res) {
    respond(req, res, [&] {
      accounts.verifyEmail(requiredText(jsonBody(req), "code"));
      return std::string("{}");
    });
  });
  server.Post("/v1/accounts/resetPassword", [this](const auto &req, auto &res) {
    respond(req, res, [&] {
      const Map body = jsonBody(req);
      accounts.resetPassword(requiredText(body, "code"), requiredText(body, "newPassword"));
      return std::string("{}");
    });
  });
  server.Post("/v1/accounts/delete", [this](const auto &req, auto &res) {
    respond(req, res, [&] {
      accounts.deleteAccount(bearerToken(req));
      return std::string("{}");
    });
  });
  server.Post("/v1/accounts/signOut", [this](const auto &req, auto &res) {
    respond(req, res, [&] {
      requireCaller(req);
      accounts.signOut(bearerToken(req));
      return std::string("{}");
    });
  });
  // The links of the mails, for a person with a browser.
  const auto action = [this](const httplib::Request &req, httplib::Response &res) {
    const std::string mode = req.get_param_value("mode");
    const std::string code = req.get_param_value("code");
    try {
      if (!isTokenText(code))
        throw CloudError("invalid-action-code", "The link is invalid.");
      if (mode == "verifyEmail") {
        accounts.verifyEmail(code);
        res.set_content(htmlPage("Email verified", "<p>You can return to Tavrin.</p>"),
                        "text/html");
      } else if (mode == "resetPassword" && req.method == "GET") {
        res.set_content(
            htmlPage("Reset your password",
                     "<form method=\"post\" action=\"/v1/accounts/action?mode=resetPassword&code=" +
                         code +
                         "\"><input type=\"password\" name=\"newPassword\" minlength=\"6\" "
                         "required> <button type=\"submit\">Save</button></form>"),
            "text/html");
      } else if (mode == "resetPassword") {
        accounts.resetPassword(code, req.get_param_value("newPassword"));
        res.set_content(htmlPage("Password changed", "<p>Sign in to Tavrin with it.</p>"),
                        "text/html");
      } else {
        throw CloudError("invalid-argument", "Unknown action.");
      }
    } catch (const CloudError &e) {
      res.status = 400;
      res.set_content(htmlPage("Something went wrong",
                               std::string("<p>") +
                                   (e.code() == "weak-password" ? "The password is too short."
                                                                : "The link is invalid, expired "
                                                                  "or already used.") +
                                   "</p>"),
                      "text/html");
    }
  };
  server.Get("/v1/accounts/action", action);
  server.Post("/v1/accounts/action", action);
}

void CloudServer::State::routeDocuments(httplib::Server &server) {
  server.Get("/v1/documents", [this](const auto &req, auto &res) {
    respond(req, res, [&] {
      const auto path = DocumentPath::document(param(req, "path"));
      checkAccess(path, caller(req), DocumentAccess::read);
      return documents.get(path).toMap().dump();
    });
  });
  server.Post("/v1/commit", [this](const auto &req, auto &res) {
    respond(req, res, [&] {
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
  });
  server.Post("/v1/query", [this](const auto &req, auto &res) {
    respond(req, res, [&] {
      const DocumentQuery query = parseQuery(jsonBody(req));
      checkAccess(query.collection, caller(req), DocumentAccess::read);
      Map list = Map::array();
      for (const auto &snapshot : documents.query(query))
        list.push_back(snapshot.toMap());
      Map out = Map::object();
      out["documents"] = std::move(list);
      return out.dump();
    });
  });
  server.Get("/v1/watch", [this](const auto &req, auto &res) {
    respond(req, res, [&] {
      const auto path = DocumentPath::document(param(req, "path"));
      checkAccess(path, caller(req), DocumentAccess::read);
      const int64_t timeout = integerParam(req, "timeoutMs", kDefaultWatchMs);
      if (timeout < 0 || timeout > kMaxWatchMs)
        throw CloudError("invalid-argument", "timeoutMs must lie between 0 and 60000");
      return documents
          .watch(path, integerParam(req, "revision", -1), std::chrono::milliseconds(timeout))
          .toMap()
          .dump();
    });
  });
}

void CloudServer::State::routeFunctionsAndStorage(httplib::Server &server) {
  server.Post(R"(/v1/functions/([A-Za-z0-9_]+))", [this](const auto &req, auto &res) {
    respond(req, res, [&] {
      const std::string uid = requireCaller(req);
      const std::string name = req.matches[1];
      if (!VersionedFunctions::serves(name))
        throw CloudError("not-found", "No function named " + name);
      const Map body = jsonBody(req);
      const Map *data = valueAt(body, "data");
      return R"({"result":)" + functions.call(name, uid, data ? *data : Map::object()) + "}";
    });
  });
  server.Post("/v1/storage/upload", [this](const auto &req, auto &res) {
    respond(req, res, [&] {
      const std::string type = req.get_header_value("Content-Type");
      return files
          .upload(requireCaller(req), param(req, "name"),
                  type.empty() ? "application/octet-stream" : type, req.body, baseUrl(req))
          .dump();
    });
  });
  server.Get("/v1/storage/download", [this](const auto &req, auto &res) {
    const auto object = files.open(req.get_param_value("name"), req.get_param_value("token"));
    std::ifstream in(object ? object->file : std::filesystem::path(), std::ios::binary);
    if (!object || !in)
      return sendError(res, "not-found", "No such object");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    res.set_content(bytes.str(), object->contentType.c_str());
  });
}

std::unique_ptr<httplib::Server> CloudServer::State::build() {
  auto server = std::make_unique<httplib::Server>();
  server->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  server->set_payload_max_length(kMaxUpload);
  // Answers go out in pieces; without this, delayed acknowledgements stall each round trip.
  server->set_tcp_nodelay(true);
  server->set_pre_routing_handler(
      [this](const auto &req, auto &res) { return applyFaults(req, res); });
  server->set_post_routing_handler([this](const auto &req, auto &res) { replaceAnswer(req, res); });
  // Faults the endpoints do not answer themselves never show their text to the client.
  server->set_exception_handler(
      [](const httplib::Request &req, httplib::Response &res, std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception &e) {
          qWarning().noquote() << "[tavrin-cloud] internal error on"
                               << QString::fromStdString(req.path) << ":" << e.what();
        } catch (...) {
        }
        sendError(res, "internal", "Internal error");
      });
  server->set_error_handler([](const httplib::Request &, httplib::Response &res) {
    if (!res.body.empty())
      return;
    if (res.status == 413)
      sendError(res, "invalid-argument", "Request body too large", 413);
    else if (res.status == 404)
      sendError(res, "not-found", "No such endpoint");
    else if (res.status < 500)
      sendError(res, "invalid-argument", "Bad request", res.status);
    else
      sendError(res, "internal", "Internal error", res.status);
  });
  routeAccounts(*server);
  routeDocuments(*server);
  routeFunctionsAndStorage(*server);
  return server;
}

CloudServer::CloudServer(CloudServerOptions options)
    : m_options(std::move(options)), m_state(std::make_unique<State>(m_options)) {
  m_state->bindAddress = m_options.bindAddress;
  // Requests build and drop whole documents; handing that memory back to the system after each
  // one (and faulting it in again) costs more than the request itself.
  constexpr int kTrimThreshold = 64 << 20;
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

CloudServer::~CloudServer() { stop(); }

void CloudServer::listen() {
  auto &state = *m_state;
  state.http = state.build();
  if (m_port == 0) {
    m_port = state.http->bind_to_any_port(m_options.bindAddress);
    if (m_port < 0)
      m_port = 0;
  } else if (!state.http->bind_to_port(m_options.bindAddress, m_port)) {
    m_port = 0;
  }
  if (m_port == 0) {
    state.http.reset();
    throw std::runtime_error("cannot listen on " + m_options.bindAddress + ":" +
                             std::to_string(m_options.port));
  }
  state.port = m_port;
  state.listener = std::thread([server = state.http.get()] { server->listen_after_bind(); });
  // stop() only takes effect once the accept loop runs.
  while (!state.http->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int CloudServer::start() {
  if (m_state->http)
    return m_port;
  m_port = m_options.port;
  listen();
  return m_port;
}

void CloudServer::stop() {
  auto &state = *m_state;
  if (!state.http)
    return;
  state.documents.releaseWatches();
  state.http->stop();
  if (state.listener.joinable())
    state.listener.join();
  state.http.reset();
}

std::string CloudServer::baseUrl() const {
  return "http://" + m_options.bindAddress + ":" + std::to_string(m_port);
}

DocumentStore &CloudServer::documents() { return m_state->documents; }

void CloudServer::setRefuseConnections(bool refuse) {
  if (refuse) {
    const int port = m_port;
    stop();
    m_port = port;
  } else if (!m_state->http) {
    listen();
  }
}

void CloudServer::injectFault(FaultRule rule) {
  std::lock_guard lock(m_state->faultMutex);
  m_state->faults.push_back(std::move(rule));
}

void CloudServer::clearFaults() {
  std::lock_guard lock(m_state->faultMutex);
  m_state->faults.clear();
}

} // namespace tavrin
