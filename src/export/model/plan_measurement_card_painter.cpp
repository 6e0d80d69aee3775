/*
 * Draws a computed card with QPainter, taking positions and base font sizes from the layout and
 * deciding only how text fits its boxes. The constructor parses the four icons once, and paint
 * reuses them for each row. Painting goes from the white background through the clipped rows and
 * the last line to the border, and the caller's painter state is restored at the end.
 */
#include "export/model/plan_measurement_card_painter.h"

#include "export/model/plan_pdf_assets_p.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextLayout>

#include <algorithm>

namespace tavrin {

namespace {

const QColor kCardBorder = QColor::fromRgba(0xFFE0E0E0);
const QColor kSecondaryText = QColor::fromRgba(0xFF757575);
const QColor kNameText = QColor::fromRgba(0xFF212121);
constexpr int kMaxNameLines = 2;

} // namespace

// The renderers are indexed by the enum's value, and paint dereferences them without a check. A
// new icon kind therefore needs an entry in this list and room in the array.
PlanMeasurementCardPainter::PlanMeasurementCardPainter() : m_assets(planPdfAssets()) {
  const PlanCardIcon kinds[] = {PlanCardIcon::linear, PlanCardIcon::area, PlanCardIcon::count,
                                PlanCardIcon::note};
  for (PlanCardIcon kind : kinds) {
    auto &renderer = m_icons[static_cast<std::size_t>(kind)];
    renderer = std::make_unique<QSvgRenderer>(m_assets.icon(kind));
    renderer->setAspectRatioMode(Qt::KeepAspectRatio);
  }
}

// Defined here because destroying the unique_ptrs needs the full QSvgRenderer type, which the
// header only declares.
PlanMeasurementCardPainter::~PlanMeasurementCardPainter() = default;

QFont PlanMeasurementCardPainter::font(QFont::Weight weight, double size) const {
  QFont f(m_assets.fontFamily);
  f.setWeight(weight);
  // QFont does not accept a point size of zero or less, so very small sizes stop at 0.1.
  f.setPointSizeF(std::max(0.1, size));
  return f;
}

void PlanMeasurementCardPainter::drawName(QPainter &painter, const PlanMeasurementCardRow &row,
                                          const QFont &nameFont) const {
  // Passing the device makes the line breaks and heights use its resolution, the same one the text
  // is drawn at.
  QTextLayout text(row.name, nameFont, painter.device());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text.setTextOption(option);
  double height = 0;
  text.beginLayout();
  // Text beyond the second line is never given a line and so is not drawn. Each line needs its
  // width before its height is read, because the width decides what goes on it.
  for (int i = 0; i < kMaxNameLines; ++i) {
    QTextLine line = text.createLine();
    if (!line.isValid())
      break;
    line.setLineWidth(row.nameRect.width());
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  text.endLayout();
  painter.save();
  // The clip is intersected with the card's outline and undone by the restore below; otherwise the
  // value and the swatch would be cut to the name's box.
  painter.setClipRect(row.nameRect, Qt::IntersectClip);
  painter.setPen(kNameText);
  // Centres the block of lines in the row: two lines of 12 around a centre of 100 start at 88.
  text.draw(&painter, QPointF(row.nameRect.left(), row.nameRect.center().y() - height / 2));
  painter.restore();
}

// One line, shrunk to fit its box, right-aligned.
void PlanMeasurementCardPainter::drawValue(QPainter &painter, const PlanMeasurementCardRow &row,
                                           double fontSize) const {
  if (row.value.isEmpty())
    return;
  QFont valueFont = font(QFont::Bold, fontSize);
  const QFontMetricsF metrics(valueFont, painter.device());
  const double width = metrics.horizontalAdvance(row.value);
  // The tighter of width and height decides, and 1.0 keeps short values from growing. A text 80
  // wide in a box of 60 gives 0.75, so size 10 becomes 7.5. The tiny minimum avoids dividing by
  // zero.
  const double shrink = std::min({1.0, row.valueRect.width() / std::max(width, 1e-6),
                                  row.valueRect.height() / std::max(metrics.height(), 1e-6)});
  if (shrink < 1)
    valueFont.setPointSizeF(std::max(0.1, fontSize * shrink));
  painter.setFont(valueFont);
  painter.setPen(kSecondaryText);
  // Glyph widths need not shrink exactly with the size, so clipping is off and a slight excess
  // stays readable.
  painter.drawText(row.valueRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, row.value);
}

void PlanMeasurementCardPainter::paint(QPainter &painter,
                                       const PlanMeasurementCardLayout &card) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(card.rect, card.cornerRadius, card.cornerRadius);
  painter.fillPath(outline, Qt::white);
  // The rows can reach below a card whose height was capped; this clip cuts them at the rounded
  // outline.
  painter.setClipPath(outline, Qt::IntersectClip);
  const QFont nameFont = font(QFont::Normal, card.nameFontSize);
  for (const PlanMeasurementCardRow &row : card.rows) {
    m_icons[static_cast<std::size_t>(row.icon)]->render(&painter, row.iconRect);
    drawName(painter, row, nameFont);
    drawValue(painter, row, card.valueFontSize);
    QPainterPath swatch;
    swatch.addRoundedRect(row.swatchRect, 3 * card.k, 3 * card.k);
    painter.fillPath(swatch, row.swatch);
  }
  if (!card.moreText.isEmpty()) {
    painter.setFont(font(QFont::Normal, card.moreFontSize));
    painter.setPen(kSecondaryText);
    painter.drawText(card.moreRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                     card.moreText);
  }
  // The clip must be gone before the border is drawn: the pen is centred on the outline, so the
  // clip would remove the outer half of its 0.6 points.
  painter.restore();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kCardBorder, PlanMeasurementCardLayout::kBorderWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline);
  painter.restore();
}

} // namespace tavrin
