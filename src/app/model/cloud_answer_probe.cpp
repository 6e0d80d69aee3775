#include "app/model/cloud_answer_probe.h"

#include "cloud/cloud_http.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace tavrin {

CloudAnswerProbe::CloudAnswerProbe(QUrl baseUrl, std::chrono::milliseconds timeout,
                                   QObject *parent)
    : QObject(parent), m_url(std::move(baseUrl)), m_timeout(timeout) {
  m_url.setPath(m_url.path().chopped(m_url.path().endsWith('/') ? 1 : 0) + "/v1/");
}

CloudAnswerProbe::~CloudAnswerProbe() { abort(); }

void CloudAnswerProbe::abort() {
  for (QNetworkReply *reply : m_network.findChildren<QNetworkReply *>())
    reply->abort();
}

QCoro::Task<bool> CloudAnswerProbe::answers() {
  try {
    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(static_cast<int>(m_timeout.count()));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        m_network.get(request), [](QNetworkReply *r) { r->deleteLater(); });
    co_await replyFinished(reply.get());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    co_return status.isValid() && status.toInt() > 0 && status.toInt() < 500;
  } catch (const std::exception &) {
    co_return false;
  }
}

} // namespace tavrin
