/*
 * Measures and paints a rounded pill holding one text, or two split by a divider, either as a
 * widget or straight onto a painter. Texts enter through setTexts, which drops a blank second one
 * and asks for a new layout only when the size hint changes. paintEvent and paintAt both end in
 * paintPill, which chooses between both texts, the second alone, and shortened texts. Measuring
 * and painting take their font from chipFont, so the reserved width matches what is drawn.
 */
#include "canvas/ui/measurement_value_chip.h"

#include "app/ui/app_theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr double kFitSlack = 1.0; // layouts round widths to whole pixels

QFont chipFont(const MeasurementValueChip::Settings &settings) {
  return appFont(int(settings.fontSize), 700);
}

std::optional<QString> shown(const std::optional<QString> &secondary) {
  // Other texts are returned untrimmed, so spaces around them still count in the width.
  if (!secondary || secondary->trimmed().isEmpty())
    return std::nullopt;
  return secondary;
}

// What fits in `available` content width: both texts, or the second alone.
bool collapses(const QFontMetricsF &metrics, const QString &text, const QString &secondary,
               const MeasurementValueChip::Settings &settings, std::optional<double> available) {
  // Without a bound there is nothing to run short of, so callers may read `available` once this
  // function has returned true.
  if (!available || !settings.collapseToSecondary)
    return false;
  const double w1 = metrics.horizontalAdvance(text);
  const double w2 = metrics.horizontalAdvance(secondary);
  // Collapsing needs a second text that fits by itself. With widths 60 and 50 the pair takes 60 +
  // 21 + 50 = 131: at 120 available it collapses, at 130 the slack of 1 keeps both.
  return w1 + MeasurementValueChip::kPairSpacing + w2 > *available + kFitSlack &&
         w2 <= *available;
}

} // namespace

MeasurementValueChip::MeasurementValueChip(Settings settings, QWidget *parent)
    : QWidget(parent), m_settings(settings) {
  // Takes the width it is given: the pair shares it, or collapses when it runs short.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName("Measurement value");
}

void MeasurementValueChip::setTexts(const QString &text,
                                    const std::optional<QString> &secondaryText) {
  const auto secondary = shown(secondaryText);
  if (text == m_text && secondary == m_secondary)
    return;
  // Has to run before the members change, because sizeHint() still measures the old texts here.
  const bool sameWidth = sizeHint() == QSize(pillSize(text, secondary, m_settings).toSize());
  m_text = text;
  m_secondary = secondary;
  setAccessibleDescription(secondary ? text + ", " + *secondary : text);
  if (!sameWidth)
    updateGeometry();
  update();
}

bool MeasurementValueChip::showsSecondaryOnly() const {
  if (!m_secondary)
    return false;
  // The same content width that paintEvent passes on, so this answer agrees with the painted
  // result.
  const double available = width() - 2 * kPaddingX;
  return collapses(QFontMetricsF(chipFont(m_settings)), m_text, *m_secondary, m_settings,
                   available);
}

QSizeF MeasurementValueChip::pillSize(const QString &text, const std::optional<QString> &secondary,
                                      const Settings &settings) {
  const QFontMetricsF metrics(chipFont(settings));
  double width = metrics.horizontalAdvance(text);
  if (secondary)
    width += kPairSpacing + metrics.horizontalAdvance(*secondary);
  width += 2 * kPaddingX;
  // The cap covers the padding too: a maxWidth of 100 leaves 76 for the texts.
  if (settings.maxWidth)
    width = std::min(width, *settings.maxWidth);
  return {std::ceil(width), std::ceil(metrics.height() + 2 * kPaddingY)};
}

QSize MeasurementValueChip::sizeHint() const {
  return pillSize(m_text, m_secondary, m_settings).toSize();
}

int MeasurementValueChip::wholeWidth() const {
  const QFontMetricsF metrics(chipFont(m_settings));
  double content = metrics.horizontalAdvance(m_text);
  if (m_secondary) {
    const double second = metrics.horizontalAdvance(*m_secondary);
    content += kPairSpacing + second;
    // The second text is narrower than the pair, so it sets the width here: 60 and 50 give 50 + 24
    // = 74 instead of 155.
    if (m_settings.collapseToSecondary)
      content = std::min(content, second);
  }
  return int(std::ceil(content + 2 * kPaddingX));
}

