/*
 * Compares a page's wanted measurements with the stored ones, writes the difference as upsert and
 * delete operations, and reworks those operations until the server has taken them. A plan is built
 * first; its operations can then be folded into a queue, moved onto the server's current versions
 * when a send is refused, and compared with what was sent to find what is left. The operations are
 * JSON maps, paired by the trimmed measurement id that measurementIdOf reads, with "baseVersion"
 * naming the version an edit started from. The functions keep no state between calls and leave the
 * lists of operations they are given unchanged, except markTotalsOnly, which sets its flag in
 * place.
 */
#include "sync/measurement_mutation_plan.h"

#include "support/map_read.h"
#include "sync/sync_log.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tavrin {
namespace {

constexpr int kSchema = 2;
constexpr const char *kTotalsOnly = "totalsOnly";

// Maps with sorted keys, lists element by element, leaves as JSON: equal content, equal text.
void writeCanonical(const Map &value, std::string &out) {
  // The text is only compared, never parsed back, so keys go in without quotes or escapes. For
  // example {"b":1,"a":[2,3]} becomes {a:[2,3],b:1} whatever order its keys were in, while the
  // order of list elements still counts.
  if (value.is_object()) {
    std::vector<const std::string *> keys;
    for (const auto &[key, _] : value.items())
      keys.push_back(&key);
    std::sort(keys.begin(), keys.end(), [](auto *a, auto *b) { return *a < *b; });
    out += '{';
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i > 0)
        out += ',';
      out += *keys[i];
      out += ':';
      writeCanonical(value.at(*keys[i]), out);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (size_t i = 0; i < value.size(); ++i) {
      if (i > 0)
        out += ',';
      writeCanonical(value[i], out);
    }
    out += ']';
  } else {
    out += value.dump();
  }
}

// The measurement as compared for "unchanged": no version, no server edit time, no part ids.
std::string canonicalForm(const CanvasMeasurement &measurement) {
  Map map = measurement.toMap();
  map.erase("lastServerEditedAt");
  map.erase("version");
  if (auto parts = map.find("parts"); parts != map.end() && parts->is_array())
    for (Map &part : *parts)
      if (part.is_object())
        part.erase("id");
  std::string out;
  writeCanonical(map, out);
  return out;
}

// The same content as canonicalForm compares, on the records: equal records make equal maps, so
// only records that differ need their maps compared.
bool sameContentApartFromKeptFields(CanvasMeasurement a, CanvasMeasurement b) {
  // Both records are parameters by value, so clearing fields here leaves the caller's measurements
  // as they were.
  for (CanvasMeasurement *m : {&a, &b}) {
    m->version.reset();
    m->lastServerEditedAt.reset();
    for (MeasurementPart &part : m->parts)
      part.id.clear();
  }
  return a == b;
}

bool samePartIds(const CanvasMeasurement &a, const CanvasMeasurement &b) {
  return std::ranges::equal(
      a.parts, b.parts,
      [](const MeasurementPart &x, const MeasurementPart &y) { return x.id == y.id; });
}

// `same`: whether the records are equal. Mostly the fields left out are equal already: then the
// records compare as they are.
bool sameRecordContent(const CanvasMeasurement &a, const CanvasMeasurement &b, bool same) {
  if (same)
    return true;
  // With version, edit time and part ids equal, the difference must lie in a field that counts, so
  // the answer is known without copying either record.
  if (a.version == b.version && a.lastServerEditedAt == b.lastServerEditedAt && samePartIds(a, b))
    return false;
  return sameContentApartFromKeptFields(a, b);
}

bool finite(const std::vector<QPointF> &points) {
  // NaN is unequal even to itself, so points holding one would look changed next to their own
  // copy. Such lists are left to the comparison of the maps.
  return std::ranges::all_of(
      points, [](const QPointF &p) { return std::isfinite(p.x()) && std::isfinite(p.y()); });
}

// Fields whose difference on the records is one in their maps too: texts, kinds, counts and
// finite points (which compare fuzzily, so unequal ones differ in their numbers).
bool differsInMap(const CanvasMeasurement &a, const CanvasMeasurement &b) {
  // True settles that the measurement changed; false proves nothing and sends the caller on to the
  // maps. A field may be listed here only if unequal values are sure to give unequal maps,
  // otherwise an unchanged measurement would be sent again.
  return a.uid != b.uid || a.fileId != b.fileId || a.label != b.label ||
         a.parentUid != b.parentUid || a.relation != b.relation ||
         a.measurementType != b.measurementType || a.unit != b.unit ||
         a.pointCount != b.pointCount || a.parts.size() != b.parts.size() ||
         a.segments.size() != b.segments.size() ||
         (a.points != b.points && finite(a.points) && finite(b.points));
}

