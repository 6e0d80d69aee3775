/*
 * Writes data into a temporary folder and hands the file to a share sheet; the sheet implemented
 * here saves each file through a dialog. CSV text and images both pass through sharePrivately,
 * whose folder lives only as long as the awaited share, so a sheet must be done with the files
 * when its task completes. Images are first decoded, shrunk and encoded as JPEG on a worker.
 * Errors of a CSV share reach the caller, while those of an image share end in the log.
 */
#include "export/model/share_sheet.h"

#include "export/model/plan_pdf_export_log.h"
#include "export/model/share_capture.h"
#include "support/durable_file.h"

#include <QBuffer>

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <algorithm>
#include <exception>

namespace tavrin {

SaveDialogShareSheet::SaveDialogShareSheet(std::shared_ptr<SaveFileDialog> dialog)
    : m_dialog(std::move(dialog)) {}

QCoro::Task<void> SaveDialogShareSheet::share(QStringList files, QString, QRect,
                                              QString dialogTitle) {
  // The copy lives in the coroutine's frame and keeps the dialog alive while a save is suspended,
  // even if this object is destroyed meanwhile.
  std::shared_ptr<SaveFileDialog> dialog = m_dialog;
  for (const QString &file : files) {
    const QFileInfo info(file);
    QFile source(file);
    // Throwing ends the loop, so files later in the list are not offered.
    if (!source.open(QIODevice::ReadOnly))
      throw FileSaveError(
          QStringLiteral("Could not read %1: %2").arg(file, source.errorString()).toStdString());
    co_await saveBytes(
        *dialog, info.suffix().isEmpty() ? QStringList() : QStringList{info.suffix()},
        source.readAll(),
        dialogTitle.isEmpty() ? QStringLiteral("Save %1").arg(info.fileName()) : dialogTitle,
        info.fileName());
  }
}

namespace {

// Writes `bytes` to `fileName` in a new private folder under `cacheRoot`, shares the file and
// removes the folder once the share sheet returns. Throws FileSaveError.
QCoro::Task<void> sharePrivately(ShareSheet &sheet, QByteArray bytes, QString fileName,
                                 QString mimeType, QString dialogTitle, QRect anchor,
                                 QString cacheRoot) {
  if (cacheRoot.isEmpty())
    cacheRoot = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (!QDir().mkpath(cacheRoot))
    throw FileSaveError(QStringLiteral("Could not create %1").arg(cacheRoot).toStdString());
  // QTemporaryDir makes its folder owner-only (0700) with an unpredictable name.
  QTemporaryDir folder(QDir(cacheRoot).filePath(QStringLiteral("share-XXXXXX")));
  // QTemporaryDir does not throw when it cannot create its folder. Once created, the folder is
  // removed by the destructor, also when a later step throws.
  if (!folder.isValid())
    throw FileSaveError(QStringLiteral("Could not create a share folder: %1")
                            .arg(folder.errorString())
                            .toStdString());
  // Only the name is used: a path in it cannot leave the folder.
  const QString path = folder.filePath(QFileInfo(fileName).fileName());
  // The lambda runs on another thread and holds its own copies. The write is awaited because the
  // sheet needs a finished file.
  const std::optional<QString> error = co_await QtConcurrent::run(
      [bytes, path] { return writeFileDurably(bytes, path, FileAccess::OwnerOnly); });
  if (error)
    throw FileSaveError(QStringLiteral("Could not write %1: %2").arg(path, *error).toStdString());
  // Without the co_await, `folder` would be destroyed and the file deleted while the sheet still
  // uses it.
  co_await sheet.share({path}, mimeType, anchor, dialogTitle);
}

} // namespace

QCoro::Task<void> shareCsv(ShareSheet &sheet, QString csvText, QString fileName,
                           QString dialogTitle, QRect anchor, QString cacheRoot) {
  co_await sharePrivately(sheet, csvText.toUtf8(), fileName, QStringLiteral("text/csv"),
                          dialogTitle, anchor, cacheRoot);
}

namespace ShareService {

QImage fitForShare(const QImage &image) {
  const int longer = std::max(image.width(), image.height());
  if (longer <= kMaxCaptureSide)
    return image;
  // An image of 8192 x 2000 gives 0.5 and becomes 4096 x 1000. Both sides already use the same
  // factor, so scaled() need not keep the aspect itself.
  const double s = kMaxCaptureSide / longer;
  return image.scaled(qRound(image.width() * s), qRound(image.height() * s), Qt::IgnoreAspectRatio,
                      Qt::SmoothTransformation);
}

ShareJpeg encodeShareJpeg(const QImage &image, qint64 limit) {
  ShareJpeg jpeg;
  // The loop has no condition of its own: at quality 60 the next step would be 55, below the
  // minimum, so that attempt is returned whatever its size.
  for (int quality = kMaxJpegQuality;; quality -= kJpegQualityStep) {
    // Drops the previous attempt, so the size compared below belongs to this quality alone.
    jpeg.bytes.clear();
    QBuffer buffer(&jpeg.bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", quality))
      throw std::runtime_error("the image could not be encoded as JPEG");
    jpeg.quality = quality;
    if (jpeg.bytes.size() <= limit || quality - kJpegQualityStep < kMinJpegQuality)
      return jpeg;
  }
}

QRect originRectForShare(QRectF box, double bottomInset) {
  // std::clamp needs its lower bound not above the upper one. Left + 1 and right - 2 meet that
  // only from a width of 3, and the same holds for the height.
  if (box.width() < 3 || box.height() < 3)
    return QRect(1, 1, 2, 2);
  const double x = std::clamp(box.center().x(), box.left() + 1, box.right() - 2);
  // In a box of 800 x 600 at the origin with no inset, y is 600 - 12 = 588 and x is 400. A large
  // inset stops at top + 1, so the square stays in the box.
  const double y =
      std::clamp(box.bottom() - std::max(1.0, 12.0 + bottomInset), box.top() + 1, box.bottom() - 2);
  return QRect(qRound(x), qRound(y), 2, 2);
}

QCoro::Task<void> shareBytes(ShareSheet &sheet, QByteArray imageBytes, QString fileName,
                             QRect anchor, QString cacheRoot) {
  try {
    // Decoding and the quality walk take seconds for a large image: off the UI thread.
    const std::optional<ShareJpeg> jpeg =
        co_await QtConcurrent::run([imageBytes]() -> std::optional<ShareJpeg> {
          const QImage image = QImage::fromData(imageBytes);
          if (image.isNull())
            return std::nullopt;
          // Fitting comes first so that each quality tried works on the smaller image.
          return encodeShareJpeg(fitForShare(image));
        });
    if (!jpeg)
      co_return;
    co_await sharePrivately(sheet, jpeg->bytes, fileName, QStringLiteral("image/jpeg"), {}, anchor,
                            cacheRoot);
  } catch (const std::exception &error) {
    qCWarning(lcPlanPdfExport).noquote() << "shareBytes error: " + QString::fromUtf8(error.what());
  }
}

} // namespace ShareService

} // namespace tavrin
