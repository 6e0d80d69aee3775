// The pricing and volume documents of a page: pricing rows with attached build items, volume
// rows, and the calculator mode that tells the two apart. Both documents are written whole.
#pragma once

#include "support/date_time.h"
#include "support/json_map.h"
#include "support/ordered_map.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

// A build item attached to a pricing row; rates are per unit of the row.
struct AttachedBuildItem {
  QString id;
  QString name;
  double cost = 0;
  double markup = 0;
  // A disabled item stays attached but is left out of prices.
  bool enabled = true;
  std::optional<QString> sourceBuildItemId;

  // The id is `id` when given, else the map's own "id".
  static AttachedBuildItem fromMap(const Map &map, const std::optional<QString> &id = {});
  Map toMap() const;

  struct Changes {
    std::optional<double> cost;
    std::optional<bool> enabled;
    std::optional<double> markup;
  };
  AttachedBuildItem copyWith(const Changes &c = {}) const;

  bool operator==(const AttachedBuildItem &) const = default;
};

// One pricing row; a default-constructed row stands for a row without pricing.
struct CalculatorRow {
  double cost = 0;
  // Per unit, added to cost: the row's price is (cost + markup) × quantity.
  double markup = 0;
  std::vector<QString> attachedItemsOrder;
  OrderedMap<AttachedBuildItem> attachedItems;
  bool isManual = false;
  // Manual rows only.
  QString name;
  double qty = 0;
  QString unit;
  bool hidden = false;

  // Throws TypeError for a number or boolean of the wrong kind.
  static CalculatorRow fromMap(const Map &map);
  // The manual-row keys are written only for a manual row.
  Map toMap() const;

  struct Changes {
    std::optional<double> cost;
    std::optional<double> markup;
    std::optional<std::vector<QString>> attachedItemsOrder;
    std::optional<OrderedMap<AttachedBuildItem>> attachedItems;
    std::optional<bool> isManual;
    std::optional<QString> name;
    std::optional<double> qty;
    std::optional<QString> unit;
    std::optional<bool> hidden;
  };
  CalculatorRow copyWith(const Changes &c = {}) const;

  bool operator==(const CalculatorRow &) const = default;
};

enum class VolumeMaterialType { concrete, asphalt };
enum class VolumeInputUnit { inches, feet, centimeters, meters };

QString volumeMaterialTypeName(VolumeMaterialType type);
QString volumeInputUnitName(VolumeInputUnit unit);
// Exact names only; none for absent, empty or unknown text.
std::optional<VolumeMaterialType> volumeMaterialTypeFromString(const std::optional<QString> &text);
std::optional<VolumeInputUnit> volumeInputUnitFromString(const std::optional<QString> &text);

// The volume settings of one measurement; an absent field is not chosen yet. A
// default-constructed row stands for a measurement without a volume row.
struct VolumeCalculatorRow {
  std::optional<VolumeMaterialType> materialType;
  std::optional<double> depthValue;
  std::optional<VolumeInputUnit> depthUnit;
  std::optional<double> widthValue;
  std::optional<VolumeInputUnit> widthUnit;

  static VolumeCalculatorRow fromMap(const Map &map);
  // Only the fields that are present.
  Map toMap() const;

  struct Changes {
    std::optional<VolumeMaterialType> materialType;
    std::optional<double> depthValue;
    std::optional<VolumeInputUnit> depthUnit;
    std::optional<double> widthValue;
    std::optional<VolumeInputUnit> widthUnit;
    // Drops the depth value only; the depth unit follows the ordinary rule. (No member
    // initialisers here: they would keep `= {}` from serving as the default argument.)
    bool clearDepth;
    // Drops both the width value and the width unit.
    bool clearWidth;
  };
  VolumeCalculatorRow copyWith(const Changes &c = {}) const;

  bool operator==(const VolumeCalculatorRow &) const = default;
};

// A page's calculator document: rows by row id and the user's row order. The pricing document
// keys measurement rows by measurement uid and manual rows by "manual_<uuid>"; the volume
// document keys its rows by measurement uid.
template <typename Row> struct CalculatorDocument {
  OrderedMap<Row> entries;
  // May name rows that no longer exist and miss new ones.
  std::vector<QString> rowOrder;
  int64_t version = 0;
  DateTime lastEdited;
  std::optional<DateTime> lastServerEditedAt;

  // Throws TypeError for a non-number "version" or a row value of the wrong kind.
  static CalculatorDocument fromMap(const Map &map);
  // No rows, version 0, edited now.
  static CalculatorDocument empty();

  struct Changes {
    std::optional<OrderedMap<Row>> entries;
    std::optional<DateTime> lastEdited;
    std::optional<std::vector<QString>> rowOrder;
    std::optional<int64_t> version;
  };
  CalculatorDocument copyWith(const Changes &c = {}) const;

  bool operator==(const CalculatorDocument &) const = default;
};

using CalculatorDoc = CalculatorDocument<CalculatorRow>;
using VolumeCalculatorDoc = CalculatorDocument<VolumeCalculatorRow>;

extern template struct CalculatorDocument<CalculatorRow>;
extern template struct CalculatorDocument<VolumeCalculatorRow>;

enum class CalculatorMode { pricing, volume };

// The outbox key of a page's document: "updateCalculatorOverlay:<page>" for pricing,
// "updateCalculatorOverlay:volume:<page>" for volume.
QString overlayOutboxKey(CalculatorMode mode, const QString &pageId);

} // namespace tavrin
