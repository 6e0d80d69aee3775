#include "export/model/file_savers.h"

#include "support/durable_file.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

namespace tavrin {

namespace {

// The folders are made first; the file is replaced only once every byte is on disk, so a failed
// write keeps the old one. Returns the error text, empty on success.
QString writeWhole(const QString &path, const QByteArray &bytes) {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath()))
    return QStringLiteral("Could not create the folder %1").arg(info.absolutePath());
  return writeFileDurably(bytes, path).value_or(QString());
}

QString withExtension(const QString &path, const QString &extension) {
  const QString suffix = u'.' + extension.toLower();
  return path.toLower().endsWith(suffix) ? path : path + suffix;
}

// Asks for a path and writes `bytes` there, `extension` (if any) added when missing.
QCoro::Task<std::optional<QString>> saveThroughDialog(SaveFileDialog &dialog,
                                                      SaveFileRequest request, QByteArray bytes) {
  QString extension = request.defaultSuffix;
  std::optional<QString> chosen = co_await dialog.chooseSavePath(std::move(request));
  if (!chosen)
    co_return std::nullopt;
  // Some dialogs ignore the default suffix.
  QString path = extension.isEmpty() ? *chosen : withExtension(*chosen, extension);
  QString error = co_await QtConcurrent::run(writeWhole, path, bytes);
  if (!error.isEmpty())
    throw FileSaveError(QStringLiteral("Could not save %1: %2").arg(path, error).toStdString());
  co_return path;
}

} // namespace

QCoro::Task<std::optional<QString>> exportCsv(SaveFileDialog &dialog, QString csvText,
                                              QString dialogTitle, QString suggestedFileName) {
  QString csv = QStringLiteral("csv");
  co_return co_await saveThroughDialog(dialog,
                                       {.title = std::move(dialogTitle),
                                        .suggestedName = std::move(suggestedFileName),
                                        .allowedExtensions = {csv},
                                        .defaultSuffix = csv},
                                       csvText.toUtf8());
}

QCoro::Task<std::optional<QString>> saveBytes(SaveFileDialog &dialog, QStringList allowedExtensions,
                                              QByteArray bytes, QString dialogTitle,
                                              QString suggestedFileName) {
  QString suffix = allowedExtensions.isEmpty() ? QString() : allowedExtensions.front().toLower();
  co_return co_await saveThroughDialog(dialog,
                                       {.title = std::move(dialogTitle),
                                        .suggestedName = std::move(suggestedFileName),
                                        .allowedExtensions = std::move(allowedExtensions),
                                        .defaultSuffix = std::move(suffix)},
                                       std::move(bytes));
}

} // namespace tavrin
