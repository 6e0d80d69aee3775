// Off-screen captures of a page: the pixel ratio that keeps an image within 4096 pixels, and a
// paint callback run on a worker into an image of that size.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <functional>

class QPainter;

namespace tavrin::ShareService {

// The longest side of any captured image, in pixels.
inline constexpr double kMaxCaptureSide = 4096.0;

// min(dpr x multiplier, 4096 / the longer side of `logical`).
double captureRatio(QSizeF logical, double devicePixelRatio, double multiplier);
// ceil of each side times the ratio.
QSize capturePixelSize(QSizeF logical, double ratio);

// The image a capture of `logical` at `ratio` paints on, filled with `background`. Throws
// std::exception for an empty size or when the image cannot be allocated.
QImage captureCanvas(QSizeF logical, double ratio, QColor background);

// Paints the logical size; runs on a worker, so it may only touch what it owns.
using PaintCallback = std::function<void(QPainter &, QSizeF)>;

// `paint` on a worker over `background`, scaled to the capture ratio. A null image on failure
// (logged with "captureOffscreenAsPng error: "). `reuse`, when nothing else holds it and it has
// the capture's size, is painted over instead of a new image: a run of same-sized captures then
// spares allocating and first touching each one's memory.
QCoro::Task<QImage> captureOffscreen(QSizeF logical, PaintCallback paint, double devicePixelRatio,
                                     double multiplier, QColor background = Qt::white,
                                     QImage reuse = QImage());
// `image` as PNG bytes; empty when it cannot be encoded.
QByteArray encodePng(const QImage &image);
// The same, encoded as PNG; empty on failure.
QCoro::Task<QByteArray> captureOffscreenAsPng(QSizeF logical, PaintCallback paint,
                                              double devicePixelRatio, double multiplier,
                                              QColor background = Qt::white);

} // namespace tavrin::ShareService
