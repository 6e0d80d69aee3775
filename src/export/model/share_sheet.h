// Handing files to the system's share sheet. Linux has none: its form offers each file through
// a save dialog with the file's own name suggested. Files to share are written into a private
// folder (0700) under the cache folder, never into the shared temporary directory. Shared images
// go out as JPEGs of at most 4096 pixels a side that aim at 6,291,456 bytes.
#pragma once

#include "export/model/file_savers.h"

#include <QImage>
#include <QRect>

#include <memory>

namespace tavrin {

class ShareSheet {
public:
  virtual ~ShareSheet() = default;
  // `anchor` (window coordinates) is where a popover points on tablets. `dialogTitle` is the
  // title of a sheet that asks where to save; empty: "Save " and the file's name.
  virtual QCoro::Task<void> share(QStringList files, QString mimeType, QRect anchor,
                                  QString dialogTitle) = 0;
};

// Saves each file where the user chooses; a cancelled dialog skips that file. Throws
// FileSaveError when a copy fails.
class SaveDialogShareSheet : public ShareSheet {
public:
  explicit SaveDialogShareSheet(std::shared_ptr<SaveFileDialog> dialog);
  QCoro::Task<void> share(QStringList files, QString mimeType, QRect anchor,
                          QString dialogTitle) override;

private:
  std::shared_ptr<SaveFileDialog> m_dialog;
};

// Writes `csvText` as UTF-8 to `fileName` in a new private folder under `cacheRoot` (the
// application's cache folder when empty) and shares it as "text/csv"; the folder is removed
// once the share sheet returns; `dialogTitle` as for ShareSheet::share. Throws FileSaveError.
QCoro::Task<void> shareCsv(ShareSheet &sheet, QString csvText, QString fileName,
                           QString dialogTitle, QRect anchor, QString cacheRoot = {});

namespace ShareService {

// The size a shared JPEG aims at; qualities go down from 100 by 5 to 60 while above it.
inline constexpr qint64 kShareJpegLimit = 6'291'456;
inline constexpr int kMaxJpegQuality = 100, kMinJpegQuality = 60, kJpegQualityStep = 5;

// Scaled down so that neither side is above 4096 pixels; unchanged when it fits.
QImage fitForShare(const QImage &image);

struct ShareJpeg {
  QByteArray bytes;
  int quality = kMaxJpegQuality; // of `bytes`
};
// `image` as a JPEG of at most `limit` bytes where a quality of at least 60 gets there; else the
// one at quality 60.
ShareJpeg encodeShareJpeg(const QImage &image, qint64 limit = kShareJpegLimit);

// Where the share sheet's popover points: a 2 x 2 square at the bottom centre of `box` (the
// window, in its own coordinates), 12 plus `bottomInset` above its bottom edge; (1, 1) for an
// empty box.
QRect originRectForShare(QRectF box, double bottomInset);

// Decodes `imageBytes`, fits and encodes them as above, writes the JPEG to `fileName` in a new
// private folder under `cacheRoot` (the cache folder when empty) and shares it as "image/jpeg".
// Bytes that do not decode share nothing. Failures are logged ("shareBytes error: "), not thrown.
QCoro::Task<void> shareBytes(ShareSheet &sheet, QByteArray imageBytes, QString fileName,
                             QRect anchor, QString cacheRoot = {});

} // namespace ShareService

} // namespace tavrin
