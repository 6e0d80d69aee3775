// Paints a plan page's measurement card (PlanMeasurementCardLayout) with the plan PDF's fonts and
// icons: into the PDF, and into the export preview, which shows the card the file will hold.
// Units are the layout's points; the painter's device should count 72 dots an inch, so that a
// point of type is a unit.
#pragma once

#include "export/model/plan_measurement_card_layout.h"

#include <QFont>

#include <array>
#include <memory>

class QPainter;
class QSvgRenderer;

namespace tavrin {

struct PlanPdfAssets;

class PlanMeasurementCardPainter {
public:
  // Throws PlanPdfExportError when the fonts or icons cannot be loaded.
  PlanMeasurementCardPainter();
  ~PlanMeasurementCardPainter();
  PlanMeasurementCardPainter(const PlanMeasurementCardPainter &) = delete;
  PlanMeasurementCardPainter &operator=(const PlanMeasurementCardPainter &) = delete;

  void paint(QPainter &painter, const PlanMeasurementCardLayout &card) const;
  // The card's type at `size` points.
  QFont font(QFont::Weight weight, double size) const;

private:
  void drawName(QPainter &painter, const PlanMeasurementCardRow &row, const QFont &nameFont) const;
  void drawValue(QPainter &painter, const PlanMeasurementCardRow &row, double fontSize) const;

  const PlanPdfAssets &m_assets;
  std::array<std::unique_ptr<QSvgRenderer>, 4> m_icons;
};

} // namespace tavrin
