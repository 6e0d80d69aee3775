// The movable card frame of the share previews: a rounded panel with a drag grip and a corner
// resize handle around its content, drawn at a scale. The whole card is one grip; the content is
// shown, not used (it takes no input). Positions in the signals are global. A touch pinch or a
// trackpad zoom scales it.
#pragma once

#include "export/model/plan_card_geometry.h"

#include <QPixmap>
#include <QPointF>
#include <QWidget>

#include <functional>

class QGestureEvent;

namespace tavrin {

class DraggableResizableCard : public QWidget {
  Q_OBJECT
public:
  static constexpr double kPaddingX = 16;
  static constexpr double kPaddingTop = 56;
  static constexpr double kPaddingBottom = 8;
  static constexpr double kRadius = 28;

  // `framed`: a panel with a grip and a corner handle around the content; `bare`: the content is
  // the whole card, its bottom-right corner the resize handle.
  enum class Style { framed, bare };

  // Takes `content`.
  DraggableResizableCard(QWidget *content, double width, QWidget *parent = nullptr,
                         Style style = Style::framed);

  void setCardWidth(double width);
  void setCardScale(double scale);
  void setNearDeleteZone(bool near);
  // The whole card drawn at `opacity` (a faded card while its content is out of date).
  void setOpacity(double opacity);
  // The grip and the corner handle are for moving the card on screen: a picture made of it
  // for sharing leaves them out. They still work while hidden.
  void setEditingMarksShown(bool shown);
  double cardScale() const { return m_scale; }
  // At scale 1.
  QSizeF unscaledSize() const;
  QWidget *content() const { return m_content; }
  // Shows what the content draws now (after it changed).
  void refreshContent();
  // The corner handle, in the card's own (scaled) coordinates.
  QRectF resizeHandleRect() const;

signals:
  void dragStarted(QPointF pointer);
  void dragUpdated(QPointF pointer);
  // A pinch by `factor` since it began.
  void pinchUpdated(QPointF pointer, double factor);
  void dragEnded();
  void resizeStarted(QPointF pointer);
  void resizeUpdated(QPointF pointer);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  bool event(QEvent *event) override;

private:
  bool touchPinch(QGestureEvent *event);
  // One phase of a pinch from the trackpad or the touch screen.
  void pinchStep(Qt::GestureState state, QPointF global, double factor);
  void relayout();
  int contentWidth() const;
  const QPixmap &contentPixmap();

  QWidget *m_content;
  const Style m_style;
  double m_width;
  double m_scale = 1;
  bool m_nearDeleteZone = false;
  double m_opacity = 1;
  bool m_marksShown = true;
  enum class Gesture { none, drag, resize, pinch } m_gesture = Gesture::none;
  double m_pinch = 1;
  QPixmap m_pixmap; // the content at the current scale; null when stale
  QPixmap m_grip, m_handle;
};

// Moves a pose with `card`'s drag, pinch and corner resize, within `frame()`; `pose()` reads the
// current pose and `apply` shows each new one.
void followCardGestures(DraggableResizableCard *card, std::function<CardFrame()> frame,
                        std::function<CardPose()> pose,
                        std::function<void(const CardPose &)> apply);

} // namespace tavrin