QSize MeasurementValueChip::minimumSizeHint() const {
  // Padding plus 16 for content, 40 in all, lets a layout squeeze the chip far below its hint;
  // painting then collapses or elides.
  return {int(2 * kPaddingX + 16), sizeHint().height()};
}

void MeasurementValueChip::paintAt(QPainter &painter, QPointF topCentre, const QString &text,
                                   const std::optional<QString> &secondaryText,
                                   const Settings &settings) {
  const auto secondary = shown(secondaryText);
  const QSizeF size = pillSize(text, secondary, settings);
  paintPill(painter, QRectF(topCentre - QPointF(size.width() / 2, 0), size), text, secondary,
            settings,
            settings.maxWidth ? std::optional(*settings.maxWidth - 2 * kPaddingX) : std::nullopt);
}

void MeasurementValueChip::paintEvent(QPaintEvent *) {
  if (m_text.isEmpty() && !m_secondary)
    return;
  QPainter painter(this);
  const QSizeF wanted = pillSize(m_text, m_secondary, m_settings);
  // The pill keeps to the left edge and its wanted width when the widget is wider, and shrinks
  // with the widget when it is narrower.
  const QRectF pill(0, (height() - wanted.height()) / 2, std::min<double>(width(), wanted.width()),
                    wanted.height());
  paintPill(painter, pill, m_text, m_secondary, m_settings, width() - 2 * kPaddingX);
}

void MeasurementValueChip::paintPill(QPainter &painter, QRectF pill, const QString &text,
                                     const std::optional<QString> &secondary,
                                     const Settings &settings, std::optional<double> available) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QFont font = chipFont(settings);
  const QFontMetricsF metrics(font);
  const bool secondOnly = secondary && collapses(metrics, text, *secondary, settings, available);
  if (secondOnly) {
    // Only the right edge moves in, so the collapsed pill stays at the left of its rectangle.
    const double w = std::min(metrics.horizontalAdvance(*secondary), *available);
    pill.setWidth(w + 2 * kPaddingX);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(kColour));
  // The radius stops at half the height, where the ends are already full semicircles.
  painter.drawRoundedRect(pill, std::min(settings.borderRadius, pill.height() / 2),
                          std::min(settings.borderRadius, pill.height() / 2));
  painter.setFont(font);
  painter.setPen(Qt::white);
  const QRectF content = pill.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
  // Elides only a text that is wider than its box, not one that fills it to a rounding.
  const auto draw = [&](const QRectF &box, const QString &value, Qt::Alignment align) {
    const bool fits = metrics.horizontalAdvance(value) <= box.width() + kFitSlack;
    painter.drawText(box, align | Qt::AlignVCenter,
                     fits ? value : metrics.elidedText(value, Qt::ElideRight, box.width()));
  };
  if (!secondary || secondOnly) {
    draw(content, secondOnly ? *secondary : text, Qt::AlignLeft);
    painter.restore();
    return;
  }
  double w1 = metrics.horizontalAdvance(text);
  double w2 = metrics.horizontalAdvance(*secondary);
  const double rest = available ? std::max(0.0, *available - kPairSpacing) : 0.0;
  // Reached when the pair is too wide but did not collapse. With 121 available, `rest` is 100, so
  // widths 80 and 70 become 45 and 55, while a second text of 40 keeps its 40.
  if (available && w1 + w2 > rest + kFitSlack) { // the pair shares what there is
    w1 = std::min(w1, 0.45 * rest);
    w2 = std::min(w2, 0.55 * rest);
  }
  draw(QRectF(content.left(), content.top(), w1, content.height()), text, Qt::AlignLeft);
  const double x = content.left() + w1 + kGap;
  painter.fillRect(QRectF(x, content.center().y() - kDividerHeight / 2, kDivider, kDividerHeight),
                   QColor(255, 255, 255, 89));
  // The second text is anchored to the right edge, so any width left over lies between the divider
  // and it.
  draw(QRectF(content.right() - w2, content.top(), w2, content.height()), *secondary,
       Qt::AlignRight);
  painter.restore();
}

} // namespace tavrin