bool unchanged(const CanvasMeasurement &stored, const CanvasMeasurement &desired, bool same) {
  // The tests run from cheap to costly: records first, then the fields that settle a difference,
  // and the canonical texts only when neither has decided.
  if (sameRecordContent(stored, desired, same))
    return true;
  return !differsInMap(stored, desired) && canonicalForm(stored) == canonicalForm(desired);
}

Map versionValue(const std::optional<int64_t> &version) {
  return version ? Map(*version) : Map(nullptr);
}

QString versionText(const std::optional<int64_t> &version) {
  return version ? QString::number(*version) : QStringLiteral("null");
}

} // namespace

QString MeasurementMutationPlan::summary() const {
  return QString("ops=%1 upsert=%2 delete=%3 unchanged=%4 dup=%5 skippedEmptyUid=%6")
      .arg(operations.size())
      .arg(upsertCount)
      .arg(deleteCount)
      .arg(unchangedCount)
      .arg(duplicateUids.size())
      .arg(skippedEmptyUid);
}

// `stored` must outlive the plan, because equalStored points into it. Example: stored holds A at
// version 3 and B at version 5, desired holds an edited A and a new C, both without a version. The
// plan is then upsert A with base 3, upsert C with base null, delete B with base 5, and its copy
// of A carries version 3.
MeasurementMutationPlan buildMeasurementMutationPlan(std::vector<CanvasMeasurement> desired,
                                                     const std::vector<CanvasMeasurement> &stored) {
  // Stored measurements by id, in stored order; a later entry replaces an earlier one.
  std::vector<QString> storedOrder;
  QHash<QString, const CanvasMeasurement *> storedById;
  for (const CanvasMeasurement &m : stored) {
    const QString id = m.uid.trimmed();
    if (!storedById.contains(id))
      storedOrder.push_back(id);
    storedById.insert(id, &m);
  }

  MeasurementMutationPlan plan;
  std::vector<QString> order;
  // These pointers lead into `desired`, which must not grow or shrink until the loop below has
  // moved the measurements out.
  QHash<QString, CanvasMeasurement *> wanted;
  for (CanvasMeasurement &m : desired) {
    const QString id = m.uid.trimmed();
    if (id.isEmpty()) {
      ++plan.skippedEmptyUid;
      continue;
    }
    if (wanted.contains(id))
      plan.duplicateUids.push_back(id);
    else
      order.push_back(id);
    // Inserting again replaces the pointer but not the place in `order`: from m1, m2, m1 the
    // result is m1, m2, with the content of the second m1.
    wanted.insert(id, &m);
  }

  plan.measurements.reserve(order.size());
  plan.equalStored.reserve(order.size());
  for (const QString &id : order) {
    CanvasMeasurement d = std::move(*wanted.value(id));
    const CanvasMeasurement *s = storedById.value(id, nullptr);
    // Whatever is still in storedById after this loop was wanted by nobody, and the last loop
    // turns it into deletes.
    storedById.remove(id);
    const std::optional<int64_t> desiredVersion = d.version;
    const std::optional<int64_t> storedVersion = s != nullptr ? s->version : std::nullopt;
    // Stored version 4 against desired version 2 gives 4. Without a stored version the measurement
    // keeps its own, yet the operation's base is still null, since the base comes from the stored
    // copy alone.
    const std::optional<int64_t> chosen = storedVersion ? storedVersion : desiredVersion;
    if (chosen != d.version)
      d = d.copyWith({.version = chosen});
    plan.measurements.push_back(std::move(d));
    const CanvasMeasurement &kept = plan.measurements.back();
    // Compared after the version was chosen, so a desired copy that differs only by an outdated
    // version still counts as equal.
    const bool same = s != nullptr && *s == kept;
    // An entry is added even when it is null, so that equalStored and measurements keep matching
    // indexes.
    plan.equalStored.push_back(same ? s : nullptr);
    if (s != nullptr && unchanged(*s, kept, same)) {
      ++plan.unchangedCount;
      continue;
    }
    Map measurement = kept.toMap();
    measurement.erase("lastServerEditedAt");
    plan.operations.push_back({{"type", "upsert"},
                               {"measurement", std::move(measurement)},
                               {"baseVersion", versionValue(storedVersion)},
                               {"schema", kSchema}});
    ++plan.upsertCount;
    qCDebug(lcSyncPages).noquote() << "[MeasurementPlan] upsert uid=" + id +
                                          " desiredVersion=" + versionText(desiredVersion) +
                                          " existingVersion=" + versionText(storedVersion) +
                                          " chosenVersion=" + versionText(chosen) +
                                          " baseVersion=" + versionText(storedVersion);
  }

  // Going by storedOrder gives the deletes a fixed order, which iterating over the hash would not.
  for (const QString &id : storedOrder) {
    const CanvasMeasurement *s = storedById.value(id, nullptr);
    if (s == nullptr)
      continue;
    plan.operations.push_back({{"type", "delete"},
                               {"measurementUid", toStd(id)},
                               {"baseVersion", versionValue(s->version)},
                               {"schema", kSchema}});
    ++plan.deleteCount;
  }
  return plan;
}

