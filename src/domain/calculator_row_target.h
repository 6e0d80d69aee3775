// Row ids of the calculator's derived and part rows. An id joins a prefix with the
// percent-encoded page, measurement and part ids, each after ":", so an edit made on a row finds
// the document entry it prices, and a ":" inside an id cannot break the format.
#pragma once

#include <QString>

#include <optional>

namespace tavrin {

enum class DerivedKind { perimeter, wall, component };
enum class PartSlot { qty, perimeter, wall };

// "perimeter:<page>:<measurement>": a measurement's "Total perimeter" row.
struct PerimeterTarget {
  QString pageId;
  QString measurementId;

  QString rowId() const;
  bool operator==(const PerimeterTarget &) const = default;
};

// "wall:<page>:<measurement>": the wall on a measurement's whole perimeter.
struct WallTarget {
  QString pageId;
  QString measurementId;

  QString rowId() const;
  bool operator==(const WallTarget &) const = default;
};

// "component:<page>:<measurement>:<part>": one part's row; the same id as the part's
// quantity slot.
struct ComponentTarget {
  QString pageId;
  QString measurementId;
  QString partId;

  QString rowId() const;
  bool operator==(const ComponentTarget &) const = default;
};

// A part's rows: "component" (qty), "partPerimeter" or "partWall" and the three ids.
struct PartTarget {
  PartSlot slot = PartSlot::qty;
  QString pageId;
  QString measurementId;
  QString partId;

  QString rowId() const;
  // None for any id that is not a part row id (or holds a malformed escape).
  static std::optional<PartTarget> parse(const QString &rowId);
  bool operator==(const PartTarget &) const = default;
};

// A measurement's perimeter or wall row, as parsed from its id.
struct DerivedTarget {
  DerivedKind kind = DerivedKind::perimeter;
  QString pageId;
  QString measurementId;

  // None for part row ids, measurement and manual row ids and anything malformed.
  static std::optional<DerivedTarget> parse(const QString &rowId);
  bool operator==(const DerivedTarget &) const = default;
};

// Where a wall stands: a measurement's perimeter, or one of its parts.
struct WallAt {
  QString pageId;
  QString measurementId;
  std::optional<QString> partId;

  // The wall row's id: a WallTarget without a part, a PartTarget of slot wall with one.
  QString wallRowId() const;
  bool operator==(const WallAt &) const = default;
};

} // namespace tavrin
