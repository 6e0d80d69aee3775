/*
 * Carries requests to the back end and turns what comes back into a JSON map or a CloudException.
 * send drives each attempt: tokenFor supplies the bearer token, exchange performs the network call
 * and records an Outcome, and answerOf judges that outcome. exchange reports network trouble
 * through the Outcome's fields instead of throwing, which leaves the wording and codes to
 * answerOf. A refused token leads to one more round with a renewed one.
 */
#include "cloud/cloud_http.h"

#include "cloud/cloud_exception.h"
#include "support/map_read.h"
#include "support/uri_encoding.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace tavrin {
namespace {

QString codeForStatus(int status) {
  switch (status) {
  case 400:
    return "invalid-argument";
  case 401:
    return "unauthenticated";
  case 403:
    return "permission-denied";
  case 404:
    return "not-found";
  case 409:
    return "aborted";
  case 412:
    return "failed-precondition";
  case 429:
    return "resource-exhausted";
  case 502:
  case 503:
    return kUnavailable;
  case 504:
    return kDeadlineExceeded;
  default:
    // Statuses without a case of their own fall back by range: 500 gives "internal", 418 gives
    // "unknown".
    return status >= 500 ? "internal" : "unknown";
  }
}

// The wire error body {"error": {"code", "message", "details"}}, or a code from the status alone.
CloudException errorFromAnswer(int status, const QByteArray &body, const QString &plugin) {
  try {
    const Map parsed = parseMap(body.toStdString());
    const Map error = coerceMap(valueAt(parsed, "error"));
    const QString code = readText(error, "code");
    const Map *details = valueAt(error, "details");
    // JSON without an error code is treated like an unreadable body: the status decides.
    if (!code.isEmpty())
      return CloudException(plugin, code, readText(error, "message"), details ? *details : Map());
  } catch (const std::exception &) {
    // Not our error body (a proxy's page, say): the status tells enough.
  }
  return CloudException(plugin, codeForStatus(status),
                        QStringLiteral("The server answered HTTP %1").arg(status));
}

} // namespace

void addQueryValue(QUrlQuery &query, const QString &key, const QString &value) {
  query.addQueryItem(key, encodeUriComponent(value));
}

// Auto-delete is off because exchange owns each reply and still reads its status and body after
// `finished`.
CloudHttp::CloudHttp(QUrl baseUrl) : m_baseUrl(std::move(baseUrl)) {
  // Long polls and commits run side by side; keep connections for them.
  m_network.setAutoDeleteReplies(false);
}

namespace {

// Resumes its coroutine at the reply's first `finished`, inside the signal as a plain await of
// the reply does, and never again.
class FirstFinished {
public:
  explicit FirstFinished(QNetworkReply *reply) : m_reply(reply) {}
  // A reply that has already finished would not signal again, so waiting for it could hang
  // forever.
  bool await_ready() const { return m_reply->isFinished(); }
  void await_suspend(std::coroutine_handle<> waiter) {
    // The handler needs its own connection to cut it, but that exists only after connect returns;
    // the shared pointer lets it be filled in afterwards.
    auto link = std::make_shared<QMetaObject::Connection>();
    *link = QObject::connect(m_reply, &QNetworkReply::finished, [link, waiter] {
      // Disconnecting succeeds only the first time, so a repeated signal cannot resume a coroutine
      // that has moved on or ended.
      if (!QObject::disconnect(*link))
        return; // a second signal
      waiter.resume();
    });
  }
  void await_resume() const {}

private:
  QNetworkReply *m_reply;
};

} // namespace

QCoro::Task<void> replyFinished(QNetworkReply *reply) { co_await FirstFinished(reply); }

void CloudHttp::abortAll() {
  // Weak pointers are collected before the first abort: a reply deleted along the way reads as
  // null and is skipped.
  std::vector<QPointer<QNetworkReply>> replies;
  for (QNetworkReply *reply : m_network.findChildren<QNetworkReply *>())
    replies.emplace_back(reply);
  // An abort resumes the request's coroutine at once, and what it runs next may end others.
  for (const QPointer<QNetworkReply> &reply : replies)
    if (reply)
      reply->abort();
}

