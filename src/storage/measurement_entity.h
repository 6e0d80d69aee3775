// The declared (always empty) collection of page scales. A page's measurements live on its page
// row only.
#pragma once

#include "storage/collection_schema.h"
#include "storage/embedded_records.h"

#include <optional>
#include <span>
#include <vector>

namespace tavrin {

struct ScaleEntity {
  int64_t id = kNewRecordId;
  int64_t feet = 0;
  std::optional<QString> fraction;
  std::optional<double> fractionValue;
  std::optional<double> horizontalFactor;
  int64_t inch = 0;
  QString pageId; // required
  std::vector<PointEmb> points;
  SyncState syncState = SyncState::synced;
  std::optional<double> uniformFactor;
  QString unit = QStringLiteral("feet");
  std::optional<double> verticalFactor;

  static std::span<const stored::Field<ScaleEntity>> fields();
  static const CollectionSchema &schema();
  bool operator==(const ScaleEntity &) const = default;
};

} // namespace tavrin
