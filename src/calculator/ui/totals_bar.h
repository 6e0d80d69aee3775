// The calculator's totals. Desktop: one row under the table with the same six column widths,
// showing the label, the quantity totals by unit, the cost, the markup and the grand total.
// Phones and tablets: a full-width bar of "label ····· value" lines.
#pragma once

#include "calculator/model/calculator_table_rules.h"
#include "geometry/calculator_totals.h"
#include "geometry/volume_calculator.h"

#include <QWidget>

#include <utility>
#include <vector>

namespace tavrin {

// Full-width lines of a label, a dotted leader and a semibold value, 10 apart, over the surface
// with a faint top border.
class LeaderTotalsBar : public QWidget {
  Q_OBJECT
public:
  using Line = std::pair<QString, QString>;

  explicit LeaderTotalsBar(QWidget *parent = nullptr);
  const std::vector<Line> &lines() const { return m_lines; }
  QSize sizeHint() const override;

protected:
  void setLines(std::vector<Line> lines);
  void paintEvent(QPaintEvent *event) override;

private:
  QRect lineRect(int line) const;

  std::vector<Line> m_lines;
};

// Phones and tablets: "Price Total" (or "Incomplete subtotal") and the grand total.
class TotalsBar : public LeaderTotalsBar {
  Q_OBJECT
public:
  explicit TotalsBar(QWidget *parent = nullptr);
  void setTotal(double grandTotal, bool incomplete);
};

// Phones and tablets: "Total Volume" and "Total Weight".
class VolumeTotalsBar : public LeaderTotalsBar {
  Q_OBJECT
public:
  explicit VolumeTotalsBar(QWidget *parent = nullptr);
  void setTotals(const VolumeCalculatorDisplayResult &totals);
};

class TotalsBarDetailed : public QWidget {
  Q_OBJECT
public:
  explicit TotalsBarDetailed(QWidget *parent = nullptr);

  void setTotals(const CalculatorTotals &totals);
  void setColumnWidths(const CalculatorColumnWidths &widths);
  const CalculatorTotals &totals() const { return m_totals; }
  // "Incomplete subtotal" or "Total".
  QString label() const;
  // The cost (3), markup (4) or grand total (5) as painted: whole, shrunk, or elided where even
  // the smallest size does not fit.
  QString shownFigure(int column) const;
  // The one font size (pixels) of the quantity totals: 13, or smaller where one would be cut.
  int quantitySize() const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString figure(int column) const;
  QRect cellRect(int column) const;

  CalculatorTotals m_totals;
  std::vector<QuantityTotalLine> m_lines;
  CalculatorColumnWidths m_widths = kCalculatorStartWidths;
};

} // namespace tavrin
