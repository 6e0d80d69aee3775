// Where the measurement card sits over a previewed page and how drag, pinch and corner resize move
// it. The card's size, largest scale and margins are the PDF's own (PlanMeasurementCardLayout),
// shown at the preview's size. Pure values: the widgets only turn pointer events into these calls.
// Units are the preview's logical pixels.
#pragma once

#include "export/model/plan_pdf_export_types.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <optional>

namespace tavrin {

// The card's top-left corner and its scale.
struct CardPose {
  QPointF offset;
  double scale = 1;

  bool operator==(const CardPose &) const = default;
};

// What bounds a card: its size at scale 1, its largest scale and, when set, the rectangle that
// must hold the whole card.
struct CardFrame {
  static constexpr double kMinScale = 0.5;
  static constexpr double kMaxScale = 3.0;
  // Horizontal travel of the corner handle that adds 1.0 to the scale.
  static constexpr double kResizeTravel = 200.0;

  QSizeF unscaledSize;
  double maxScale = kMaxScale;
  std::optional<QRectF> bounds;

  double clampScale(double scale) const;
  // Within `bounds` at `scale`; unchanged without bounds.
  QPointF clampOffset(QPointF offset, double scale) const;
  QRectF cardRect(const CardPose &pose) const;
};

// The pose when a gesture began, and the pointer then.
struct CardGestureStart {
  QPointF pointer;
  CardPose pose;
};

// Moved by the pointer's travel since the start, clamped.
CardPose dragCard(const CardFrame &frame, const CardGestureStart &start, QPointF pointer);
// Scaled to start scale × `factor`, keeping the card's centre where it is now, clamped.
CardPose pinchCard(const CardFrame &frame, const CardGestureStart &start, const CardPose &current,
                   double factor);
// Scaled by the handle's horizontal travel, keeping the top-left corner, clamped.
CardPose resizeCard(const CardFrame &frame, const CardGestureStart &start, const CardPose &current,
                    QPointF pointer);

namespace PlanCardGeometry {

// Room kept around the page, and on the right for the page rail when there are several pages.
inline constexpr double kPageMargin = 48;
inline constexpr double kRailReserve = 128;

// `pageSize` (PDF points) contained in the free area of `available` and centred in it.
QRectF pageRectFor(QSizeF available, QSizeF pageSize, bool severalPages);
// The page rail's scroll offset that puts the item spanning `top` to `top + height` of the rail's
// list in the middle of a viewport `viewport` high, within the list's range 0 to `maximum`.
int railScrollTarget(int top, int height, int viewport, int maximum);
// Maps the PDF page's points onto `page`, where the preview shows it.
QTransform pointsToPreview(const QRectF &page, QSizeF pageSize);
// The card of `count` measurements as the PDF sizes it, shown on `page`: its size at scale 1,
// its largest scale and the PDF's margins around it.
CardFrame frameFor(const QRectF &page, QSizeF pageSize, int count);
// What a pose is derived from: page uid, stored placement and page rectangle.
QString placementSignature(const QString &pageUid,
                           const std::optional<PlanMeasurementCardPlacement> &placement,
                           const QRectF &page);
// The stored placement put back on `page`, or the card where the PDF puts it without one.
CardPose poseFor(const std::optional<PlanMeasurementCardPlacement> &placement, const QRectF &page,
                 QSizeF pageSize, int count);
// The placement to store for `pose`.
PlanMeasurementCardPlacement placementOf(const CardPose &pose, const QRectF &page, QSizeF pageSize,
                                         int count);

} // namespace PlanCardGeometry

// The card's pose over one previewed page: re-derived when page, placement or layout change,
// kept while the user drags.
class PlanCardPlacementState {
public:
  // Derives the pose for a card of `count` measurements on a PDF page of `pageSize` points shown
  // at `page`, when any of them differ from the last ones; true when it did.
  bool sync(const QString &pageUid, const std::optional<PlanMeasurementCardPlacement> &placement,
            int count, const QRectF &page, QSizeF pageSize);

  void dragStart(QPointF pointer);
  // Without `pinch`, a move; with it, a pinch by that factor since the start.
  void dragUpdate(QPointF pointer, std::optional<double> pinch);
  void resizeStart(QPointF pointer);
  void resizeUpdate(QPointF pointer);

  const CardPose &pose() const { return m_pose; }
  QRectF cardRect() const { return m_frame.cardRect(m_pose); }
  PlanMeasurementCardPlacement placement() const;

private:
  CardFrame m_frame;
  QRectF m_page;
  QSizeF m_pageSize;
  int m_count = 0;
  CardPose m_pose;
  CardGestureStart m_start;
  std::optional<QString> m_signature;
};

} // namespace tavrin
