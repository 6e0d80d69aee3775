// Changes to a perimeter-pricing document as operation maps. The same operation is applied to
// the local copy, again on a newer cloud copy and inside a cloud transaction, so applying it
// is pure and deterministic. An operation that no longer fits the document (the wall it names
// was replaced, cleared or removed on another device) is a no-op with a reason.
#pragma once

#include "domain/measurement_enums.h"
#include "domain/perimeter_pricing_doc.h"
#include "support/json_map.h"

#include <QString>

#include <optional>

namespace tavrin {

struct PricingOutcome {
  bool applied = true;
  // Why a no-op was not applied: "invalid-height", "wall-exists", "wall-replaced",
  // "wall-missing", "wall-cleared" or "clear-superseded".
  std::optional<QString> reason;

  static PricingOutcome noop(const QString &reason) { return {false, reason}; }

  Map toMap() const;
  // Null or any "outcome" but "noop" reads as applied; a no-op without a reason has "unknown".
  static PricingOutcome fromMap(const Map *map);
  // "applied" or "noop(<reason>)".
  QString toString() const;

  bool operator==(const PricingOutcome &) const = default;
};

struct PricingOpResult {
  // Unchanged on a no-op.
  PerimeterPricingDoc doc;
  PricingOutcome outcome;
};

// Applies one operation map. Throws FormatError for a malformed operation and TypeError for a
// value of the wrong kind; `doc` is never changed.
PricingOpResult applyPerimeterPricingOperationWithOutcome(const PerimeterPricingDoc &doc,
                                                          const Map &operation);
PerimeterPricingDoc applyPerimeterPricingOperation(const PerimeterPricingDoc &doc,
                                                   const Map &operation);

// Stored rates shown in the display system: perimeter rates per metre and wall rates per square
// metre when metric (the row's and its attached items' cost and markup); unchanged when imperial.
CalculatorRow perimeterRowForSystem(const CalculatorRow &row, MeasurementSystem system);
CalculatorRow wallRowForSystem(const CalculatorRow &row, MeasurementSystem system);

} // namespace tavrin
