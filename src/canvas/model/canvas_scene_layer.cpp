#include "canvas/model/canvas_scene_layer.h"

#include "canvas/model/canvas_scene_cache.h"

#include <QPainter>
#include <QSemaphore>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace tavrin {
namespace {

// Rectangles smaller than this many device pixels are painted in one piece.
constexpr qint64 kBandMinimum = 64 * 1024;

bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

// Runs `paint` over `bands` on up to `workers` threads of `pool`, and `finish` on the calling
// thread for each band as soon as it is painted. Qt's raster engine splits a large blend across
// the global pool and waits for its pieces, unless it already runs on one of that pool's threads;
// from any other thread each such blend is a hand-off between threads, which made a band thread
// several times slower. The calling thread paints only when the pool has no thread free.
template <typename Paint, typename Finish>
void paintOnPool(QThreadPool *pool, const std::vector<QRect> &bands, int workers,
                 const Paint &paint, const Finish &finish) {
  std::atomic<std::size_t> next{0};
  std::mutex doneMutex;
  std::vector<std::size_t> done; // band indices in the order they were painted
  done.reserve(bands.size());
  QSemaphore painted;
  const auto drain = [&] {
    for (std::size_t i = next++; i < bands.size(); i = next++) {
      paint(bands[i]);
      {
        const std::lock_guard lock(doneMutex);
        done.push_back(i);
      }
      painted.release();
    }
  };
  QSemaphore stopped;
  int started = 0;
  while (started < workers && pool->tryStart([&] {
    drain();
    stopped.release();
  }))
    ++started;
  if (started == 0)
    drain();
  for (std::size_t k = 0; k < bands.size(); ++k) {
    painted.acquire();
    std::size_t i = 0;
    {
      const std::lock_guard lock(doneMutex);
      i = done[k];
    }
    finish(bands[i]);
  }
  stopped.acquire(started);
}

} // namespace

CanvasSceneLayer::Key CanvasSceneLayer::keyOf(const CanvasPainterInputs &in, QSize size,
                                              double devicePixelRatio, QColor fill) {
  const QString live = in.editingMeasurement ? in.editingMeasurement->uid : QString();
  return Key{.scene = in.scene,
             .revision = in.scene ? in.scene->revisionApartFrom(live) : 0,
             .liveUid = live,
             .size = size,
             .devicePixelRatio = devicePixelRatio,
             .fill = fill.rgba(),
             .picture = in.background ? in.background->image.cacheKey() : 0,
             .zoom = in.zoom,
             .canvasDims = in.canvasDims,
             .measurementSystem = in.measurementSystem,
             .showFillAreaColor = in.showFillAreaColor,
             .showMeasurementText = in.showMeasurementText,
             .showDragHandles = in.showDragHandles,
             .hoveredLabel = in.hoveredLabel,
             .highlightedPart = in.highlightedPart,
             .labelEditorDraft = in.labelEditorDraft,
             .noteEditorDraft = in.noteEditorDraft};
}

std::optional<QPoint> CanvasSceneLayer::panBetween(const QTransform &from,
                                                   const QTransform &to) const {
  if (from.m11() != to.m11() || from.m12() != to.m12() || from.m21() != to.m21() ||
      from.m22() != to.m22() || from.type() > QTransform::TxScale)
    return std::nullopt;
  const double ratio = m_image.devicePixelRatio();
  const double dx = (to.dx() - from.dx()) * ratio;
  const double dy = (to.dy() - from.dy()) * ratio;
  if (!whole(dx) || !whole(dy) || std::abs(dx) >= m_image.width() ||
      std::abs(dy) >= m_image.height())
    return std::nullopt;
  return QPoint(int(std::lround(dx)), int(std::lround(dy)));
}

void CanvasSceneLayer::shift(QPoint by) {
  const int width = m_image.width();
  const int height = m_image.height();
  const qsizetype line = m_image.bytesPerLine();
  const int pixel = m_image.depth() / 8;
  uchar *bits = m_image.bits();
  const int columns = width - std::abs(by.x());
  const int fromX = std::max(0, -by.x());
  const int toX = std::max(0, by.x());
  const auto moveRow = [&](int from, int to) {
    std::memmove(bits + to * line + toX * pixel, bits + from * line + fromX * pixel,
                 std::size_t(columns * pixel));
  };
  if (by.y() > 0)
    for (int y = height - 1; y >= by.y(); --y)
      moveRow(y - by.y(), y);
  else
    for (int y = 0; y < height + by.y(); ++y)
      moveRow(y - by.y(), y);
}

QImage CanvasSceneLayer::rowsOf(const QRect &rect) const {
  // Not bits(): band threads call this at once, and the image is not shared while they paint.
  auto *bits = const_cast<uchar *>(m_image.constBits());
  QImage part(bits + rect.top() * m_image.bytesPerLine() + rect.left() * (m_image.depth() / 8),
              rect.width(), rect.height(), m_image.bytesPerLine(), m_image.format());
  part.setDevicePixelRatio(m_image.devicePixelRatio());
  return part;
}

