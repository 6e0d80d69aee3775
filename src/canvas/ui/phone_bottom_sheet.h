// The phone canvas's bottom sheet: a rounded card along the bottom of its parent, as high as a
// fraction of the parent's height (see PhoneSheetSpan for short screens). Dragged with the mouse or
// a finger between its bounds, moved to a size in an ease-in-out animation, and held at the tool
// panel's size while locked.
#pragma once

#include "canvas/model/phone_sheet_rules.h"

#include <QWidget>

class QVariantAnimation;
class QVBoxLayout;

namespace tavrin {

class PhoneBottomSheet : public QWidget {
  Q_OBJECT
public:
  static constexpr int kSideInset = 20;
  static constexpr double kCornerRadius = 38;
  static constexpr int kHandleGap = 10;

  // Follows `parent`'s size.
  explicit PhoneBottomSheet(QWidget *parent);

  double extent() const { return m_extent; }
  PhoneSheetRules::Bounds bounds() const { return m_bounds; }
  // What the sizes are fractions of, from what the sheet needs at rest; a size above the new
  // largest one comes down to it.
  void setRestNeed(int pixels);
  const PhoneSheetSpan &span() const { return m_span; }
  // Above the card, the handle and its gap: the sheet's own part of its height.
  int chromeHeight() const;
  bool isLocked() const { return m_locked; }
  bool isAnimating() const;
  // Below the handle: what the sheet shows.
  QVBoxLayout *body() const { return m_body; }

  // Sets the size at once (an animation in flight stops).
  void jumpTo(double extent);
  // Moves to `extent` in the animation's duration; 0 ms jumps.
  void animateTo(double extent);
  void setAnimationDuration(int ms) { m_durationMs = ms; }

  // Locked: held at the locked size (moved there); unlocked: free again and back to the resting
  // size.
  void setLocked(bool locked);
  // The size a locked sheet is held at: 0.24 unless its panel needs more.
  void setLockedExtent(double extent);
  // Back to the resting size.
  void animateBack() { animateTo(m_rest); }
  // Where the sheet rests when let go of: the collapsed size unless its content needs more.
  void setRestExtent(double extent) { m_rest = extent; }
  double restExtent() const { return m_rest; }
  // To the candidate nearest to the current size; a locked sheet stays held.
  void snapToNearest();

signals:
  void extentChanged(double extent);
  // A press on the sheet ended (after a drag or a tap).
  void released();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  void setExtent(double extent);
  void place();
  PhoneSheetRules::Bounds freeBounds() const;

  double m_extent = PhoneSheetRules::kCollapsed;
  double m_rest = PhoneSheetRules::kCollapsed;
  double m_lockedExtent = PhoneSheetRules::kLocked;
  PhoneSheetSpan m_span;
  QWidget *m_handle;
  PhoneSheetRules::Bounds m_bounds = PhoneSheetRules::bounds(false);
  bool m_locked = false;
  int m_durationMs = PhoneSheetRules::kAnimationMs;
  QVariantAnimation *m_animation;
  QVBoxLayout *m_body;
  bool m_dragging = false;
  double m_dragStartY = 0, m_dragStartExtent = 0;
};

} // namespace tavrin
