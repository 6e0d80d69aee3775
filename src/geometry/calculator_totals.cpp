/*
 * Folds calculator rows into cost, markup and per-unit quantity totals, and turns those quantities
 * into text. Full totals and room subtotals both end in calculateCalculatorTotalsInPlace, so one
 * set of skip rules decides what counts. Money is rounded line by line before it is summed, while
 * quantities are summed unrounded and get their two decimals when formatted. Summing and labelling
 * share canonicalUnit, so two spellings of one unit fall into one total and show one label.
 */
#include "geometry/calculator_totals.h"

#include "geometry/measurement_utils.h"
#include "support/number_format.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace tavrin {

namespace {

const QString kSquareMetres = QStringLiteral("m\u00B2");

// "sq ft" and "m²" for the texts that mean them; other units as they are.
QString canonicalUnit(const QString &lowered) {
  // Expects text already in lower case: "SQ FT" would fall through and be returned as it is, so
  // both callers lower the unit first.
  if (lowered == QLatin1String("sq ft") || lowered == QStringLiteral("ft\u00B2"))
    return QStringLiteral("sq ft");
  if (lowered == QLatin1String("sq m") || lowered == kSquareMetres)
    return kSquareMetres;
  return lowered;
}

QString unitKey(const QString &unit) { return canonicalUnit(unit.toLower()); }

// A row without derived data, or derived without a perimeter, counts as ready; only a perimeter in
// another state than ready holds a row back.
bool perimeterNotReady(const CalculatorItem &row) {
  return row.derived && row.derived->perimeter &&
         row.derived->perimeter->status != AreaPerimeterStatus::ready;
}

// Returns copies in the stored map's order. The result is empty without a document, without a
// stored row of this id, or when the row is priced by parts.
std::vector<AttachedBuildItem> enabledAttachedItems(const CalculatorItem &row,
                                                    const CalculatorDoc *doc) {
  std::vector<AttachedBuildItem> items;
  if (row.isPricedByParts || !doc)
    return items;
  const CalculatorRow *stored = doc->entries.find(row.id);
  if (!stored)
    return items;
  for (const auto &[id, item] : stored->attachedItems)
    if (item.enabled)
      items.push_back(item);
  return items;
}

// A key not met before starts from 0, so the first quantity of a unit creates its entry.
void add(OrderedMap<double> &quantities, const QString &key, double qty) {
  const double *current = quantities.find(key);
  quantities.set(key, (current ? *current : 0) + qty);
}

// The result indexes kRankLabels and sets the order of the totals lines, so ranks and labels must
// change together. Units that are neither area, length nor "ea" share rank 3.
int unitRank(const QString &key) {
  const QString unit = displayUnitLabel(key);
  if (unit == QLatin1String("sq ft") || unit == kSquareMetres)
    return 0;
  if (unit == QLatin1String("ft") || unit == QLatin1String("m"))
    return 1;
  return unit == QLatin1String("ea") ? 2 : 3;
}

// Indexed by unitRank. Entry 0 is also compared in quantityTotalLines to find where the area lines
// end.
const char *const kRankLabels[] = {"Measured area", "Total length", "Total count", "Total"};

} // namespace

double calculatorLineAmount(double perUnit, double qty) {
  // Rounded as the two-decimal texts round, so a shown figure and the summed one agree.
  return std::strtod(toStringAsFixed(perUnit * qty, 2).c_str(), nullptr);
}

// Cost and markup are rounded apart, as the totals do it. With cost 1.004, markup 1.004 and
// quantity 1 this gives 1.00 + 1.00 = 2.00, where rounding the sum 2.008 would give 2.01.
double calculatorLinePrice(double cost, double markup, double qty) {
  return calculatorLineAmount(cost, qty) + calculatorLineAmount(markup, qty);
}

// The pointers refer into `rows` and are used only during this call.
CalculatorTotals calculateCalculatorTotals(const std::vector<CalculatorItem> &rows,
                                           const CalculatorDoc *doc, bool incomplete) {
  std::vector<const CalculatorItem *> pointers;
  pointers.reserve(rows.size());
  for (const CalculatorItem &row : rows)
    pointers.push_back(&row);
  return calculateCalculatorTotalsInPlace(pointers, doc, incomplete);
}

