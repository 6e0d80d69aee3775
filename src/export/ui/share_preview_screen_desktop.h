// The desktop share preview (route "/sharePreview"): the captured image over a dotted background,
// zoomable and movable, with the open page's measurements on a card the user drags and resizes,
// under the dimmed desktop chrome and a "Close" button. It has no share action.
#pragma once

#include "canvas/ui/measurement_list_item.h"
#include "export/model/plan_card_geometry.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QTransform>
#include <QWidget>

#include <functional>

namespace tavrin {

class DottedBackground;
class DraggableResizableCard;
class ScreenRegistry;
class SharePreviewCloseButton;

// The image contained in 88 % of the view and centred; the wheel zooms it (0.5 to 5 times)
// about the pointer and a drag moves it.
class SharePreviewImageView : public QWidget {
  Q_OBJECT
public:
  static constexpr double kShare = 0.88;
  static constexpr double kMinZoom = 0.5, kMaxZoom = 5.0;

  explicit SharePreviewImageView(QImage image, QWidget *parent = nullptr);
  double zoom() const { return m_zoom; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

private:
  QImage m_image;
  QPixmap m_scaled; // m_image at the size shown
  double m_zoom = 1;
  QPointF m_pan;
  QPointF m_lastPointer;
};

class SharePreviewCanvasDesktop : public QWidget {
  Q_OBJECT
public:
  static constexpr double kCardWidth = 520;
  static constexpr double kCardBottomGap = 80;

  SharePreviewCanvasDesktop(MeasurementRowServices services, const QByteArray &pngBytes,
                            std::function<void()> onClose, QWidget *parent = nullptr);

  // Null while the open page has no measurements.
  DraggableResizableCard *card() const { return m_card; }
  const CardPose &cardPose() const { return m_pose; }
  SharePreviewCloseButton *closeButton() const { return m_close; }
  // (measurements × 56) + 32 at scale 1.
  double cardHeight() const;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void rebuildCard();
  CardFrame frame() const;
  void ensureInitialOffset();
  void setPose(const CardPose &pose);

  MeasurementRowServices m_services;
  DottedBackground *m_dots;
  SharePreviewImageView *m_image;
  DraggableResizableCard *m_card = nullptr;
  SharePreviewCloseButton *m_close;
  bool m_hasInitialOffset = false;
  CardPose m_pose;
  CardGestureStart m_start;
};

class SharePreviewScreenDesktop : public QWidget {
  Q_OBJECT
public:
  SharePreviewScreenDesktop(MeasurementRowServices services, const QByteArray &pngBytes,
                            std::function<void()> onClose, QWidget *parent = nullptr);
  SharePreviewCanvasDesktop *canvas() const { return m_canvas; }

private:
  SharePreviewCanvasDesktop *m_canvas;
};

// "SharePreviewScreen": the desktop preview of the PNG bytes the navigation hands over.
void registerSharePreviewScreen(ScreenRegistry &screens);

} // namespace tavrin
