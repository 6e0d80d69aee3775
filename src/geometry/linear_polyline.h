// Runs of linear measurements and parts of area measurements: viewing a measurement as runs,
// recomputing run lengths, attaching a drawn run or part to its parent, replacing one run, and
// removing a run or part with explicit refusals. Pure: records in, new records out.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/scale.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

// One run of a linear measurement. Run 0 is the main run: the measurement's own points and
// segments, carrying the id of its first part (none without parts).
struct LinearPolyline {
  int index = 0; // 0 for the main run, else the part's position in `parts`
  std::optional<QString> partId;
  MeasurementRelation relation = MeasurementRelation::main;
  std::vector<QPointF> points;
  std::vector<CanvasMeasurementSegment> segments; // as stored

  bool operator==(const LinearPolyline &) const = default;
};

struct ExtraLinearDraftComposeResult {
  CanvasMeasurement measurement;               // the updated parent
  std::vector<CanvasMeasurement> measurements; // the list with the parent replaced in place
};

struct ExtraAreaDraftComposeResult {
  CanvasMeasurement measurement;
  std::vector<CanvasMeasurement> measurements;
};

struct MeasurementPartRemoval {
  std::optional<CanvasMeasurement> measurement; // the updated parent; none on refusal
  std::vector<CanvasMeasurement> measurements;  // the input list unchanged on refusal
  std::optional<PartChangeRefusal> refusal;     // none on success
};

// Run 0 for an index of 0 or less; else the part at that position when it is an added or
// subtracted run; else none.
std::optional<LinearPolyline> linearPolylineAt(const CanvasMeasurement &measurement, int runIndex);
// Run 0, then every extra run in list order.
std::vector<LinearPolyline> linearPolylines(const CanvasMeasurement &measurement);
// Some part after the first has relation add or subtract.
bool hasExtraLinearParts(const CanvasMeasurement &measurement);
// Parts rebuilt as [main run, extra runs in order] with fresh lengths, and linearDistance =
// max(0, main + added − subtracted). Parts with relation none and further main parts are dropped.
CanvasMeasurement recomputeLinearParts(const CanvasMeasurement &measurement,
                                       const std::optional<Scale> &scale);
// Throws std::logic_error when no measurement has `parentUid`.
ExtraLinearDraftComposeResult
composeExtraLinearDraft(const std::vector<CanvasMeasurement> &measurements,
                        const QString &parentUid, const std::vector<QPointF> &draftPoints,
                        MeasurementRelation relation, const std::optional<Scale> &scale,
                        const std::vector<CanvasMeasurementSegment> &draftSegments);
// Totals are left as they were; follow with recomputeLinearParts.
CanvasMeasurement replaceLinearPolyline(const CanvasMeasurement &measurement, int runIndex,
                                        const std::vector<QPointF> &points,
                                        const std::vector<CanvasMeasurementSegment> &segments);
MeasurementPartRemoval removeLinearPart(const std::vector<CanvasMeasurement> &measurements,
                                        const QString &parentUid, const QString &partId,
                                        const std::optional<Scale> &scale);

// The parent with `parts`, its points their concatenation and its area their signed sum
// (part metrics as stored). The parent's own segments stay.
CanvasMeasurement rebuildAreaParent(const CanvasMeasurement &parent,
                                    std::vector<MeasurementPart> parts);
// `areaSqFt` is the drafted part's area, computed by the caller. A parent stored without parts
// first gets a main part made of its own outline and stored area. Throws std::logic_error when
// no measurement has `parentUid`.
ExtraAreaDraftComposeResult
composeExtraAreaDraft(const std::vector<CanvasMeasurement> &measurements, const QString &parentUid,
                      const std::vector<QPointF> &draftPoints, MeasurementRelation relation,
                      const std::vector<CanvasMeasurementSegment> &draftSegments, double areaSqFt);
MeasurementPartRemoval removeAreaPart(const std::vector<CanvasMeasurement> &measurements,
                                      const QString &parentUid, const QString &partId);

} // namespace tavrin
