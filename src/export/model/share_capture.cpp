/*
 * Paints captures off screen on a worker thread and encodes them as PNG. One ratio is worked out
 * first and used for both the pixel size and the painter's scale, so the image and the drawing on
 * it agree. An exception from the worker comes out at the co_await, is logged there and becomes a
 * null image, which the PNG variant turns into empty bytes.
 */
#include "export/model/share_capture.h"

#include "export/model/plan_pdf_export_log.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <exception>

namespace tavrin::ShareService {

double captureRatio(QSizeF logical, double devicePixelRatio, double multiplier) {
  const double longer = std::max(logical.width(), logical.height());
  // For 1000 x 2000 at a device ratio of 2 and a multiplier of 3, 6 is wanted but 4096 / 2000 =
  // 2.048 is returned. A size without a positive side skips the division.
  const double wanted = devicePixelRatio * multiplier;
  return longer > 0 ? std::min(wanted, kMaxCaptureSide / longer) : wanted;
}

QSize capturePixelSize(QSizeF logical, double ratio) {
  // The small subtraction absorbs floating-point noise: a product a hair above 4096 would
  // otherwise round up to 4097 and pass the limit.
  return {static_cast<int>(std::ceil(logical.width() * ratio - 1e-9)),
          static_cast<int>(std::ceil(logical.height() * ratio - 1e-9))};
}

QByteArray encodePng(const QImage &image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG"))
    return QByteArray();
  return bytes;
}

QImage captureCanvas(QSizeF logical, double ratio, QColor background) {
  const QSize pixels = capturePixelSize(logical, ratio);
  if (pixels.isEmpty())
    throw std::invalid_argument("empty capture size");
  QImage image(pixels, QImage::Format_RGB32);
  // QImage reports a failed allocation as a null image, not by throwing.
  if (image.isNull())
    throw std::runtime_error("out of memory for the capture image");
  image.fill(background);
  return image;
}

namespace {

QImage paintImage(QSizeF logical, const PaintCallback &paint, double ratio, QColor background,
                  QImage reuse) {
  QImage image;
  // A shared image would be copied on the first write.
  if (reuse.isDetached() && reuse.format() == QImage::Format_RGB32 &&
      reuse.size() == capturePixelSize(logical, ratio)) {
    image = std::move(reuse);
    // Wipes the previous capture, which would show wherever `paint` draws nothing.
    image.fill(background);
  } else {
    reuse = QImage(); // let go before the new one is allocated
    image = captureCanvas(logical, ratio, background);
  }
  QPainter painter(&image);
  // Lets the callback draw in logical units whatever the ratio is.
  painter.scale(ratio, ratio);
  paint(painter, logical);
  // The painter has to release the image before it is handed back.
  painter.end();
  return image;
}

} // namespace

QCoro::Task<QImage> captureOffscreen(QSizeF logical, PaintCallback paint, double devicePixelRatio,
                                     double multiplier, QColor background, QImage reuse) {
  const double ratio = captureRatio(logical, devicePixelRatio, multiplier);
  try {
    // Moved all the way, so that the worker holds the only reference to `reuse`.
    co_return co_await QtConcurrent::run(
        [=, paint = std::move(paint), reuse = std::move(reuse)]() mutable {
          return paintImage(logical, paint, ratio, background, std::move(reuse));
        });
  } catch (const std::exception &error) {
    qCWarning(lcPlanPdfExport).noquote()
        << "captureOffscreenAsPng error: " + QString::fromUtf8(error.what());
  }
  co_return QImage();
}

QCoro::Task<QByteArray> captureOffscreenAsPng(QSizeF logical, PaintCallback paint,
                                              double devicePixelRatio, double multiplier,
                                              QColor background) {
  const QImage image = co_await captureOffscreen(logical, std::move(paint), devicePixelRatio,
                                                 multiplier, background);
  if (image.isNull())
    co_return QByteArray();
  // Encoding gets its own worker run, so compression does not hold up the awaiting thread.
  co_return co_await QtConcurrent::run(encodePng, image);
}

} // namespace tavrin::ShareService
