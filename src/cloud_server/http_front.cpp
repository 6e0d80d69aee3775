/*
 * Serves HTTP/1.1 with coroutines on one event-loop thread, so the connection counts and the set
 * of open streams need no lock. acceptLoop starts one serve coroutine per connection, which reads
 * a request, awaits the handler, writes the answer and goes round again while the connection is
 * kept alive. Requests that break a limit or cannot be parsed go to refuse, which answers and then
 * drains the socket through closeGently. While a handler waits, StreamConnection watches the
 * socket for the client leaving. stop closes the sockets on the loop, which makes pending
 * operations fail and the coroutines end.
 */
#include "cloud_server/http_front.h"

#include "support/uri_encoding.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace tavrin {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Bounds a request's header and also what readUntilClosed may store ahead for the next request:
// 16384 bytes.
constexpr size_t kHeaderLimit = 16 << 10;
// After refusing a request whose body is still arriving, how long the rest is read and dropped
// so that a client that sends its whole body before reading finds the answer, not a reset.
constexpr auto kDrainTime = std::chrono::seconds(10);
// Without a pause, an accept that fails at once each time would keep the loop thread spinning.
constexpr auto kAcceptPause = std::chrono::milliseconds(20);

// Percent-decoding; in a query '+' is a blank. A malformed escape stays as it is.
std::string decoded(std::string_view text, bool query) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must be there: "%2F" gives 2 * 16 + 15 = 47, a slash, while "%2" at the end of
    // the text is copied unchanged.
    if (c == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
        hexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
      i += 2;
    } else {
      // Tests the raw character, so in a query "%2B" still yields a plus sign and only a bare '+'
      // turns into a blank.
      out += query && c == '+' ? ' ' : c;
    }
  }
  return out;
}

} // namespace

// Splits before decoding, so an escaped '&' or '=' stays inside its item. "a=1&&b" gives {"a",
// "1"} and {"b", ""}: empty items are skipped and a missing '=' means an empty value. Only the
// first '=' divides, so "a=b=c" has the value "b=c". Order and duplicate keys are kept.
std::vector<std::pair<std::string, std::string>> formItems(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> items;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (item.empty())
      continue;
    const size_t equals = item.find('=');
    items.emplace_back(decoded(item.substr(0, equals), true),
                       equals == std::string_view::npos ? std::string()
                                                        : decoded(item.substr(equals + 1), true));
  }
  return items;
}

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes must match first, because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A body framing that a proxy in front could read otherwise than Beast, which takes a coding
// other than a final `chunked` for no body: any coding but `chunked` alone, or one in HTTP/1.0.
bool ambiguousFraming(const http::request_header<> &head) {
  const auto [first, last] = head.equal_range(http::field::transfer_encoding);
  if (first == last)
    return false;
  // Two Transfer-Encoding lines are refused even when both say `chunked`.
  if (head.version() != 11 || std::next(first) != last)
    return true;
  const http::token_list codings{first->value()};
  // Exactly one coding may stand here: "chunked" passes, while "gzip, chunked" fails on its first
  // token and "chunked, chunked" on its second.
  auto coding = codings.begin();
  return coding == codings.end() || !beast::iequals(*coding, "chunked") ||
         ++coding != codings.end();
}

// Swallows the error of a cancelled timer, so being woken by a cancel ends the wait normally, just
// as expiry does. An exception here would not count as a finish for the `||` in
// waitWhileConnected.
asio::awaitable<void> waitOn(asio::steady_timer &timer) {
  boost::system::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// Reads what the client sends while its request is served until it closes the connection (true)
// or the read is cancelled (false). What arrives stays in `buffer` for the next request; past a
// header's worth it stops reading and only waits to be cancelled.
asio::awaitable<bool> readUntilClosed(beast::tcp_stream &stream, beast::flat_buffer &buffer) {
  boost::system::error_code ec;
  while (buffer.size() < kHeaderLimit) {
    // Reads the socket directly, outside the stream's own timeout. The space asked for shrinks as
    // the buffer fills, so the total stays within kHeaderLimit.
    const size_t n = co_await stream.socket().async_read_some(
        buffer.prepare(kHeaderLimit - buffer.size()),
        asio::redirect_error(asio::use_awaitable, ec));
    buffer.commit(n);
    if (ec)
      co_return ec != asio::error::operation_aborted;
  }
  // Returning here would look like the end of the wait to waitWhileConnected, so it sleeps on a
  // timer that never expires until it is cancelled.
  asio::steady_timer never(stream.get_executor(), asio::steady_timer::time_point::max());
  co_await waitOn(never);
  co_return false;
}

class StreamConnection final : public ClientConnection {
public:
  StreamConnection(beast::tcp_stream &stream, beast::flat_buffer &buffer)
      : m_stream(stream), m_buffer(buffer) {}

  asio::awaitable<bool> waitWhileConnected(asio::steady_timer &timer) override {
    using namespace asio::experimental::awaitable_operators;
    // Whichever side finishes first cancels the other, and both have ended before this resumes, so
    // no read is left on the socket when the answer is written. Index 1 means the read finished
    // first; its value tells whether the client closed.
    const auto ended = co_await (waitOn(timer) || readUntilClosed(m_stream, m_buffer));
    m_closed = ended.index() == 1 && std::get<1>(ended);
    co_return !m_closed;
  }
  bool closed() const { return m_closed; }

private:
  beast::tcp_stream &m_stream;
  beast::flat_buffer &m_buffer;
  bool m_closed = false;
};

} // namespace

