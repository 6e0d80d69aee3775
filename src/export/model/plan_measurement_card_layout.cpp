/*
 * Turns a page's measurements into finished rectangles, texts, colours and font sizes, so painting
 * needs no further measuring. CardMetrics first fixes the default width, the row count and the
 * height rules from the page and the user scale. The compute function then resolves width, height
 * and corner in that order, derives one content scale k from the final width, and stacks the rows
 * downwards with it. The planCard functions supply each row's icon and words, and the two size
 * functions use the same CardMetrics rules, so their answers match what compute lays out.
 */
#include "export/model/plan_measurement_card_layout.h"

#include "geometry/measurement_utils.h"

#include <algorithm>

namespace tavrin {

namespace {

constexpr double kPageMargin = PlanMeasurementCardLayout::kPageMargin;
constexpr double kMinUserScale = 0.5;
constexpr double kMaxUserScale = 3.0;
constexpr double kMaxHeightShare = 0.55; // of the page's height
constexpr double kRowHeight = 24;
constexpr double kRowGap = 8;
constexpr double kPadX = 16;
constexpr double kPadY = 14;
constexpr double kIconSize = 14;
constexpr double kIconGap = 9;
constexpr double kGap = 8;
constexpr double kSwatchSize = 10;
// The 17 splits into kRowGap (8) and 9 for the text, which is why compute gives the line's
// rectangle only the difference of the two.
constexpr double kMoreLineHeight = 17; // its top gap and its text
const QColor kSwatchFallback = QColor::fromRgba(0xFF424242);

bool isArea(CanvasMeasurmentType type) {
  return type == CanvasMeasurmentType::areaMeasurement ||
         type == CanvasMeasurmentType::addAreaMeasurement ||
         type == CanvasMeasurmentType::removeAreaMeasurement;
}

// The sizing rules of one page's card.
struct CardMetrics {
  double pageW;
  double pageH;
  double userScale; // clamped to [0.5, 3]
  double defaultWidth;
  int shown;
  bool hasMore;

  static CardMetrics of(int count, double scale, QSizeF pageSize) {
    // A page side of zero or less becomes 1, which keeps the later divisions and clamps valid. The
    // designated initialisers below must stay in the order of the fields. On a page 612 wide, 0.38
    // gives 232.56, within 220 to 360; at user scale 2 the default width is 465.12.
    const double pageW = std::max(1.0, pageSize.width());
    const double userScale = std::clamp(scale, kMinUserScale, kMaxUserScale);
    return {.pageW = pageW,
            .pageH = std::max(1.0, pageSize.height()),
            .userScale = userScale,
            .defaultWidth = std::clamp(pageW * 0.38, 220.0, 360.0) * userScale,
            .shown = std::min(count, PlanMeasurementCardLayout::kMaxRows),
            .hasMore = count > PlanMeasurementCardLayout::kMaxRows};
  }

