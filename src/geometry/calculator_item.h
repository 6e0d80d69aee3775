// One row of the pricing calculator's table, built fresh from a page's measurements and
// documents and never stored: a measurement, a manual row, or a row derived from a
// measurement's geometry (its total perimeter, a wall on it, or one of its parts).
#pragma once

#include "domain/area_perimeter.h"
#include "domain/calculator_doc.h"
#include "domain/calculator_row_target.h"
#include "domain/canvas_measurement.h"
#include "domain/measurement_enums.h"
#include "domain/perimeter_pricing_doc.h"
#include "domain/scale.h"
#include "geometry/measurement_breakdown.h"
#include "support/shared_value.h"

#include <QString>

#include <optional>

namespace tavrin {

// What a derived row is derived from.
struct DerivedInfo {
  DerivedKind kind = DerivedKind::perimeter;
  // Perimeter and wall rows: the perimeter the row is computed from.
  std::optional<AreaPerimeter> perimeter;
  // The wall height the row shows or uses.
  std::optional<double> heightFt;
  // The wall the row shows; absent on a wall row without a wall yet (a preview).
  std::optional<QString> wallId;
  std::optional<QString> partId;
  // Component rows.
  std::optional<MeasurementComponentKind> componentKind;
  bool idsStable = false;
  std::optional<AreaPerimeter> partPerimeter;
  // Priced on its own: perimeter and wall rows, and component rows of a part-priced measurement.
  bool priced = false;

  bool operator==(const DerivedInfo &) const = default;
};

// How a component row is priced: its part's quantity rates and wall, when the measurement is
// priced by parts.
struct ComponentRowPricing {
  std::optional<CalculatorRow> entry;
  bool priced = false;
  std::optional<WallEntry> wall;
};

struct CalculatorItem {
  // The measurement's uid, the manual row's id or a derived row's target id.
  QString id;
  std::optional<DerivedInfo> derived;
  QString pageUid;
  QString pageName;
  // Absent on manual rows; shared by the rows taken from one measurement.
  Shared<CanvasMeasurement> measurement;
  bool isManual = false;
  bool isHidden = false;
  QString name;
  // In display units.
  double qty = 0;
  QString unit;
  // Per display unit.
  double cost = 0;
  double markup = 0;
  MeasurementSystem system = MeasurementSystem::imperial;
  // The measurement is priced part by part, so its own row takes no price.
  bool isPricedByParts = false;
  // The row carries a wall-height input.
  bool showsWallHeight = false;
  std::optional<double> wallHeightFt;

  // A measurement's own row; without a pricing row its rates are 0.
  static CalculatorItem fromMeasurement(const Shared<CanvasMeasurement> &measurement,
                                        const CalculatorRow *row, const QString &pageId,
                                        const QString &pageName, MeasurementSystem system);
  // "New Input" stands in for a blank name.
  static CalculatorItem fromManual(const QString &rowId, const CalculatorRow &row,
                                   const QString &pageId, const QString &pageName,
                                   MeasurementSystem system);
  // The "Total perimeter" row. Rates come in the display system (perimeterRowForSystem).
  static CalculatorItem fromPerimeter(const Shared<CanvasMeasurement> &measurement,
                                      const CalculatorRow *rate, const QString &pageId,
                                      const QString &pageName, const std::optional<Scale> &scale,
                                      MeasurementSystem system,
                                      const std::optional<WallEntry> &wall);
  // The "Wall area" row of a perimeter (computed when not given) and a height; a row without
  // a wall id is a preview and shows no price.
  static CalculatorItem fromWall(const Shared<CanvasMeasurement> &measurement,
                                 const std::optional<AreaPerimeter> &perimeter,
                                 const CalculatorRow *rate, const QString &pageId,
                                 const QString &pageName, const std::optional<QString> &partId,
                                 double heightFt, const std::optional<QString> &wallId,
                                 MeasurementSystem system, const std::optional<Scale> &scale);
  // A part's row; a deduction shows a negative quantity.
  static CalculatorItem fromComponent(const Shared<CanvasMeasurement> &measurement,
                                      const MeasurementComponent &component, const QString &pageId,
                                      const QString &pageName, MeasurementSystem system,
                                      const ComponentRowPricing &pricing = {});
  // A part's "Perimeter" row.
  static CalculatorItem fromPartPerimeter(const Shared<CanvasMeasurement> &measurement,
                                          const MeasurementComponent &component,
                                          const CalculatorRow *rate, const QString &pageId,
                                          const QString &pageName, MeasurementSystem system,
                                          const std::optional<WallEntry> &wall);

  // Ready with the length in feet; needsCalibration without one.
  static AreaPerimeter lineLength(std::optional<double> feet);
  static AreaPerimeter runLength(const MeasurementComponent &component);

  // Name, quantity and unit are replaced only on rows that are not derived.
  struct Changes {
    std::optional<double> cost;
    std::optional<bool> isHidden;
    std::optional<double> markup;
    std::optional<QString> name;
    std::optional<double> qty;
    std::optional<QString> unit;
  };
  CalculatorItem copyWith(const Changes &c = {}) const;

  struct PricingChanges {
    std::optional<double> cost;
    std::optional<bool> isPricedByParts;
    std::optional<double> markup;
    std::optional<double> wallHeightFt;
  };
  CalculatorItem copy(const PricingChanges &c = {}) const;

  // A component row that is not priced on its own: shown for reference only.
  bool isReferenceOnly() const;
  // A wall row without a wall.
  bool isWallPreview() const;
  bool isPriceable() const;
  // The measurement's uid on a derived row.
  std::optional<QString> parentAreaId() const;
  // Why a derived row's perimeter has no value; empty when it has one.
  QString unavailableMessage() const;
  // Indent level: 0 own rows, 1 perimeter, wall and component rows, 2 part perimeter and wall.
  int depth() const;

  // "CalculatorItem(id=... name=... cost=... markup=... qty=... unit=... pt=... manual=...
  // hidden=...)".
  QString toString() const;

  bool operator==(const CalculatorItem &) const = default;
};

} // namespace tavrin
