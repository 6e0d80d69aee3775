// The picture and the finished measurements painted once into an image of the view's size and
// reused while only the live layer changes. A pan moves the image and paints the strips it
// uncovers; a full repaint runs in horizontal bands on the global thread pool, the length
// texts over each band on the calling thread once the band is done (laid-out text is not shared
// between threads), so they show above the finished shapes. The measurement being edited is drawn
// live, above them all.
#pragma once

#include "canvas/model/canvas_painter_mobile.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

#include <optional>

class QPainter;

namespace tavrin {

class CanvasSceneLayer {
public:
  static constexpr int kMaxBands = 8;

  // Bands run on `pool`; Qt's raster engine keeps a blend on the thread painting it only on the
  // global pool's threads.
  explicit CanvasSceneLayer(QThreadPool *pool = QThreadPool::globalInstance()) : m_pool(pool) {}
  CanvasSceneLayer(const CanvasSceneLayer &) = delete;
  CanvasSceneLayer &operator=(const CanvasSceneLayer &) = delete;

  // The layer `painter` draws through `view` (canvas units to logical pixels) on `size` logical
  // pixels at `devicePixelRatio`, `fill` under the picture. Reused when only the live layer
  // changed; needs the inputs' scene to know that, and repaints fully without it. With `onto`
  // the layer is also copied there at the origin, each band as soon as it is done.
  const QImage &render(const CanvasPainterMobile &painter, const QTransform &view, QSize size,
                       double devicePixelRatio, QColor fill, QPainter *onto = nullptr);
  // The picture changed in a way the inputs do not show (a new halving is ready).
  void invalidate() { m_key.reset(); }
  // Device pixels the last render painted: none when it reused the image.
  qint64 lastPaintedPixels() const { return m_lastPainted; }

private:
  struct Key {
    const CanvasSceneCache *scene = nullptr;
    quint64 revision = 0;
    QString liveUid;
    QSize size;
    double devicePixelRatio = 1;
    QRgb fill = 0;
    qint64 picture = 0;
    double zoom = 1;
    CanvasDims canvasDims;
    MeasurementSystem measurementSystem = MeasurementSystem::imperial;
    bool showFillAreaColor = true;
    bool showMeasurementText = false;
    bool showDragHandles = false;
    std::optional<PointSelection> hoveredLabel;
    std::optional<MeasurementPartRef> highlightedPart;
    std::optional<CanvasMeasurement> labelEditorDraft;
    std::optional<CanvasMeasurement> noteEditorDraft;
    bool operator==(const Key &) const = default;
  };
  static Key keyOf(const CanvasPainterInputs &inputs, QSize size, double devicePixelRatio,
                   QColor fill);
  // Paints `rects` (device pixels) of the image through `view`, in bands, each copied to `onto`
  // when given.
  void paintRects(const CanvasPainterMobile &painter, const QTransform &view,
                  const std::vector<QRect> &rects, QColor fill, QPainter *onto);
  // An image over `rect` (device pixels) of the layer's memory.
  QImage rowsOf(const QRect &rect) const;
  // Copies `rect` (device pixels) of the image to the same place on `onto`.
  void drawOnto(QPainter &onto, const QRect &rect) const;
  // Moves the image by whole device pixels; false when the views differ otherwise.
  std::optional<QPoint> panBetween(const QTransform &from, const QTransform &to) const;
  void shift(QPoint by);

  const int m_bands = std::clamp(QThread::idealThreadCount(), 1, kMaxBands);
  QThreadPool *m_pool;
  QImage m_image;
  std::optional<Key> m_key;
  QTransform m_view;
  qint64 m_lastPainted = 0;
};

} // namespace tavrin
