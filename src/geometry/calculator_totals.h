// Money and quantity totals of the pricing calculator's rows, a parent row's subtotal, and the
// quantity and unit texts of rows, the totals bar and the export. A row's price is
// (cost + markup) × quantity; markup is an amount per unit, never a percentage.
#pragma once

#include "domain/calculator_doc.h"
#include "geometry/calculator_item.h"
#include "support/ordered_map.h"

#include <QString>

#include <vector>

namespace tavrin {

struct CalculatorTotals {
  // By unit key ("sq ft", "m²", "ft", "m", "ea", or the lower-cased unit), in first-seen order.
  OrderedMap<double> quantities;
  // Wall-area rows, likewise.
  OrderedMap<double> wallQuantities;
  // A priced row was left out because its perimeter is not ready, or the caller said so.
  bool incomplete = false;
  double totalCost = 0;
  double totalMarkup = 0;
  double grandTotal = 0;

  bool operator==(const CalculatorTotals &) const = default;
};

// One line of the totals bar.
struct QuantityTotalLine {
  QString label;
  QString value;

  bool operator==(const QuantityTotalLine &) const = default;
};

// A line's price as it is shown: its cost and its markup amounts (per-unit figure × quantity), each
// rounded to the cent, added. Totals add these rounded amounts, so every total is the sum of the
// figures it sits under.
double calculatorLineAmount(double perUnit, double qty);
double calculatorLinePrice(double cost, double markup, double qty);

// Sums over the rows in order. Reference-only and hidden manual rows are skipped; attached
// items come from `doc`'s row of the same id (none when priced by parts); a row whose perimeter
// is not ready adds nothing.
CalculatorTotals calculateCalculatorTotals(const std::vector<CalculatorItem> &rows,
                                           const CalculatorDoc *doc, bool incomplete = false);
// The same over rows held elsewhere, without copying them.
CalculatorTotals calculateCalculatorTotalsInPlace(const std::vector<const CalculatorItem *> &rows,
                                                  const CalculatorDoc *doc,
                                                  bool incomplete = false);
// The parent row and the rows derived from it on the same page.
CalculatorTotals calculateRoomTotals(const CalculatorItem &parent,
                                     const std::vector<CalculatorItem> &rows,
                                     const CalculatorDoc *doc);

// "120.50 sq ft / 40.00 ft / 300.00 sq ft wall area".
QString formatQuantityTotals(const CalculatorTotals &totals);
// Areas, wall areas, lengths, counts, then other units.
std::vector<QuantityTotalLine> quantityTotalLines(const CalculatorTotals &totals);

// "ft", "m", "sq ft", "m²" or "ea" for the texts that mean them in any letter case; any other
// unit unchanged.
QString displayUnitLabel(const QString &unit);
// A manual row's unit as typed; the display unit of any other row.
QString formatUnitLabel(const CalculatorItem &row);
// Two decimals, or why the row's perimeter has no value.
QString formatQtyValue(const CalculatorItem &row);
QString formatQty(const CalculatorItem &row);

} // namespace tavrin
