// A sync engine on a virtual clock, fake connectivity and a local database, against the
// in-process server, with helpers to seed local rows and run the engine until it is idle.
#pragma once

#include "cloud_fixture.h"
#include "log_capture.h"

#include "storage/local_database.h"
#include "support/virtual_time.h"
#include "sync/connectivity_check.h"
#include "sync/outbox_writer.h"
#include "sync/sync_engine.h"

#include <QTemporaryDir>

#include <functional>

namespace tavrin::test {

class FakeConnectivity : public ConnectivityCheck {
public:
  QCoro::Task<bool> isOnline() override { co_return online; }
  // The cloud answers when `cloudUp` says so (online when unset).
  QCoro::Task<bool> cloudAnswers() override {
    ++probes;
    co_return cloudUp ? cloudUp() : online;
  }
  void set(bool value) {
    online = value;
    emit changed(value);
  }
  bool online = true;
  std::function<bool()> cloudUp;
  int probes = 0;
};

class SyncEngineTest : public CloudClientTest {
protected:
  SyncEngineTest();
  ~SyncEngineTest() override;

  // Moves virtual time through the wake debounce and runs the event loop until the engine is
  // idle; repeats while the engine keeps waking within `horizon` of virtual time.
  void settle(std::chrono::milliseconds horizon = std::chrono::milliseconds(500));

  // Local rows; the cloud documents with `inCloud`.
  ProjectEntity addProject(const QString &id, bool inCloud = true);
  PageEntity addPage(const QString &projectId, const QString &pageId, bool inCloud = true);
  OutboxTaskEntity queue(const QString &key, OutboxTaskType type, const QString &projectId,
                         const std::optional<QString> &pageId, const std::optional<Map> &payload);
  OutboxTaskEntity task(const QString &key);
  Map measurementOp(const QString &uid, const QString &label,
                    std::optional<int64_t> base = std::nullopt) const;
  // Lines the engine traced, in order; TAVRIN_SYNC_TRACE prints them too.
  LogCapture traced{"tavrin.sync", qEnvironmentVariableIsSet("TAVRIN_SYNC_TRACE")};
  int tracedCount(const QString &part) const;

  QTemporaryDir dir;
  std::unique_ptr<CloudApp> app;
  QString uid;
  std::unique_ptr<LocalDatabase> db;
  FakeConnectivity connectivity;
  VirtualClock clock;
  VirtualTimerFactory timers{clock};
  SeededRandomSource random{7};
  std::unique_ptr<SyncEngine> engine;
  std::unique_ptr<OutboxWriter> writer;
};

} // namespace tavrin::test
