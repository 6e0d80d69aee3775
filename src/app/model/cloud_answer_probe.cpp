/*
 * Sends one GET to the `/v1/` path under the base URL and reduces the outcome to a bool, true for
 * a status from 1 to 499. The arrival of the status, the timer and `abort` each end the wait by
 * aborting the reply, so the recorded status alone tells an answer from a failure. A probe that
 * ends before a status came reads 0 and gives false.
 */
#include "app/model/cloud_answer_probe.h"

#include "cloud/cloud_http.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace tavrin {

CloudAnswerProbe::CloudAnswerProbe(QUrl baseUrl, std::chrono::milliseconds timeout,
                                   QObject *parent)
    : QObject(parent), m_url(std::move(baseUrl)), m_timeout(timeout) {
  // One trailing slash goes first, so `/api/` and `/api` both give `/api/v1/`, and an empty path
  // gives `/v1/`.
  m_url.setPath(m_url.path().chopped(m_url.path().endsWith('/') ? 1 : 0) + "/v1/");
}

CloudAnswerProbe::~CloudAnswerProbe() { abort(); }

void CloudAnswerProbe::abort() {
  for (QNetworkReply *reply : m_network.findChildren<QNetworkReply *>())
    reply->abort();
}

// The status line is all it needs: the reply ends as soon as the headers are in, so a body
// never builds up, and a timer bounds the whole exchange.
QCoro::Task<bool> CloudAnswerProbe::answers() {
  try {
    QNetworkRequest request(m_url);
    // A redirect is itself an answer: a 302 counts as true and its target is not contacted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // Deletion is deferred because the coroutine may resume from inside one of the reply's own
    // signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        m_network.get(request), [](QNetworkReply *r) { r->deleteLater(); });
    auto status = std::make_shared<int>(0);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(),
                     [r = reply.get(), status] {
                       *status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                       if (*status > 0)
                         r->abort();
                     });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    timer.start(m_timeout);
    co_await replyFinished(reply.get());
    co_return *status > 0 && *status < 500;
  } catch (const std::exception &) {
    co_return false;
  }
}

} // namespace tavrin
