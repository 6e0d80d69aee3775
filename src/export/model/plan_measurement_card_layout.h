// Where everything on a plan page's measurement card goes, in page points with the origin at the
// page's top-left corner, and what each row says. Computed without a PDF writer; the writer only
// paints it.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/measurement_enums.h"
#include "export/model/plan_pdf_export_types.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

enum class PlanCardIcon { linear, area, count, note };

struct PlanMeasurementCardRow {
  QRectF rect;
  PlanCardIcon icon = PlanCardIcon::linear;
  QRectF iconRect;
  QString name; // at most two lines, clipped
  QRectF nameRect;
  QString value; // one line shrunk to fit; empty for notes
  QRectF valueRect;
  QColor swatch; // always opaque
  QRectF swatchRect;
};

struct PlanMeasurementCardLayout {
  // Rows shown at most; the rest are counted on the last line.
  static constexpr int kMaxRows = 8;
  static constexpr double kBorderWidth = 0.6; // not scaled with the content

  QRectF rect;
  double k = 1; // content scale, within [0.5, 3]
  double cornerRadius = 16;
  std::vector<PlanMeasurementCardRow> rows;
  QString moreText; // "+ N more", empty when every measurement has a row
  QRectF moreRect;
  double nameFontSize = 10;
  double valueFontSize = 10;
  double moreFontSize = 9;

  // Free room kept between the card and every page edge, in points.
  static constexpr double kPageMargin = 18;

  // The card's size at user scale 1 for `count` measurements on a page of `pageSize` points,
  // before the page's limits; at scale s it is s times this up to `maxScale`.
  static QSizeF unscaledSize(int count, QSizeF pageSize);
  // The largest user scale, within [0.5, 3], at which the card still grows in proportion and
  // keeps its margins (at least 0.5 even where nothing fits).
  static double maxScale(int count, QSizeF pageSize);

  // None for a page without measurements.
  static std::optional<PlanMeasurementCardLayout>
  compute(const std::vector<CanvasMeasurement> &measurements, MeasurementSystem system,
          const std::optional<PlanMeasurementCardPlacement> &placement, QSizeF pageSize);
};

// The card's name of a measurement: its trimmed label, else the name of its kind.
QString planCardName(const CanvasMeasurement &measurement);
// Length, area or dot count in the page's system; empty for notes.
QString planCardValue(const CanvasMeasurement &measurement, MeasurementSystem system);
// Fill for areas, background for notes, outline for the rest; alpha dropped.
QColor planCardSwatch(const CanvasMeasurement &measurement);
PlanCardIcon planCardIcon(CanvasMeasurmentType type);

} // namespace tavrin
