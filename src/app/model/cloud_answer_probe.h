// Whether the cloud itself answers: one GET below its base URL, bounded in time. Any HTTP
// answer under 500 counts (the server is there, whatever it thinks of the request); a refused
// or reset connection, a time-out and a 5xx do not.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <chrono>

namespace tavrin {

class CloudAnswerProbe : public QObject {
  Q_OBJECT
public:
  static constexpr std::chrono::milliseconds kTimeout{5000};

  explicit CloudAnswerProbe(QUrl baseUrl, std::chrono::milliseconds timeout = kTimeout,
                            QObject *parent = nullptr);
  ~CloudAnswerProbe() override;

  // Never throws; false when aborted.
  QCoro::Task<bool> answers();
  // Ends a probe under way: its caller resumes at once with false.
  void abort();

private:
  QUrl m_url;
  std::chrono::milliseconds m_timeout;
  QNetworkAccessManager m_network;
};

} // namespace tavrin
