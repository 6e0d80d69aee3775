// The phone canvas's bottom sheet: a rounded card along the bottom of its parent, as high as a
// fraction of the parent's height. Dragged with the mouse or a finger between its bounds, moved
// to a size in an ease-in-out animation, and held at the tool panel's size while locked.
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
  bool isLocked() const { return m_locked; }
  bool isAnimating() const;
  // Below the handle: what the sheet shows.
  QVBoxLayout *body() const { return m_body; }

  // Sets the size at once (an animation in flight stops).
  void jumpTo(double extent);
  // Moves to `extent` in the animation's duration; 0 ms jumps.
  void animateTo(double extent);
  void setAnimationDuration(int ms) { m_durationMs = ms; }

  // Locked: held at 0.24 (moved there); unlocked: free again and back to the collapsed size.
  void setLocked(bool locked);
  // Back to the collapsed size.
  void animateBack() { animateTo(PhoneSheetRules::kCollapsed); }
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

  double m_extent = PhoneSheetRules::kCollapsed;
  PhoneSheetRules::Bounds m_bounds = PhoneSheetRules::bounds(false);
  bool m_locked = false;
  int m_durationMs = PhoneSheetRules::kAnimationMs;
  QVariantAnimation *m_animation;
  QVBoxLayout *m_body;
  bool m_dragging = false;
  double m_dragStartY = 0, m_dragStartExtent = 0;
};

} // namespace tavrin
