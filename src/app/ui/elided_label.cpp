/*
 * Paints the text cut to the label's current width, and compares that same cut with the whole text
 * to decide whether a tooltip is needed.
 */
#include "app/ui/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace tavrin {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
  setWordWrap(false);
}

QString ElidedLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
  // Any width: the text is cut to what the layout gives.
  return {0, QLabel::minimumSizeHint().height()};
}

bool ElidedLabel::event(QEvent *event) {
  if (event->type() != QEvent::ToolTip)
    return QLabel::event(event);
  if (shownText() != text())
    QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
  else
    QToolTip::hideText();
  // The event ends here in both cases, so QLabel does not go on to show a tooltip set with
  // setToolTip.
  return true;
}

void ElidedLabel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(),
                        isEnabled(), shownText(), foregroundRole());
}

} // namespace tavrin
