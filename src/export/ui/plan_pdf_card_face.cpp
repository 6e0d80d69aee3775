/*
 * Shows one measurement card scaled to the widget. setCard keeps a copy of the layout shifted to
 * the origin, the size methods take their proportions from it, and paintEvent has the shared
 * painter draw it into an image that is then put on the widget.
 */
#include "export/ui/plan_pdf_card_face.h"

#include "export/model/plan_measurement_card_painter.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// 72 dots an inch, as the PDF counts: a point of type is one unit of the card's layout.
constexpr int kPointDotsPerMeter = 2835;

// A rectangle added to the layout must be moved here too, or it stays at its place on the page.
void translated(PlanMeasurementCardLayout &card, QPointF by) {
  card.rect.translate(by);
  card.moreRect.translate(by);
  for (PlanMeasurementCardRow &row : card.rows)
    for (QRectF *rect : {&row.rect, &row.iconRect, &row.nameRect, &row.valueRect, &row.swatchRect})
      rect->translate(by);
}

} // namespace

PlanPdfCardFace::PlanPdfCardFace(std::shared_ptr<const PlanMeasurementCardPainter> painter,
                                 QWidget *parent)
    : QWidget(parent), m_painter(std::move(painter)) {}

void PlanPdfCardFace::setCard(const PlanMeasurementCardLayout &card) {
  m_card = card;
  translated(m_card, -card.rect.topLeft());
  updateGeometry();
  update();
}

int PlanPdfCardFace::heightForWidth(int width) const {
  if (m_card.rect.width() <= 0)
    return 0;
  // A 200 by 100 card at width 300 gives 150.
  return static_cast<int>(std::lround(width * m_card.rect.height() / m_card.rect.width()));
}

QSize PlanPdfCardFace::sizeHint() const { return m_card.rect.size().toSize(); }

void PlanPdfCardFace::paintEvent(QPaintEvent *) {
  if (m_card.rect.isEmpty() || width() <= 0)
    return;
  const double ratio = devicePixelRatioF();
  // Sized in device pixels: 200 by 100 at a ratio of 1.5 gives 300 by 150, and at least one pixel
  // each way.
  QImage image((QSizeF(size()) * ratio).toSize().expandedTo({1, 1}),
               QImage::Format_ARGB32_Premultiplied);
  image.setDotsPerMeterX(kPointDotsPerMeter);
  image.setDotsPerMeterY(kPointDotsPerMeter);
  image.fill(Qt::transparent);
  {
    // The inner scope ends this painter before the image is drawn.
    QPainter card(&image);
    card.scale(image.width() / m_card.rect.width(), image.height() / m_card.rect.height());
    m_painter->paint(card, m_card);
  }
  QPainter(this).drawImage(QRectF(rect()), image);
}

} // namespace tavrin
