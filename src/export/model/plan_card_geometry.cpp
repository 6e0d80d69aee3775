/*
 * Computes where the measurement card sits on a previewed page and how gestures move and scale it.
 * A CardFrame holds the limits, the gesture functions return new poses clamped to them, and
 * PlanCardGeometry converts between PDF points, preview pixels and the stored placement.
 * PlanCardPlacementState ties these together: sync must come first to set page and frame, a start
 * call records the pose, updates are worked out from that record, and placement gives the value to
 * store.
 */
#include "export/model/plan_card_geometry.h"

#include "export/model/plan_measurement_card_layout.h"

#include <algorithm>

namespace tavrin {

double CardFrame::clampScale(double scale) const {
  // The upper limit is raised to kMinScale when maxScale is smaller, because std::clamp needs its
  // low bound not above its high one.
  return std::clamp(scale, kMinScale, std::max(kMinScale, maxScale));
}

QPointF CardFrame::clampOffset(QPointF offset, double scale) const {
  if (!bounds)
    return offset;
  const QRectF &r = *bounds;
  // With bounds from 40 to 440 and a card 200 wide at scale 1.5, x may run from 40 to 140. A card
  // wider than the bounds is pinned to the left edge and overhangs on the right.
  const double maxX = std::max(r.left(), r.right() - unscaledSize.width() * scale);
  const double maxY = std::max(r.top(), r.bottom() - unscaledSize.height() * scale);
  return {std::clamp(offset.x(), r.left(), maxX), std::clamp(offset.y(), r.top(), maxY)};
}

QRectF CardFrame::cardRect(const CardPose &pose) const {
  return {pose.offset, unscaledSize * pose.scale};
}

CardPose dragCard(const CardFrame &frame, const CardGestureStart &start, QPointF pointer) {
  const double scale = start.pose.scale;
  // Travel is measured from the start of the gesture rather than the last event, so a card pushed
  // against an edge follows the pointer again once it comes back.
  return {frame.clampOffset(start.pose.offset + (pointer - start.pointer), scale), scale};
}

CardPose pinchCard(const CardFrame &frame, const CardGestureStart &start, const CardPose &current,
                   double factor) {
  // The factor is cumulative, so it multiplies the start scale; using the current scale would
  // compound it at each update.
  const double scale = frame.clampScale(start.pose.scale * factor);
  const QPointF half(frame.unscaledSize.width() / 2, frame.unscaledSize.height() / 2);
  // A card 200 wide at x 100 and scale 1 has its centre at 200; at scale 1.5 it is 300 wide, so x
  // becomes 50 before clamping.
  const QPointF centre = current.offset + half * current.scale;
  return {frame.clampOffset(centre - half * scale, scale), scale};
}

CardPose resizeCard(const CardFrame &frame, const CardGestureStart &start, const CardPose &current,
                    QPointF pointer) {
  const double travel = pointer.x() - start.pointer.x();
  // Moving 100 to the right from scale 1 gives 1.5. Moving 300 to the left gives -0.5, which is
  // clamped to 0.5.
  const double scale = frame.clampScale(start.pose.scale + travel / CardFrame::kResizeTravel);
  return {frame.clampOffset(current.offset, scale), scale};
}

namespace PlanCardGeometry {

int railScrollTarget(int top, int height, int viewport, int maximum) {
  // An item at 400, 100 high, in a viewport of 300 gives 400 + 50 - 150 = 300, or 250 if that is
  // the maximum.
  return std::clamp(top + height / 2 - viewport / 2, 0, std::max(0, maximum));
}

QRectF pageRectFor(QSizeF available, QSizeF pageSize, bool severalPages) {
  const double reserve = severalPages ? kRailReserve : 0;
  // For 1000 by 800 with a rail, the free area is 776 by 704. The floor of 1 keeps a tiny window
  // from giving a negative size.
  const QRectF free(kPageMargin, kPageMargin,
                    std::max(1.0, available.width() - 2 * kPageMargin - reserve),
                    std::max(1.0, available.height() - 2 * kPageMargin));
  if (pageSize.width() <= 0 || pageSize.height() <= 0)
    return free;
  // A page of 600 by 800 in that area is limited by height: factor 0.88, so 528 by 704.
  const QSizeF fitted = pageSize.scaled(free.size(), Qt::KeepAspectRatio);
  QRectF rect(QPointF(), fitted);
  rect.moveCenter(free.center());
  return rect;
}

QTransform pointsToPreview(const QRectF &page, QSizeF pageSize) {
  // The floor of 1 avoids dividing by zero for an empty page size.
  const double sx = page.width() / std::max(1.0, pageSize.width());
  const double sy = page.height() / std::max(1.0, pageSize.height());
  return QTransform(sx, 0, 0, sy, page.left(), page.top());
}

CardFrame frameFor(const QRectF &page, QSizeF pageSize, int count) {
  // Preview pixels per PDF point. Size and margin are multiplied by it, but the largest scale is a
  // plain ratio and is not.
  const double units = page.width() / std::max(1.0, pageSize.width());
  const double margin = PlanMeasurementCardLayout::kPageMargin * units;
  return {PlanMeasurementCardLayout::unscaledSize(count, pageSize) * units,
          PlanMeasurementCardLayout::maxScale(count, pageSize),
          page.adjusted(margin, margin, -margin, -margin)};
}

// Count and page size are not part of the text; sync compares those separately.
QString placementSignature(const QString &pageUid,
                           const std::optional<PlanMeasurementCardPlacement> &placement,
                           const QRectF &page) {
  QStringList parts{pageUid};
  if (placement)
    parts << QString::number(placement->leftFraction) << QString::number(placement->topFraction)
          << QString::number(placement->scale);
  else
    parts << "-"
          << "-"
          << "-";
  parts << QString::number(page.left()) << QString::number(page.top())
        << QString::number(page.width()) << QString::number(page.height());
  return parts.join(':');
}

CardPose poseFor(const std::optional<PlanMeasurementCardPlacement> &placement, const QRectF &page,
                 QSizeF pageSize, int count) {
  const CardFrame frame = frameFor(page, pageSize, count);
  // The scale is settled first because the allowed offset depends on the card's scaled size.
  const double scale = frame.clampScale(placement ? placement->scale : 1.0);
  QPointF offset;
  if (placement) {
    // Stored positions are fractions of the page, so they hold at any preview size; on a page 528
    // wide, 0.5 lies 264 from its left edge.
    offset = {page.left() + std::clamp(placement->leftFraction, 0.0, 1.0) * page.width(),
              page.top() + std::clamp(placement->topFraction, 0.0, 1.0) * page.height()};
  } else {
    // The bottom-right corner within the margins; the clamp below keeps it there.
    offset = frame.bounds->bottomRight();
  }
  return {frame.clampOffset(offset, scale), scale};
}

PlanMeasurementCardPlacement placementOf(const CardPose &pose, const QRectF &page, QSizeF pageSize,
                                         int count) {
  return PlanMeasurementCardPlacement::fromRect(frameFor(page, pageSize, count).cardRect(pose),
                                                page, pose.scale);
}

} // namespace PlanCardGeometry

bool PlanCardPlacementState::sync(const QString &pageUid,
                                  const std::optional<PlanMeasurementCardPlacement> &placement,
                                  int count, const QRectF &page, QSizeF pageSize) {
  const QString signature = PlanCardGeometry::placementSignature(pageUid, placement, page);
  // Returning early is what keeps a dragged pose while the inputs stay the same. On the first call
  // the signature is unset and equals no text, so a pose is always derived.
  if (m_signature == signature && m_count == count && m_pageSize == pageSize)
    return false;
  m_signature = signature;
  m_page = page;
  m_pageSize = pageSize;
  m_count = count;
  m_frame = PlanCardGeometry::frameFor(page, pageSize, count);
  m_pose = PlanCardGeometry::poseFor(placement, page, pageSize, count);
  return true;
}

// The start pose stays fixed until the next start call, and each update is computed against it.
void PlanCardPlacementState::dragStart(QPointF pointer) { m_start = {pointer, m_pose}; }

void PlanCardPlacementState::dragUpdate(QPointF pointer, std::optional<double> pinch) {
  // A pinch ignores the pointer and works from the current centre; a move ignores the current pose
  // and works from the start.
  m_pose =
      pinch ? pinchCard(m_frame, m_start, m_pose, *pinch) : dragCard(m_frame, m_start, pointer);
}

void PlanCardPlacementState::resizeStart(QPointF pointer) { m_start = {pointer, m_pose}; }

void PlanCardPlacementState::resizeUpdate(QPointF pointer) {
  m_pose = resizeCard(m_frame, m_start, m_pose, pointer);
}

// Needs an earlier sync, since it measures the pose against the page, page size and count saved
// there.
PlanMeasurementCardPlacement PlanCardPlacementState::placement() const {
  return PlanCardGeometry::placementOf(m_pose, m_page, m_pageSize, m_count);
}

} // namespace tavrin
