// A page's perimeter-pricing document: rates of each measurement's derived perimeter row, the
// walls raised on perimeters, and pricing by whole or by parts. Rates are stored per foot, per
// square foot of wall and per unit of a part's quantity; heights in feet. The reader is strict:
// a document that does not match its schema version is rejected whole.
#pragma once

#include "domain/calculator_doc.h"
#include "support/json_map.h"
#include "support/ordered_map.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace tavrin {

enum class WallState { active, cleared };
enum class PricingMode { whole, parts };

QString wallStateName(WallState state);
QString pricingModeName(PricingMode mode);

// True for a finite number above 0; false for anything else, including null.
bool isValidWallHeight(const Map *value);

// A wall on a perimeter. A cleared wall keeps its height and rates so that the clear that
// cleared it can restore it.
struct WallEntry {
  QString wallId;
  WallState state = WallState::active;
  double heightFt = 0;
  // Rates per square foot of wall area.
  CalculatorRow pricing;
  // The clear that cleared the wall; none while never cleared or after a restore.
  std::optional<QString> clearedBy;

  // Throws FormatError "Unsupported wall pricing data" for a malformed wall.
  static WallEntry fromMap(const Map &map);
  Map toMap() const;

  struct Changes {
    std::optional<WallState> state;
    std::optional<double> heightFt;
    std::optional<CalculatorRow> pricing;
    std::optional<QString> clearedBy;
    // Makes clearedBy absent whatever clearedBy says. (No member initialiser: it would keep
    // `= {}` from serving as the default argument.)
    bool clearClearedBy;
  };
  WallEntry copyWith(const Changes &c = {}) const;

  bool operator==(const WallEntry &) const = default;
};

// The rates of one part of a measurement priced by parts.
struct PartPricing {
  // Per unit of the part's own quantity.
  CalculatorRow qty;
  // Per foot of the part's perimeter.
  CalculatorRow perimeter;
  std::optional<WallEntry> wall;

  // Throws FormatError "Unsupported part pricing data" (or the wall's error).
  static PartPricing fromMap(const Map &map);
  Map toMap() const;

  struct Changes {
    std::optional<CalculatorRow> qty;
    std::optional<CalculatorRow> perimeter;
    std::optional<WallEntry> wall;
  };
  PartPricing copyWith(const Changes &c = {}) const;

  // The wall when present and active.
  std::optional<WallEntry> activeWall() const;

  bool operator==(const PartPricing &) const = default;
};

// How one measurement is priced, and its parts' rates by stable part id. A default-constructed
// record (mode parts, no rows) is what a measurement gets when its first part is priced.
struct MeasurementPartsPricing {
  PricingMode mode = PricingMode::parts;
  OrderedMap<PartPricing> rows;

  // Throws FormatError "Unsupported part pricing data".
  static MeasurementPartsPricing fromMap(const Map &map);
  Map toMap() const;

  struct Changes {
    std::optional<PricingMode> mode;
    std::optional<OrderedMap<PartPricing>> rows;
  };
  MeasurementPartsPricing copyWith(const Changes &c = {}) const;

  bool operator==(const MeasurementPartsPricing &) const = default;
};

// A default-constructed document is the empty document of version 1.
struct PerimeterPricingDoc {
  // 1 to 3; at least 2 while walls exist and 3 while parts exist; never lowered.
  int schemaVersion = 1;
  // By measurement uid: the rates of its "Total perimeter" row.
  OrderedMap<CalculatorRow> entries;
  // By measurement uid: the wall on its whole perimeter.
  OrderedMap<WallEntry> walls;
  // By measurement uid.
  OrderedMap<MeasurementPartsPricing> parts;

  struct Changes {
    std::optional<OrderedMap<CalculatorRow>> entries;
    std::optional<OrderedMap<MeasurementPartsPricing>> parts;
    std::optional<OrderedMap<WallEntry>> walls;
  };
  // Raises the schema version as far as the new maps require.
  PerimeterPricingDoc copyWith(const Changes &c = {}) const;

  // The measurement's wall when it exists and is active.
  std::optional<WallEntry> activeWall(const QString &measurementId) const;

  // A copy whose part `partId` of measurement `measurementId` is `update` of its current
  // pricing, creating the measurement's record (mode parts) and the part's rows as needed.
  PerimeterPricingDoc withPart(const QString &measurementId, const QString &partId,
                               const std::function<PartPricing(const PartPricing &)> &update) const;

  bool operator==(const PerimeterPricingDoc &) const = default;
};

Map perimeterPricingMap(const PerimeterPricingDoc &doc);

// Reads a document map; null (no document) gives the empty document. Throws FormatError with
// "Unsupported perimeter pricing data", "Unsupported wall pricing data" or "Unsupported part
// pricing data", or TypeError for a row value of the wrong kind; never reads a document half.
PerimeterPricingDoc perimeterPricingFromMap(const Map *map);

// The JSON text of the empty document, stored for a page that has no pricing document yet.
std::string emptyPerimeterPricingJson();

} // namespace tavrin
