#include "canvas/ui/sidebar_measurement_row.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "geometry/measurement_breakdown.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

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
  if (!measurement.label.trimmed().isEmpty())
    return measurement.label;
  return measurement.measurementType == CanvasMeasurmentType::note ? "Note" : "Measurement";
}

QToolButton *actionButton(const QString &glyph, const QString &name, std::function<void()> act) {
  auto *button = new QToolButton;
  button->setAutoRaise(true);
  button->setAccessibleName(name);
  button->setToolTip(name);
  button->setCursor(Qt::PointingHandCursor);
  followTheme(button, [button, glyph] {
    button->setIcon(AppIcons::material(glyph, 16, AppTheme::current().secondaryText));
  });
  QObject::connect(button, &QToolButton::clicked, button, std::move(act));
  return button;
}

} // namespace

QWidget *makeSidebarMeasurementRow(const SidebarMeasurementRowArgs &args) {
  auto *row = new QWidget;
  row->setObjectName("sidebarMeasurementRow");
  row->setAccessibleName(shownName(args.measurement));
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(2, 3, 2, 3);
  layout->setSpacing(8);
  auto *icon = new QLabel;
  const QString glyph = typeGlyph(args.measurement.measurementType);
  followTheme(icon, [icon, glyph] {
    icon->setPixmap(AppIcons::material(glyph, 16, AppTheme::current().secondaryText));
  });
  layout->addWidget(icon);
  auto *name = new QLabel(shownName(args.measurement));
  name->setFont(appFont(13, 500));
  name->setMinimumWidth(40);
  layout->addWidget(name, 1);
  auto *quantity =
      new QLabel(measurementQuantityText(args.measurement, args.page.measurementSystem));
  quantity->setFont(appFont(12, 600));
  followTextColor(quantity, &AppTheme::secondaryText);
  layout->addWidget(quantity);
  if (args.isActive) {
    const CanvasMeasurement measurement = args.measurement;
    if (args.edit)
      layout->addWidget(actionButton("edit", "Edit " + shownName(measurement),
                                     [edit = args.edit, measurement] { edit(measurement); }));
    if (args.remove)
      layout->addWidget(actionButton("delete", "Remove " + shownName(measurement),
                                     [remove = args.remove, measurement] { remove(measurement); }));
  }
  return row;
}

} // namespace tavrin
