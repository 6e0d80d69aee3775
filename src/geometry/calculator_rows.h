// Which measurements get a calculator row, the effective row order of a page, the joined
// order of several pages with page markers and the page owning each row, and whether a
// measurement is priced as a whole or by its parts.
#pragma once

#include "domain/calculator_doc.h"
#include "domain/canvas_measurement.h"
#include "domain/perimeter_pricing_doc.h"
#include "domain/project_page.h"
#include "domain/scale.h"
#include "support/ordered_map.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace tavrin {

// Linear runs, areas and count markers.
bool isCalculatorMeasurement(const CanvasMeasurement &measurement);
std::vector<CanvasMeasurement>
calculatorMeasurementsFor(const std::vector<CanvasMeasurement> &measurements);
std::vector<QString> calculatorMeasurementIds(const std::vector<CanvasMeasurement> &measurements);
// Keys of the manual rows, in map order.
std::vector<QString> manualCalculatorRowIds(const OrderedMap<CalculatorRow> &entries);

// The stored order without unknown ids and repeats, then the measurement rows it misses, then
// the manual rows it misses; every known id exactly once.
std::vector<QString> normalizeCalculatorRowOrder(const std::vector<QString> &storedOrder,
                                                 const std::vector<QString> &manualIds,
                                                 const std::vector<QString> &measurementIds);
std::vector<QString>
normalizeMeasurementCalculatorRowOrder(const std::vector<QString> &storedOrder,
                                       const std::vector<QString> &measurementIds);

// "__page__:<page id>"; markers appear only in joined orders, never in documents.
QString groupedCalculatorPageMarker(const QString &pageId);
bool isGroupedCalculatorPageMarker(const QString &rowId);

// Each page's marker followed by its effective row order, pages in the given order.
std::vector<QString>
buildGroupedCalculatorRowOrder(const std::map<QString, CalculatorDoc> &docsByPage,
                               const std::vector<ProjectPage> &pages);
// The same for the volume calculator, from stored orders by page id (no manual rows).
std::vector<QString> buildGroupedMeasurementCalculatorRowOrder(
    const std::vector<ProjectPage> &pages,
    const std::map<QString, std::vector<QString>> &storedOrdersByPage);
// Row id to the uid of the page whose section holds it; a later page wins a shared id.
std::map<QString, QString>
buildGroupedCalculatorRowOwners(const std::map<QString, CalculatorDoc> &docsByPage,
                                const std::vector<ProjectPage> &pages);
// The ids after the page's marker up to the next marker; empty without the marker.
std::vector<QString> groupedCalculatorSectionIdsForPage(const std::vector<QString> &joinedOrder,
                                                        const QString &pageId);

// A rate, a markup or an enabled attached item; false for no row.
bool calculatorRowIsPriced(const CalculatorRow *row);

// The measurement has a breakdown into parts whose ids are all stable.
bool canPriceByPart(const CanvasMeasurement &measurement, const std::optional<Scale> &scale);

// Whole when the measurement cannot be priced by part; else the stored choice; else whole when
// its own row, its perimeter rates or an active wall carry a price; else parts.
PricingMode effectivePricingMode(const PerimeterPricingDoc &doc, const CalculatorRow *row,
                                 const CanvasMeasurement &measurement,
                                 const std::optional<Scale> &scale = std::nullopt);

} // namespace tavrin
