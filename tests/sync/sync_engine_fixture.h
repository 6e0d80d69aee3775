// A sync engine on a virtual clock, fake connectivity and a local database, against the
// in-process server, with helpers to seed local rows and run the engine until it is idle.
#pragma once

#include "log_capture.h"
#include "sync_harness.h"

#include "sync/outbox_writer.h"

#include <gtest/gtest.h>

namespace tavrin::test {

// The engine's trace lines from before it is built; TAVRIN_SYNC_TRACE prints them too.
struct SyncTrace {
  LogCapture traced{"tavrin.sync", qEnvironmentVariableIsSet("TAVRIN_SYNC_TRACE")};
};

class SyncEngineTest : public ::testing::Test, protected SyncTrace, public SyncHarness {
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
  int tracedCount(const QString &part) const;
  // The user's other device, once it has written the project "p9" named "Elsewhere".
  std::unique_ptr<CloudApp> deviceWithProjectElsewhere(const char *measurementSystem = "imperial");

  std::unique_ptr<OutboxWriter> writer;
};

} // namespace tavrin::test