  double contentScale(double width) const {
    // The default width already contains the user scale, so multiplying by it here cancels out and
    // k is the width relative to the card at scale 1. With user scale 2 and default width 465.12,
    // a width of 465.12 gives 2 and a width of 232.56 gives 1.
    return std::clamp(width / std::max(1.0, defaultWidth) * userScale, kMinUserScale,
                      kMaxUserScale);
  }
  // Before the page's limit.
  double naturalHeight(double k) const {
    // An empty card has the paddings and one row's height, 28 + 24. Only unscaledSize can get here
    // with no rows, because compute returns earlier.
    if (shown == 0)
      return 52 * k;
    // The 28 is kPadY above and below. Three measurements at k = 1 need 28 + 72 + 16 = 116; ten
    // show eight rows and the last line, 28 + 192 + 56 + 17 = 293.
    return 28 * k + shown * kRowHeight * k + (shown - 1) * kRowGap * k +
           (hasMore ? kMoreLineHeight * k : 0);
  }
  double contentHeight(double k) const {
    // The cap shortens the card only; k and the row heights stay as they are.
    return std::min(kMaxHeightShare * pageH, naturalHeight(k));
  }
};

} // namespace

PlanCardIcon planCardIcon(CanvasMeasurmentType type) {
  if (isArea(type))
    return PlanCardIcon::area;
  if (type == CanvasMeasurmentType::countMarker)
    return PlanCardIcon::count;
  if (type == CanvasMeasurmentType::note)
    return PlanCardIcon::note;
  // Every type not named above counts as a length, so a new type gets the linear icon, name and
  // value unless it is added here.
  return PlanCardIcon::linear;
}

QString planCardName(const CanvasMeasurement &measurement) {
  const QString label = measurement.label.trimmed();
  if (!label.isEmpty())
    return label;
  switch (planCardIcon(measurement.measurementType)) {
  case PlanCardIcon::area:
    return QStringLiteral("Area");
  case PlanCardIcon::count:
    return QStringLiteral("Count");
  case PlanCardIcon::note:
    return QStringLiteral("Note");
  case PlanCardIcon::linear:
    break;
  }
  return QStringLiteral("Linear");
}

QString planCardValue(const CanvasMeasurement &measurement, MeasurementSystem system) {
  switch (planCardIcon(measurement.measurementType)) {
  case PlanCardIcon::area:
    // A missing area, like a missing length below, is formatted as zero instead of leaving the
    // value blank.
    return MeasurementUtils::formatArea(system, measurement.area.value_or(0));
  case PlanCardIcon::count:
    return QString::number(measurement.points.size()) + QStringLiteral(" dots");
  case PlanCardIcon::note:
    return {};
  case PlanCardIcon::linear:
    break;
  }
  return MeasurementUtils::formatDistance(system, measurement.linearDistance.value_or(0));
}

QColor planCardSwatch(const CanvasMeasurement &measurement) {
  std::optional<QColor> color;
  if (measurement.measurementType == CanvasMeasurmentType::areaMeasurement)
    color = measurement.fillColor;
  else if (measurement.measurementType == CanvasMeasurmentType::note)
    color = measurement.noteConfig.backgroundColor;
  else
    color = measurement.outlineColor;
  // Only areaMeasurement uses the fill; the add and remove types take the outline. A colour that
  // is not set becomes the dark grey fallback.
  QColor swatch = color.value_or(kSwatchFallback);
  swatch.setAlpha(255);
  return swatch;
}

QSizeF PlanMeasurementCardLayout::unscaledSize(int count, QSizeF pageSize) {
  const CardMetrics metrics = CardMetrics::of(count, 1.0, pageSize);
  return {metrics.defaultWidth, metrics.naturalHeight(1.0)};
}

double PlanMeasurementCardLayout::maxScale(int count, QSizeF pageSize) {
  const CardMetrics metrics = CardMetrics::of(count, 1.0, pageSize);
  const QSizeF base = unscaledSize(count, pageSize);
  const double roomW = metrics.pageW - 2 * kPageMargin;
  // The height share is the tighter limit on pages taller than 80 points; below that the two
  // margins are. For ten measurements on 612 by 792, width allows 576 / 232.56 = 2.48 and height
  // 435.6 / 293 = 1.49, so 1.49 is returned.
  const double roomH = std::min(kMaxHeightShare * metrics.pageH, metrics.pageH - 2 * kPageMargin);
  const double largest = std::min(roomW / base.width(), roomH / base.height());
  return std::clamp(largest, kMinUserScale, kMaxUserScale);
}

std::optional<PlanMeasurementCardLayout> PlanMeasurementCardLayout::compute(
    const std::vector<CanvasMeasurement> &measurements, MeasurementSystem system,
    const std::optional<PlanMeasurementCardPlacement> &placement, QSizeF pageSize) {
  if (measurements.empty())
    return std::nullopt;
  const int total = static_cast<int>(measurements.size());
  const CardMetrics metrics = CardMetrics::of(total, placement ? placement->scale : 1.0, pageSize);
  const double pageW = metrics.pageW;
  const double pageH = metrics.pageH;

  // At the default width the content scale equals the clamped user scale, so this is the card's
  // size before any resizing by the placement.
  const QSizeF defaultSize(metrics.defaultWidth,
                           metrics.contentHeight(metrics.contentScale(metrics.defaultWidth)));
  const QSizeF page(pageW, pageH);
  // The placement's height is not used: the card is as tall as its content.
  const double width =
      placement ? placement->resolveSize(defaultSize, page).width() : metrics.defaultWidth;
  const QSizeF size(std::clamp(width, 1.0, std::max(1.0, pageW - 2 * kPageMargin)),
                    std::clamp(metrics.contentHeight(metrics.contentScale(width)), 1.0,
                               std::max(1.0, pageH - 2 * kPageMargin)));
  // The corner is resolved from the clamped size, so it has to come after it. With no placement
  // the card sits in the bottom right corner: three measurements on 612 by 792 start at (361.44,
  // 658).
  const QPointF topLeft =
      placement ? placement->resolveTopLeft(size, page)
                : QPointF(pageW - kPageMargin - size.width(), pageH - kPageMargin - size.height());

  PlanMeasurementCardLayout layout;
  layout.rect = QRectF(topLeft, size);
  // Taken again from the clamped width, so type and gaps follow the width that is drawn: a page
  // 200 wide cuts 220 to 164 and k becomes about 0.75.
  const double k = metrics.contentScale(size.width());
  layout.k = k;
  layout.cornerRadius = 16 * k;
  layout.nameFontSize = 10 * k;
  layout.valueFontSize = 10 * k;
  layout.moreFontSize = 9 * k;

  const double left = layout.rect.left() + kPadX * k;
  const double right = layout.rect.right() - kPadX * k;
  // The value column is a quarter of the card, held between 50 and 96 points and not multiplied by
  // k.
  const double valueWidth = std::clamp(size.width() * 0.25, 50.0, 96.0);
  double y = layout.rect.top() + kPadY * k;
  for (int i = 0; i < metrics.shown; ++i) {
    const CanvasMeasurement &m = measurements[i];
    PlanMeasurementCardRow row;
    // Each row is filled from both ends, and the name gets what is left, never less than zero. At
    // k = 1 and width 232.56, relative to the card, the name starts at 39, the value at 140.42 and
    // the swatch at 206.56, leaving the name 93.42.
    row.rect = QRectF(left, y, std::max(0.0, right - left), kRowHeight * k);
    const double centre = row.rect.center().y();
    row.icon = planCardIcon(m.measurementType);
    row.iconRect = QRectF(left, centre - kIconSize * k / 2, kIconSize * k, kIconSize * k);
    row.swatchRect = QRectF(right - kSwatchSize * k, centre - kSwatchSize * k / 2, kSwatchSize * k,
                            kSwatchSize * k);
    row.valueRect =
        QRectF(row.swatchRect.left() - kGap * k - valueWidth, y, valueWidth, row.rect.height());
    const double nameLeft = row.iconRect.right() + kIconGap * k;
    row.nameRect = QRectF(nameLeft, y, std::max(0.0, row.valueRect.left() - kGap * k - nameLeft),
                          row.rect.height());
    row.name = planCardName(m);
    row.value = planCardValue(m, system);
    row.swatch = planCardSwatch(m);
    layout.rows.push_back(std::move(row));
    y += (kRowHeight + kRowGap) * k;
  }
  if (metrics.hasMore) {
    layout.moreText = QStringLiteral("+ %1 more").arg(total - kMaxRows);
    // `y` already holds the gap above the line.
    layout.moreRect = QRectF(left, y, std::max(0.0, right - left), (kMoreLineHeight - kRowGap) * k);
  }
  return layout;
}

} // namespace tavrin
