#include "storage/plan_image.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QtConcurrent>

namespace tavrin {

namespace {

PlanImageError damaged() { return PlanImageError("The image is damaged or is not an image."); }

// Whether a JPEG's data reaches its end marker. The codec fills what a cut-off file lacks with
// grey and answers the image as whole.
bool jpegReachesItsEnd(const QByteArray &bytes) {
  const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
  const qsizetype n = bytes.size();
  const auto isMarker = [&](qsizetype i) {
    return b[i] == 0xFF && b[i + 1] != 0x00 && b[i + 1] != 0xFF;
  };
  qsizetype i = 2; // past the start marker, which the codec has read
  while (i + 1 < n) {
    if (!isMarker(i)) { // fill bytes, or stray ones the codec skips as well
      ++i;
      continue;
    }
    const uchar marker = b[i + 1];
    if (marker == 0xD9)
      return true;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a length
      i += 2;
      continue;
    }
    if (i + 3 >= n)
      return false;
    i += 2 + (qsizetype(b[i + 2]) << 8 | b[i + 3]);
    if (marker == 0xDA) // a scan's coded data runs up to the next marker but a restart
      while (i + 1 < n && (!isMarker(i) || (b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7)))
        ++i;
  }
  return false;
}

} // namespace

QImage readPlanImage(const QByteArray &bytes, int64_t maxBytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The codec holds every allocation to it as well, whatever the header claimed.
  reader.setAllocationLimit(static_cast<int>(std::max<int64_t>(1, maxBytes >> 20)));
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty())
    throw damaged();
  const QImage::Format format = reader.imageFormat();
  const int bitsPerPixel =
      format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
  if (double(size.width()) * size.height() * bitsPerPixel / 8 > double(maxBytes))
    throw PlanImageError(QStringLiteral("The image is too large to open: %1 × %2 pixels.")
                             .arg(size.width())
                             .arg(size.height())
                             .toStdString());
  QImage image;
  if (!reader.read(&image) || image.isNull())
    throw damaged();
  if (bytes.startsWith("\xFF\xD8") && !jpegReachesItsEnd(bytes))
    throw damaged();
  return image;
}

QCoro::Task<void> checkPlanImage(QByteArray bytes, int64_t maxBytes) {
  // The error is carried back as text: an exception does not cross a future.
  QFuture<QString> checking = QtConcurrent::run([bytes = std::move(bytes), maxBytes] {
    try {
      readPlanImage(bytes, maxBytes);
      return QString();
    } catch (const PlanImageError &error) {
      return QString::fromUtf8(error.what());
    }
  });
  QString error = co_await checking;
  if (!error.isEmpty())
    throw PlanImageError(error.toStdString());
}

} // namespace tavrin
