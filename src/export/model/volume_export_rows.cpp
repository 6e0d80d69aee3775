/*
 * Turns the volume calculator's items and their entered inputs into a table of text cells. Each
 * item is matched to its inputs by id, the inputs are normalised for the item's measurement
 * system, and both the printed inputs and the calculated volume and weight come from that
 * normalised row. The table is the header, then the sections with their items, then one total
 * line.
 */
#include "export/model/volume_export_rows.h"

#include "export/model/export_sections_p.h"
#include "geometry/volume_calculator.h"
#include "support/number_format.h"

namespace tavrin {

namespace {

// One line of the volume sheet; a cell left out stays empty.
struct VolumeLine {
  QString item;
  QString qty;
  QString units;
  QString material;
  QString width;
  QString depth;
  QString volume;
  QString weight;
};

// The header and the rows are both built from this one table, so reordering it moves headings and
// values together.
constexpr CsvColumns<VolumeLine, 8> kVolumeColumns{{
    {"Item", &VolumeLine::item},
    {"Qty", &VolumeLine::qty},
    {"Units", &VolumeLine::units},
    {"Material", &VolumeLine::material},
    {"Width", &VolumeLine::width},
    {"Depth", &VolumeLine::depth},
    {"Volume", &VolumeLine::volume},
    {"Weight", &VolumeLine::weight},
}};

bool isLinear(const VolumeCalculatorItem &item) {
  return item.measurement.measurementType == CanvasMeasurmentType::linearMeasurement;
}

bool isArea(const VolumeCalculatorItem &item) {
  return item.measurement.measurementType == CanvasMeasurmentType::areaMeasurement;
}

// "12 in", "12.50 ft"; empty without a positive value.
QString inputText(std::optional<double> value, VolumeInputUnit unit) {
  if (!value || *value <= 0)
    return {};
  return formatVolumeInputValue(value) + u' ' + volumeInputUnitShortName(unit);
}

VolumeLine itemLine(const VolumeCalculatorItem &item, const VolumeCalculatorDoc *doc) {
  // Without a doc, or without an entry for this id, `row` and `result` stay empty and the line
  // carries only item, quantity and units.
  const VolumeCalculatorRow *entry = doc ? doc->entries.find(item.id) : nullptr;
  std::optional<VolumeCalculatorRow> row;
  if (entry)
    row = normalizeVolumeRowForSystem(item.system, *entry);
  const std::optional<VolumeCalculatorResult> result =
      row ? calculateVolumeResult(item, *row) : std::nullopt;

  VolumeLine line{.item = item.name,
                  .qty = QString::fromStdString(toStringAsFixed(item.qty, 2)),
                  .units = item.unit};
  if (row && row->materialType)
    line.material = volumeMaterialLabel(*row->materialType);
  // Only a linear run has a width of its own to enter; depth below applies to runs and areas
  // alike.
  if (row && row->widthUnit && isLinear(item))
    line.width = inputText(row->widthValue, *row->widthUnit);
  if (row && (isLinear(item) || isArea(item)))
    line.depth = inputText(row->depthValue, resolveDepthUnitForSystem(item.system, row->depthUnit));
  if (result) {
    line.volume = formatVolumeAmountForSystem(item.system, result->cubicMeters, result->cubicYards);
    line.weight = formatWeightAmountForSystem(item.system, result->weightKg, result->weightTons);
  }
  return line;
}

} // namespace

std::vector<CsvRow> buildVolumeExportRows(bool grouped, const std::vector<ProjectPage> &pages,
                                          const std::vector<VolumeCalculatorItem> &items,
                                          const VolumeCalculatorDoc *doc) {
  std::vector<CsvRow> table{csvHeader(kVolumeColumns)};
  for (const auto &section : detail::groupedExportSections(items, pages, grouped)) {
    if (grouped)
      table.push_back(csvRow(kVolumeColumns, {.item = section.name}));
    for (const VolumeCalculatorItem *item : section.items)
      table.push_back(csvRow(kVolumeColumns, itemLine(*item, doc)));
  }
  // Lines above use their own item's system, but the total needs a single one for the whole list.
  const MeasurementSystem system = resolveVolumeTotalsSystem(items);
  // Summed from the full item list rather than from the sections, so grouping does not change the
  // total.
  const VolumeCalculatorTotals totals = calculateVolumeTotals(items, doc ? &doc->entries : nullptr);
  table.push_back(
      csvRow(kVolumeColumns,
             {.item = QStringLiteral("Total"),
              .volume = formatVolumeAmountForSystem(system, totals.cubicMeters, totals.cubicYards),
              .weight = formatWeightAmountForSystem(system, totals.weightKg, totals.weightTons)}));
  return table;
}

} // namespace tavrin