QString measurementIdOf(const Map &operation) {
  // Anything that is not an upsert is read as a delete, by its "measurementUid". An id that is not
  // a string counts as none.
  if (!operation.is_object())
    return {};
  const bool upsert = readText(operation, "type") == "upsert";
  const Map *id = upsert
                      ? (operation.contains("measurement") && operation["measurement"].is_object()
                             ? valueAt(operation["measurement"], "uid")
                             : nullptr)
                      : valueAt(operation, "measurementUid");
  return id != nullptr && id->is_string() ? textValue(*id).trimmed() : QString();
}

Map withMeasurementOperations(const Map &serverMeasurements, const std::vector<Map> &operations) {
  Map list = serverMeasurements.is_array() ? serverMeasurements : Map::array();
  const auto idOf = [](const Map &measurement) {
    const Map *uid = measurement.is_object() ? valueAt(measurement, "uid") : nullptr;
    return uid != nullptr && uid->is_string() ? textValue(*uid).trimmed() : QString();
  };
  // Each operation works on the list the earlier ones left, so an upsert followed by a delete of
  // the same id ends without that measurement. A delete whose id is not in the list changes
  // nothing.
  for (const Map &op : operations) {
    const QString id = measurementIdOf(op);
    if (id.isEmpty())
      continue;
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&](const Map &measurement) { return idOf(measurement) == id; });
    if (readText(op, "type") != "upsert") {
      if (at != list.end())
        list.erase(at);
    } else if (at != list.end()) {
      *at = op["measurement"];
    } else {
      list.push_back(op["measurement"]);
    }
  }
  return list;
}

// Example: a queued upsert of m1 with base 3 and an incoming delete of m1 with base 4 become one
// delete with base 3, in the upsert's place. Operations without an id are never folded; they are
// appended as they come.
std::vector<Map> mergeQueuedMeasurementOperations(const std::vector<Map> &queued,
                                                  const std::vector<Map> &incoming) {
  std::vector<Map> merged = queued;
  QHash<QString, size_t> positions;
  for (size_t i = 0; i < merged.size(); ++i)
    if (const QString id = measurementIdOf(merged[i]); !id.isEmpty() && !positions.contains(id))
      positions.insert(id, i);
  for (const Map &op : incoming) {
    const QString id = measurementIdOf(op);
    const auto at = id.isEmpty() ? positions.cend() : positions.constFind(id);
    if (at == positions.cend()) {
      // Recording the place lets a later incoming operation of the same id fold into this one.
      if (!id.isEmpty())
        positions.insert(id, merged.size());
      merged.push_back(op);
      continue;
    }
    Map replacement = op;
    const Map *base = valueAt(merged[*at], "baseVersion");
    // A null base stays null, so an add that is edited while queued still reads as an add to the
    // rebase.
    replacement["baseVersion"] = base != nullptr ? *base : Map(nullptr);
    // The replacement has the flag only if the incoming operation had it; erasing it here keeps an
    // edit already queued from being treated as mere totals and dropped in a rebase.
    if (!isTotalsOnly(merged[*at]))
      replacement.erase(kTotalsOnly);
    merged[*at] = std::move(replacement);
  }
  return merged;
}

