// The HTTP/1.1 front of the back end: one event-loop thread accepts connections and reads
// requests within bounded time, size and connection counts, and hands each request to a
// coroutine. Past a limit a client gets a clear answer (413, 429), never a reset.
#pragma once

#include "cloud_server/http_limits.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tavrin {

// The connection a request came on, for a handler that waits long.
class ClientConnection {
public:
  // Waits for `timer` (others wake it by cancelling it) while reading the socket, so that a
  // client that leaves ends the wait at once: then false. On the loop; one wait at a time.
  virtual boost::asio::awaitable<bool> waitWhileConnected(boost::asio::steady_timer &timer) = 0;

protected:
  ~ClientConnection() = default;
};

struct HttpRequest {
  std::string method;
  std::string path;                                        // decoded, without the query
  std::vector<std::pair<std::string, std::string>> query; // decoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  ClientConnection *connection = nullptr; // set by the front, valid while the request is served

  // The first query value of `key`; none when absent.
  const std::string *param(std::string_view key) const;
  // The first header of that name (case-insensitive); empty when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is this file, sent as it is read.
  std::filesystem::path file;
  // Test hook: the head and half the body are sent, then the connection is cut.
  bool cutShort = false;
};

// The decoded items of a query or form text ("a=1&b=x%20y"; '+' is a blank).
std::vector<std::pair<std::string, std::string>> formItems(std::string_view text);

class HttpFront {
public:
  using Handler = std::function<boost::asio::awaitable<HttpResponse>(HttpRequest)>;
  // The error answer the front gives itself (too large, too many connections, bad request).
  using ErrorBody = std::function<HttpResponse(const std::string &code, const std::string &message,
                                               int status)>;

  HttpFront(HttpLimits limits, Handler handler, ErrorBody errorBody,
            std::string uploadPath);
  ~HttpFront();
  HttpFront(const HttpFront &) = delete;
  HttpFront &operator=(const HttpFront &) = delete;

  // Binds, then serves on a thread of its own; returns the port. Throws when it cannot bind.
  int start(const std::string &address, int port);
  // Closes every connection; returns once the loop has ended.
  void stop();

  boost::asio::io_context &context() { return m_context; }
  bool stopping() const { return m_stopping; }
  // Called on the loop when stop() begins, so waiting handlers can answer at once.
  void onStop(std::function<void()> callback) { m_onStop = std::move(callback); }

private:
  struct Impl;
  boost::asio::io_context m_context{1};
  std::unique_ptr<Impl> m_impl;
  std::thread m_thread;
  bool m_stopping = false;
  std::function<void()> m_onStop;
};

} // namespace tavrin
