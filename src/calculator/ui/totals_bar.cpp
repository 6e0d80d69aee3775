/*
 * Paints the calculators' totals, either as a row of bordered cells that follows given column
 * widths or as stacked lines with a label, a dashed leader and a value. Each totals setter stores
 * the new figures, rewrites the accessible description, then asks for a new layout and a repaint.
 * The paint handlers and the accessible items read those stored figures through the same rectangle
 * helpers, so a drawn figure and its accessible box stay together. The size hints add up the same
 * insets, heights and gaps that painting uses, so a change to one has to be made in the other.
 */
#include "calculator/ui/totals_bar.h"

#include "app/ui/accessible_press.h"
#include "app/ui/app_theme.h"
#include "calculator/ui/calculator_cells.h"
#include "geometry/measurement_utils.h"

#include <QPainter>

namespace tavrin {
namespace {

constexpr int kLineHeight = 30; // a label over its value
constexpr int kLineGap = 6;
// Taken from the top of kLineHeight, which leaves 30 - 14 = 16 pixels for the value.
constexpr int kLabelHeight = 14;

// Where the quantity totals go in their cell, one label over one value per unit.
std::vector<QRect> quantityLineRects(const QRect &cell, int count) {
  // Insets of 8 at the sides and 10 above and below, as in the other cells. Lines start 36 apart:
  // in a cell at y 0 the first is at 10, the second at 46. The cell's height does not limit them,
  // so sizeHint() has to ask for enough.
  const QRect inner = cell.adjusted(8, 10, -8, -10);
  std::vector<QRect> rects;
  for (int i = 0; i < count; ++i)
    rects.emplace_back(inner.left(), inner.top() + i * (kLineHeight + kLineGap), inner.width(),
                       kLineHeight);
  return rects;
}

// The quantity totals, right-aligned: labels elided, values at one size that fits them all.
namespace QuantityTotalsCell {
int valueSize(const QRect &rect, const std::vector<QuantityTotalLine> &lines) {
  // Starts at the largest size and keeps the smallest that any value needs, so one long figure
  // shrinks all of them alike. Without lines it stays 13.
  int size = 13;
  for (const QRect &line : quantityLineRects(rect, int(lines.size())))
    for (const QuantityTotalLine &total : lines)
      size = std::min(size, fittedFigureSize(total.value, line.width(), 13, 500));
  return size;
}

void paint(QPainter &painter, const QRect &rect, const std::vector<QuantityTotalLine> &lines) {
  const CalculatorColors colors = CalculatorColors::current();
  const std::vector<QRect> rects = quantityLineRects(rect, int(lines.size()));
  const int size = valueSize(rect, lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    const QRect &line = rects[i];
    // Set before elidedText(), because fontMetrics() measures with the font the painter has at
    // that moment.
    painter.setFont(calculatorFont(11, 500));
    painter.setPen(colors.secondary);
    painter.drawText(
        QRect(line.left(), line.top(), line.width(), kLabelHeight),
        Qt::AlignRight | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(lines[i].label, Qt::ElideRight, line.width()));
    painter.setFont(calculatorFont(size, 500));
    painter.setPen(colors.text);
    painter.drawText(
        QRect(line.left(), line.top() + kLabelHeight, line.width(), kLineHeight - kLabelHeight),
        Qt::AlignRight | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(lines[i].value, Qt::ElideRight, line.width()));
  }
}
} // namespace QuantityTotalsCell

} // namespace

TotalsBarDetailed::TotalsBarDetailed(QWidget *parent) : QWidget(parent) {
  setObjectName("TotalsBarDetailed");
  setAccessibleName("Totals");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Each figure a child of its own, with its label as name and the figure as text.
  makeAccessibleItems(
      this, {},
      [this] {
        // Built from the members as they are when called, so setTotals() does not register the
        // items again. The figures come whole from figure(), even where the painted text is cut.
        std::vector<AccessibleItem> items;
        const std::vector<QRect> lines = quantityLineRects(cellRect(1), int(m_lines.size()));
        for (size_t i = 0; i < m_lines.size(); ++i)
          items.push_back({m_lines[i].label, lines[i], {}, {}, m_lines[i].value});
        const char *const labels[] = {"Cost", "Markup", "Total Price"};
        // Columns 3 to 5 hold the money figures, so column 4 reads labels[1], "Markup". Column 2
        // is drawn blank and gets no item.
        for (int column = 3; column < 6; ++column)
          items.push_back({labels[column - 3], cellRect(column), {}, {}, figure(column)});
        return items;
      },
      QAccessible::StaticText);
}

void TotalsBarDetailed::setTotals(const CalculatorTotals &totals) {
  // Stored first, since label() and figure() below read m_totals.
  m_totals = totals;
  m_lines = quantityTotalLines(totals);
  QStringList described;
  for (const QuantityTotalLine &line : m_lines)
    described << line.label + " " + line.value;
  described << "Cost " + figure(3) << "Markup " + figure(4) << "Total Price " + figure(5);
  setAccessibleDescription(label() + ": " + described.join(", "));
  // The number of quantity lines decides the height in sizeHint(), so a repaint alone would leave
  // the bar at its old height.
  updateGeometry();
  update();
}

void TotalsBarDetailed::setColumnWidths(const CalculatorColumnWidths &widths) {
  m_widths = widths;
  // The size hint does not depend on the column widths, so a repaint is enough.
  update();
}

QString TotalsBarDetailed::label() const {
  return m_totals.incomplete ? "Incomplete subtotal" : "Total";
}

QString TotalsBarDetailed::figure(int column) const {
  switch (column) {
  case 3:
    return twoDecimals(m_totals.totalCost);
  case 4:
    return twoDecimals(m_totals.totalMarkup);
  case 5:
    return twoDecimals(m_totals.grandTotal);
  // Column 2 ends here when paintEvent() asks for it, and shows as an empty cell.
  default:
    return {};
  }
}

QRect TotalsBarDetailed::cellRect(int column) const {
  // The left edge is rounded from the unrounded sum, so rounding errors do not add up along the
  // row: after three columns of 100.4 the next starts at 301, where adding rounded widths would
  // give 300.
  double left = 0;
  for (int i = 0; i < column; ++i)
    left += m_widths[size_t(i)];
  return {int(std::lround(left)), 0, int(std::lround(m_widths[size_t(column)])), height()};
}

int TotalsBarDetailed::quantitySize() const {
  return QuantityTotalsCell::valueSize(cellRect(1), m_lines);
}

QString TotalsBarDetailed::shownFigure(int column) const {
  // The same fit as in paintEvent(): 16 is the two side insets of 8, and the weights must match
  // those used there, or this reports a text other than the painted one.
  return fitText(figure(column), cellRect(column).width() - 16, 13, column == 5 ? 600 : 500, true)
      .text;
}

QSize TotalsBarDetailed::sizeHint() const {
  // Keeps room for one line even without totals. One line gives 20 + 30 + 2 = 52, two give 20 + 60
  // + 6 + 2 = 88; the 20 is the inset above and below.
  const int lines = std::max<int>(1, int(m_lines.size()));
  return {600, 20 + lines * kLineHeight + (lines - 1) * kLineGap + 2};
}

void TotalsBarDetailed::paintEvent(QPaintEvent *) {
  const AppTheme &theme = AppTheme::current();
  const CalculatorColors colors = CalculatorColors::current();
  QPainter painter(this);
  painter.fillRect(rect(), theme.isDark ? QColor(0xFF12151B) : theme.surface);
  for (int i = 0; i < int(m_widths.size()); ++i) {
    const QRect cell = cellRect(i);
    painter.setPen(colors.outline);
    // A one pixel outline is drawn one pixel past a rectangle's width and height, so the box is
    // made smaller to keep its right and bottom edges inside the cell.
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    if (i == 1) {
      QuantityTotalsCell::paint(painter, cell, m_lines);
      continue;
    }
    const QRect inner = cell.adjusted(8, 10, -8, -10);
    // Figures give up font size before they are cut; the label is elided.
    const FittedText shown = i == 0
                                 ? fitText(label(), inner.width(), 13, 500, false)
                                 : fitText(figure(i), inner.width(), 13, i == 5 ? 600 : 500, true);
    painter.setFont(*shown.font);
    painter.setPen(colors.text);
    painter.drawText(inner, (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                     shown.text);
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
  // The colours are read from the theme during each paint, so a repaint is all that a change of
  // theme needs.
  followTheme(this, [this] { update(); });
  // Each figure a child of its own, with its label as name and the figure as text.
  makeAccessibleItems(
      this, {},
      [this] {
        std::vector<AccessibleItem> items;
        for (int i = 0; i < int(m_lines.size()); ++i)
          items.push_back(
              {m_lines[size_t(i)].first, lineRect(i), {}, {}, m_lines[size_t(i)].second});
        return items;
      },
      QAccessible::StaticText);
}

QRect LeaderTotalsBar::lineRect(int line) const {
  const QRect inner = rect().marginsRemoved(kLeaderPadding);
  return {inner.left(), inner.top() + line * (kLeaderRowHeight + kLeaderLineGap), inner.width(),
          kLeaderRowHeight};
}

void LeaderTotalsBar::setLines(std::vector<Line> lines) {
  // From here on only m_lines is read, as the parameter has been moved from.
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
  // No lines give the bare padding of 26, one gives 46, two give 26 + 40 + 10 = 76. The max keeps
  // an empty bar from subtracting a gap.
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
  for (int i = 0; i < int(m_lines.size()); ++i) {
    const auto &[label, value] = m_lines[size_t(i)];
    const QRect row = lineRect(i);
    // The figure whole, the label elided in what it leaves.
    painter.setFont(appFont(13, 600));
    painter.setPen(theme.onSurface);
    // Measured while the value's font is still set; the label's font below would give another
    // width.
    const int valueWidth = painter.fontMetrics().horizontalAdvance(value);
    painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, value);
    painter.setFont(appFont(12, 500));
    const QString shownLabel = painter.fontMetrics().elidedText(
        label, Qt::ElideRight, std::max(0, row.width() - valueWidth - kLeaderGap));
    const int labelWidth = painter.fontMetrics().horizontalAdvance(shownLabel);
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, shownLabel);
    // In a row from x 16 to 315 with a label of 80 and a value of 60, the leader runs from 112 to
    // 239. A label that fills its whole share leaves to below from, and no leader is drawn.
    const int from = row.left() + labelWidth + kLeaderGap;
    const int to = row.right() - valueWidth - kLeaderGap;
    if (to > from) {
      QPen dots(theme.border, 1);
      // Dashes are counted in pen widths, so at width 1 this is 10 pixels drawn and 4 left out.
      dots.setDashPattern({10, 4});
      painter.setPen(dots);
      const double mid = row.center().y() + 0.5;
      painter.drawLine(QPointF(from, mid), QPointF(to, mid));
    }
  }
}

TotalsBar::TotalsBar(QWidget *parent) : LeaderTotalsBar(parent) {
  setObjectName("TotalsBar");
  setAccessibleName("Totals");
  // Gives the bar its single line at once, so its height is already right when the first total
  // arrives.
  setTotal(0, false);
}

void TotalsBar::setTotal(double grandTotal, bool incomplete) {
  setLines({{incomplete ? "Incomplete subtotal" : "Price Total", twoDecimals(grandTotal)}});
}

VolumeTotalsBar::VolumeTotalsBar(QWidget *parent) : LeaderTotalsBar(parent) {
  setObjectName("VolumeTotalsBar");
  setAccessibleName("Volume totals");
  // An empty result still makes both lines, so the height is that of the filled bar from the
  // start.
  setTotals({});
}

void VolumeTotalsBar::setTotals(const VolumeCalculatorDisplayResult &totals) {
  setLines({{"Total Volume", totals.volumeText}, {"Total Weight", totals.weightText}});
}

} // namespace tavrin
