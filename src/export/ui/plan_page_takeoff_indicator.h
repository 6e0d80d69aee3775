// The badge that tells how many measurements a page has: a dark pill with a ruler and the count.
// A count of 0 or less shows nothing and takes no space.
#pragma once

#include <QWidget>

namespace tavrin {

class PlanPageTakeoffIndicator : public QWidget {
  Q_OBJECT
public:
  explicit PlanPageTakeoffIndicator(int count, QWidget *parent = nullptr);

  void setCount(int count);
  int count() const { return m_count; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int m_count = 0;
};

} // namespace tavrin
