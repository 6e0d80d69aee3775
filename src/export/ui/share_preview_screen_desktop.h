// The desktop share preview (route "/sharePreview"): the captured image over a dotted background,
// zoomable and movable, with the open page's measurements on a card the user drags and resizes,
// under the dimmed desktop chrome and a "Close" button. It has no share action.
#pragma once

#include "export/model/plan_card_geometry.h"
#include "shared/ui/measurement_list_item.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QTransform>
#include <QWidget>

#include <functional>

namespace tavrin {

class DottedBackground;
class DraggableResizableCard;
class SharePreviewCloseButton;

// The image contained in a share of the view and centred; the wheel zooms it about the pointer
// and a drag moves it.
class SharePreviewImageView : public QWidget {
  Q_OBJECT
public:
  struct Fit {
    double share = 0.88; // of the view's size that contains the image at zoom 1
    double minZoom = 0.5, maxZoom = 5.0;
    // At the smallest zoom a press goes on to the parent (which slides the whole view).
    bool passDragsAtRest = false;
  };

  explicit SharePreviewImageView(QImage image, QWidget *parent = nullptr);
  SharePreviewImageView(QImage image, Fit fit, QWidget *parent = nullptr);
  double zoom() const { return m_zoom; }
  QSize imageSize() const { return m_image.size(); }

protected:
  void paintEvent(QPaintEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

private:
  QImage m_image;
  Fit m_fit;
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
  // The card's height at scale 1: (measurements × 56) + 32.
  static double cardHeightFor(std::size_t measurements);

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
};

// Under the dimmed desktop chrome: its header holds the project search field, named
// "share_preview_search", inert like the rest of the chrome.
class SharePreviewScreenDesktop : public QWidget {
  Q_OBJECT
public:
  // `search`, owned by the screen, is placed in the header; none leaves the header without one.
  SharePreviewScreenDesktop(MeasurementRowServices services, const QByteArray &pngBytes,
                            std::function<void()> onClose, QWidget *search = nullptr,
                            QWidget *parent = nullptr);
  SharePreviewCanvasDesktop *canvas() const { return m_canvas; }

private:
  SharePreviewCanvasDesktop *m_canvas;
};

// The PNG bytes a preview was handed, decoded.
QImage decodePreviewImage(const QByteArray &png);

} // namespace tavrin
