#include "app/model/project_search_port.h"

#include <algorithm>

namespace tavrin {

QCoro::Task<void> EmptyProjectSearch::onSubmit(QString) { co_return; }

double searchCardWidth(std::optional<double> fieldWidth) {
  return std::clamp(fieldWidth.value_or(kUncapturedFieldWidth) + 48, kSearchCardMinWidth,
                    kSearchCardMaxWidth);
}

double searchCardMaxHeight(double windowHeight) {
  return std::min(0.75 * windowHeight, kSearchCardMaxHeight);
}

QRectF searchCardGeometry(const QRectF &field, QSizeF card, QSizeF window) {
  const double maxLeft = window.width() - kSearchCardGap - card.width();
  // The left gap is applied last, so it wins when the window is too narrow for both gaps. With a
  // window 1000 wide, a card of 444 and a field ending at 996, 552 is cut to 548.
  const double left = std::max(kSearchCardGap, std::min(field.right() - card.width(), maxLeft));
  const double maxTop = window.height() - kSearchCardGap - card.height();
  const double top = std::max(0.0, std::min(field.bottom() + kSearchCardGap, maxTop));
  return QRectF(QPointF(left, top), card);
}

} // namespace tavrin
