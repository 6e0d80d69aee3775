// Volume and weight of concrete or asphalt over a measured area (× depth) or run (× width ×
// depth), the texts of the volume table and totals bar, and the sums over a page or project.
#pragma once

#include "domain/calculator_doc.h"
#include "domain/measurement_enums.h"
#include "domain/volume_calculator_item.h"
#include "support/ordered_map.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

struct VolumeMaterialProfile {
  double lbPerCubicFoot = 0;
  double kgPerCubicMeter = 0;
};

// Concrete 150 lb/ft³, 2400 kg/m³; asphalt 145 lb/ft³, 2322.7 kg/m³.
VolumeMaterialProfile volumeMaterialProfile(VolumeMaterialType material);

struct VolumeCalculatorResult {
  double cubicMeters = 0;
  double cubicYards = 0;
  double weightKg = 0;
  // Short tons of 2000 lb.
  double weightTons = 0;

  bool isZero() const {
    return cubicMeters == 0 && cubicYards == 0 && weightKg == 0 && weightTons == 0;
  }
  bool operator==(const VolumeCalculatorResult &) const = default;
};

// The four values summed over rows.
using VolumeCalculatorTotals = VolumeCalculatorResult;

struct VolumeCalculatorDisplayResult {
  // First line: the volume, or what is missing.
  QString volumeText;
  // Second line: the weight; empty while inputs are missing.
  QString weightText;

  bool operator==(const VolumeCalculatorDisplayResult &) const = default;
};

// Metric takes centimetres and metres, imperial inches and feet.
bool isVolumeUnitSupportedForSystem(VolumeInputUnit unit, MeasurementSystem system);
// The unit when the system allows it, else centimetres (metric) or inches (imperial).
VolumeInputUnit resolveDepthUnitForSystem(MeasurementSystem system,
                                          std::optional<VolumeInputUnit> unit);
// The unit when the system allows it, else centimetres (metric) or feet (imperial).
VolumeInputUnit resolveWidthUnitForSystem(MeasurementSystem system,
                                          std::optional<VolumeInputUnit> unit);
// The row with units the system allows, values converted from a unit it does not.
VolumeCalculatorRow normalizeVolumeRowForSystem(MeasurementSystem system,
                                                const VolumeCalculatorRow &row);

// None for a measurement that is neither linear nor area and while the material, a positive
// depth or (runs) a positive width is missing.
std::optional<VolumeCalculatorResult> calculateVolumeResult(const VolumeCalculatorItem &item,
                                                            const VolumeCalculatorRow &row);
// The table row's texts: the formatted result, or what the user still has to enter.
VolumeCalculatorDisplayResult resolveVolumeDisplay(const VolumeCalculatorItem &item,
                                                   const VolumeCalculatorRow &row);
// "Add inputs" for an all-zero result.
VolumeCalculatorDisplayResult formatVolumeResult(MeasurementSystem system,
                                                 const VolumeCalculatorResult &result);
// "1.23 yd³" or "1.00 m³", digits grouped ("12,345.68 m³").
QString formatVolumeAmountForSystem(MeasurementSystem system, double cubicMeters,
                                    double cubicYards);
// "2.50 tons"; metric "2.40 t" from 1000 kg, else "720.0 kg".
QString formatWeightAmountForSystem(MeasurementSystem system, double kilograms, double tons);
// Whole values without decimals, others with two; "" for none.
QString formatVolumeInputValue(std::optional<double> value);
// "in", "ft", "cm", "m".
QString volumeInputUnitShortName(VolumeInputUnit unit);
// "Concrete", "Asphalt".
QString volumeMaterialLabel(VolumeMaterialType material);

// The system of the first linear or area item; imperial when there is none.
MeasurementSystem resolveVolumeTotalsSystem(const std::vector<VolumeCalculatorItem> &items);
// Rows are looked up by item id; no map means no rows.
VolumeCalculatorTotals calculateVolumeTotals(const std::vector<VolumeCalculatorItem> &items,
                                             const OrderedMap<VolumeCalculatorRow> *rows);
// Zero totals show zero amounts.
VolumeCalculatorDisplayResult formatVolumeTotals(MeasurementSystem system,
                                                 const VolumeCalculatorTotals &totals);

} // namespace tavrin
