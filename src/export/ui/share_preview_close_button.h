// The desktop share preview's "Close" button: a rounded outlined pill that lightens on hover.
#pragma once

#include <QAbstractButton>

namespace tavrin {

class SharePreviewCloseButton : public QAbstractButton {
  Q_OBJECT
public:
  explicit SharePreviewCloseButton(QWidget *parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  bool m_hovered = false;
};

} // namespace tavrin
