// One plan page of a project: its files, scale, measurements and price entries.
#pragma once

#include "domain/calculator_entry.h"
#include "domain/canvas_measurement.h"
#include "domain/measurement_enums.h"
#include "domain/project_enums.h"
#include "domain/scale.h"
#include "support/date_time.h"
#include "support/json_map.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

struct ProjectPage {
  QString uid;        // id of the page's cloud document
  QString projectUID; // id of the owning project
  QString name;
  QString localPath;          // page image in the local file store
  QString serverPath;         // cloud storage path or link of the page file
  std::optional<Scale> scale; // absent while uncalibrated
  ProjectFileType type = ProjectFileType::image;
  double sizeInBytes = 0;
  int64_t measurementsCount = 0;
  DateTime createdAt;
  std::vector<CanvasMeasurement> measurements;
  std::optional<int64_t> pdfPageIndex;    // page number in the source PDF, counting from 1
  std::optional<double> pxPerPdfPoint;    // page-image pixels per PDF point when rasterised
  std::optional<double> pdfPageWidthPts;  // PDF page width in points
  std::optional<double> pdfPageHeightPts; // PDF page height in points
  MeasurementSystem measurementSystem = MeasurementSystem::imperial; // the project's, not stored
  std::vector<CalculatorEntry> calculatorEntries;
  DateTime lastEdited;
  std::optional<DateTime> lastServerEditedAt; // last edit as stamped by the server
  int64_t version = 0;                        // sync version
  std::optional<int64_t> pendingBaseVersion;  // base of a queued local change; never in a map

  // An empty field keeps the current value. `clearCanvasScale` drops the scale whatever
  // `scale` says.
  struct Changes {
    std::optional<QString> name;
    std::optional<Scale> scale;
    bool clearCanvasScale = false;
    std::optional<std::vector<CanvasMeasurement>> measurements;
    std::optional<int64_t> measurementsCount;
    std::optional<double> pxPerPdfPoint;
    std::optional<double> pdfPageWidthPts;
    std::optional<double> pdfPageHeightPts;
    std::optional<MeasurementSystem> measurementSystem;
  };
  ProjectPage copyWith(const Changes &changes) const;
  ProjectPage copyWith() const { return *this; }

  // The page of a cloud page document; its measurement system is always imperial.
  // Throws TypeError for a value of the wrong kind, among them a scale without "unit".
  static ProjectPage fromMap(const Map &map);
  Map toMap() const;
  // Diagnostic text "ProjectPage(uid: ..., ...)".
  QString toString() const;

  bool operator==(const ProjectPage &) const = default;
};

} // namespace tavrin
