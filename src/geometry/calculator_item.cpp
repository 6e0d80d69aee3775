/*
 * Builds calculator rows from measurements, their parts and stored pricing rows, then answers
 * questions about them. Each factory fills in page, measurement and display system, works out
 * quantity and unit, and copies rates last, so stored rates never affect a measured quantity.
 * Perimeters and wall heights stay in feet inside the derived info; only the row's quantity is
 * converted. The queries at the end read that derived info to decide pricing, indent and messages,
 * so a factory that sets it differently also changes how its row behaves.
 */
#include "geometry/calculator_item.h"

#include "domain/measurement_quantity.h"
#include "geometry/area_perimeter_geometry.h"
#include "support/number_format.h"

namespace tavrin {

namespace {

// Wall areas convert with the exact factor.
constexpr double kWallSquareMetresPerSquareFoot = 0.09290304;

bool isMetric(MeasurementSystem system) { return system == MeasurementSystem::metric; }

QString lengthUnit(MeasurementSystem system) {
  return isMetric(system) ? QStringLiteral("m") : QStringLiteral("ft");
}

// A measurement row's unit: "FT"/"M", "sq ft"/"m²", "EA", or empty.
QString measurementUnit(const CanvasMeasurement &measurement, MeasurementSystem system) {
  switch (measurement.measurementType) {
  case CanvasMeasurmentType::linearMeasurement:
    return isMetric(system) ? QStringLiteral("M") : QStringLiteral("FT");
  case CanvasMeasurmentType::areaMeasurement:
  case CanvasMeasurmentType::addAreaMeasurement:
  case CanvasMeasurmentType::removeAreaMeasurement:
    return isMetric(system) ? QStringLiteral("m\u00B2") : QStringLiteral("sq ft");
  case CanvasMeasurmentType::countMarker:
    return QStringLiteral("EA");
  default:
    return {};
  }
}

// A perimeter in display units; 0 without a value.
double perimeterQuantity(const AreaPerimeter &perimeter, MeasurementSystem system) {
  // The 0 does not say why a length is missing. The perimeter's status stays in the derived info,
  // where unavailableMessage() reads it.
  return perimeter.value.value_or(0) * (isMetric(system) ? kMetresPerFoot : 1);
}

// The parts every row taken from a measurement shares.
CalculatorItem measurementBased(const Shared<CanvasMeasurement> &measurement, const QString &pageId,
                                const QString &pageName, MeasurementSystem system) {
  CalculatorItem item;
  item.pageUid = pageId;
  item.pageName = pageName;
  item.measurement = measurement;
  item.system = system;
  return item;
}

// Without a pricing row the item keeps the rates it has, 0 on a fresh one. Only cost and markup
// are taken; the row's own name, quantity, unit and hidden flag are ignored here.
void takeRates(CalculatorItem &item, const CalculatorRow *rate) {
  if (!rate)
    return;
  item.cost = rate->cost;
  item.markup = rate->markup;
}

// A measurement's or a part's perimeter row, with the wall that stands on it.
CalculatorItem perimeterRow(CalculatorItem item, const QString &id, const QString &name,
                            const AreaPerimeter &perimeter, const std::optional<QString> &partId,
                            const CalculatorRow *rate, const std::optional<WallEntry> &wall) {
  item.id = id;
  item.name = name;
  // This must be set before the wall step below, which writes through item.derived.
  item.derived = DerivedInfo{
      .kind = DerivedKind::perimeter, .perimeter = perimeter, .partId = partId, .priced = true};
  item.qty = perimeterQuantity(perimeter, item.system);
  item.unit = lengthUnit(item.system);
  takeRates(item, rate);
  item.showsWallHeight = true;
  // The height goes both into the derived info and into the row's own height field. Without a wall
  // both stay empty, yet the height input is still shown.
  if (wall) {
    item.derived->heightFt = wall->heightFt;
    item.derived->wallId = wall->wallId;
    item.wallHeightFt = wall->heightFt;
  }
  return item;
}

} // namespace

CalculatorItem CalculatorItem::fromMeasurement(const Shared<CanvasMeasurement> &shared,
                                               const CalculatorRow *row, const QString &pageId,
                                               const QString &pageName, MeasurementSystem system) {
  // The measurement is read at once, so the caller must pass one that is present.
  const CanvasMeasurement &measurement = *shared;
  CalculatorItem item = measurementBased(shared, pageId, pageName, system);
  item.id = measurement.uid;
  item.name = measurement.label;
  item.qty = measurementQuantity(measurement, system);
  item.unit = measurementUnit(measurement, system);
  takeRates(item, row);
  return item;
}

CalculatorItem CalculatorItem::fromManual(const QString &rowId, const CalculatorRow &row,
                                          const QString &pageId, const QString &pageName,
                                          MeasurementSystem system) {
  CalculatorItem item;
  item.id = rowId;
  item.pageUid = pageId;
  item.pageName = pageName;
  item.isManual = true;
  // The other factories leave this false; their pricing row's hidden flag is not read.
  item.isHidden = row.hidden;
  // Trimming only decides whether the name is blank. A name with text keeps its surrounding
  // spaces.
  item.name = row.name.trimmed().isEmpty() ? QStringLiteral("New Input") : row.name;
  // The quantity is taken as stored and never converted, even in metric; the system is only
  // recorded on the item.
  item.qty = row.qty;
  item.unit = row.unit;
  item.system = system;
  takeRates(item, &row);
  return item;
}

CalculatorItem CalculatorItem::fromPerimeter(const Shared<CanvasMeasurement> &shared,
                                             const CalculatorRow *rate, const QString &pageId,
                                             const QString &pageName,
                                             const std::optional<Scale> &scale,
                                             MeasurementSystem system,
                                             const std::optional<WallEntry> &wall) {
  const CanvasMeasurement &measurement = *shared;
  // The absent part id marks this as the whole measurement's perimeter and keeps it at depth 1.
  // Without a usable scale the row still appears, with quantity 0 and a calibration message.
  return perimeterRow(
      measurementBased(shared, pageId, pageName, system),
      PerimeterTarget{pageId, measurement.uid}.rowId(), QStringLiteral("Total perimeter"),
      AreaPerimeterGeometry::calculate(measurement, scale), std::nullopt, rate, wall);
}

CalculatorItem CalculatorItem::fromWall(
    const Shared<CanvasMeasurement> &shared, const std::optional<AreaPerimeter> &perimeter,
    const CalculatorRow *rate, const QString &pageId, const QString &pageName,
    const std::optional<QString> &partId, double heightFt, const std::optional<QString> &wallId,
    MeasurementSystem system, const std::optional<Scale> &scale) {
  const CanvasMeasurement &measurement = *shared;
  // The base length is the given perimeter if there is one, otherwise a line's own distance,
  // otherwise the area's computed boundary. The last case is the only one that uses the scale.
  AreaPerimeter base;
  if (perimeter)
    base = *perimeter;
  else if (measurement.measurementType == CanvasMeasurmentType::linearMeasurement)
    base = lineLength(measurement.linearDistance);
  else
    base = AreaPerimeterGeometry::calculate(measurement, scale);

  CalculatorItem item = measurementBased(shared, pageId, pageName, system);
  // The id is made from page, measurement and part, not from the wall id, so a preview and the
  // wall later placed there share one row id.
  item.id = WallAt{pageId, measurement.uid, partId}.wallRowId();
  item.name = QStringLiteral("Wall area");
  item.derived = DerivedInfo{.kind = DerivedKind::wall,
                             .perimeter = base,
                             .heightFt = heightFt,
                             .wallId = wallId,
                             .partId = partId,
                             .priced = true};
  // The product is formed in square feet and converted once. A 40 ft perimeter with an 8 ft wall
  // gives 320 sq ft, or 320 * 0.09290304 = 29.7289728 m² in metric. A perimeter without a value
  // gives 0.
  const double squareFeet = base.value.value_or(0) * heightFt;
  item.qty = squareFeet * (isMetric(system) ? kWallSquareMetresPerSquareFoot : 1);
  item.unit = isMetric(system) ? QStringLiteral("m\u00B2") : QStringLiteral("sq ft");
  // A preview drops the given rates, so its cost and markup stay 0.
  if (wallId)
    takeRates(item, rate);
  return item;
}

CalculatorItem CalculatorItem::fromComponent(const Shared<CanvasMeasurement> &shared,
                                             const MeasurementComponent &component,
                                             const QString &pageId, const QString &pageName,
                                             MeasurementSystem system,
                                             const ComponentRowPricing &pricing) {
  const CanvasMeasurement &measurement = *shared;
  // Magnitudes carry no sign, so a deduction of 25 becomes -25 here and lowers a sum of the parts.
  const double value = component.kind == MeasurementComponentKind::deduction ? -component.magnitude
                                                                             : component.magnitude;
  // The factor stays 1 in imperial and for counts, which have no length or area to convert.
  double factor = 1;
  if (isMetric(system) && measurement.measurementType == CanvasMeasurmentType::linearMeasurement)
    factor = kMetresPerFoot;
  else if (isMetric(system) && measurement.measurementType == CanvasMeasurmentType::areaMeasurement)
    factor = kSquareMetresPerSquareFoot;

  CalculatorItem item = measurementBased(shared, pageId, pageName, system);
  item.id = ComponentTarget{pageId, measurement.uid, component.partId}.rowId();
  item.name = measurementComponentLabel(component, measurement.measurementType);
  // The part's perimeter goes into partPerimeter, not perimeter, so unavailableMessage() stays
  // empty on component rows.
  item.derived = DerivedInfo{.kind = DerivedKind::component,
                             .partId = component.partId,
                             .componentKind = component.kind,
                             .idsStable = component.idsStable,
                             .partPerimeter = component.perimeter,
                             .priced = pricing.priced};
  item.qty = value * factor;
  item.unit = measurementUnit(measurement, system);
  // Rates are taken only when the measurement is priced by parts; an entry passed without that
  // flag is ignored.
  if (pricing.priced && pricing.entry)
    takeRates(item, &*pricing.entry);
  // Only line parts take a height on this row. An area part's height input sits on its perimeter
  // row instead.
  item.showsWallHeight =
      pricing.priced && measurement.measurementType == CanvasMeasurmentType::linearMeasurement;
  if (pricing.priced && pricing.wall)
    item.wallHeightFt = pricing.wall->heightFt;
  return item;
}

CalculatorItem CalculatorItem::fromPartPerimeter(const Shared<CanvasMeasurement> &shared,
                                                 const MeasurementComponent &component,
                                                 const CalculatorRow *rate, const QString &pageId,
                                                 const QString &pageName, MeasurementSystem system,
                                                 const std::optional<WallEntry> &wall) {
  const CanvasMeasurement &measurement = *shared;
  // A part without a perimeter still gets its row, marked as needing review and with quantity 0.
  return perimeterRow(
      measurementBased(shared, pageId, pageName, system),
      PartTarget{PartSlot::perimeter, pageId, measurement.uid, component.partId}.rowId(),
      QStringLiteral("Perimeter"), component.perimeter.value_or(AreaPerimeter::needsReview()),
      component.partId, rate, wall);
}

// A length of 0 counts as ready; only an absent one asks for calibration.
AreaPerimeter CalculatorItem::lineLength(std::optional<double> feet) {
  return feet ? AreaPerimeter::ready(*feet) : AreaPerimeter::needsCalibration();
}

// A part's magnitude is always present, so the result is always ready.
AreaPerimeter CalculatorItem::runLength(const MeasurementComponent &component) {
  return lineLength(component.magnitude);
}

CalculatorItem CalculatorItem::copyWith(const Changes &c) const {
  CalculatorItem copy = *this;
  copy.cost = c.cost.value_or(cost);
  copy.markup = c.markup.value_or(markup);
  copy.isHidden = c.isHidden.value_or(isHidden);
  // Derived rows get these three from geometry, so changes to them are silently ignored there,
  // while cost, markup and hidden still apply.
  if (!derived) {
    copy.name = c.name.value_or(name);
    copy.qty = c.qty.value_or(qty);
    copy.unit = c.unit.value_or(unit);
  }
  return copy;
}

CalculatorItem CalculatorItem::copy(const PricingChanges &c) const {
  CalculatorItem copy = *this;
  copy.cost = c.cost.value_or(cost);
  copy.markup = c.markup.value_or(markup);
  copy.isPricedByParts = c.isPricedByParts.value_or(isPricedByParts);
  // An absent height keeps the current one, so this cannot clear it. The height in the derived
  // info is left as it was.
  if (c.wallHeightFt)
    copy.wallHeightFt = c.wallHeightFt;
  return copy;
}

bool CalculatorItem::isReferenceOnly() const {
  // Only component rows can be reference rows; on other kinds the priced flag is not consulted.
  return derived && derived->kind == DerivedKind::component && !derived->priced;
}

bool CalculatorItem::isWallPreview() const {
  return derived && derived->kind == DerivedKind::wall && !derived->wallId;
}

bool CalculatorItem::isPriceable() const {
  // Three kinds of row take no price: unpriced parts, a measurement whose parts are priced
  // instead, and a wall that does not exist yet.
  return !isReferenceOnly() && !isPricedByParts && !isWallPreview();
}

std::optional<QString> CalculatorItem::parentAreaId() const {
  // A measurement's own row has a measurement but no derived info, so it reports no parent.
  if (!derived || !measurement)
    return std::nullopt;
  return measurement->uid;
}

QString CalculatorItem::unavailableMessage() const {
  if (!derived || !derived->perimeter)
    return {};
  // A ready perimeter falls through to the default and gives no message.
  switch (derived->perimeter->status) {
  case AreaPerimeterStatus::needsCalibration:
    return QStringLiteral("Needs scale calibration");
  case AreaPerimeterStatus::needsReview:
    return QStringLiteral("Perimeter needs review");
  default:
    return {};
  }
}

int CalculatorItem::depth() const {
  if (!derived)
    return 0;
  // Component rows carry a part id too but stay at 1, so a part's perimeter and wall indent one
  // step beneath it. A total perimeter has no part id and is also at 1.
  return derived->partId && derived->kind != DerivedKind::component ? 2 : 1;
}

QString CalculatorItem::toString() const {
  const auto number = [](double value) { return QString::fromStdString(doubleToString(value)); };
  const auto flag = [](bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
  };
  // The total is computed here and not stored. Markup is an amount per unit added to cost, not a
  // percentage: cost 2, markup 0.5 and quantity 10 give 25.
  return "CalculatorItem(id=" + id + " name=" + name + " cost=" + number(cost) +
         " markup=" + number(markup) + " qty=" + number(qty) + " unit=" + unit +
         " pt=" + number((cost + markup) * qty) + " manual=" + flag(isManual) +
         " hidden=" + flag(isHidden) + ")";
}

} // namespace tavrin
