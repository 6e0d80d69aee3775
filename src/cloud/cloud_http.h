// HTTP transport of the cloud client: JSON and raw requests against the back end's base URL,
// bearer tokens with one refresh on a rejected token, and every failure as a CloudException.
#pragma once

#include "support/json_map.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <chrono>
#include <optional>

namespace tavrin {

// Gives the bearer token of the signed-in user; empty when nobody is signed in.
class TokenSource {
public:
  virtual ~TokenSource() = default;
  virtual QCoro::Task<QString> idToken(bool forceRefresh) = 0;
  // A token other than `rejected`, renewed only if no other request has renewed it already.
  virtual QCoro::Task<QString> renewedIdToken(QString rejected) = 0;
};

// Waits until `reply` has finished. An aborted reply may signal `finished` a second time; only
// the first resumes the waiter.
QCoro::Task<void> replyFinished(QNetworkReply *reply);

struct CloudRequest {
  QByteArray method = "GET";
  QString endpoint; // below /v1/, e.g. "documents"
  QUrlQuery query;
  std::optional<QByteArray> body;
  QByteArray contentType = "application/json";
  bool authorized = true;
  // Sent instead of the token source's token.
  std::optional<QString> bearer;
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
  // The request is aborted (code "cancelled") when this object is destroyed.
  QPointer<QObject> abortWhenGone;
  // A long poll holds its connection for long: on the shared manager, a handful of them would
  // take every connection it opens to the host, so each brings its own, owned by
  // `abortWhenGone`.
  QNetworkAccessManager *network = nullptr;
};

// Adds `key`=`value` with every character that could change the query's meaning escaped.
void addQueryValue(QUrlQuery &query, const QString &key, const QString &value);

// How failures of one service are reported.
struct CloudErrorStyle {
  QString plugin;
  QString networkCode;
};

class CloudHttp {
public:
  explicit CloudHttp(QUrl baseUrl);

  void setTokenSource(TokenSource *tokens) { m_tokens = tokens; }
  const QUrl &baseUrl() const { return m_baseUrl; }

  // The answer's JSON body (an empty map for an empty body). Throws CloudException.
  QCoro::Task<Map> send(CloudRequest request, CloudErrorStyle style);
  // A JSON request with a JSON body.
  QCoro::Task<Map> sendJson(QByteArray method, QString endpoint, Map body, CloudErrorStyle style,
                            bool authorized = true,
                            std::chrono::milliseconds timeout = std::chrono::seconds(60));

  // Ends every request in flight: their callers see "cancelled". Owners call it before the
  // objects those callers use go away.
  void abortAll();

private:
  struct Outcome {
    int status = 0; // 0: no HTTP answer
    QByteArray body;
    bool timedOut = false;
    bool aborted = false;
    QString networkError;
  };
  QCoro::Task<Outcome> exchange(const CloudRequest &request, const QString &token);
  // `rejected`: the token the server refused on the previous attempt, if any.
  QCoro::Task<QString> tokenFor(const CloudRequest &request, const CloudErrorStyle &style,
                                QString rejected);
  static Map answerOf(const Outcome &outcome, const CloudRequest &request,
                      const CloudErrorStyle &style, bool mayRenewToken, bool *retry);

  QUrl m_baseUrl;
  QNetworkAccessManager m_network;
  TokenSource *m_tokens = nullptr;
};

} // namespace tavrin
