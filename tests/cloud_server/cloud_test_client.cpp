/*
 * Starts a CloudServer in process and speaks to it over real HTTP on the loopback address. The
 * helpers build the JSON bodies and all end in send, which turns the answer into a Reply. signUp
 * yields a Session, whose idToken the later calls pass on as the bearer token. send opens a client
 * of its own for each call, so threads of one test share no connection.
 */
#include "cloud_test_client.h"

#include "support/uri_encoding.h"

#include <gtest/gtest.h>

namespace tavrin::test {

Map parse(const char *json) { return parseMap(json); }

CloudFixture::CloudFixture(Accounts::Clock clock,
                           const std::function<void(CloudServerOptions &)> &configure) {
  CloudServerOptions options;
  options.dataDirectory = m_dir.path().toStdString();
  options.passwordCost = PasswordCost::minimum();
  options.clock = std::move(clock);
  // Runs after the defaults are filled in and before the server is built, so a test can override
  // any of them.
  if (configure)
    configure(options);
  m_server = std::make_unique<CloudServer>(options);
  m_server->start();
}

Reply CloudFixture::send(const std::string &method, const std::string &target,
                         const std::string &body, const std::string &token,
                         const std::string &contentType) {
  httplib::Client client("127.0.0.1", m_server->port());
  // A watch keeps its request open until something changes or its time-out passes, so the client
  // has to be more patient than the longest watch a test starts.
  client.set_read_timeout(std::chrono::seconds(70));
  httplib::Headers headers;
  if (!token.empty())
    headers.emplace("Authorization", "Bearer " + token);
  httplib::Result result = method == "GET"
                               ? client.Get(target.c_str(), headers)
                               : client.Post(target.c_str(), headers, body, contentType.c_str());
  Reply reply;
  if (!result)
    return reply;
  reply.status = result->status;
  reply.raw = result->body;
  // An answer that does not parse leaves `body` null, while the status and the raw text stay
  // available for a failure message.
  try {
    reply.body = parseMap(result->body);
  } catch (const std::exception &) {
  }
  return reply;
}

Session CloudFixture::signUp(const std::string &email, const std::string &password) {
  Map body = Map::object();
  body["email"] = email;
  body["password"] = password;
  const Reply reply = post("/v1/accounts/signUp", body);
  EXPECT_EQ(reply.status, 200) << reply.raw;
  return {reply.body["user"]["uid"], reply.body["idToken"], reply.body["refreshToken"]};
}

Reply CloudFixture::commit(const Map &writes, const Session &who, const Map &reads) {
  Map body = Map::object();
  body["writes"] = writes;
  // A null `reads` is left out of the request, which makes it a plain commit without checks on
  // earlier reads.
  if (!reads.is_null())
    body["reads"] = reads;
  return post("/v1/commit", body, who.idToken);
}

Reply CloudFixture::set(const std::string &path, const Map &data, const Session &who, bool merge) {
  Map write = Map::object();
  write["op"] = "set";
  write["path"] = path;
  write["data"] = data;
  write["merge"] = merge;
  return commit(Map::array({write}), who);
}

Reply CloudFixture::read(const std::string &path, const Session &who) {
  return get("/v1/documents?path=" + encodeUriComponent(QString::fromStdString(path)).toStdString(),
             who.idToken);
}

} // namespace tavrin::test
