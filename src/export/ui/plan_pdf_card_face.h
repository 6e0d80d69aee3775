// The plan PDF's measurement card as the export preview shows it: the card the PDF will hold,
// painted by the PDF's own card painter at the widget's size.
#pragma once

#include "export/model/plan_measurement_card_layout.h"

#include <QWidget>

#include <memory>

namespace tavrin {

class PlanMeasurementCardPainter;

class PlanPdfCardFace : public QWidget {
  Q_OBJECT
public:
  PlanPdfCardFace(std::shared_ptr<const PlanMeasurementCardPainter> painter,
                  QWidget *parent = nullptr);

  // The card as laid out on the PDF page, in points.
  void setCard(const PlanMeasurementCardLayout &card);
  const PlanMeasurementCardLayout &card() const { return m_card; }

  bool hasHeightForWidth() const override { return true; }
  // The card's own proportions.
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  std::shared_ptr<const PlanMeasurementCardPainter> m_painter;
  PlanMeasurementCardLayout m_card; // moved to the origin
};

} // namespace tavrin
