/*
 * Turns calculator rows into the text cells of the pricing CSV: a header, the sections, then one
 * closing total. Each section drops wall previews and indexes what is left before it writes a
 * line, because a room's subtotal can only be placed once the last derived row of its measurement
 * is known. Rows then go out in order, each followed by its attached items and, where it closes a
 * room, by that room's subtotal. Subtotals and the closing total are calculated from the rows
 * themselves, never added up from cells already written.
 */
#include "export/model/pricing_export_rows.h"

#include "domain/wall_height.h"
#include "export/model/export_sections_p.h"
#include "geometry/calculator_totals.h"
#include "geometry/measurement_utils.h"

#include <QHash>

#include <algorithm>
#include <set>

namespace tavrin {

namespace {

using PricingExportSection = detail::ExportSection<CalculatorItem>;

// One line of the pricing sheet; a cell left out stays empty.
struct PricingLine {
  QString item;
  QString qty;
  QString units;
  QString cost;
  QString markup;
  QString total;
};

// The header and each line are both built from this list, so a heading and its cell move together
// when an entry is moved.
constexpr CsvColumns<PricingLine, 6> kPricingColumns{{
    {"Item", &PricingLine::item},
    {"Qty", &PricingLine::qty},
    {"Units", &PricingLine::units},
    {"Cost", &PricingLine::cost},
    {"Markup", &PricingLine::markup},
    {"Total Price", &PricingLine::total},
}};

void addLine(std::vector<CsvRow> &table, const PricingLine &line) {
  table.push_back(csvRow(kPricingColumns, line));
}

// A row with no derived part or no perimeter counts as ready; only a perimeter that exists with
// another status puts a message in place of the numbers.
bool lengthNotReady(const CalculatorItem &row) {
  return row.derived && row.derived->perimeter &&
         row.derived->perimeter->status != AreaPerimeterStatus::ready;
}

// Attached item lines call this with their parent row, so they show the same quantity or the same
// message as that row.
QString quantityText(const CalculatorItem &row) {
  return lengthNotReady(row) ? row.unavailableMessage() : twoDecimals(row.qty);
}

// A line total, or why the row's length has none.
QString totalText(const CalculatorItem &row, double cost, double markup) {
  return lengthNotReady(row) ? row.unavailableMessage()
                             : twoDecimals(calculatorLinePrice(cost, markup, row.qty));
}

// Tests the special cases first: reference-only rows, then rows that are not derived, then derived
// rows other than walls, which leaves walls for the end. A derived row at depth 2 gets four spaces
// and the branch mark before its name.
QString exportName(const CalculatorItem &row) {
  if (row.isReferenceOnly()) {
    QString name = QStringLiteral("  \u00B1 ") + row.name;
    // `derived` is read without a test, so a reference-only row must have one.
    const std::optional<AreaPerimeter> &perimeter = row.derived->partPerimeter;
    if (perimeter && perimeter->value)
      name += QStringLiteral(" (") + perimeter->display(row.system) + QStringLiteral(" perimeter)");
    return name;
  }
  if (!row.derived)
    return row.name;
  const QString prefix =
      QStringLiteral("  ").repeated(row.depth()) + QStringLiteral("\u2514\u2500");
  if (row.derived->kind != DerivedKind::wall)
    return prefix + u' ' + row.name;
  QString name = prefix + QStringLiteral(" Wall area");
  const std::optional<AreaPerimeter> &length = row.derived->perimeter;
  // The sides need both a length and a height; with either missing the name stays at "Wall area".
  if (length && length->value && row.derived->heightFt)
    name += QStringLiteral(" (") +
            wallAreaSides(row.system, *length->value, *row.derived->heightFt) + u')';
  return name;
}

// A linear measurement is not called a room; a row without a measurement is.
QString subtotalLabel(const CalculatorItem &room, bool incomplete) {
  const bool run = room.measurement &&
                   room.measurement->measurementType == CanvasMeasurmentType::linearMeasurement;
  if (incomplete)
    return run ? QStringLiteral("Incomplete subtotal") : QStringLiteral("Incomplete room subtotal");
  return run ? QStringLiteral("Subtotal") : QStringLiteral("Room subtotal");
}

// `attachedItemsOrder` where it names stored items, then the other stored items, each once.
std::vector<const AttachedBuildItem *> orderedAttachedItems(const CalculatorRow &entry) {
  // With a, b and c stored and the order [b, x, b], the first loop takes b, finds no x and refuses
  // the second b; the second loop then adds a and c in the container's own order. The pointers
  // refer into `entry`, which must outlive the result.
  std::vector<const AttachedBuildItem *> items;
  std::set<QString> taken;
  for (const QString &id : entry.attachedItemsOrder) {
    const AttachedBuildItem *item = entry.attachedItems.find(id);
    if (item && taken.insert(id).second)
      items.push_back(item);
  }
  for (const auto &[id, item] : entry.attachedItems) {
    if (taken.insert(id).second)
      items.push_back(&item);
  }
  return items;
}

// The price comes from the item, but quantity and unit come from the row it hangs on. Without a
// document, or without an entry for the row's id, nothing is added.
void addAttachedItemRows(std::vector<CsvRow> &table, const CalculatorItem &row,
                         const CalculatorDoc *pricingDoc) {
  const CalculatorRow *entry = pricingDoc ? pricingDoc->entries.find(row.id) : nullptr;
  if (!entry)
    return;
  const QString indent = QStringLiteral("  ").repeated(row.depth() + 1);
  for (const AttachedBuildItem *item : orderedAttachedItems(*entry)) {
    if (!item->enabled)
      continue;
    addLine(table, {.item = indent + QStringLiteral("- ") + item->name,
                    .qty = quantityText(row),
                    .units = row.unit,
                    .cost = twoDecimals(item->cost),
                    .markup = twoDecimals(item->markup),
                    .total = totalText(row, item->cost, item->markup)});
  }
}

// A section's visible rows by id: the first row of each id, and each room's rows (the row itself
// and the rows derived from it).
struct SectionIndex {
  QHash<QString, const CalculatorItem *> firstById;
  QHash<QString, std::vector<const CalculatorItem *>> roomRows;
  // Measurement uid → id of its last derived row that is not for reference only.
  QHash<QString, QString> lastDerived;

