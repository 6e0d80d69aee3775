// The dotted background under every canvas screen's canvas: dots every 28 of radius 2 in the
// theme's colours, following theme changes.
#pragma once

#include <QWidget>

namespace tavrin {

class CanvasDots : public QWidget {
  Q_OBJECT
public:
  explicit CanvasDots(QWidget *parent = nullptr);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  QWidget *m_dots = nullptr;
};

} // namespace tavrin
