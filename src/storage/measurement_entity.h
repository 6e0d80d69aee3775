// Rows of the canvas store: each measurement finished on the canvas, grouped by page, and the
// declared (always empty) collection of page scales.
#pragma once

#include "storage/collection_schema.h"
#include "storage/embedded_records.h"

#include <optional>
#include <span>
#include <vector>

namespace tavrin {

struct MeasurementEntity {
  int64_t id = kNewRecordId;
  std::optional<double> area;
  std::optional<double> counterDotRadius;
  std::optional<int64_t> fillColor;
  std::optional<double> fillColorOpacity;
  QString label = QStringLiteral("");
  std::optional<MeasurementLabelConfigEmb> labelConfig;
  std::optional<double> linearDistance;
  QString measurementType = QStringLiteral(""); // display name: "Linear", "Count Marker", ...
  std::optional<MeasurementNoteConfigEmb> noteConfig;
  std::optional<int64_t> outlineColor;
  std::optional<double> outlineWidth;
  QString pageId; // required
  std::optional<QString> parentUid;
  std::vector<MeasurementPartEmb> parts;
  int64_t pointCount = 0;
  std::vector<PointEmb> points;
  std::optional<double> precision;
  QString relation = QStringLiteral("main");
  std::vector<MeasurementSegmentEmb> segments;
  SyncState syncState = SyncState::synced;
  QString uid; // required
  std::optional<QString> unit;

  static std::span<const stored::Field<MeasurementEntity>> fields();
  static const CollectionSchema &schema();
  bool operator==(const MeasurementEntity &) const = default;
};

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