std::vector<Map> rebaseMeasurementOperations(const std::vector<Map> &operations,
                                             const Map &serverMeasurements,
                                             std::vector<Map> *deletedElsewhere,
                                             const Map &serverDeleted) {
  QSet<QString> deletedOnServer;
  if (serverDeleted.is_array())
    for (const Map &id : serverDeleted)
      if (id.is_string())
        deletedOnServer.insert(textValue(id).trimmed());
  // An entry holding no value means the server has the measurement but gives no numeric version,
  // which differs from having no entry at all.
  QHash<QString, std::optional<int64_t>> serverVersions;
  if (serverMeasurements.is_array())
    for (const Map &m : serverMeasurements) {
      if (!m.is_object())
        continue;
      const Map *uid = valueAt(m, "uid");
      // An id that is not a string is matched by its JSON text, so the number 12 pairs with an
      // operation for "12".
      const QString id = uid == nullptr     ? QString()
                         : uid->is_string() ? textValue(*uid).trimmed()
                                            : QString::fromStdString(uid->dump()).trimmed();
      if (id.isEmpty())
        continue;
      const Map *version = valueAt(m, "version");
      serverVersions.insert(id, version != nullptr && version->is_number()
                                    ? std::optional<int64_t>(truncatedIntegerValue(*version))
                                    : std::nullopt);
    }
  std::vector<Map> rebased;
  rebased.reserve(operations.size());
  for (const Map &op : operations) {
    const QString id = measurementIdOf(op);
    const auto server = serverVersions.constFind(id);
    const bool onServer = server != serverVersions.cend();
    if (readText(op, "type") == "upsert") {
      const Map *base = valueAt(op, "baseVersion");
      const std::optional<int64_t> known = base != nullptr && base->is_number()
                                               ? std::optional(truncatedIntegerValue(*base))
                                               : std::nullopt;
      // With base 3 and no such measurement on the server, the upsert is dropped. With a null base
      // it goes out as an add, unless the server lists the id as deleted. Deletes skip these tests
      // and are kept, with a null base when the server has no such measurement.
      if (!onServer && (known || deletedOnServer.contains(id))) {
        if (deletedElsewhere != nullptr)
          deletedElsewhere->push_back(op);
        continue;
      }
      // Reading the server entry is valid here because a known base without one was dropped just
      // above. A totals-only upsert with base 3 is kept while the server is at 3 and dropped at 5,
      // without being reported as deleted elsewhere.
      if (known && isTotalsOnly(op) && *server != known)
        continue;
    }
    Map copy = op;
    copy["baseVersion"] = versionValue(onServer ? *server : std::nullopt);
    rebased.push_back(std::move(copy));
  }
  return rebased;
}

std::vector<Map> operationsLeftAfter(const std::vector<Map> &queued, const std::vector<Map> &sent,
                                     const std::vector<Map> &stored,
                                     const std::vector<Map> &deletedElsewhere) {
  QHash<QString, Map> versions;
  for (const Map &m : stored)
    if (const Map *version = valueAt(m, "version"); version != nullptr && version->is_number())
      versions.insert(readText(m, "uid").trimmed(), *version);
  // The base version is left out on purpose: a rebase may have changed it in the sent copy while
  // the queued one still has the old base. Two deletes match by id and type, as neither has a
  // measurement.
  const auto sameChange = [](const Map &a, const Map &b) {
    const Map *measurementA = valueAt(a, "measurement");
    const Map *measurementB = valueAt(b, "measurement");
    return measurementIdOf(a) == measurementIdOf(b) && readText(a, "type") == readText(b, "type") &&
           (measurementA == nullptr || measurementB == nullptr ? measurementA == measurementB
                                                               : *measurementA == *measurementB);
  };
  const auto among = [&](const std::vector<Map> &list, const auto &matches) {
    return std::any_of(list.begin(), list.end(), matches);
  };
  std::vector<Map> left;
  for (const Map &op : queued) {
    const QString id = measurementIdOf(op);
    // Sent operations must match in content, but a measurement deleted elsewhere matches by id
    // alone, so newer edits of it go too.
    if (among(sent, [&](const Map &out) { return sameChange(out, op); }) ||
        among(deletedElsewhere, [&](const Map &gone) { return measurementIdOf(gone) == id; }))
      continue;
    Map copy = op;
    // If m1 was sent with label "A", stored as version 8, and has since been queued with label
    // "B", the queued edit stays with base 8. An operation whose measurement has no stored version
    // keeps its base.
    if (const auto version = versions.constFind(id); version != versions.cend())
      copy["baseVersion"] = *version;
    left.push_back(std::move(copy));
  }
  return left;
}

bool isTotalsOnly(const Map &operation) { return readBool(operation, kTotalsOnly); }

void markTotalsOnly(std::vector<Map> &operations) {
  for (Map &op : operations)
    if (readText(op, "type") == "upsert")
      op[kTotalsOnly] = true;
}

QString measurementNameOf(const Map &operation) {
  const Map *measurement = valueAt(operation, "measurement");
  if (measurement == nullptr || !measurement->is_object())
    return {};
  // A label of nothing but spaces counts as empty and gives way to the name of the measurement's
  // kind.
  const QString label = readText(*measurement, "label").trimmed();
  if (!label.isEmpty())
    return label;
  return canvasOperationModeName(
      canvasOperationModeFromString(readText(*measurement, "measurementType")));
}

QStringList editedMeasurementNames(const std::vector<Map> &operations) {
  QStringList names;
  for (const Map &op : operations)
    if (!isTotalsOnly(op))
      names << measurementNameOf(op);
  return names;
}

} // namespace tavrin
