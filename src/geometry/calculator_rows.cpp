/*
 * Decides which rows the calculator lists, in what order, and whether a measurement is priced
 * whole or by parts. A stored order is only a preference: it is reconciled with the ids that exist
 * now, so stale ids vanish and new ones are appended. For several pages the reconciled orders are
 * joined into one flat list, each behind its page marker, and a page's section can be cut out
 * again by that marker.
 */
#include "geometry/calculator_rows.h"

#include "geometry/measurement_breakdown.h"

#include <QSet>

#include <algorithm>

namespace tavrin {

namespace {

// Markers are recognised by this prefix alone, so a row id must never start with it, or it would
// end a section early.
const QLatin1String kPageMarkerPrefix("__page__:");

void appendSection(std::vector<QString> &joined, const ProjectPage &page,
                   const std::vector<QString> &storedOrder, const std::vector<QString> &manualIds) {
  // The marker is added even when the page has no rows, so an empty page keeps its place in the
  // list.
  joined.push_back(groupedCalculatorPageMarker(page.uid));
  const auto order = normalizeCalculatorRowOrder(storedOrder, manualIds,
                                                 calculatorMeasurementIds(page.measurements));
  joined.insert(joined.end(), order.begin(), order.end());
}

} // namespace

bool isCalculatorMeasurement(const CanvasMeasurement &measurement) {
  switch (measurement.measurementType) {
  case CanvasMeasurmentType::linearMeasurement:
  case CanvasMeasurmentType::areaMeasurement:
  case CanvasMeasurmentType::countMarker:
    return true;
  // Added and removed areas get no row of their own.
  default:
    return false;
  }
}

std::vector<CanvasMeasurement>
calculatorMeasurementsFor(const std::vector<CanvasMeasurement> &measurements) {
  std::vector<CanvasMeasurement> result;
  std::copy_if(measurements.begin(), measurements.end(), std::back_inserter(result),
               isCalculatorMeasurement);
  return result;
}

std::vector<QString> calculatorMeasurementIds(const std::vector<CanvasMeasurement> &measurements) {
  std::vector<QString> ids;
  for (const auto &measurement : measurements)
    if (isCalculatorMeasurement(measurement))
      ids.push_back(measurement.uid);
  return ids;
}

std::vector<QString> manualCalculatorRowIds(const OrderedMap<CalculatorRow> &entries) {
  std::vector<QString> ids;
  for (const auto &[id, row] : entries)
    if (row.isManual)
      ids.push_back(id);
  return ids;
}

std::vector<QString> normalizeCalculatorRowOrder(const std::vector<QString> &storedOrder,
                                                 const std::vector<QString> &manualIds,
                                                 const std::vector<QString> &measurementIds) {
  // Ids outside this set are dropped from the stored order, which removes rows deleted since it
  // was saved.
  QSet<QString> known(measurementIds.begin(), measurementIds.end());
  known.unite(QSet<QString>(manualIds.begin(), manualIds.end()));
  QSet<QString> kept;
  std::vector<QString> order;
  const auto keep = [&](const QString &id) {
    // The first occurrence wins, so duplicates within a list or across lists collapse to one row.
    if (known.contains(id) && !kept.contains(id)) {
      kept.insert(id);
      order.push_back(id);
    }
  };
  // The list order sets the priority. Stored [b, x, a] with measurements [a, b, c] and manual row
  // [m] gives [b, a, c, m]: x is unknown, c is a new measurement, and manual rows not yet ordered
  // come last.
  for (const auto *ids : {&storedOrder, &measurementIds, &manualIds})
    std::for_each(ids->begin(), ids->end(), keep);
  return order;
}

std::vector<QString>
normalizeMeasurementCalculatorRowOrder(const std::vector<QString> &storedOrder,
                                       const std::vector<QString> &measurementIds) {
  // With no manual ids given, any manual row in the stored order counts as unknown and is dropped.
  return normalizeCalculatorRowOrder(storedOrder, {}, measurementIds);
}

QString groupedCalculatorPageMarker(const QString &pageId) { return kPageMarkerPrefix + pageId; }

bool isGroupedCalculatorPageMarker(const QString &rowId) {
  return rowId.startsWith(kPageMarkerPrefix);
}

std::vector<QString>
buildGroupedCalculatorRowOrder(const std::map<QString, CalculatorDoc> &docsByPage,
                               const std::vector<ProjectPage> &pages) {
  std::vector<QString> joined;
  // The page list sets the section order, not the map. A doc whose page is not listed adds
  // nothing.
  for (const auto &page : pages) {
    const auto doc = docsByPage.find(page.uid);
    if (doc == docsByPage.end())
      appendSection(joined, page, {}, {});
    else
      appendSection(joined, page, doc->second.rowOrder,
                    manualCalculatorRowIds(doc->second.entries));
  }
  return joined;
}

std::vector<QString> buildGroupedMeasurementCalculatorRowOrder(
    const std::vector<ProjectPage> &pages,
    const std::map<QString, std::vector<QString>> &storedOrdersByPage) {
  std::vector<QString> joined;
  for (const auto &page : pages) {
    // A page without a stored order falls back to the order of its measurements.
    const auto stored = storedOrdersByPage.find(page.uid);
    appendSection(joined, page,
                  stored == storedOrdersByPage.end() ? std::vector<QString>{} : stored->second, {});
  }
  return joined;
}

std::map<QString, QString>
buildGroupedCalculatorRowOwners(const std::map<QString, CalculatorDoc> &docsByPage,
                                const std::vector<ProjectPage> &pages) {
  std::map<QString, QString> owners;
  for (const auto &page : pages) {
    const std::vector<QString> measurementIds = calculatorMeasurementIds(page.measurements);
    // Assignment overwrites, so an id found on two pages belongs to the later one.
    for (const auto &id : measurementIds)
      owners[id] = page.uid;
    const auto doc = docsByPage.find(page.uid);
    if (doc == docsByPage.end())
      continue;
    // The page's measurement rows are already its own.
    for (const auto &[id, row] : doc->second.entries)
      if (row.isManual)
        owners[id] = page.uid;
  }
  return owners;
}

std::vector<QString> groupedCalculatorSectionIdsForPage(const std::vector<QString> &joinedOrder,
                                                        const QString &pageId) {
  const QString marker = groupedCalculatorPageMarker(pageId);
  std::vector<QString> section;
  auto it = std::find(joinedOrder.begin(), joinedOrder.end(), marker);
  if (it == joinedOrder.end())
    return section;
  // Reading starts after the page's first marker. A repeat of the same marker is skipped, while
  // another page's marker ends the section: [P1 marker, a, P2 marker, b] gives [a] for P1.
  for (++it; it != joinedOrder.end(); ++it) {
    if (*it == marker)
      continue;
    if (isGroupedCalculatorPageMarker(*it))
      break;
    section.push_back(*it);
  }
  return section;
}

bool calculatorRowIsPriced(const CalculatorRow *row) {
  if (!row)
    return false;
  // Either rate counts as a price, and so does a single enabled attached item with both rates at
  // 0. Quantity and hidden state play no part.
  if (row->cost != 0 || row->markup != 0)
    return true;
  return std::any_of(row->attachedItems.begin(), row->attachedItems.end(),
                     [](const auto &entry) { return entry.second.enabled; });
}

bool canPriceByPart(const CanvasMeasurement &measurement, const std::optional<Scale> &scale) {
  const auto breakdown = measurementBreakdownFor(measurement, scale);
  // One part without a stable id rules out part pricing for the whole measurement, because part
  // rows are identified by part id. A breakdown with no components passes.
  return breakdown && std::all_of(breakdown->components.begin(), breakdown->components.end(),
                                  [](const auto &component) { return component.idsStable; });
}

PricingMode effectivePricingMode(const PerimeterPricingDoc &doc, const CalculatorRow *row,
                                 const CanvasMeasurement &measurement,
                                 const std::optional<Scale> &scale) {
  // This comes before the stored choice, so a measurement saved as priced by parts is treated as
  // whole while its parts cannot be identified.
  if (!canPriceByPart(measurement, scale))
    return PricingMode::whole;
  if (const MeasurementPartsPricing *stored = doc.parts.find(measurement.uid))
    return stored->mode;
  // Without a stored choice, a price on the measurement or its perimeter, or an active wall, keeps
  // it whole. Only a measurement with none of these defaults to parts.
  if (calculatorRowIsPriced(row) || calculatorRowIsPriced(doc.entries.find(measurement.uid)) ||
      doc.activeWall(measurement.uid))
    return PricingMode::whole;
  return PricingMode::parts;
}

} // namespace tavrin
