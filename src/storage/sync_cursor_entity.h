// Per-scope rows that outlive a change of user: delta-pull cursors and cached perimeter-pricing
// documents (their keys carry the user id).
#pragma once

#include "domain/perimeter_pricing_doc.h"
#include "storage/collection_schema.h"
#include "storage/stored_records.h"

#include <span>

namespace tavrin {

struct SyncCursorEntity {
  int64_t id = kNewRecordId;
  // Required: "projects:<uid>" or "pages:<uid>:<projectId>".
  QString scope;
  int64_t lastVersion = 0;
  DateTime updatedAt = DateTime::now();

  static std::span<const stored::Field<SyncCursorEntity>> fields();
  static const CollectionSchema &schema();
  bool operator==(const SyncCursorEntity &) const = default;
};

struct PerimeterPricingEntity {
  int64_t id = kNewRecordId;
  QString key; // required: perimeterPricingKey(uid, projectId, pageId)
  // The document map's JSON text; a new row holds the empty document.
  QString documentJson = QString::fromStdString(emptyPerimeterPricingJson());

  static std::span<const stored::Field<PerimeterPricingEntity>> fields();
  static const CollectionSchema &schema();
  bool operator==(const PerimeterPricingEntity &) const = default;
};

// The compact JSON array text of user id, project id and page id, in that order.
QString perimeterPricingKey(const QString &uid, const QString &projectId, const QString &pageId);

} // namespace tavrin
