#include "calculator/ui/totals_bar.h"

#include "app/ui/app_theme.h"
#include "calculator/ui/calculator_cells.h"
#include "geometry/measurement_utils.h"

#include <QPainter>

namespace tavrin {
namespace {

constexpr int kLineHeight = 30; // a label over its value
constexpr int kLineGap = 6;

// The quantity totals, one label over one value per unit, right-aligned.
namespace QuantityTotalsCell {
void paint(QPainter &painter, const QRect &rect, const std::vector<QuantityTotalLine> &lines) {
  const CalculatorColors colors = CalculatorColors::current();
  const QRect inner = rect.adjusted(8, 10, -8, -10);
  int y = inner.top();
  for (const QuantityTotalLine &line : lines) {
    painter.setFont(calculatorFont(11, 500));
    painter.setPen(colors.secondary);
    painter.drawText(QRect(inner.left(), y, inner.width(), 14), Qt::AlignRight | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(line.label, Qt::ElideRight, inner.width()));
    QFont value = calculatorFont(13, 500);
    painter.setFont(value);
    // Scaled down to fit, never cut.
    const int needed = painter.fontMetrics().horizontalAdvance(line.value);
    if (needed > inner.width() && needed > 0) {
      value.setPixelSize(std::max(8, 13 * inner.width() / needed));
      painter.setFont(value);
    }
    painter.setPen(colors.text);
    painter.drawText(QRect(inner.left(), y + 14, inner.width(), 16),
                     Qt::AlignRight | Qt::AlignVCenter, line.value);
    y += kLineHeight + kLineGap;
  }
}
} // namespace QuantityTotalsCell

} // namespace

TotalsBarDetailed::TotalsBarDetailed(QWidget *parent) : QWidget(parent) {
  setObjectName("TotalsBarDetailed");
  setAccessibleName("Totals");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TotalsBarDetailed::setTotals(const CalculatorTotals &totals) {
  m_totals = totals;
  m_lines = quantityTotalLines(totals);
  // Every figure the row paints, as a screen reader cannot read a painted cell.
  QStringList described;
  for (const QuantityTotalLine &line : m_lines)
    described << line.label + " " + line.value;
  described << "Cost " + twoDecimals(totals.totalCost)
            << "Markup " + twoDecimals(totals.totalMarkup)
            << "Total Price " + twoDecimals(totals.grandTotal);
  setAccessibleDescription(label() + ": " + described.join(", "));
  updateGeometry();
  update();
}

void TotalsBarDetailed::setColumnWidths(const CalculatorColumnWidths &widths) {
  m_widths = widths;
  update();
}

QString TotalsBarDetailed::label() const {
  return m_totals.incomplete ? "Incomplete subtotal" : "Total";
}

QSize TotalsBarDetailed::sizeHint() const {
  const int lines = std::max<int>(1, int(m_lines.size()));
  return {600, 20 + lines * kLineHeight + (lines - 1) * kLineGap + 2};
}

void TotalsBarDetailed::paintEvent(QPaintEvent *) {
  const AppTheme &theme = AppTheme::current();
  const CalculatorColors colors = CalculatorColors::current();
  QPainter painter(this);
  painter.fillRect(rect(), theme.isDark ? QColor(0xFF12151B) : theme.surface);
  const QString texts[] = {label(),
                           {},
                           {},
                           twoDecimals(m_totals.totalCost),
                           twoDecimals(m_totals.totalMarkup),
                           twoDecimals(m_totals.grandTotal)};
  double x = 0;
  for (int i = 0; i < int(m_widths.size()); ++i) {
    const QRect cell(int(std::lround(x)), 0, int(std::lround(m_widths[size_t(i)])), height());
    x += m_widths[size_t(i)];
    painter.setPen(colors.outline);
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    if (i == 1) {
      QuantityTotalsCell::paint(painter, cell, m_lines);
      continue;
    }
    painter.setFont(calculatorFont(13, i == 5 ? 600 : 500));
    painter.setPen(colors.text);
    const QRect inner = cell.adjusted(8, 10, -8, -10);
    painter.drawText(inner, (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(texts[i], Qt::ElideRight, inner.width()));
  }
}

} // namespace tavrin

namespace tavrin {
namespace {

constexpr int kLeaderGap = 16;
constexpr int kLeaderLineGap = 10;
constexpr int kLeaderRowHeight = 20;
constexpr QMargins kLeaderPadding{16, 12, 16, 14};

} // namespace

LeaderTotalsBar::LeaderTotalsBar(QWidget *parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  followTheme(this, [this] { update(); });
}

void LeaderTotalsBar::setLines(std::vector<Line> lines) {
  m_lines = std::move(lines);
  QStringList described;
  for (const Line &line : m_lines)
    described << line.first + " " + line.second;
  setAccessibleDescription(described.join(", "));
  updateGeometry();
  update();
}

QSize LeaderTotalsBar::sizeHint() const {
  const int rows = int(m_lines.size());
  return {200, kLeaderPadding.top() + kLeaderPadding.bottom() + rows * kLeaderRowHeight +
                   std::max(0, rows - 1) * kLeaderLineGap};
}

void LeaderTotalsBar::paintEvent(QPaintEvent *) {
  const AppTheme &theme = AppTheme::current();
  QPainter painter(this);
  painter.fillRect(rect(), theme.isDark ? QColor(0xFF12151B) : theme.surface);
  QColor edge = theme.border;
  edge.setAlphaF(theme.isDark ? 0.35 : 0.5); // 12 % of the outline vanishes on both surfaces
  painter.setPen(QPen(edge, 1));
  painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
  const QRect inner = rect().marginsRemoved(kLeaderPadding);
  int y = inner.top();
  for (const auto &[label, value] : m_lines) {
    const QRect row(inner.left(), y, inner.width(), kLeaderRowHeight);
    painter.setFont(appFont(12, 500));
    painter.setPen(theme.onSurface);
    const int labelWidth = painter.fontMetrics().horizontalAdvance(label);
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, label);
    painter.setFont(appFont(13, 600));
    const int valueWidth = painter.fontMetrics().horizontalAdvance(value);
    painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, value);
    const int from = row.left() + labelWidth + kLeaderGap;
    const int to = row.right() - valueWidth - kLeaderGap;
    if (to > from) {
      QPen dots(theme.border, 1);
      dots.setDashPattern({10, 4});
      painter.setPen(dots);
      const double mid = row.center().y() + 0.5;
      painter.drawLine(QPointF(from, mid), QPointF(to, mid));
    }
    y += kLeaderRowHeight + kLeaderLineGap;
  }
}

TotalsBar::TotalsBar(QWidget *parent) : LeaderTotalsBar(parent) {
  setObjectName("TotalsBar");
  setAccessibleName("Totals");
  setTotal(0, false);
}

void TotalsBar::setTotal(double grandTotal, bool incomplete) {
  setLines({{incomplete ? "Incomplete subtotal" : "Price Total", twoDecimals(grandTotal)}});
}

VolumeTotalsBar::VolumeTotalsBar(QWidget *parent) : LeaderTotalsBar(parent) {
  setObjectName("VolumeTotalsBar");
  setAccessibleName("Volume totals");
  setTotals({});
}

void VolumeTotalsBar::setTotals(const VolumeCalculatorDisplayResult &totals) {
  setLines({{"Total Volume", totals.volumeText}, {"Total Weight", totals.weightText}});
}

} // namespace tavrin
