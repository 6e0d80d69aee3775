/*
 * Places a sheet at the bottom of its parent, its height given by an extent that PhoneSheetSpan
 * turns into pixels. Drags, animations and jumps all end in setExtent, which lays the sheet out
 * and then reports the new extent. A free sheet moves between the rules' bounds, while a locked
 * one is pinned to a single extent. A change of the parent's height or of the rest need recomputes
 * the limits first.
 */
#include "canvas/ui/phone_bottom_sheet.h"

#include "app/ui/app_theme.h"
#include "app/ui/sheet_decorations.h"
#include "shared/ui/card_shadow.h"

#include <QEasingCurve>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace tavrin {

namespace {
const CardShadow kSheetShadow{PhoneBottomSheet::kCornerRadius, 24, -4, 28};
} // namespace

PhoneBottomSheet::PhoneBottomSheet(QWidget *parent)
    : QWidget(parent), m_animation(new QVariantAnimation(this)) {
  setObjectName("canvas_phone_sheet");
  setAccessibleName("Measurements sheet");
  setAttribute(Qt::WA_TranslucentBackground);
  m_animation->setEasingCurve(easeInOutCurve());
  // Each animation step goes through setExtent, so listeners follow the movement and not just its
  // end.
  connect(m_animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant &value) { setExtent(value.toDouble()); });

  const QMargins shadow = kSheetShadow.margins();
  auto *column = new QVBoxLayout(this);
  // The top margin is the strip for the card's shadow; place() makes the widget taller by the same
  // amount.
  column->setContentsMargins(kSideInset, shadow.top(), kSideInset, 0);
  column->setSpacing(0);
  m_handle = new BottomSheetHandle(this);
  column->addWidget(m_handle, 0, Qt::AlignHCenter);
  column->addSpacing(kHandleGap);
  auto *bodyHost = new QWidget(this);
  bodyHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_body = new QVBoxLayout(bodyHost);
  m_body->setContentsMargins(0, 0, 0, 0);
  m_body->setSpacing(0);
  column->addWidget(bodyHost, 1);

  parent->installEventFilter(this);
  // Must come before place(), which asks the span for pixels.
  m_span.hostHeight = parent->height();
  place();
}

bool PhoneBottomSheet::isAnimating() const {
  return m_animation->state() == QAbstractAnimation::Running;
}

// The running animation is stopped first, or its next step would overwrite the new extent.
void PhoneBottomSheet::jumpTo(double extent) {
  m_animation->stop();
  setExtent(extent);
}

// Starts from the current extent, so a new target given in mid-movement continues from where the
// sheet is.
void PhoneBottomSheet::animateTo(double extent) {
  m_animation->stop();
  if (m_durationMs <= 0 || qFuzzyCompare(extent, m_extent)) {
    setExtent(extent);
    return;
  }
  m_animation->setDuration(m_durationMs);
  m_animation->setStartValue(m_extent);
  m_animation->setEndValue(extent);
  m_animation->start();
}

int PhoneBottomSheet::chromeHeight() const { return m_handle->sizeHint().height() + kHandleGap; }

PhoneSheetRules::Bounds PhoneBottomSheet::freeBounds() const {
  PhoneSheetRules::Bounds bounds = PhoneSheetRules::bounds(false);
  bounds.max = m_span.maxExtent();
  return bounds;
}

// Caps the stored extents at the new maximum. If that falls to 0.6, a sheet at 0.8 jumps to 0.6;
// one at 0.5 keeps its extent but is placed again, since its pixels depend on the parent's height.
void PhoneBottomSheet::setRestNeed(int pixels) {
  const PhoneSheetSpan span{parentWidget()->height(), pixels};
  if (span == m_span)
    return;
  m_span = span;
  const double highest = m_span.maxExtent();
  m_lockedExtent = std::min(m_lockedExtent, highest);
  m_rest = std::min(m_rest, highest);
  m_bounds = m_locked ? PhoneSheetRules::Bounds{m_lockedExtent, m_lockedExtent, m_lockedExtent}
                      : freeBounds();
  if (m_extent > highest)
    jumpTo(highest);
  else
    place();
}

// Equal minimum and maximum leave a drag no room to move. A drag under way is dropped, so its
// release does not emit released.
void PhoneBottomSheet::setLocked(bool locked) {
  if (locked == m_locked)
    return;
  m_locked = locked;
  m_bounds = locked ? PhoneSheetRules::Bounds{m_lockedExtent, m_lockedExtent, m_lockedExtent}
                    : freeBounds();
  m_dragging = false;
  animateTo(locked ? m_lockedExtent : m_rest);
}

// While the sheet is free the value is just remembered for the next lock.
void PhoneBottomSheet::setLockedExtent(double extent) {
  extent = std::min(extent, m_span.maxExtent());
  if (extent == m_lockedExtent)
    return;
  m_lockedExtent = extent;
  if (!m_locked)
    return;
  m_bounds = {extent, extent, extent};
  animateTo(extent);
}

void PhoneBottomSheet::snapToNearest() {
  if (!m_locked)
    animateTo(PhoneSheetRules::snapTarget(m_extent, m_span.maxExtent()));
}

// Geometry is updated before the signal, so listeners can measure the sheet at its new size.
void PhoneBottomSheet::setExtent(double extent) {
  if (extent == m_extent)
    return;
  m_extent = extent;
  place();
  emit extentChanged(m_extent);
}

void PhoneBottomSheet::place() {
  const QWidget *host = parentWidget();
  const int height = std::min(m_span.pixels(m_extent), host->height());
  const int shadow = kSheetShadow.margins().top();
  // With a parent 800 high and a sheet of 300, the card starts at 500 and the shadow strip lies
  // above it.
  setGeometry(0, host->height() - height - shadow, host->width(), height + shadow);
}

bool PhoneBottomSheet::eventFilter(QObject *watched, QEvent *event) {
  // Passes the same need again; the parent's new height is what makes the span differ.
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setRestNeed(m_span.restNeed);
  return QWidget::eventFilter(watched, event);
}

void PhoneBottomSheet::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // The card runs past the bottom edge, so only its top corners show.
  const QMargins shadow = kSheetShadow.margins();
  kSheetShadow.paint(painter, QRectF(rect()).adjusted(-shadow.left(), 0, shadow.right(),
                                                      kCornerRadius + shadow.bottom()));
}

void PhoneBottomSheet::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  m_animation->stop();
  m_dragging = true;
  // Global coordinates, because the widget itself moves during the drag and local ones would shift
  // with it.
  m_dragStartY = event->globalPosition().y();
  m_dragStartExtent = m_extent;
}

void PhoneBottomSheet::mouseMoveEvent(QMouseEvent *event) {
  const double scaleHeight = m_span.scaleHeight();
  if (!m_dragging || scaleHeight <= 0)
    return QWidget::mouseMoveEvent(event);
  // Upward is positive: 80 pixels up on a scale height of 800 adds 0.1, taking a start of 0.4 to
  // 0.5. Measuring from the press avoids accumulated error.
  const double moved = (m_dragStartY - event->globalPosition().y()) / scaleHeight;
  setExtent(std::clamp(m_dragStartExtent + moved, m_bounds.min, m_bounds.max));
}

void PhoneBottomSheet::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !m_dragging)
    return QWidget::mouseReleaseEvent(event);
  m_dragging = false;
  // The sheet stays where it was let go; snapping is up to whoever receives this.
  emit released();
}

} // namespace tavrin
