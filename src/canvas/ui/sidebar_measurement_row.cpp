/*
 * Builds one read-only row of type icon, name and quantity from a measurement, as a snapshot: the
 * texts are worked out once, so a changed measurement needs a new row.
 */
#include "canvas/ui/sidebar_measurement_row.h"

#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "geometry/measurement_breakdown.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tavrin {
namespace {

QString typeGlyph(CanvasMeasurmentType type) {
  switch (type) {
  case CanvasMeasurmentType::areaMeasurement:
  case CanvasMeasurmentType::addAreaMeasurement:
  case CanvasMeasurmentType::removeAreaMeasurement:
    return "crop_square";
  case CanvasMeasurmentType::countMarker:
    return "scatter_plot";
  case CanvasMeasurmentType::note:
    return "note";
  default:
    return "timeline";
  }
}

QString shownName(const CanvasMeasurement &measurement) {
  // A label of spaces alone counts as empty and gets the fallback name; any other label is
  // returned untrimmed.
  if (!measurement.label.trimmed().isEmpty())
    return measurement.label;
  return measurement.measurementType == CanvasMeasurmentType::note ? "Note" : "Measurement";
}

} // namespace

QWidget *makeSidebarMeasurementRow(const CanvasMeasurement &measurement, const ProjectPage &page) {
  // Created without a parent, so the caller has to place it in a layout or delete it.
  auto *row = new QWidget;
  row->setObjectName("sidebarMeasurementRow");
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(2, 3, 2, 3);
  layout->setSpacing(8);
  auto *icon = new QLabel;
  const QString glyph = typeGlyph(measurement.measurementType);
  // The lambda copies the glyph name and the label pointer, so it refers to nothing that ends with
  // this function.
  followTheme(icon, [icon, glyph] {
    icon->setPixmap(AppIcons::material(glyph, 16, AppTheme::current().secondaryText));
  });
  layout->addWidget(icon);
  auto *name = new QLabel(shownName(measurement));
  name->setFont(appFont(13, 500));
  name->setMinimumWidth(40);
  // The name takes the spare width, which pushes the quantity to the right edge. Its minimum of 40
  // lets a long name be cut off in a narrow sidebar.
  layout->addWidget(name, 1);
  const QString figure = measurementQuantityText(measurement, page.measurementSystem);
  makeAccessibleValue(row, shownName(measurement), figure);
  auto *quantity = new QLabel(figure);
  quantity->setFont(appFont(12, 600));
  followTextColor(quantity, &AppTheme::secondaryText);
  layout->addWidget(quantity);
  return row;
}

} // namespace tavrin
