// A real cloud server on a loopback port, in this process, and client "devices" against it,
// each with its own session file and document cache: what the cloud tests and the benchmarks
// run against. Needs no test framework.
#pragma once

#include "cloud/cloud_app.h"
#include "cloud_server/cloud_server.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tavrin::test {

// Records a listener's snapshots and errors.
struct SnapshotLog {
  explicit SnapshotLog(DocumentListener &listener);
  std::vector<CloudDocumentSnapshot> snapshots;
  QString errorCode;
  const CloudDocumentSnapshot &last() const { return snapshots.back(); }
};

class CloudHarness {
public:
  CloudHarness();
  ~CloudHarness();
  CloudHarness(const CloudHarness &) = delete;
  CloudHarness &operator=(const CloudHarness &) = delete;

  CloudServer &server() { return *m_server; }
  // The server stopped and started again over its data on another port; clients made before
  // still point at the old one.
  void restartServer();
  // A device keeps its files in its own folder: the same name is the same device restarted.
  std::unique_ptr<CloudApp> device(const QString &name);
  // Signs up (first call for an e-mail) or in; answers the uid.
  QString signIn(CloudApp &app, const QString &email = "ann@example.com");
  QString folderOf(const QString &device) const;
  QString serverMail() const;
  // The server's own view of a document (null when missing).
  Map serverDocument(const QString &path);
  void advanceServerClock(std::chrono::seconds by) { m_clockOffsetUs += by.count() * 1'000'000; }

private:
  void startServer();

  QTemporaryDir m_dir;
  std::atomic<int64_t> m_clockOffsetUs{0};
  std::unique_ptr<CloudServer> m_server;
};

// Runs a task expected to fail and answers its CloudException's code ("" when it succeeded).
QString failureCode(QCoro::Task<void> task);

} // namespace tavrin::test
