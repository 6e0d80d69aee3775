// A label of one line that gives up width first, its text cut at the end with "…".
#pragma once

#include <QLabel>

namespace tavrin {

// Its text, which a screen reader reads, stays whole, and a pointer resting on it shows it whole
// while it is cut.
class ElidedLabel : public QLabel {
  Q_OBJECT
public:
  explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);
  // The text as painted.
  QString shownText() const;
  QSize minimumSizeHint() const override;

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
};

} // namespace tavrin