  explicit SectionIndex(const std::vector<const CalculatorItem *> &visible) {
    for (const CalculatorItem *row : visible) {
      // The first row of an id wins here, while `lastDerived` below keeps the last one.
      if (!firstById.contains(row->id))
        firstById.insert(row->id, row);
      roomRows[row->id].push_back(row);
      // A row is filed under its own id and under its parent's. The comparison keeps a row that
      // names itself as parent from being listed, and so counted, twice.
      const std::optional<QString> parent = row->parentAreaId();
      if (parent && *parent != row->id)
        roomRows[*parent].push_back(row);
      // QHash::insert replaces an earlier value: if rows a and b derive from one measurement in
      // that order, the entry ends as b, and the subtotal follows b.
      if (row->derived && row->measurement && !row->isReferenceOnly())
        lastDerived.insert(row->measurement->uid, row->id);
    }
  }
};

// The subtotal of the room `row` belongs to, when `row` is its measurement's last derived row.
void addRoomSubtotal(std::vector<CsvRow> &table, const CalculatorItem &row,
                     const SectionIndex &index, bool pricingIncomplete,
                     const CalculatorDoc *pricingDoc) {
  if (!row.derived || !row.measurement)
    return;
  const QString &measurementId = row.measurement->uid;
  if (index.lastDerived.value(measurementId) != row.id)
    return;
  // The room is the row whose id equals the measurement's uid. If no such row is visible, there is
  // no name to print and the subtotal is left out.
  const CalculatorItem *room = index.firstById.value(measurementId);
  if (!room)
    return;
  std::vector<const CalculatorItem *> roomRows;
  // The index is keyed by id alone, so rows that share the id but lie on another page are sorted
  // out here.
  for (const CalculatorItem *r : index.roomRows.value(room->id)) {
    if (r->pageUid == room->pageUid)
      roomRows.push_back(r);
  }
  // `pricingIncomplete` is not passed to this calculation; it only changes the label below.
  const CalculatorTotals totals = calculateCalculatorTotalsInPlace(roomRows, pricingDoc);
  addLine(table, {.item = room->name + QStringLiteral(" \u2014 ") +
                          subtotalLabel(*room, totals.incomplete || pricingIncomplete),
                  .total = twoDecimals(totals.grandTotal)});
}

void addSection(std::vector<CsvRow> &table, const PricingExportSection &section,
                bool pricingIncomplete, const CalculatorDoc *pricingDoc) {
  std::vector<const CalculatorItem *> visible;
  // Previews must go before the index is built, or one could be taken for a measurement's last
  // derived row and enter its subtotal.
  std::copy_if(section.items.begin(), section.items.end(), std::back_inserter(visible),
               [](const CalculatorItem *row) { return !row->isWallPreview(); });
  const SectionIndex index(visible);
  for (const CalculatorItem *item : visible) {
    const CalculatorItem &row = *item;
    if (row.isManual && row.isHidden)
      continue;
    PricingLine line{.item = exportName(row), .qty = quantityText(row), .units = row.unit};
    // A row priced by parts matches neither branch and keeps its cost, markup and total cells
    // empty; a reference-only row says so in the total cell alone.
    if (row.isReferenceOnly()) {
      line.total = QStringLiteral("informational");
    } else if (!row.isPricedByParts) {
      line.cost = twoDecimals(row.cost);
      line.markup = twoDecimals(row.markup);
      line.total = totalText(row, row.cost, row.markup);
    }
    addLine(table, line);
    // The subtotal comes after the attached items so that it closes the whole block of the room.
    if (!row.isPricedByParts)
      addAttachedItemRows(table, row, pricingDoc);
    addRoomSubtotal(table, row, index, pricingIncomplete, pricingDoc);
  }
}

} // namespace

std::vector<CsvRow> buildPricingExportRows(bool grouped, bool hasMorePages, bool pricingIncomplete,
                                           const std::vector<ProjectPage> &pages,
                                           const std::vector<CalculatorItem> &rows,
                                           const CalculatorDoc *pricingDoc) {
  std::vector<CsvRow> table{csvHeader(kPricingColumns)};
  for (const PricingExportSection &section : detail::groupedExportSections(rows, pages, grouped)) {
    // A single ungrouped section gets no heading line.
    if (grouped)
      addLine(table, {.item = section.name});
    addSection(table, section, pricingIncomplete, pricingDoc);
  }

  // Collected from `rows` directly, so grouping does not affect the closing total. Reference-only
  // rows are left out, as their lines carry no price. The pointers refer into `rows`.
  std::vector<const CalculatorItem *> counted;
  for (const CalculatorItem &row : rows) {
    if (!row.isWallPreview() && !row.isReferenceOnly())
      counted.push_back(&row);
  }
  // Further pages make only this last row incomplete; room subtotals are not told about
  // `hasMorePages`.
  const CalculatorTotals totals =
      calculateCalculatorTotalsInPlace(counted, pricingDoc, pricingIncomplete || hasMorePages);
  addLine(table, {.item = totals.incomplete ? QStringLiteral("Incomplete subtotal")
                                            : QStringLiteral("Total"),
                  .qty = formatQuantityTotals(totals),
                  .cost = twoDecimals(totals.totalCost),
                  .markup = twoDecimals(totals.totalMarkup),
                  .total = twoDecimals(totals.grandTotal)});
  return table;
}

} // namespace tavrin