QCoro::Task<CloudHttp::Outcome> CloudHttp::exchange(const CloudRequest &request,
                                                    const QString &token) {
  // The owner went away while the token was fetched (its network manager with it).
  if (request.network && !request.abortWhenGone) {
    // `network` is a raw pointer owned by the vanished object, so it must not be touched; the
    // request ends as cancelled without being sent.
    Outcome gone;
    gone.aborted = true;
    co_return gone;
  }
  QUrl url = m_baseUrl;
  // One trailing slash of the base path is dropped before joining: both "/api/" and "/api" with
  // endpoint "documents" give "/api/v1/documents".
  url.setPath(m_baseUrl.path().chopped(m_baseUrl.path().endsWith('/') ? 1 : 0) + "/v1/" +
              request.endpoint);
  url.setQuery(request.query.query(QUrl::FullyEncoded), QUrl::StrictMode);
  QNetworkRequest http(url);
  // Redirects are not followed: a 302 arrives as a status outside 200 to 299 and ends as an error.
  http.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                    QNetworkRequest::ManualRedirectPolicy);
  if (!token.isEmpty())
    http.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  if (request.body)
    http.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);

  // The coroutine resumes inside the reply's own signal, so the reply is released with
  // deleteLater; deleting it directly would destroy the sender while it is still emitting.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
      (request.network ? request.network : &m_network)
          ->sendCustomRequest(http, request.method, request.body.value_or(QByteArray())),
      [](QNetworkReply *r) { r->deleteLater(); });
  auto timedOut = std::make_shared<bool>(false);
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, reply.get(), [r = reply.get(), timedOut] {
    *timedOut = true;
    // The flag has to be set before this call, since aborting can resume the waiting coroutine at
    // once, and that reads the flag.
    r->abort();
  });
  // A timeout of zero means no limit.
  if (request.timeout.count() > 0)
    timer.start(request.timeout);
  QMetaObject::Connection abortLink;
  if (request.abortWhenGone)
    abortLink = QObject::connect(request.abortWhenGone, &QObject::destroyed, reply.get(),
                                 &QNetworkReply::abort);

  co_await replyFinished(reply.get());
  // The reply lives on until the event loop deletes it; the link is cut so that the owner's
  // destruction no longer aborts it.
  QObject::disconnect(abortLink);

  Outcome outcome;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  outcome.timedOut = *timedOut;
  // A connection that ended in the middle of the answer: its head came, its body did not.
  const QNetworkReply::NetworkError error = reply->error();
  // Only transport failures count. A 404 also sets a reply error, but one above this range, so its
  // status and body are kept.
  const bool cutOff = (error > QNetworkReply::NoError &&
                       error < QNetworkReply::ProxyConnectionRefusedError) ||
                      error == QNetworkReply::ProtocolFailure;
  if (status.isValid() && !outcome.timedOut && !cutOff) {
    outcome.status = status.toInt();
    outcome.body = reply->readAll();
  } else {
    // A time-out ends in the same cancelled error as an outside abort; the flag tells them apart.
    outcome.aborted = reply->error() == QNetworkReply::OperationCanceledError && !*timedOut;
    outcome.networkError = reply->errorString();
  }
  co_return outcome;
}

// The answer's body, or the failure it reports. `retry` is set for an id token to renew.
Map CloudHttp::answerOf(const Outcome &outcome, const CloudRequest &request,
                        const CloudErrorStyle &style, bool mayRenewToken, bool *retry) {
  *retry = false;
  // The order of checks matters: timed-out and aborted outcomes also have status 0, and would
  // otherwise be reported as a failed connection.
  if (outcome.timedOut)
    throw CloudException(style.plugin, kDeadlineExceeded,
                         QStringLiteral("Deadline exceeded: no answer within %1 s")
                             .arg(request.timeout.count() / 1000.0));
  if (outcome.aborted)
    throw CloudException(style.plugin, "cancelled", "The request was cancelled");
  if (outcome.status == 0)
    throw CloudException(style.plugin, style.networkCode,
                         "Could not connect to the server (unavailable): " + outcome.networkError);
  if (outcome.status >= 200 && outcome.status < 300) {
    if (outcome.body.trimmed().isEmpty())
      return Map::object();
    try {
      return parseMap(outcome.body.toStdString());
    } catch (const std::exception &) {
      throw CloudException(style.plugin, "internal", "The server's answer is not JSON");
    }
  }
  CloudException error = errorFromAnswer(outcome.status, outcome.body, style.plugin);
  // An expired id token is renewed once; a second refusal is the answer.
  if (error.code == "unauthenticated" && mayRenewToken) {
    *retry = true;
    return Map();
  }
  throw error;
}

QCoro::Task<QString> CloudHttp::tokenFor(const CloudRequest &request, const CloudErrorStyle &style,
                                         QString rejected) {
  if (request.bearer) {
    QString bearer = *request.bearer;
    co_return bearer;
  }
  // An empty token makes exchange omit the header and send rule out a renewal.
  if (!request.authorized || !m_tokens)
    co_return QString();
  std::optional<CloudException> failure;
  QString token;
  try {
    if (rejected.isEmpty())
      token = co_await m_tokens->idToken(false);
    else
      token = co_await m_tokens->renewedIdToken(rejected);
  } catch (const CloudException &error) {
    failure = error;
  }
  // Renewing the token is part of this request: its failures speak for this service.
  if (failure)
    throw CloudException(style.plugin,
                         failure->code == kNetworkRequestFailed ? style.networkCode : failure->code,
                         failure->message);
  co_return token;
}

// The parameters are taken by value so that this coroutine's frame keeps them alive; the helpers
// it awaits can then hold references to them.
QCoro::Task<Map> CloudHttp::send(CloudRequest request, CloudErrorStyle style) {
  Map answer;
  bool retry = true;
  QString rejected;
  for (int attempt = 1; retry; ++attempt) {
    const QString token = co_await tokenFor(request, style, rejected);
    // The timeout covers one exchange: fetching the token is not counted, and a second attempt
    // gets the full time again.
    const Outcome outcome = co_await exchange(request, token);
    // If token A is refused on attempt 1, attempt 2 asks for a replacement of A. By then this is
    // false, so another refusal is thrown and the loop ends. A bearer given by the caller is not
    // renewed.
    const bool mayRenew = !token.isEmpty() && !request.bearer && attempt == 1;
    answer = answerOf(outcome, request, style, mayRenew, &retry);
    rejected = token;
  }
  co_return answer;
}

QCoro::Task<Map> CloudHttp::sendJson(QByteArray method, QString endpoint, Map body,
                                     CloudErrorStyle style, bool authorized,
                                     std::chrono::milliseconds timeout) {
  CloudRequest request;
  request.method = std::move(method);
  request.endpoint = std::move(endpoint);
  // A body that cannot be encoded fails as the caller's error before anything is sent.
  try {
    request.body = QByteArray::fromStdString(encodeMap(body));
  } catch (const std::domain_error &error) {
    throw CloudException(style.plugin, "invalid-argument", error.what());
  }
  request.authorized = authorized;
  request.timeout = timeout;
  Map answer = co_await send(std::move(request), std::move(style));
  co_return answer;
}

} // namespace tavrin
