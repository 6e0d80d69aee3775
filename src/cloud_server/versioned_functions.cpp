#include "cloud_server/versioned_functions.h"

#include "cloud_server/cloud_error.h"
#include "domain/scale.h"
#include "geometry/measurement_totals.h"
#include "support/map_read.h"

namespace tavrin {

namespace {

constexpr int64_t kDefaultFeedLimit = 100;
constexpr int64_t kMaxFeedLimit = 1000;

[[noreturn]] void badRequest(const std::string &message) {
  throw CloudError("invalid-argument", message);
}

[[noreturn]] void conflict(const std::string &message) {
  throw CloudError("failed-precondition", message);
}

std::string readId(const Map &data, const char *key) {
  const Map *value = valueAt(data, key);
  if (!value || !value->is_string())
    badRequest(std::string("\"") + key + "\" must be text");
  const auto &id = value->get_ref<const std::string &>();
  checkSegment(id, key);
  return id;
}

std::optional<int64_t> readOptionalInteger(const Map &data, const char *key) {
  const Map *value = valueAt(data, key);
  if (!value)
    return std::nullopt;
  try {
    return truncatedIntegerValue(*value, key);
  } catch (const TypeError &) {
    badRequest(std::string("\"") + key + "\" must be a number");
  }
}

// Versions are integers every JSON reader keeps exact.
constexpr int64_t kMaxVersion = int64_t{1} << 53;

std::optional<int64_t> readOptionalVersion(const Map &data, const char *key) {
  const auto value = readOptionalInteger(data, key);
  if (value && (*value < 0 || *value > kMaxVersion))
    badRequest(std::string("\"") + key + "\" must lie between 0 and 2^53");
  return value;
}

int64_t readVersion(const Map &data, const char *key) {
  const auto value = readOptionalVersion(data, key);
  if (!value)
    badRequest(std::string("\"") + key + "\" is required");
  return *value;
}

int64_t readLimit(const Map &data) {
  const int64_t limit = readOptionalInteger(data, "limit").value_or(kDefaultFeedLimit);
  if (limit < 1 || limit > kMaxFeedLimit)
    badRequest("\"limit\" must lie between 1 and 1000");
  return limit;
}

DocumentPath projectPath(const std::string &uid, const std::string &projectId) {
  return DocumentPath{{"users", uid, "projects", projectId}};
}

DocumentPath pagePath(const std::string &uid, const std::string &projectId,
                      const std::string &pageId) {
  return DocumentPath{{"users", uid, "projects", projectId, "files", pageId}};
}

// The version a stored measurement's "version" field gives; none when it gives none.
std::optional<int64_t> measurementVersion(const Map &value) {
  if (!value.is_number())
    return std::nullopt;
  return truncatedIntegerValue(value);
}

std::string describe(const std::optional<int64_t> &version) {
  return version ? std::to_string(*version) : "none";
}

// Why an operation cannot apply, none when it can. `stored` is the stored measurement's
// "version" field, none without the measurement.
std::optional<std::string> baseConflict(const std::string &id, const std::optional<Map> &stored,
                                        const std::optional<int64_t> &base, bool absentIsFine) {
  if (!stored) {
    if (!absentIsFine && base)
      return "measurement " + id + " is no longer on the page";
    return std::nullopt;
  }
  const auto current = measurementVersion(*stored);
  if (current != base)
    return "measurement " + id + " is at version " + describe(current) + ", not " + describe(base);
  return std::nullopt;
}

struct MeasurementOperation {
  bool upsert = false;
  std::string id;
  std::optional<int64_t> base;
  Map *measurement = nullptr;
};

// The refusal of a stale measurement mutation. Its details are the page as far as the operations
// concern it, {"version": the page's, "measurements": [{"uid", "version"} of each operation's
// measurement still on the page], "deleted": [uid of each operation's measurement deleted from
// it since `pageBase`]}, so the client rebases without reading the page.
[[noreturn]] void staleMeasurements(DocumentTransaction &txn, const DocumentPath &page,
                                    int64_t pageVersion, int64_t pageBase,
                                    const std::vector<MeasurementOperation> &ops,
                                    const std::string &message) {
  Map current = Map::array();
  Map deleted = Map::array();
  for (const auto &op : ops) {
    if (auto stored = txn.measurementVersion(page, op.id))
      current.push_back({{"uid", op.id}, {"version", std::move(*stored)}});
    else if (txn.measurementDeletedAt(page, op.id) > pageBase)
      deleted.push_back(op.id);
  }
  throw CloudError("failed-precondition", message,
                   {{"version", pageVersion},
                    {"measurements", std::move(current)},
                    {"deleted", std::move(deleted)}});
}

} // namespace

bool VersionedFunctions::serves(const std::string &name) {
  return name == "getProjectDeltas" || name == "getProjectPageDeltas" ||
         name == "applyProjectMutation" || name == "applyPageMutation" ||
         name == "applyMeasurementMutation";
}

std::string VersionedFunctions::call(const std::string &name, const std::string &uid, Map data) {
  if (!data.is_object())
    badRequest("the function's data must be an object");
  if (name == "getProjectDeltas")
    return m_store.deltaFeed(DocumentPath{{"users", uid, "projects"}},
                             readVersion(data, "sinceVersion"), readLimit(data));
  if (name == "getProjectPageDeltas")
    return m_store.deltaFeed(
        DocumentPath{{"users", uid, "projects", readId(data, "projectId"), "files"}},
        readVersion(data, "sinceVersion"), readLimit(data));
  if (name == "applyProjectMutation")
    return encodeMap(mutateDocument(projectPath(uid, readId(data, "projectId")), data, "project"));
  if (name == "applyPageMutation")
    return encodeMap(mutateDocument(
        pagePath(uid, readId(data, "projectId"), readId(data, "pageId")), data, "page"));
  if (name == "applyMeasurementMutation")
    return mutateMeasurements(pagePath(uid, readId(data, "projectId"), readId(data, "pageId")),
                              data);
  throw CloudError("not-found", "No function named " + name);
}

Map VersionedFunctions::mutateDocument(const DocumentPath &path, const Map &data,
                                       const char *what) {
  // A page that never synced has no version yet: the client may send null.
  const bool isPage = std::string_view(what) == "page";
  const int64_t base = isPage ? readOptionalVersion(data, "baseVersion").value_or(0)
                              : readVersion(data, "baseVersion");
  const Map *mutation = valueAt(data, "mutation");
  if (!mutation || !mutation->is_object())
    badRequest("\"mutation\" must be a map");
  if (readText(*mutation, "operation") != "update")
    badRequest("the only mutation operation is \"update\"");
  const Map *changes = valueAt(*mutation, "data");
  if (!changes || !changes->is_object())
    badRequest("\"mutation.data\" must be a map");

  return m_store.transact([&](DocumentTransaction &txn) {
    const auto stored = txn.read(path);
    if (!stored.exists || readBool(stored.data(), "isDeleted"))
      throw CloudError("not-found", std::string("No ") + what + " " + path.id());
    requireLiveOwners(txn, path);
    if (base > stored.version)
      conflict(std::string("the ") + what + " is at version " + std::to_string(stored.version));
    for (auto it = changes->begin(); it != changes->end(); ++it) {
      if (it.key() == "version")
        continue;
      const Map *changedAt = valueAt(stored.fieldVersions, it.key());
      if (changedAt && changedAt->get<int64_t>() > base)
        conflict("\"" + it.key() + "\" changed at version " + changedAt->dump() +
                 ", after version " + std::to_string(base));
    }
    Map next = applyWrite(&stored.data(), *changes, WriteMode::update, txn.serverTime());
    // A new scale carries the page's measurements with it, each keeping its version: an edit
    // made before the change is not refused for it, and is brought to the scale as it lands.
    if (std::string_view(what) == "page" && changes->contains("scale"))
      if (const auto list = next.find("measurements"); list != next.end() && list->is_array()) {
        const std::optional<Scale> scale = pageScale(next);
        for (Map &measurement : *list)
          followScale(measurement, scale);
      }
    next["lastEdited"] = txn.serverTime();
    next["lastServerEditedAt"] = txn.serverTime();
    Map answer = Map::object();
    answer["version"] = txn.put(path, std::move(next)).version;
    // A page that changed after the client's base goes back whole, so the client takes the
    // changes it has not seen along with its own.
    if (isPage && stored.version > base)
      answer["page"] = txn.read(path).data();
    return answer;
  });
}

std::string VersionedFunctions::mutateMeasurements(const DocumentPath &path, Map &data) {
  const int64_t pageBase = readVersion(data, "pageBaseVersion");
  const auto operations = data.find("operations");
  if (operations == data.end() || !operations->is_array())
    badRequest("\"operations\" must be a list");

  std::vector<MeasurementOperation> ops;
  for (Map &op : *operations) {
    if (!op.is_object())
      badRequest("every operation must be a map");
    MeasurementOperation parsed;
    const QString type = readText(op, "type");
    parsed.base = readOptionalVersion(op, "baseVersion");
    if (type == "upsert") {
      parsed.upsert = true;
      const auto measurement = op.find("measurement");
      parsed.measurement = measurement != op.end() ? &*measurement : nullptr;
      if (!parsed.measurement || !parsed.measurement->is_object())
        badRequest("an upsert needs a \"measurement\" map");
      parsed.id = toStd(readText(*parsed.measurement, "uid").trimmed());
    } else if (type == "delete") {
      parsed.id = toStd(readText(op, "measurementUid").trimmed());
    } else {
      badRequest("unknown operation type \"" + toStd(type) + "\"");
    }
    if (parsed.id.empty())
      badRequest("every operation needs a measurement id");
    ops.push_back(std::move(parsed));
  }

  return m_store.transact([&](DocumentTransaction &txn) {
    const auto head = txn.readPageHead(path);
    if (!head.exists || readBool(head.data(), "isDeleted"))
      throw CloudError("not-found", "No page " + path.id());
    requireLiveOwners(txn, path);
    // {"pageVersion", "updated", "deleted"}; an updated measurement as it was stored. When the
    // page changed after the version the client started from, also "page": the page as stored
    // now, so the client takes the changes it has not seen along with its own.
    const auto result = [&](int64_t version, const std::string &updated,
                            const std::string &deleted) {
      std::string text = R"({"pageVersion":)" + std::to_string(version) + R"(,"updated":[)" +
                         updated + R"(],"deleted":[)" + deleted + "]";
      if (head.version > pageBase)
        text += R"(,"page":)" + encodeMap(txn.read(path).data());
      return text + "}";
    };
    if (pageBase > head.version)
      staleMeasurements(txn, path, head.version, pageBase, ops,
                        "the page is at version " + std::to_string(head.version));
    if (ops.empty())
      return result(head.version, {}, {});
    for (const auto &op : ops) {
      const std::optional<Map> stored = txn.measurementVersion(path, op.id);
      if (const auto why = baseConflict(op.id, stored, op.base, !op.upsert))
        staleMeasurements(txn, path, head.version, pageBase, ops, *why);
      // An add made before its measurement was deleted: sent again after its answer was lost.
      // One made since (an undo of the deletion) puts it back.
      if (op.upsert && !stored && txn.measurementDeletedAt(path, op.id) > pageBase)
        staleMeasurements(txn, path, head.version, pageBase, ops,
                          "measurement " + op.id + " was deleted from the page");
    }

    const int64_t version = txn.reserveVersion(path.segments[1]);
    const std::optional<Scale> scale = pageScale(head.data());
    std::string updated;
    std::string deleted;
    for (const auto &op : ops) {
      std::string &list = op.upsert ? updated : deleted;
      if (!list.empty())
        list += ',';
      if (!op.upsert) {
        txn.removeMeasurement(path, op.id, version);
        list += Map(op.id).dump();
        continue;
      }
      Map &measurement = *op.measurement;
      followScale(measurement, scale);
      measurement["version"] = version;
      measurement["lastServerEditedAt"] = txn.serverTime();
      list += txn.putMeasurement(path, op.id, measurement);
    }
    Map page = head.data();
    page["measurementsCount"] = txn.measurementCount(path);
    page["lastEdited"] = txn.serverTime();
    page["lastServerEditedAt"] = txn.serverTime();
    txn.putPageHead(path, std::move(page), version, head,
                    {"measurements", "measurementsCount", "lastEdited", "lastServerEditedAt"});
    return result(version, updated, deleted);
  });
}

} // namespace tavrin
