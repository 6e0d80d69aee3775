// The desktop pricing totals: one row under the table with the same six column widths, showing
// the label, the quantity totals by unit, the cost, the markup and the grand total.
#pragma once

#include "calculator/model/calculator_table_rules.h"
#include "geometry/calculator_totals.h"

#include <QWidget>

namespace tavrin {

class TotalsBarDetailed : public QWidget {
  Q_OBJECT
public:
  explicit TotalsBarDetailed(QWidget *parent = nullptr);

  void setTotals(const CalculatorTotals &totals);
  void setColumnWidths(const CalculatorColumnWidths &widths);
  const CalculatorTotals &totals() const { return m_totals; }
  // "Incomplete subtotal" or "Total".
  QString label() const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  CalculatorTotals m_totals;
  std::vector<QuantityTotalLine> m_lines;
  CalculatorColumnWidths m_widths = kCalculatorStartWidths;
};

} // namespace tavrin
