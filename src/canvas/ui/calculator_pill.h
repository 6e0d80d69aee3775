// The phone canvas's calculator button: a rounded pill with the calculator icon and
// "Calculator", floating above the bottom sheet.
#pragma once

#include <QAbstractButton>

namespace tavrin {

class CalculatorPill : public QAbstractButton {
  Q_OBJECT
public:
  explicit CalculatorPill(QWidget *parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;

private:
  double scale() const; // design units to logical pixels on this screen

  bool m_keyboardFocus = false;
};

} // namespace tavrin
