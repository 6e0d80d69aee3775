/*
 * Saves export files through a dialog and reports the path written. The public functions build a
 * request and a write step, and all go through saveThroughDialog, which asks for the path,
 * completes the extension, makes the folder and then runs the write step. Cancelling ends the task
 * with no path before anything is touched on disk.
 */
#include "export/model/file_savers.h"

#include "support/durable_file.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

namespace tavrin {

namespace {

// The file is replaced only once every byte is on disk, so a failed write keeps the old one.
// Returns the error text, empty on success.
QString writeWhole(const QString &path, const QByteArray &bytes) {
  return writeFileDurably(bytes, path).value_or(QString());
}

QString withExtension(const QString &path, const QString &extension) {
  const QString suffix = u'.' + extension.toLower();
  // With "csv", "Plan.CSV" stays as it is and "plan.txt" becomes "plan.txt.csv"; an existing other
  // extension is not replaced.
  return path.toLower().endsWith(suffix) ? path : path + suffix;
}

// Asks for a path and has `write` write the file there, `extension` (if any) added when missing
// and the folders made first.
QCoro::Task<std::optional<QString>>
saveThroughDialog(SaveFileDialog &dialog, SaveFileRequest request,
                  std::function<QCoro::Task<void>(QString)> write) {
  // Copied now because the request is moved into the dialog call on the next line.
  QString extension = request.defaultSuffix;
  std::optional<QString> chosen = co_await dialog.chooseSavePath(std::move(request));
  if (!chosen)
    co_return std::nullopt;
  // Some dialogs ignore the default suffix.
  QString path = extension.isEmpty() ? *chosen : withExtension(*chosen, extension);
  const QString folder = QFileInfo(path).absolutePath();
  // mkpath also succeeds when the folder already exists, so only a real failure throws.
  if (!QDir().mkpath(folder))
    throw FileSaveError(QStringLiteral("Could not save %1: could not create the folder %2")
                            .arg(path, folder)
                            .toStdString());
  // An exception from the write step passes through here, so a path is returned only after the
  // step has finished.
  co_await write(path);
  co_return path;
}

// Path and bytes are taken by value so that they live in the coroutine's frame while the write is
// pending.
QCoro::Task<void> writeBytes(QString path, QByteArray bytes) {
  // The disk work runs on a thread pool thread. Failure comes back as text and is thrown only
  // here, in the awaiting coroutine.
  QString error = co_await QtConcurrent::run(writeWhole, path, bytes);
  if (!error.isEmpty())
    throw FileSaveError(QStringLiteral("Could not save %1: %2").arg(path, error).toStdString());
}

SaveFileRequest requestFor(QStringList allowedExtensions, QString dialogTitle,
                           QString suggestedFileName) {
  // Read before the list is moved into the request below. An empty list gives an empty suffix, and
  // then no extension is added.
  QString suffix = allowedExtensions.isEmpty() ? QString() : allowedExtensions.front().toLower();
  return {.title = std::move(dialogTitle),
          .suggestedName = std::move(suggestedFileName),
          .allowedExtensions = std::move(allowedExtensions),
          .defaultSuffix = std::move(suffix)};
}

} // namespace

QCoro::Task<std::optional<QString>> exportCsv(SaveFileDialog &dialog, QString csvText,
                                              QString dialogTitle, QString suggestedFileName) {
  QByteArray bytes = csvText.toUtf8();
  co_return co_await saveThroughDialog(
      dialog,
      requestFor({QStringLiteral("csv")}, std::move(dialogTitle), std::move(suggestedFileName)),
      [bytes](QString path) { return writeBytes(std::move(path), bytes); });
}

QCoro::Task<std::optional<QString>> saveBytes(SaveFileDialog &dialog, QStringList allowedExtensions,
                                              QByteArray bytes, QString dialogTitle,
                                              QString suggestedFileName) {
  co_return co_await saveThroughDialog(
      dialog,
      requestFor(std::move(allowedExtensions), std::move(dialogTitle),
                 std::move(suggestedFileName)),
      [bytes](QString path) { return writeBytes(std::move(path), bytes); });
}

QCoro::Task<std::optional<QString>>
saveWrittenFile(SaveFileDialog &dialog, QStringList allowedExtensions, QString dialogTitle,
                QString suggestedFileName, std::function<QCoro::Task<void>(QString path)> write) {
  co_return co_await saveThroughDialog(dialog,
                                       requestFor(std::move(allowedExtensions),
                                                  std::move(dialogTitle),
                                                  std::move(suggestedFileName)),
                                       std::move(write));
}

} // namespace tavrin
