#include "export/model/share_sheet.h"

#include "support/durable_file.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>

namespace tavrin {

SaveDialogShareSheet::SaveDialogShareSheet(std::shared_ptr<SaveFileDialog> dialog)
    : m_dialog(std::move(dialog)) {}

QCoro::Task<void> SaveDialogShareSheet::share(QStringList files, QString, QRect) {
  std::shared_ptr<SaveFileDialog> dialog = m_dialog;
  for (const QString &file : files) {
    const QFileInfo info(file);
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
      throw FileSaveError(
          QStringLiteral("Could not read %1: %2").arg(file, source.errorString()).toStdString());
    co_await saveBytes(
        *dialog, info.suffix().isEmpty() ? QStringList() : QStringList{info.suffix()},
        source.readAll(), QStringLiteral("Save %1").arg(info.fileName()), info.fileName());
  }
}

QCoro::Task<void> shareCsv(ShareSheet &sheet, QString csvText, QString fileName, QRect anchor,
                           QString cacheRoot) {
  if (cacheRoot.isEmpty())
    cacheRoot = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (!QDir().mkpath(cacheRoot))
    throw FileSaveError(QStringLiteral("Could not create %1").arg(cacheRoot).toStdString());
  // QTemporaryDir makes its folder owner-only (0700) with an unpredictable name.
  QTemporaryDir folder(QDir(cacheRoot).filePath(QStringLiteral("share-XXXXXX")));
  if (!folder.isValid())
    throw FileSaveError(QStringLiteral("Could not create a share folder: %1")
                            .arg(folder.errorString())
                            .toStdString());
  // Only the name is used: a path in it cannot leave the folder.
  const QString path = folder.filePath(QFileInfo(fileName).fileName());
  const std::optional<QString> error =
      co_await QtConcurrent::run([bytes = csvText.toUtf8(), path] {
        return writeFileDurably(bytes, path, FileAccess::OwnerOnly);
      });
  if (error)
    throw FileSaveError(QStringLiteral("Could not write %1: %2").arg(path, *error).toStdString());
  co_await sheet.share({path}, QStringLiteral("text/csv"), anchor);
}

} // namespace tavrin
