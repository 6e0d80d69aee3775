// A page's measurements are saved as a whole list but sent as versioned operations: an upsert
// for each new or changed measurement and a delete for each one that went, each naming the
// version it started from. Pure functions that build, merge and re-base those operations.
#pragma once

#include "domain/canvas_measurement.h"
#include "support/json_map.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tavrin {

struct MeasurementMutationPlan {
  // Upserts in desired order, then deletes.
  std::vector<Map> operations;
  // The desired measurements without duplicates, each carrying its chosen version.
  std::vector<CanvasMeasurement> measurements;
  // Per measurement, its stored copy when that is equal to it in every field, else null.
  std::vector<const CanvasMeasurement *> equalStored;
  int upsertCount = 0;
  int deleteCount = 0;
  int unchangedCount = 0;
  // One entry per repeat of an id in the desired list.
  std::vector<QString> duplicateUids;
  int skippedEmptyUid = 0;

  // "ops=… upsert=… delete=… unchanged=… dup=… skippedEmptyUid=…".
  QString summary() const;
};

// Diffs `desired` against `stored`. A measurement keeps the stored version when there is one;
// one that differs from its stored copy only in version, server edit time or part ids is
// unchanged. Of an id repeated in `desired` the later copy wins, at the first copy's place.
MeasurementMutationPlan buildMeasurementMutationPlan(std::vector<CanvasMeasurement> desired,
                                                     const std::vector<CanvasMeasurement> &stored);

// Folds `incoming` into operations still queued: one operation per measurement id, with the
// newest content, the oldest base version and the first position; totals-only only when both
// were.
std::vector<Map> mergeQueuedMeasurementOperations(const std::vector<Map> &queued,
                                                  const std::vector<Map> &incoming);

// Copies of `operations` whose "baseVersion" is the server's current version of their
// measurement (null when the server has none). `serverMeasurements` is the page document's
// "measurements" value; elements that are not maps are ignored.
// A deleted measurement stays deleted: an upsert of one the server held (it names a base) and
// holds no more is dropped, and added to `deletedElsewhere` when given (a totals-only one too,
// so its measurement leaves this device's page as well); so is an add of one the server names
// in `serverDeleted` (uids it deleted from the page: the add was sent before, and its answer
// lost). A totals-only upsert whose measurement changed on the server is dropped: the server
// keeps every measurement's totals to its page's scale, so the one it holds needs none of them.
std::vector<Map> rebaseMeasurementOperations(const std::vector<Map> &operations,
                                             const Map &serverMeasurements,
                                             std::vector<Map> *deletedElsewhere = nullptr,
                                             const Map &serverDeleted = Map::array());

// What of `queued` is still to send once the server has taken `sent`, storing the measurements
// `stored` (as it answered them, each with its "version"), while the rebase dropped
// `deletedElsewhere`: operations `sent` delivered as they are go, and so do those of the
// measurements deleted elsewhere (which stay deleted); the others take the stored versions as
// their base, as edits made while that write was on its way change what it stored (an add
// merged with a later edit no longer reads as an add, which would bring the measurement back
// once deleted elsewhere).
std::vector<Map> operationsLeftAfter(const std::vector<Map> &queued, const std::vector<Map> &sent,
                                     const std::vector<Map> &stored,
                                     const std::vector<Map> &deletedElsewhere);

// Marks upserts that only bring totals to a new scale: they carry no edit of their own, and
// give way to any edit of their measurement made elsewhere. An edit merged into one makes it
// an edit again (mergeQueuedMeasurementOperations).
void markTotalsOnly(std::vector<Map> &operations);
// Whether `operation` only brings its measurement's totals to a new scale (markTotalsOnly).
bool isTotalsOnly(const Map &operation);

// The name an operation's measurement shows, for messages: its label, else its kind; empty for
// an operation without a measurement (a delete).
QString measurementNameOf(const Map &operation);
// The names of `operations` that are edits the user made, for messages: totals brought to a new
// scale are not theirs.
QStringList editedMeasurementNames(const std::vector<Map> &operations);

// A page document's "measurements" value with `operations` laid over it, as the server holds
// it once they are applied: an upsert takes the place of the measurement of its id, or comes
// last; a delete takes its id out. Elements that are not maps stay where they are.
Map withMeasurementOperations(const Map &serverMeasurements, const std::vector<Map> &operations);

// The measurement id an operation is about, trimmed; empty when it names none.
QString measurementIdOf(const Map &operation);

} // namespace tavrin