void CanvasSceneLayer::drawOnto(QPainter &onto, const QRect &rect) const {
  const double ratio = m_image.devicePixelRatio();
  const QPainter::CompositionMode mode = onto.compositionMode();
  onto.setCompositionMode(QPainter::CompositionMode_Source);
  onto.drawImage(QPointF(rect.left() / ratio, rect.top() / ratio), rowsOf(rect));
  onto.setCompositionMode(mode);
}

void CanvasSceneLayer::paintRects(const CanvasPainterMobile &painter, const QTransform &view,
                                  const std::vector<QRect> &rects, QColor fill, QPainter *onto) {
  const double ratio = m_image.devicePixelRatio();
  std::vector<QRect> bands;
  for (const QRect &rect : rects) {
    const int pieces =
        qint64(rect.width()) * rect.height() < kBandMinimum ? 1 : std::min(m_bands, rect.height());
    const int step = (rect.height() + pieces - 1) / pieces;
    for (int top = rect.top(); top <= rect.bottom(); top += step)
      bands.push_back(QRect(rect.left(), top, rect.width(), std::min(step, rect.bottom() + 1 - top)));
  }
  m_image.detach();
  // Each band paints its own rows through an image over the layer's memory.
  const auto paintBand = [&](const QRect &band) {
    QImage part = rowsOf(band);
    QPainter p(&part);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRectF(0, 0, band.width() / ratio, band.height() / ratio), fill);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.paint(p, view * QTransform::fromTranslate(-band.left() / ratio, -band.top() / ratio),
                  CanvasLayer::picture | CanvasLayer::finished);
  };
  // Length texts share laid-out glyphs, so they are painted on this thread, over each band
  // once it is done, while the pool paints the others.
  bool texts = painter.inputs().showMeasurementText && painter.state().scale;
  if (texts) { // none when too small to read
    QPainter probe(&m_image);
    probe.setWorldTransform(view);
    texts = CanvasSceneTextRun::legible(probe, painter.inputs().zoom);
  }
  const auto finishBand = [&](const QRect &band) {
    if (texts) {
      QPainter p(&m_image);
      p.setClipRect(QRectF(band.left() / ratio, band.top() / ratio, band.width() / ratio,
                           band.height() / ratio));
      painter.paint(p, view, CanvasLayer::finishedTexts);
    }
    if (onto)
      drawOnto(*onto, band);
  };
  paintOnPool(m_pool, bands, std::min(m_bands, int(bands.size())), paintBand, finishBand);
}

const QImage &CanvasSceneLayer::render(const CanvasPainterMobile &painter, const QTransform &view,
                                       QSize size, double devicePixelRatio, QColor fill,
                                       QPainter *onto) {
  const CanvasPainterInputs &inputs = painter.inputs();
  const Key key = keyOf(inputs, size, devicePixelRatio, fill);
  const QSize device(int(std::ceil(size.width() * devicePixelRatio)),
                     int(std::ceil(size.height() * devicePixelRatio)));
  m_lastPainted = 0;
  if (device.isEmpty())
    return m_image = QImage();
  const bool reusable = inputs.scene && m_key && *m_key == key && !m_image.isNull();
  if (reusable && view == m_view) {
    if (onto)
      drawOnto(*onto, m_image.rect());
    return m_image;
  }
  std::vector<QRect> rects;
  const std::optional<QPoint> pan = reusable ? panBetween(m_view, view) : std::nullopt;
  if (pan) {
    shift(*pan);
    const int w = device.width();
    const int h = device.height();
    if (pan->x() > 0)
      rects.push_back(QRect(0, 0, pan->x(), h));
    else if (pan->x() < 0)
      rects.push_back(QRect(w + pan->x(), 0, -pan->x(), h));
    const int left = std::max(0, pan->x());
    const int width = w - std::abs(pan->x());
    if (onto)
      drawOnto(*onto, QRect(left, std::max(0, pan->y()), width, h - std::abs(pan->y())));
    if (pan->y() > 0)
      rects.push_back(QRect(left, 0, width, pan->y()));
    else if (pan->y() < 0)
      rects.push_back(QRect(left, h + pan->y(), width, -pan->y()));
  } else {
    if (m_image.size() != device)
      m_image = QImage(device, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(devicePixelRatio);
    rects.push_back(QRect(QPoint(0, 0), device));
  }
  paintRects(painter, view, rects, fill, onto);
  for (const QRect &rect : rects)
    m_lastPainted += qint64(rect.width()) * rect.height();
  m_key = key;
  m_view = view;
  return m_image;
}

} // namespace tavrin
