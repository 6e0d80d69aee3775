// The open page, its measurements and a captured plan image for the share preview tests.
#pragma once

#include "canvas/model/canvas_fakes.h"
#include "canvas/model/canvas_row_services.h"
#include "export/ui/draggable_resizable_card.h"
#include "shared/ui/measurement_list_item.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTest>

namespace tavrin::test {

inline CanvasMeasurement shareShape(const QString &uid, CanvasMeasurmentType type,
                                    const QString &label, QColor color, double quantity) {
  return CanvasMeasurement::create({.uid = uid,
                                    .label = label,
                                    .measurementType = type,
                                    .pointCount = 3,
                                    .points = {{0, 0}, {120, 0}, {120, 80}},
                                    .outlineColor = color,
                                    .fillColor = color,
                                    .area = quantity,
                                    .linearDistance = quantity});
}

// A page with an area, a run and a count.
inline ProjectPage sharedPage() {
  ProjectPage page;
  page.uid = "P1";
  page.projectUID = "p1";
  page.scale = Scale{.uniformFactor = 0.1};
  page.measurements = {
      shareShape("a1", CanvasMeasurmentType::areaMeasurement, "Kitchen", QColor(0x0F83FF), 212.5),
      shareShape("l1", CanvasMeasurmentType::linearMeasurement, "Skirting", QColor(0xFF3B30),
                 64.25),
      shareShape("c1", CanvasMeasurmentType::countMarker, "Sockets", QColor(0x00B51E), 0)};
  return page;
}

// The plan page 900 wide, as PNG bytes.
inline QByteArray capturedPng() {
  QImage plan(QDir(TAVRIN_PLANS_DIR).filePath("plan-page.png"));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  plan.scaledToWidth(900, Qt::SmoothTransformation).save(&buffer, "PNG");
  return bytes;
}

// The open page's list and the row services the preview cards read.
struct SharePreviewRig {
  PageListRig rig{sharedPage()};
  MeasurementRowServices services = measurementRowServices(
      rig.providers, rig.canvas, rig.pageList, rig.snackbar,
      [](const ProjectPage &) -> const PerimeterPricingDoc * { return nullptr; });

  SharePreviewRig() { rig.pageList.replaceAllMeasurements(sharedPage().measurements); }

  // The open page becomes one without measurements.
  void openPageWithout() {
    ProjectPage page = sharedPage();
    page.measurements.clear();
    rig.providers.openPage.open(page);
  }
};

// Presses at `from` on the card, moves the pointer to `to` (both global), releases.
inline void dragOn(DraggableResizableCard *card, QPoint from, QPoint to) {
  QTest::mousePress(card, Qt::LeftButton, {}, card->mapFromGlobal(from));
  QTest::mouseMove(card, card->mapFromGlobal(to));
  QTest::mouseRelease(card, Qt::LeftButton, {}, card->mapFromGlobal(to));
}

} // namespace tavrin::test
