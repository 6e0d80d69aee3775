// Named parts of a measurement (main outline, added and removed sub-areas, runs) and the
// rules that give every part an id that stays the same each time the same data is read.
#pragma once

#include "domain/canvas_measurement_segment.h"
#include "domain/measurement_enums.h"
#include "support/json_map.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

struct MeasurementPart {
  QString id;
  MeasurementRelation relation = MeasurementRelation::main;
  // The part's own vertices, canvas units.
  std::vector<QPointF> points;
  std::vector<CanvasMeasurementSegment> segments;
  // Area in square feet, or for a run of a linear measurement its length in feet.
  double metric = 0;
  // Never empty when present.
  std::optional<QString> name;

  struct Init {
    std::vector<QPointF> points;
    MeasurementRelation relation = MeasurementRelation::main;
    // None: straight segments from the points (see defaultSegments).
    std::optional<std::vector<CanvasMeasurementSegment>> segments;
    double metric = 0;
    // None: a fresh random UUID. A given id is kept, even when empty.
    std::optional<QString> id;
    // Trimmed; blank gives no name.
    std::optional<QString> name;
  };
  static MeasurementPart create(Init init);
  // None for fewer than 2 points, 0->1 for two, a closed ring for more.
  static std::vector<CanvasMeasurementSegment> defaultSegments(std::size_t pointCount);

  // Throws TypeError when "id" or "name" is not text or "area" is not a number.
  static MeasurementPart fromMap(const Map &map);
  Map toMap() const;

  struct Changes {
    std::optional<QString> id;
    std::optional<MeasurementRelation> relation;
    std::optional<std::vector<QPointF>> points;
    std::optional<std::vector<CanvasMeasurementSegment>> segments;
    std::optional<double> metric;
  };
  // The name is always kept.
  MeasurementPart copyWith(const Changes &changes = {}) const;
  // Blank or no text clears the name.
  MeasurementPart withName(const std::optional<QString> &newName) const;

  bool operator==(const MeasurementPart &) const = default;
};

// One part of one measurement.
struct MeasurementPartRef {
  QString measurementUid;
  QString partId;

  // "MeasurementPartRef(<measurement id>, <part id>)".
  QString toString() const;
  bool operator==(const MeasurementPartRef &) const = default;
};

// Gives every part without an id one made from `ownerId`, "#p" and its position, with a "~n"
// suffix while that is taken. Existing ids are never changed; the same input gives the same
// ids. A list whose parts all have ids comes back unchanged, repeated ids included.
std::vector<MeasurementPart> partsWithStableIds(const std::vector<MeasurementPart> &parts,
                                                const QString &ownerId);
// True when two parts share an id (empty ids included).
bool hasAmbiguousPartIds(const std::vector<MeasurementPart> &parts);

// Why a part change is refused.
enum class PartChangeRefusal {
  parentMissing,
  noParts,
  partMissing,
  partIsOriginal,
  wouldOrphanOriginal,
  ambiguousIds,
  unsupported, // the measurement is neither linear nor an area (reported by callers)
};

// How a rename or removal of a part went.
enum class PartChangeStatus { applied, queuedOffline, conflictRefreshed, refused, failed };

struct PartChangeOutcome {
  PartChangeStatus status = PartChangeStatus::applied;
  std::optional<PartChangeRefusal> refusal; // present exactly when refused

  // The text shown to the user; none when applied.
  std::optional<QString> message() const;
  bool operator==(const PartChangeOutcome &) const = default;
};

} // namespace tavrin
