// Writes refused because what they change was deleted on another device, and the words that
// tell the user so.
#pragma once

#include "domain/custom_exception.h"
#include "storage/local_database.h"
#include "sync/versioned_sync_api.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin {

// A write the cloud refused because its project or page was deleted on another device; by
// the time it is thrown the deletion has been pulled here as far as the cloud could be read.
// Its message says so in words.
class DeletedElsewhere : public CustomException {
public:
  enum class Kind { project, page };
  explicit DeletedElsewhere(Kind kind);
  Kind kind;
};

// Which of a project and its page (none for a project's own write) this device no longer holds
// or holds marked deleted, the project first; none while it holds both.
std::optional<DeletedElsewhere::Kind> deletedKindHere(LocalDatabase &db, const QString &projectId,
                                                      const std::optional<QString> &pageId);

// An edit sent at once of measurements deleted on another device, which the cloud refused as
// stale; the deletion has been pulled here. Stale to its callers, who read the page again; its
// message names the measurements (measurementsDeletedElsewhereText).
class MeasurementsDeletedElsewhere : public VersionedSyncException {
public:
  explicit MeasurementsDeletedElsewhere(const QStringList &names);
};

// `"Room" was deleted on another device, so your change to it was not kept.` for one
// measurement; `"A", "B" and "C" were deleted on another device, so your changes to them were
// not kept.` for more.
QString measurementsDeletedElsewhereText(const QStringList &names);

} // namespace tavrin