CalculatorTotals calculateCalculatorTotalsInPlace(const std::vector<const CalculatorItem *> &rows,
                                                  const CalculatorDoc *doc, bool incomplete) {
  CalculatorTotals totals;
  totals.incomplete = incomplete;
  for (const CalculatorItem *item : rows) {
    const CalculatorItem &row = *item;
    // Being hidden excludes manual rows only; a hidden row that is not manual still counts.
    if (row.isReferenceOnly() || (row.isManual && row.isHidden))
      continue;
    const std::vector<AttachedBuildItem> items = enabledAttachedItems(row, doc);
    // Tested before anything is added, so such a row leaves both quantities and money untouched.
    // It marks the totals incomplete only if it or an enabled attached item has a cost or markup,
    // since an unpriced row takes no money out of the sum.
    if (perimeterNotReady(row)) {
      const bool priced = row.cost != 0 || row.markup != 0 ||
                          std::any_of(items.begin(), items.end(), [](const auto &item) {
                            return item.cost != 0 || item.markup != 0;
                          });
      totals.incomplete = totals.incomplete || priced;
      continue;
    }
    // A priced component's quantity is already inside its measurement's.
    if (!row.derived || row.derived->kind != DerivedKind::component)
      add(row.derived && row.derived->kind == DerivedKind::wall ? totals.wallQuantities
                                                                : totals.quantities,
          unitKey(row.unit), row.qty);
    // Component rows reach this point too: their quantity is left out above, but their money
    // counts.
    totals.totalCost += calculatorLineAmount(row.cost, row.qty);
    totals.totalMarkup += calculatorLineAmount(row.markup, row.qty);
    // Attached items have no quantity of their own here and use the row's. A row of quantity 10
    // with cost 2, plus an item with cost 1, adds 20 and 10 to the total cost.
    for (const AttachedBuildItem &item : items) {
      totals.totalCost += calculatorLineAmount(item.cost, row.qty);
      totals.totalMarkup += calculatorLineAmount(item.markup, row.qty);
    }
  }
  totals.grandTotal = totals.totalCost + totals.totalMarkup;
  return totals;
}

// No incomplete flag is passed on, so a room is incomplete only through its own rows.
CalculatorTotals calculateRoomTotals(const CalculatorItem &parent,
                                     const std::vector<CalculatorItem> &rows,
                                     const CalculatorDoc *doc) {
  std::vector<CalculatorItem> room;
  // The page is compared as well as the id, which keeps out rows of another page that carry the
  // same id.
  std::copy_if(rows.begin(), rows.end(), std::back_inserter(room), [&](const CalculatorItem &row) {
    return row.pageUid == parent.pageUid &&
           (row.id == parent.id || row.parentAreaId() == parent.id);
  });
  return calculateCalculatorTotals(room, doc);
}

// Prints the stored unit keys as they are, area and wall quantities in first-seen order. Empty
// totals give an empty string.
QString formatQuantityTotals(const CalculatorTotals &totals) {
  QStringList pieces;
  for (const auto &[unit, qty] : totals.quantities)
    pieces.push_back(twoDecimals(qty) + ' ' + unit);
  for (const auto &[unit, qty] : totals.wallQuantities)
    pieces.push_back(twoDecimals(qty) + ' ' + unit + QStringLiteral(" wall area"));
  return pieces.join(QStringLiteral(" / "));
}

// Each quantity is paired with its rank, sorted and stripped of the rank again: keys met as "ea",
// "ft", "sq ft" come out as area, length, count.
std::vector<QuantityTotalLine> quantityTotalLines(const CalculatorTotals &totals) {
  std::vector<std::pair<int, QuantityTotalLine>> ranked;
  for (const auto &[unit, qty] : totals.quantities) {
    const int rank = unitRank(unit);
    ranked.push_back({rank, {kRankLabels[rank], twoDecimals(qty) + ' ' + displayUnitLabel(unit)}});
  }
  // Stability matters when units share a rank: "sq ft" and "m²" keep their first-seen order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<QuantityTotalLine> lines;
  for (auto &entry : ranked)
    lines.push_back(std::move(entry.second));

  std::vector<QuantityTotalLine> wallLines;
  for (const auto &[unit, qty] : totals.wallQuantities)
    wallLines.push_back(
        {QStringLiteral("Wall area"), twoDecimals(qty) + ' ' + displayUnitLabel(unit)});
  // Finds the first line that is not a measured area. Wall lines go in there: after the areas, at
  // the front when there are none, at the end when there is nothing else.
  const auto firstOther = std::find_if(lines.begin(), lines.end(), [](const auto &line) {
    return line.label != QLatin1String(kRankLabels[0]);
  });
  lines.insert(firstOther, wallLines.begin(), wallLines.end());
  return lines;
}

// Trimming and lower-casing serve recognition only; an unknown unit is returned with its own case
// and spaces.
QString displayUnitLabel(const QString &unit) {
  const QString lowered = unit.trimmed().toLower();
  const QString canonical = canonicalUnit(lowered);
  if (canonical == QLatin1String("ft") || canonical == QLatin1String("m") ||
      canonical == QLatin1String("sq ft") || canonical == kSquareMetres ||
      canonical == QLatin1String("ea"))
    return canonical;
  return unit;
}

QString formatUnitLabel(const CalculatorItem &row) {
  return row.isManual ? row.unit : displayUnitLabel(row.unit);
}

QString formatQtyValue(const CalculatorItem &row) {
  return perimeterNotReady(row) ? row.unavailableMessage() : twoDecimals(row.qty);
}

// The unavailable message replaces number and unit together. An empty unit leaves the bare number,
// without a trailing space.
QString formatQty(const CalculatorItem &row) {
  if (perimeterNotReady(row))
    return row.unavailableMessage();
  const QString unit = formatUnitLabel(row);
  return unit.isEmpty() ? twoDecimals(row.qty) : twoDecimals(row.qty) + ' ' + unit;
}

} // namespace tavrin
