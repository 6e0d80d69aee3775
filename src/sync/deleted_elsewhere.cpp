/*
 * Decides whether a project or page is gone by reading the local rows, and builds the messages
 * that name what was deleted. Both exception classes fix their text when constructed, so a handler
 * needs only the message.
 */
#include "sync/deleted_elsewhere.h"

namespace tavrin {

DeletedElsewhere::DeletedElsewhere(Kind kind)
    : CustomException(kind == Kind::project
                          ? QStringLiteral("This project was deleted on another device.")
                          : QStringLiteral("This page was deleted on another device.")),
      kind(kind) {}

std::optional<DeletedElsewhere::Kind> deletedKindHere(LocalDatabase &db, const QString &projectId,
                                                      const std::optional<QString> &pageId) {
  const auto project = db.projectEntitys().getByKey(projectId);
  // A missing row and one marked deleted count alike; a deleted project answers before its page is
  // looked up.
  if (!project || project->isDeleted)
    return DeletedElsewhere::Kind::project;
  if (!pageId)
    return std::nullopt;
  const auto page = db.pageEntitys().getByKey(*pageId);
  if (!page || page->isDeleted)
    return DeletedElsewhere::Kind::page;
  return std::nullopt;
}

MeasurementsDeletedElsewhere::MeasurementsDeletedElsewhere(const QStringList &names)
    : VersionedSyncException(VersionedSyncErrorReason::staleVersion,
                             measurementsDeletedElsewhereText(names)) {}

QString measurementsDeletedElsewhereText(const QStringList &names) {
  QStringList quoted;
  for (const QString &name : names)
    quoted << "\"" + name + "\"";
  if (quoted.size() == 1)
    return quoted.front() + " was deleted on another device, so your change to it was not kept.";
  // Taking the last name off first leaves join to put commas between the others: with two names it
  // joins one, so no comma appears. The list must not be empty here, since takeLast needs an
  // element.
  const QString last = quoted.takeLast();
  return quoted.join(", ") + " and " + last +
         " were deleted on another device, so your changes to them were not kept.";
}

} // namespace tavrin
