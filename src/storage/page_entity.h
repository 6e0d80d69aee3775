// The stored row of a project page: its file paths, scale, embedded measurements, calculator
// rows and the bookkeeping sync needs.
#pragma once

#include "storage/collection_schema.h"
#include "storage/embedded_records.h"

#include <optional>
#include <span>
#include <vector>

namespace tavrin {

struct PageEntity {
  int64_t id = kNewRecordId;
  std::vector<CalculatorEntryEmb> calculatorEntries;
  std::vector<QString> calculatorRowOrder;
  DateTime createdAt = DateTime::now();
  std::optional<DateTime> deletedAt;
  bool isDeleted = false;
  DateTime lastEdited = DateTime::now();
  std::optional<DateTime> lastServerEditedAt;
  QString localPath = QStringLiteral(""); // the page image on this device
  std::optional<QString> localSourcePath;
  QString measurementSystem = QStringLiteral("imperial");
  // Decoded when first read: page lists seldom need every page's measurements.
  stored::LazyList<MeasurementEmb> measurements;
  int64_t measurementsCount = 0;
  QString name; // required
  std::optional<double> pdfPageHeightPts;
  std::optional<int64_t> pdfPageIndex;
  std::optional<double> pdfPageWidthPts;
  std::optional<int64_t> pendingBaseVersion;
  QString projectUID; // required
  std::optional<double> pxPerPdfPoint;
  std::optional<ScaleEmb> scale;
  QString serverPath = QStringLiteral(""); // empty until the file is uploaded
  int64_t serverVersion = 0;
  double sizeInBytes = 0.0;
  std::optional<QString> sourceHash;
  SyncState syncState = SyncState::synced;
  QString type = QStringLiteral("image");
  QString uid; // required
  DateTime updatedAt = DateTime::now();
  std::optional<QString> volumeCalculatorEntriesJson;
  std::vector<QString> volumeCalculatorRowOrder;
  stored::LeftOut leftOut; // set on rows read without some properties (Query::without)

  static std::span<const stored::Field<PageEntity>> fields();
  static const CollectionSchema &schema();
  bool operator==(const PageEntity &) const = default;
};

} // namespace tavrin
