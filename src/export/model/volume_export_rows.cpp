#include "export/model/volume_export_rows.h"

#include "export/model/export_sections_p.h"
#include "geometry/volume_calculator.h"
#include "support/number_format.h"

namespace tavrin {

namespace {

constexpr std::size_t kColumns = 8;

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

CsvRow itemRow(const VolumeCalculatorItem &item, const VolumeCalculatorDoc *doc) {
  const VolumeCalculatorRow *entry = doc ? doc->entries.find(item.id) : nullptr;
  std::optional<VolumeCalculatorRow> row;
  if (entry)
    row = normalizeVolumeRowForSystem(item.system, *entry);
  const std::optional<VolumeCalculatorResult> result =
      row ? calculateVolumeResult(item, *row) : std::nullopt;

  CsvRow out{item.name, QString::fromStdString(toStringAsFixed(item.qty, 2)), item.unit};
  out.push_back(row && row->materialType ? volumeMaterialLabel(*row->materialType) : QString());
  out.push_back(row && row->widthUnit && isLinear(item)
                    ? inputText(row->widthValue, *row->widthUnit)
                    : QString());
  out.push_back(
      row && (isLinear(item) || isArea(item))
          ? inputText(row->depthValue, resolveDepthUnitForSystem(item.system, row->depthUnit))
          : QString());
  out.push_back(
      result ? formatVolumeAmountForSystem(item.system, result->cubicMeters, result->cubicYards)
             : QString());
  out.push_back(result
                    ? formatWeightAmountForSystem(item.system, result->weightKg, result->weightTons)
                    : QString());
  return out;
}

} // namespace

std::vector<CsvRow> buildVolumeExportRows(bool grouped, const std::vector<ProjectPage> &pages,
                                          const std::vector<VolumeCalculatorItem> &items,
                                          const VolumeCalculatorDoc *doc) {
  std::vector<CsvRow> table{
      {"Item", "Qty", "Units", "Material", "Width", "Depth", "Volume", "Weight"}};
  for (const auto &section : detail::groupedExportSections(items, pages, grouped)) {
    if (grouped) {
      CsvRow header(kColumns);
      header[0] = section.name;
      table.push_back(std::move(header));
    }
    for (const VolumeCalculatorItem *item : section.items)
      table.push_back(itemRow(*item, doc));
  }
  const MeasurementSystem system = resolveVolumeTotalsSystem(items);
  const VolumeCalculatorTotals totals = calculateVolumeTotals(items, doc ? &doc->entries : nullptr);
  CsvRow total(kColumns);
  total[0] = QStringLiteral("Total");
  total[6] = formatVolumeAmountForSystem(system, totals.cubicMeters, totals.cubicYards);
  total[7] = formatWeightAmountForSystem(system, totals.weightKg, totals.weightTons);
  table.push_back(std::move(total));
  return table;
}

} // namespace tavrin