// The pointer leads into `query`, so it is valid only while the request lives and its query is
// unchanged.
const std::string *HttpRequest::param(std::string_view key) const {
  for (const auto &[name, value] : query)
    if (name == key)
      return &value;
  return nullptr;
}

// An absent header and an empty one look the same here; hasHeader tells them apart.
std::string HttpRequest::header(std::string_view name) const {
  for (const auto &[key, value] : headers)
    if (equalsIgnoringCase(key, name))
      return value;
  return {};
}

bool HttpRequest::hasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto &header) { return equalsIgnoringCase(header.first, name); });
}

// State of the running front, used on the loop thread once start has launched it. `streams` points
// at objects in the frames of serve, and Slot takes each out before its stream is destroyed.
struct HttpFront::Impl {
  HttpFront &front;
  HttpLimits limits;
  Handler handler;
  ErrorBody errorBody;
  std::string uploadPath;
  std::optional<tcp::acceptor> acceptor;
  size_t open = 0;
  std::unordered_map<std::string, size_t> perPeer;
  std::unordered_set<beast::tcp_stream *> streams;

  // Counts one connection for as long as it lives; `refused` past a limit.
  struct Slot {
    Impl &impl;
    std::string peer;
    beast::tcp_stream &stream;
    bool refused;
    Slot(Impl &impl_, std::string peer_, beast::tcp_stream &stream_)
        : impl(impl_), peer(std::move(peer_)), stream(stream_) {
      // Tests the counts before adding itself: with a limit of 2048 per peer, the 2049th
      // connection finds 2048 and is refused. A refused connection is counted too, since it holds
      // a socket until its answer is out, and the destructor can then subtract without asking.
      size_t &fromPeer = impl.perPeer[peer];
      refused = impl.open >= impl.limits.maxConnections ||
                fromPeer >= impl.limits.maxConnectionsPerPeer;
      ++impl.open;
      ++fromPeer;
      impl.streams.insert(&stream);
    }
    ~Slot() {
      impl.streams.erase(&stream);
      --impl.open;
      // Dropping a peer at zero keeps the map no larger than the set of peers now connected.
      if (--impl.perPeer[peer] == 0)
        impl.perPeer.erase(peer);
    }
  };

  asio::awaitable<void> acceptLoop();
  asio::awaitable<void> serve(tcp::socket socket);
  asio::awaitable<void> refuse(beast::tcp_stream &stream, beast::flat_buffer &buffer,
                               const std::string &code, const std::string &message, int status,
                               bool readRequest);
  // Sends `response`, whose body it takes.
  asio::awaitable<bool> write(beast::tcp_stream &stream, HttpResponse &response, bool keepAlive);
  asio::awaitable<void> writeCutShort(beast::tcp_stream &stream, const HttpResponse &response);
  asio::awaitable<void> closeGently(beast::tcp_stream &stream);
};

