// Handing files to the system's share sheet. Linux has none: its form offers each file through
// a save dialog with the file's own name suggested. Files to share are written into a private
// folder (0700) under the cache folder, never into the shared temporary directory.
#pragma once

#include "export/model/file_savers.h"

#include <QRect>

#include <memory>

namespace tavrin {

class ShareSheet {
public:
  virtual ~ShareSheet() = default;
  // `anchor` (window coordinates) is where a popover points on tablets.
  virtual QCoro::Task<void> share(QStringList files, QString mimeType, QRect anchor) = 0;
};

// Saves each file where the user chooses; a cancelled dialog skips that file. Throws
// FileSaveError when a copy fails.
class SaveDialogShareSheet : public ShareSheet {
public:
  explicit SaveDialogShareSheet(std::shared_ptr<SaveFileDialog> dialog);
  QCoro::Task<void> share(QStringList files, QString mimeType, QRect anchor) override;

private:
  std::shared_ptr<SaveFileDialog> m_dialog;
};

// Writes `csvText` as UTF-8 to `fileName` in a new private folder under `cacheRoot` (the
// application's cache folder when empty) and shares it as "text/csv"; the folder is removed
// once the share sheet returns. Throws FileSaveError.
QCoro::Task<void> shareCsv(ShareSheet &sheet, QString csvText, QString fileName, QRect anchor,
                           QString cacheRoot = {});

} // namespace tavrin
