/*
 * Converts a project page to and from its map and makes changed copies of it. The measurement
 * system takes no part in either map conversion: the project that owns the page sets it through
 * copyWith after reading. Calculator entries are put in a fixed order on reading, and nested
 * measurements, entries and the scale are converted by their own types.
 */
#include "domain/project_page.h"

#include "domain/diagnostic_text.h"
#include "domain/map_values.h"
#include "support/map_list.h"
#include "support/map_read.h"

#include <algorithm>

namespace tavrin {

// Fields that Changes cannot name come over with the full copy. The count is not derived from the
// list: replacing 3 measurements with 5 leaves measurementsCount at 3 unless the caller passes the
// new count too.
ProjectPage ProjectPage::copyWith(const Changes &changes) const {
  // Given optional fields replace the current ones; they cannot be cleared here.
  const auto givenOr = [](const auto &given, const auto &kept) { return given ? given : kept; };
  ProjectPage copy = *this;
  copy.name = changes.name.value_or(name);
  // Clearing wins over a new scale given in the same call. The flag is needed because an empty
  // scale in the changes means "keep the current one".
  copy.scale = changes.clearCanvasScale ? std::optional<Scale>() : givenOr(changes.scale, scale);
  copy.measurements = changes.measurements.value_or(measurements);
  copy.measurementsCount = changes.measurementsCount.value_or(measurementsCount);
  copy.pxPerPdfPoint = givenOr(changes.pxPerPdfPoint, pxPerPdfPoint);
  copy.pdfPageWidthPts = givenOr(changes.pdfPageWidthPts, pdfPageWidthPts);
  copy.pdfPageHeightPts = givenOr(changes.pdfPageHeightPts, pdfPageHeightPts);
  copy.measurementSystem = changes.measurementSystem.value_or(measurementSystem);
  return copy;
}

ProjectPage ProjectPage::fromMap(const Map &map) {
  ProjectPage page;
  page.uid = readText(map, "uid");
  page.projectUID = readText(map, "projectUID");
  page.name = readText(map, "name");
  page.localPath = readText(map, "localPath");
  page.serverPath = readText(map, "serverPath");
  if (const Map *scale = valueAt(map, "scale"))
    page.scale = Scale::fromMap(coerceMap(scale));
  // The type's name and its display text both parse here, as case is ignored. Unknown text becomes
  // image, and a missing key leaves the page's initial type.
  if (const auto type = readOptionalText(map, "type"))
    page.type = projectFileTypeFromString(*type);
  page.sizeInBytes = readDouble(map, "sizeInBytes");
  page.measurementsCount = readInt(map, "measurementsCount");
  page.createdAt = readTimestamp(map, "createdAt").value_or(DateTime::now());
  // Unlike a project, a page without "lastEdited" falls back to the current time, not to its
  // creation time.
  page.lastEdited = readTimestamp(map, "lastEdited").value_or(DateTime::now());
  page.measurements = readMapList(map, "measurements", &CanvasMeasurement::fromMap);
  page.pdfPageIndex = readOptionalInt(map, "pdfPageIndex");
  page.pxPerPdfPoint = readOptionalDouble(map, "pxPerPdfPoint");
  page.pdfPageWidthPts = readOptionalDouble(map, "pdfPageWidthPts");
  page.pdfPageHeightPts = readOptionalDouble(map, "pdfPageHeightPts");
  page.calculatorEntries = readMapList(map, "calculatorEntries", &CalculatorEntry::fromMap);
  // Orders the entries by measurement uid whatever order the map held. Being stable, it leaves
  // entries that share a uid in their stored order: b, a1, a2 becomes a1, a2, b when a1 and a2
  // belong to the same measurement.
  std::stable_sort(page.calculatorEntries.begin(), page.calculatorEntries.end(),
                   [](const CalculatorEntry &a, const CalculatorEntry &b) {
                     return a.measurementUid < b.measurementUid;
                   });
  page.version = readTruncatedInt(map, "version");
  page.lastServerEditedAt = readTimestamp(map, "lastServerEditedAt");
  return page;
}

// Absent values are treated in two ways. The scale and the PDF fields are written as null, while
// "calculatorEntries" and "lastServerEditedAt" are left out altogether, so code that reads these
// maps must cope with both. measurementSystem and pendingBaseVersion are not written.
Map ProjectPage::toMap() const {
  Map map = Map::object();
  map["uid"] = toStd(uid);
  map["projectUID"] = toStd(projectUID);
  map["name"] = toStd(name);
  map["localPath"] = toStd(localPath);
  map["serverPath"] = toStd(serverPath);
  map["scale"] = scale ? scale->toMap() : Map();
  map["type"] = toStd(projectFileTypeDisplayText(type));
  map["sizeInBytes"] = sizeInBytes;
  map["measurementsCount"] = measurementsCount;
  map["createdAt"] = timestampValue(createdAt);
  map["lastEdited"] = timestampValue(lastEdited);
  map["measurements"] = toMapList(measurements);
  map["pdfPageIndex"] = pdfPageIndex ? Map(*pdfPageIndex) : Map();
  map["pxPerPdfPoint"] = optionalNumberToMap(pxPerPdfPoint);
  map["pdfPageWidthPts"] = optionalNumberToMap(pdfPageWidthPts);
  map["pdfPageHeightPts"] = optionalNumberToMap(pdfPageHeightPts);
  if (!calculatorEntries.empty())
    map["calculatorEntries"] = toMapList(calculatorEntries);
  map["version"] = version;
  if (lastServerEditedAt)
    map["lastServerEditedAt"] = timestampValue(*lastServerEditedAt);
  return map;
}

// Measurements and calculator entries appear only as counts, for example "12 items", which keeps
// the text short when a project prints all its previews. Fields that the map omits, such as
// measurementSystem and pendingBaseVersion, do appear here.
QString ProjectPage::toString() const {
  return DiagnosticText("ProjectPage")
      .field("uid", uid)
      .field("projectUID", projectUID)
      .field("name", name)
      .field("localPath", localPath)
      .field("serverPath", serverPath)
      .field("scale", scale ? scale->toString() : QStringLiteral("null"))
      .field("type", projectFileTypeName(type))
      .field("sizeInBytes", sizeInBytes)
      .field("measurementsCount", measurementsCount)
      .field("createdAt", createdAt)
      .field("measurements", QStringLiteral("%1 items").arg(measurements.size()))
      .field("pdfPageIndex", pdfPageIndex)
      .field("pxPerPdfPoint", pxPerPdfPoint)
      .field("pdfPageWidthPts", pdfPageWidthPts)
      .field("pdfPageHeightPts", pdfPageHeightPts)
      .field("measurementSystem", measurementSystemName(measurementSystem))
      .field("calculatorEntries", QStringLiteral("%1 items").arg(calculatorEntries.size()))
      .field("lastEdited", lastEdited)
      .field("lastServerEditedAt", lastServerEditedAt)
      .field("version", version)
      .field("pendingBaseVersion", pendingBaseVersion)
      .text();
}

} // namespace tavrin