asio::awaitable<void> HttpFront::Impl::acceptLoop() {
  while (!front.m_stopping) {
    boost::system::error_code ec;
    tcp::socket socket = co_await acceptor->async_accept(asio::redirect_error(asio::use_awaitable, ec));
    // Comes before the error check because stop() closes the acceptor, which fails this accept;
    // that is the end, not a reason to pause.
    if (front.m_stopping)
      co_return;
    if (ec) {
      // Out of descriptors or a connection gone before it was taken: pause, keep serving.
      asio::steady_timer pause(front.m_context, kAcceptPause);
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    // Nothing waits for the connection's coroutine, so a slow client does not hold up the next
    // accept.
    asio::co_spawn(front.m_context, serve(std::move(socket)), asio::detached);
  }
}

asio::awaitable<bool> HttpFront::Impl::write(beast::tcp_stream &stream, HttpResponse &response,
                                             bool keepAlive) {
  // Shared by file and text bodies, and awaited at once, so the captured references stay valid.
  // `set` replaces a field of the same name, so an entry in `headers` can override the content
  // type. prepare_payload then derives the length from the body, which must be in place before.
  const auto send = [&](auto &out, const HttpResponse &head) -> asio::awaitable<bool> {
    out.result(static_cast<http::status>(head.status));
    out.set(http::field::content_type, head.contentType);
    for (const auto &[name, value] : head.headers)
      out.set(name, value);
    out.keep_alive(keepAlive);
    out.prepare_payload();
    boost::system::error_code ec;
    // One deadline for the whole answer, not for each piece of it.
    stream.expires_after(limits.bodyTimeout);
    co_await http::async_write(stream, out, asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  };
  if (!response.file.empty()) {
    http::response<http::file_body> out;
    boost::system::error_code ec;
    out.body().open(response.file.c_str(), beast::file_mode::scan, ec);
    if (!ec)
      co_return co_await send(out, response);
    // Gone since the handler found it.
    http::response<http::string_body> missing;
    const HttpResponse error = errorBody("not-found", "No such object", 404);
    missing.body() = error.body;
    co_return co_await send(missing, error);
  }
  http::response<http::string_body> out;
  // Moved, not copied; from here `response` serves only for its status, type and headers.
  out.body() = std::move(response.body);
  co_return co_await send(out, response);
}

// The header announces the full length, but a body of 10 bytes stops after 5. The serializer is
// there so that the header can be sent alone.
asio::awaitable<void> HttpFront::Impl::writeCutShort(beast::tcp_stream &stream,
                                                     const HttpResponse &response) {
  http::response<http::string_body> out;
  out.result(static_cast<http::status>(response.status));
  out.set(http::field::content_type, response.contentType);
  out.body() = response.body;
  out.prepare_payload();
  http::response_serializer<http::string_body> head(out);
  boost::system::error_code ec;
  stream.expires_after(limits.bodyTimeout);
  co_await http::async_write_header(stream, head, asio::redirect_error(asio::use_awaitable, ec));
  if (!ec)
    co_await asio::async_write(stream, asio::buffer(response.body.data(), response.body.size() / 2),
                               asio::redirect_error(asio::use_awaitable, ec));
  stream.socket().close(ec);
}

// Ends the sending side, then reads and drops input until the client closes or kDrainTime has
// passed in all. Closing with unread input could make TCP reset the connection and lose the answer
// on its way.
asio::awaitable<void> HttpFront::Impl::closeGently(beast::tcp_stream &stream) {
  boost::system::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream.expires_after(kDrainTime);
  std::vector<char> sink(64 << 10);
  while (!ec)
    co_await stream.async_read_some(asio::buffer(sink),
                                    asio::redirect_error(asio::use_awaitable, ec));
  stream.socket().close(ec);
}

// `readRequest` is true only if no header has been read yet, as for a connection over the limit.
// If that header cannot be read, the connection ends unanswered.
asio::awaitable<void> HttpFront::Impl::refuse(beast::tcp_stream &stream, beast::flat_buffer &buffer,
                                              const std::string &code, const std::string &message,
                                              int status, bool readRequest) {
  if (readRequest) {
    // The answer comes after the request's header, where a client looks for it.
    http::request_parser<http::empty_body> parser;
    parser.header_limit(kHeaderLimit);
    boost::system::error_code ec;
    stream.expires_after(limits.headerTimeout);
    co_await http::async_read_header(stream, buffer, parser,
                                     asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
      co_return;
  }
  HttpResponse refusal = errorBody(code, message, status);
  if (co_await write(stream, refusal, false))
    co_await closeGently(stream);
}

asio::awaitable<void> HttpFront::Impl::serve(tcp::socket socket) {
  boost::system::error_code ec;
  const auto remote = socket.remote_endpoint(ec);
  socket.set_option(tcp::no_delay(true), ec);
  beast::tcp_stream stream(std::move(socket));
  // Declared after `stream`, so it is destroyed first and `streams` never holds a dead pointer.
  Slot slot(*this, ec ? std::string() : remote.address().to_string(), stream);
  beast::flat_buffer buffer;
  if (slot.refused) {
    co_await refuse(stream, buffer, "resource-exhausted", "Too many connections; try again later",
                    429, true);
    co_return;
  }
  for (bool first = true; !front.m_stopping; first = false) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    // The endpoint's own limit is set once the header names it.
    parser.body_limit(boost::none);
    // For a later request the idle time covers both the wait and the reading of its header.
    stream.expires_after(first ? limits.headerTimeout : limits.idleTimeout);
    co_await http::async_read_header(stream, buffer, parser,
                                     asio::redirect_error(asio::use_awaitable, ec));
    // The client left, fell silent or the front is stopping: nobody is there to answer. Other
    // errors, an overlong header among them, get a 400.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
        ec == asio::error::eof)
      co_return;
    if (ec) {
      co_await refuse(stream, buffer, "invalid-argument", "Bad request", 400, false);
      co_return;
    }
    if (ambiguousFraming(parser.get())) {
      co_await refuse(stream, buffer, "invalid-argument", "Unsupported Transfer-Encoding", 400,
                      false);
      co_return;
    }
    const std::string_view target = parser.get().target();
    const size_t question = target.find('?');
    HttpRequest request;
    // Decoded before the comparison, so an escaped spelling of the upload path gets the same
    // limit.
    request.path = decoded(target.substr(0, question), false);
    const size_t limit = request.path == uploadPath ? limits.maxUploadBody : limits.maxJsonBody;
    // Refuses a declared length before reading the body; a length equal to the limit passes. A
    // chunked body declares none and is caught by the parser's limit below.
    if (parser.content_length() && *parser.content_length() > limit) {
      co_await refuse(stream, buffer, "invalid-argument", "Request body too large", 413, false);
      co_return;
    }
    parser.body_limit(limit);
    stream.expires_after(limits.bodyTimeout);
    co_await http::async_read(stream, buffer, parser,
                              asio::redirect_error(asio::use_awaitable, ec));
    if (ec == http::error::body_limit) {
      co_await refuse(stream, buffer, "invalid-argument", "Request body too large", 413, false);
      co_return;
    }
    if (ec)
      co_return;
    http::request<http::string_body> message = parser.release();
    request.method = std::string(message.method_string());
    if (question != std::string_view::npos)
      request.query = formItems(target.substr(question + 1));
    for (const auto &field : message)
      request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    request.body = std::move(message.body());
    const bool keepAlive = message.keep_alive();
    // The handler may wait long (a watch); no timer runs meanwhile.
    stream.expires_never();
    StreamConnection connection(stream, buffer);
    request.connection = &connection;
    // `connection` lives for this round of the loop only, so the handler must not keep the pointer
    // after answering.
    HttpResponse response = co_await handler(std::move(request));
    if (response.cutShort) {
      co_await writeCutShort(stream, response);
      co_return;
    }
    // Nothing is written to a client seen leaving. When the front is stopping, the answer
    // announces the close and the loop condition then ends the round.
    if (connection.closed() || !co_await write(stream, response, keepAlive && !front.m_stopping) ||
        !keepAlive)
      break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

// The braces fill the first five fields of Impl in their declared order, so reordering those
// fields means reordering these values.
HttpFront::HttpFront(HttpLimits limits, Handler handler, ErrorBody errorBody,
                     std::string uploadPath)
    : m_impl(std::make_unique<Impl>(Impl{*this, limits, std::move(handler), std::move(errorBody),
                                         std::move(uploadPath)})) {}

HttpFront::~HttpFront() { stop(); }

// Works on a local acceptor until it listens, so a failed bind throws before any thread starts.
// The first accept is queued before the thread runs, which gives the loop work from the outset;
// without any, run() would return at once.
int HttpFront::start(const std::string &address, int port) {
  tcp::acceptor acceptor(m_context);
  const tcp::endpoint endpoint(asio::ip::make_address(address),
                               static_cast<unsigned short>(port));
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(m_impl->limits.listenBacklog);
  // Asked of the socket because port 0 lets the system choose one.
  const int bound = acceptor.local_endpoint().port();
  m_impl->acceptor.emplace(std::move(acceptor));
  asio::co_spawn(m_context, m_impl->acceptLoop(), asio::detached);
  m_thread = std::thread([this] { m_context.run(); });
  return bound;
}

// Does nothing before start or when called again, as by the destructor. Must be called from
// another thread than the loop, which cannot join itself.
void HttpFront::stop() {
  if (!m_thread.joinable())
    return;
  // Posted so that the flag, the acceptor and the streams are touched on the loop thread only. The
  // flag is set before the sockets close, so each coroutine that wakes with an error already sees
  // it. run() returns once no work is left.
  asio::post(m_context, [this] {
    m_stopping = true;
    boost::system::error_code ec;
    m_impl->acceptor->close(ec);
    for (beast::tcp_stream *stream : m_impl->streams)
      stream->socket().close(ec);
    if (m_onStop)
      m_onStop();
  });
  m_thread.join();
}

} // namespace tavrin
