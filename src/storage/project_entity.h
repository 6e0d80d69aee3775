// The stored row of a project: the user's project data and the bookkeeping sync needs.
#pragma once

#include "storage/collection_schema.h"
#include "storage/embedded_records.h"

#include <optional>
#include <span>
#include <vector>

namespace tavrin {

struct ProjectEntity {
  int64_t id = kNewRecordId;
  DateTime created = DateTime::now();
  std::optional<DateTime> deletedAt;
  QString description = QStringLiteral("");
  bool hasPendingOutbox = false;
  bool isDeleted = false; // deleted on this device, not yet confirmed
  bool isDemo = false;
  DateTime lastEdited = DateTime::now();
  std::optional<DateTime> lastServerEditedAt;
  QString measurementSystem; // required: "imperial" or "metric"
  QString name;              // required
  std::optional<QString> originalLocalExt;
  std::optional<QString> originalLocalPath;
  std::optional<QString> originalSourceHash; // SHA-256, lower-case hex
  std::optional<QString> originalSourceUrl;
  std::vector<PagePreviewEmb> pagesPreview; // at most three
  std::optional<int64_t> pendingBaseVersion;
  int64_t serverVersion = 0;
  QString status = QStringLiteral("ongoing");
  SyncState syncState = SyncState::synced;
  int64_t totalPages = 0;
  double totalStorageSizeInBytes = 0.0;
  QString uid; // required
  DateTime updatedAt = DateTime::now();

  static std::span<const stored::Field<ProjectEntity>> fields();
  static const CollectionSchema &schema();
  bool operator==(const ProjectEntity &) const = default;
};

} // namespace tavrin
