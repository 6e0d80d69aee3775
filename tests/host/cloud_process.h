// The standalone cloud, tavrin-cloud, as its own process on a data folder: started and stopped on
// demand, for the host tests that take the cloud away from running applications and bring it back.
#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace tavrin::test {

// The first start picks a free port and every later one reuses it. A failed start is a fatal
// test failure (check testing::Test::HasFatalFailure()).
class CloudProcess {
public:
  explicit CloudProcess(QString data) : m_data(std::move(data)) {}
  ~CloudProcess() { stop(); }
  CloudProcess(const CloudProcess &) = delete;
  CloudProcess &operator=(const CloudProcess &) = delete;

  void start() {
    using namespace std::chrono_literals;
    m_process.start(TAVRIN_CLOUD_EXECUTABLE,
                    {"--data", m_data, "--port", QString::number(m_port)});
    ASSERT_TRUE(m_process.waitForStarted(30000)) << m_process.errorString().toStdString();
    // The first line says where it listens, once the socket is bound.
    QDeadlineTimer deadline(30s);
    while (!m_process.canReadLine() && !deadline.hasExpired() &&
           m_process.state() == QProcess::Running)
      m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    const QString line = QString::fromUtf8(m_process.readLine());
    const auto match =
        QRegularExpression(R"(listening on http://127\.0\.0\.1:(\d+))").match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString()
                                  << m_process.readAllStandardError().toStdString();
    m_port = match.captured(1).toInt();
  }

  void stop() {
    if (m_process.state() == QProcess::NotRunning)
      return;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(30000)) {
      m_process.kill();
      m_process.waitForFinished(30000);
    }
  }

  QString url() const { return "http://127.0.0.1:" + QString::number(m_port); }

private:
  QString m_data;
  int m_port = 0;
  QProcess m_process;
};

} // namespace tavrin::test
