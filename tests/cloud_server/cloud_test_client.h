// A running cloud server in a temporary folder and a small HTTP client that speaks its API.
#pragma once

#include "cloud_server/cloud_server.h"
#include "cloud_server/document_store.h"
#include "support/json_map.h"

#include <QTemporaryDir>

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>

namespace tavrin::test {

struct Reply {
  int status = 0; // 0: no answer (connection failed)
  Map body;
  std::string raw;

  // Empty for a success, which lets a table of cases use "" for "allowed". It is also empty when
  // no answer came or the body was not JSON, so the status has to be checked to tell these apart.
  std::string code() const {
    return body.is_object() && body.contains("error") ? body["error"].value("code", "") : "";
  }
};

struct Session {
  std::string uid, idToken, refreshToken;
};

class CloudFixture {
public:
  explicit CloudFixture(Accounts::Clock clock = [] { return DateTime::now(); },
                        const std::function<void(CloudServerOptions &)> &configure = {});

  // Reaches the server in process, past HTTP and its access rules, to seed documents or read
  // counters.
  CloudServer &server() { return *m_server; }
  std::string dataDir() const { return m_dir.path().toStdString(); }

  Reply send(const std::string &method, const std::string &target, const std::string &body,
             const std::string &token = {}, const std::string &contentType = "application/json");
  Reply post(const std::string &target, const Map &body, const std::string &token = {}) {
    return send("POST", target, body.dump(), token);
  }
  Reply get(const std::string &target, const std::string &token = {}) {
    return send("GET", target, "", token);
  }

  Session signUp(const std::string &email, const std::string &password = "secret1");
  // The function's "result" map; fails the test on an error answer.
  Reply call(const std::string &function, const Map &data, const Session &who) {
    Map body = Map::object();
    body["data"] = data;
    // The caller gets the whole Reply, error answers included, and checks the status itself.
    return post("/v1/functions/" + function, body, who.idToken);
  }
  Reply commit(const Map &writes, const Session &who, const Map &reads = Map());
  Reply set(const std::string &path, const Map &data, const Session &who, bool merge = false);
  Reply read(const std::string &path, const Session &who);

private:
  // Declared before the server so that it is destroyed after it: the folder is removed only once
  // the server that uses it is gone.
  QTemporaryDir m_dir;
  std::unique_ptr<CloudServer> m_server;
};

Map parse(const char *json);

} // namespace tavrin::test
