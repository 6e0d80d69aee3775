// The client of the five versioned callable functions: delta feeds of projects and pages, and
// project, page and measurement mutations that the server refuses when the document moved past
// the version the change started from. Every call waits at most 30 s.
#pragma once

#include "support/json_map.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tavrin {

class CloudApp;
class CloudException;

enum class VersionedSyncErrorReason {
  staleVersion,
  notFound,
  alreadyExists,
  unauthorized,
  unknown
};

// "VersionedSyncErrorReason.staleVersion" and so on.
QString qualifiedName(VersionedSyncErrorReason reason);

class VersionedSyncException : public std::runtime_error {
public:
  VersionedSyncException(VersionedSyncErrorReason reason, QString message, QString code = {},
                         Map details = nullptr);

  VersionedSyncErrorReason reason;
  QString message;
  // The function error's code it was mapped from ("failed-precondition", "unavailable", ...);
  // empty when the client raised it itself.
  QString code;
  // The function error's details: for a stale measurement mutation the page as far as the
  // operations concern it, {"version", "measurements": [{"uid", "version"}]}. Null when the
  // server sent none.
  Map details;
};

// A stale-version rejection whose newer versions could not be pulled afterwards; it nests the
// pull's failure.
class UnresolvedStaleVersion : public VersionedSyncException, public std::nested_exception {
public:
  explicit UnresolvedStaleVersion(const VersionedSyncException &stale)
      : VersionedSyncException(stale) {}
};

// The versioned error of a callable-function error, by its code: "failed-precondition" is a
// stale version, "not-found" and "already-exists" keep their meaning, "permission-denied" and
// "unauthenticated" are unauthorized; any other code is unknown with the function's message.
// The error's details go along.
VersionedSyncException versionedErrorOf(const CloudException &error);

struct DeltaItem {
  QString id;
  int64_t version = 0;
  Map data = Map::object();
  bool operator==(const DeltaItem &) const = default;
};

struct DeltaResult {
  std::vector<DeltaItem> items; // in the server's (ascending version) order
  int64_t lastVersion = 0;

  // Lenient: elements that are not maps are dropped; missing fields read as empty or 0.
  static DeltaResult fromMap(const Map &map);
};

struct MeasurementMutationResult {
  int64_t pageVersion = 0;
  std::optional<int64_t> projectVersion;
  std::vector<Map> updated;     // measurement maps as the server stored them
  std::vector<QString> deleted; // measurement ids
  // The page document as the server holds it after the change, when the page had changed since
  // the version the change started from; none otherwise.
  std::optional<Map> page;

  static MeasurementMutationResult fromMap(const Map &map);
};

struct PageMutationResult {
  int64_t version = 0;
  // The page document as the server holds it after the change, when the page had changed since
  // the base version; none otherwise.
  std::optional<Map> page;
};

// The "version" of a project or page mutation's result; VersionedSyncException (unknown,
// "Missing version in response") when it is missing or not a number.
int64_t mutationVersionOf(const Map &result);

class VersionedSyncApi {
public:
  static constexpr int kProjectDeltaPageSize = 50;
  static constexpr int kPageDeltaPageSize = 100;

  explicit VersionedSyncApi(CloudApp &app) : m_app(app) {}
  virtual ~VersionedSyncApi() = default;

  // The delta feeds can be replaced, as a server of an older kind answers them.
  virtual QCoro::Task<DeltaResult> fetchProjectDeltas(int64_t sinceVersion,
                                                      int limit = kProjectDeltaPageSize);
  virtual QCoro::Task<DeltaResult> fetchProjectPageDeltas(QString projectId, int64_t sinceVersion);
  // Both answer the document's new version. `data` holds the changed fields.
  QCoro::Task<int64_t> applyProjectMutation(QString projectId, int64_t baseVersion, Map data);
  QCoro::Task<PageMutationResult> applyPageMutation(QString projectId, QString pageId,
                                                    int64_t baseVersion, Map data);
  QCoro::Task<MeasurementMutationResult> applyMeasurementMutation(QString projectId, QString pageId,
                                                                  int64_t pageBaseVersion,
                                                                  std::vector<Map> operations);

private:
  // The function's result as a map (anything else reads as an empty map), with its errors
  // mapped to VersionedSyncException.
  QCoro::Task<Map> call(QString name, Map data);

  CloudApp &m_app;
};

// Runs `run`; when it fails with a stale version the first time, awaits `onStale` (retry number
// 1 and the error) and runs it once more. Any other error, and a second stale version, passes
// to the caller: `run` runs at most twice.
template <typename T>
QCoro::Task<T> runWithStaleVersionRetry(
    std::function<QCoro::Task<void>(int, const VersionedSyncException &)> onStale,
    std::function<QCoro::Task<T>()> run) {
  std::optional<VersionedSyncException> stale;
  try {
    co_return co_await run();
  } catch (const VersionedSyncException &error) {
    if (error.reason != VersionedSyncErrorReason::staleVersion)
      throw;
    stale = error;
  }
  co_await onStale(1, *stale);
  co_return co_await run();
}

} // namespace tavrin
