/*
 * Turns typed sync requests into calls of named cloud functions and turns the answers back into
 * structs. Each fetch and mutation builds its arguments and goes through call(), which maps cloud
 * errors to VersionedSyncException and hands back an object in every case. Feeds and measurement
 * mutations are read leniently, with bad parts dropped or read as 0, while project and page
 * mutations throw when the answer has no version. No version is remembered between calls: the
 * caller passes in the one it holds and receives the new one.
 */
#include "sync/versioned_sync_api.h"

#include "cloud/cloud_app.h"
#include "cloud/cloud_exception.h"
#include "support/map_read.h"

namespace tavrin {
namespace {

// A missing field and one of the wrong type both give the fallback, so the string "7" counts as no
// number.
int64_t numberAsInteger(const Map *value, int64_t fallback) {
  return value != nullptr && value->is_number() ? truncatedIntegerValue(*value) : fallback;
}

} // namespace

QString qualifiedName(VersionedSyncErrorReason reason) {
  switch (reason) {
  case VersionedSyncErrorReason::staleVersion:
    return "VersionedSyncErrorReason.staleVersion";
  case VersionedSyncErrorReason::notFound:
    return "VersionedSyncErrorReason.notFound";
  case VersionedSyncErrorReason::alreadyExists:
    return "VersionedSyncErrorReason.alreadyExists";
  case VersionedSyncErrorReason::unauthorized:
    return "VersionedSyncErrorReason.unauthorized";
  // Leaves the switch for the return below, which also covers a value outside the enumerators.
  // With no default label, the compiler can warn when a reason is added without a case.
  case VersionedSyncErrorReason::unknown:
    break;
  }
  return "VersionedSyncErrorReason.unknown";
}

// The base class is initialised before the fields, so the what() text is composed from the
// parameter `message` before that is moved into the field of the same name.
VersionedSyncException::VersionedSyncException(VersionedSyncErrorReason reason, QString message,
                                               QString code, Map details)
    : std::runtime_error(("VersionedSyncException(reason: " + qualifiedName(reason) +
                          ", message: " + message + ")")
                             .toStdString()),
      reason(reason), message(std::move(message)), code(std::move(code)),
      details(std::move(details)) {}

// The first three reasons leave the message empty, so a stale version prints as
// "VersionedSyncException(reason: VersionedSyncErrorReason.staleVersion, message: )"; the server's
// own text is kept only for the last two.
VersionedSyncException versionedErrorOf(const CloudException &error) {
  using R = VersionedSyncErrorReason;
  if (error.code == "failed-precondition")
    return {R::staleVersion, {}, error.code, error.details};
  if (error.code == "not-found")
    return {R::notFound, {}, error.code, error.details};
  if (error.code == "already-exists")
    return {R::alreadyExists, {}, error.code, error.details};
  if (error.code == "permission-denied" || error.code == "unauthenticated")
    return {R::unauthorized, error.message, error.code, error.details};
  return {R::unknown, error.message, error.code, error.details};
}

// For example, items [{"id": "p1", "version": 7}, 3] without a lastVersion give one item, p1 at
// version 7, and a lastVersion of 0.
DeltaResult DeltaResult::fromMap(const Map &map) {
  DeltaResult result;
  if (const Map *items = valueAt(map, "items"); items != nullptr && items->is_array())
    for (const Map &item : *items) {
      if (!item.is_object())
        continue;
      const Map *id = valueAt(item, "id");
      // An item without a string id is still kept, under an empty id; only elements that are not
      // objects are left out.
      result.items.push_back({id != nullptr && id->is_string() ? textValue(*id) : QString(),
                              numberAsInteger(valueAt(item, "version"), 0),
                              coerceMap(valueAt(item, "data"))});
    }
  result.lastVersion = numberAsInteger(valueAt(map, "lastVersion"), 0);
  return result;
}

// Each list is filtered entry by entry, so one malformed entry does not cost the others; a list
// that is not an array reads as empty.
MeasurementMutationResult MeasurementMutationResult::fromMap(const Map &map) {
  MeasurementMutationResult result;
  if (const Map *updated = valueAt(map, "updated"); updated != nullptr && updated->is_array())
    for (const Map &m : *updated)
      if (m.is_object())
        result.updated.push_back(m);
  if (const Map *deleted = valueAt(map, "deleted"); deleted != nullptr && deleted->is_array())
    for (const Map &id : *deleted)
      if (id.is_string())
        result.deleted.push_back(textValue(id));
  // Unlike mutationVersionOf, a missing version does not throw here but reads as 0.
  result.pageVersion = numberAsInteger(valueAt(map, "pageVersion"), 0);
  // Stays unset unless a number came, which lets a caller tell "no project version" from version
  // 0.
  if (const Map *v = valueAt(map, "projectVersion"); v != nullptr && v->is_number())
    result.projectVersion = truncatedIntegerValue(*v);
  if (const Map *page = valueAt(map, "page"); page != nullptr && page->is_object())
    result.page = *page;
  return result;
}

// Throws instead of falling back to 0, because callers take the result as the document's new
// version.
int64_t mutationVersionOf(const Map &result) {
  const Map *version = valueAt(result, "version");
  if (version == nullptr || !version->is_number())
    throw VersionedSyncException(VersionedSyncErrorReason::unknown, "Missing version in response");
  return truncatedIntegerValue(*version);
}

// Name and data are taken by value so that they live in the coroutine frame while the call is
// awaited. Only CloudException is translated; other exceptions pass through unchanged.
QCoro::Task<Map> VersionedSyncApi::call(QString name, Map data) {
  Map result;
  try {
    result = co_await m_app.functions().call(name, std::move(data));
  } catch (const CloudException &error) {
    throw versionedErrorOf(error);
  }
  // An answer such as null or a list becomes an empty object: a delta feed then reads as no items,
  // and a project or page mutation fails for its missing version.
  co_return result.is_object() ? result : Map::object();
}

QCoro::Task<DeltaResult> VersionedSyncApi::fetchProjectDeltas(int64_t sinceVersion, int limit) {
  co_return DeltaResult::fromMap(
      co_await call("getProjectDeltas", {{"sinceVersion", sinceVersion}, {"limit", limit}}));
}

QCoro::Task<DeltaResult> VersionedSyncApi::fetchProjectPageDeltas(QString projectId,
                                                                  int64_t sinceVersion) {
  // The page size is fixed here and not a parameter, so whoever judges whether a page was full
  // must compare with kPageDeltaPageSize, 100.
  co_return DeltaResult::fromMap(
      co_await call("getProjectPageDeltas", {{"projectId", toStd(projectId)},
                                             {"sinceVersion", sinceVersion},
                                             {"limit", kPageDeltaPageSize}}));
}

QCoro::Task<int64_t> VersionedSyncApi::applyProjectMutation(QString projectId, int64_t baseVersion,
                                                            Map data) {
  co_return mutationVersionOf(
      co_await call("applyProjectMutation",
                    {{"projectId", toStd(projectId)},
                     {"baseVersion", baseVersion},
                     {"mutation", {{"operation", "update"}, {"data", std::move(data)}}}}));
}

QCoro::Task<PageMutationResult> VersionedSyncApi::applyPageMutation(QString projectId,
                                                                    QString pageId,
                                                                    int64_t baseVersion, Map data) {
  const Map answer = co_await call(
      "applyPageMutation", {{"projectId", toStd(projectId)},
                            {"pageId", toStd(pageId)},
                            {"baseVersion", baseVersion},
                            {"mutation", {{"operation", "update"}, {"data", std::move(data)}}}});
  // The version is read first, so an answer with a page but no version throws and its page is not
  // used.
  PageMutationResult result{mutationVersionOf(answer)};
  if (const Map *page = valueAt(answer, "page"); page != nullptr && page->is_object())
    result.page = *page;
  co_return result;
}

QCoro::Task<MeasurementMutationResult>
VersionedSyncApi::applyMeasurementMutation(QString projectId, QString pageId,
                                           int64_t pageBaseVersion, std::vector<Map> operations) {
  // Starting from an array, an empty list of operations is sent as [].
  Map ops = Map::array();
  for (Map &op : operations)
    ops.push_back(std::move(op));
  co_return MeasurementMutationResult::fromMap(
      co_await call("applyMeasurementMutation", {{"projectId", toStd(projectId)},
                                                 {"pageId", toStd(pageId)},
                                                 {"pageBaseVersion", pageBaseVersion},
                                                 {"operations", std::move(ops)}}));
}

} // namespace tavrin
