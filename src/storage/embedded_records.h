// Records stored inside database rows: a page's measurements with their parts, segments, label
// and note settings and points, page scales, pricing-calculator entries and page previews.
// Colours are 32-bit ARGB values; enum values are stored by their value names.
#pragma once

#include "storage/stored_records.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrin {

struct PointEmb {
  double dx = 0.0;
  double dy = 0.0;

  static std::span<const stored::Field<PointEmb>> fields();
  bool operator==(const PointEmb &) const = default;
};

struct MeasurementSegmentEmb {
  QString type = QStringLiteral("line");
  int64_t startIndex = 0;
  int64_t endIndex = 0;
  std::optional<PointEmb> controlPoint; // arcs only: a point on the arc

  static std::span<const stored::Field<MeasurementSegmentEmb>> fields();
  bool operator==(const MeasurementSegmentEmb &) const = default;
};

struct MeasurementPartEmb {
  QString id = QStringLiteral("");
  QString relation = QStringLiteral("main");
  std::vector<PointEmb> points;
  std::vector<MeasurementSegmentEmb> segments;
  double metric = 0.0; // area in square feet, or run length in feet for linear parts
  std::optional<QString> name;

  static std::span<const stored::Field<MeasurementPartEmb>> fields();
  bool operator==(const MeasurementPartEmb &) const = default;
};

struct MeasurementLabelConfigEmb {
  bool show = false;
  std::optional<PointEmb> position;
  double scale = 1.0;
  std::optional<double> fontSize;
  std::optional<int64_t> textColor;
  std::optional<int64_t> backgroundColor;
  std::optional<int64_t> borderColor;
  std::optional<double> backgroundOpacity;
  bool hidePerimeter = false;

  static std::span<const stored::Field<MeasurementLabelConfigEmb>> fields();
  bool operator==(const MeasurementLabelConfigEmb &) const = default;
};

struct MeasurementNoteConfigEmb {
  QString content = QStringLiteral("");
  std::optional<PointEmb> position;
  double width = 220.0;
  double height = 140.0;
  int64_t backgroundColor = 0xFF96E637;
  double backgroundOpacity = 1.0;
  int64_t textColor = 0xFF000000;
  double textOpacity = 1.0;
  double fontSize = 14.0;
  QString textSizePreset = QStringLiteral("medium");
  QString textAlign = QStringLiteral("left");
  bool showContent = true;
  bool showBackground = true;

  static std::span<const stored::Field<MeasurementNoteConfigEmb>> fields();
  bool operator==(const MeasurementNoteConfigEmb &) const = default;
};

struct ScaleEmb {
  int64_t feet = 0;
  int64_t inch = 0;
  std::optional<QString> fraction;
  std::optional<double> fractionValue; // inches
  std::optional<double> uniformFactor; // feet per canvas unit
  std::optional<double> horizontalFactor;
  std::optional<double> verticalFactor;
  std::vector<PointEmb> points;
  QString unit = QStringLiteral("feet");

  static std::span<const stored::Field<ScaleEmb>> fields();
  bool operator==(const ScaleEmb &) const = default;
};

struct MeasurementEmb {
  QString uid = QStringLiteral("");
  QString fileId = QStringLiteral(""); // the page's uid
  QString label = QStringLiteral("");
  std::optional<QString> parentUid;
  QString relation = QStringLiteral("main");
  std::vector<MeasurementPartEmb> parts;
  std::optional<int64_t> outlineColor;
  std::optional<int64_t> fillColor;
  std::optional<double> fillColorOpacity;
  std::optional<double> outlineWidth;
  QString measurementType = QStringLiteral("linearMeasurement");
  std::optional<QString> unit;
  std::vector<PointEmb> points;
  std::vector<MeasurementSegmentEmb> segments;
  int64_t pointCount = 0;
  std::optional<double> area;           // square feet
  std::optional<double> linearDistance; // feet
  std::optional<double> precision;
  std::optional<double> counterDotRadius;
  std::optional<MeasurementLabelConfigEmb> labelConfig;
  std::optional<MeasurementNoteConfigEmb> noteConfig;
  int64_t version = 0;
  std::optional<DateTime> lastServerEditedAt;
  // Not a property: the JSON last written for this measurement, so a page save re-encodes only
  // the measurements that changed.
  stored::EncodedForm<MeasurementEmb> encoded;

  static std::span<const stored::Field<MeasurementEmb>> fields();
  bool operator==(const MeasurementEmb &) const = default;
};

// One row of a page's pricing calculator, keyed by `measurementUid`.
struct CalculatorEntryEmb {
  std::optional<QString> attachedItemsJson; // object of attached-item id to item map
  std::vector<QString> attachedItemsOrder;
  double cost = 0.0;
  bool hidden = false;
  bool isManual = false;
  double markup = 0.0;    // per unit
  QString measurementUid; // required
  std::optional<QString> name;
  double qty = 0.0;
  std::optional<QString> unit;

  static std::span<const stored::Field<CalculatorEntryEmb>> fields();
  bool operator==(const CalculatorEntryEmb &) const = default;
};

// A short copy of a page that a project row keeps for the project list.
struct PagePreviewEmb {
  DateTime createdAt = DateTime::now();
  QString localPath = QStringLiteral("");
  int64_t measurementsCount = 0;
  QString name; // required
  std::optional<int64_t> pdfPageIndex;
  std::optional<ScaleEmb> scale;
  QString serverPath = QStringLiteral("");
  QString uid; // required

  static std::span<const stored::Field<PagePreviewEmb>> fields();
  bool operator==(const PagePreviewEmb &) const = default;
};

} // namespace tavrin
