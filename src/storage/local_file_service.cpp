/*
 * Stores files in one flat directory, where the file name alone carries the id, page number and
 * extension. Saving builds a checked name and hands it to write, which does the disk work on a
 * thread pool and returns the path. Lookup and removal match those names and parse them back, so
 * the name builders, the patterns and rasterNumberOf must agree on one format.
 */
#include "storage/local_file_service.h"

#include "storage/local_database_provider.h"
#include "support/durable_file.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent>

#include <optional>

namespace tavrin {

namespace {

// Ids become part of a file name: only characters that cannot reach another directory.
void checkSafe(const QString &id, const QString &extension) {
  static const QRegularExpression safeId(QStringLiteral("^[A-Za-z0-9_-]+$"));
  static const QRegularExpression safeExt(QStringLiteral("^[a-z0-9.]+$"));
  if (!safeId.match(id).hasMatch())
    throw FileWriteError("unsafe file id \"" + id.toStdString() + "\"");
  if (!safeExt.match(extension).hasMatch())
    throw FileWriteError("unsafe file extension \"" + extension.toStdString() + "\"");
}

} // namespace

// An empty function, the header's default, is replaced here because calling one would throw
// std::bad_function_call.
LocalFileService::LocalFileService(std::function<QString()> directory)
    : m_directory(directory ? std::move(directory) : applicationDataDirectory) {}

// Trimming comes before the dot is dropped, so " .JPEG " becomes "jpeg" and then "jpg". A lone "."
// ends up empty and gives the fallback, which is returned as passed, not normalised.
QString LocalFileService::normExt(const QString &extension, const QString &fallback) {
  QString ext = extension.trimmed().toLower();
  if (ext.startsWith(QLatin1Char('.')))
    ext.remove(0, 1);
  if (ext.isEmpty())
    return fallback;
  if (ext == QLatin1String("jpeg"))
    return QStringLiteral("jpg");
  return ext;
}

QString LocalFileService::originalFileName(const QString &id, const QString &extension) {
  const QString ext = normExt(extension, QStringLiteral("pdf"));
  // The check sees the normalised extension, so ".PDF" passes as "pdf" although the pattern has no
  // capitals.
  checkSafe(id, ext);
  return QStringLiteral("original_%1.%2").arg(id, ext);
}

QString LocalFileService::rasterFileName(const QString &id, int64_t pageIndex,
                                         const QString &extension) {
  const QString ext = normExt(extension, QStringLiteral("png"));
  checkSafe(id, ext);
  if (pageIndex < 0)
    throw FileWriteError("negative page index");
  // Padding fills up to four digits and does not cut: 7 gives "0007", 12345 stays "12345".
  return QStringLiteral("page_%1_%2.%3")
      .arg(id, QString::number(pageIndex).rightJustified(4, QLatin1Char('0')), ext);
}

std::optional<int64_t> LocalFileService::rasterNumberOf(const QString &path, const QString &id) {
  const QString prefix = QStringLiteral("page_%1_").arg(id);
  const QString name = QFileInfo(path).completeBaseName();
  if (id.isEmpty() || !name.startsWith(prefix))
    return std::nullopt;
  bool ok = false;
  // Everything after the prefix must form one number. For id "a", "page_a_0007.png" gives 7, while
  // "page_a_b_0007.png" leaves "b_0007" and gives none.
  const int64_t number = name.mid(prefix.size()).toLongLong(&ok);
  return ok && number >= 0 ? std::optional<int64_t>(number) : std::nullopt;
}

// Only the stem of the built name is used, so "png" is a filler and "page_a_0003.*" also finds a
// jpg. With 3 and 4 taken, a search from 3 answers 5. Nothing is reserved: the number is free only
// until a file is written under it.
int64_t LocalFileService::nextFreeRasterNumber(const QString &id, int64_t from) const {
  const QDir directory(m_directory());
  int64_t number = std::max<int64_t>(from, 0);
  while (
      !directory
           .entryList({rasterFileName(id, number, QStringLiteral("png")).section('.', 0, 0) + ".*"},
                      QDir::Files)
           .isEmpty())
    ++number;
  return number;
}

int LocalFileService::removeProjectFiles(const QString &id) const {
  // The id is checked as a write would check it before it becomes a name pattern.
  originalFileName(id, QStringLiteral("pdf"));
  const QDir directory(m_directory());
  int removed = 0;
  const QStringList patterns{QStringLiteral("original_%1.*").arg(id),
                             QStringLiteral("page_%1_*.*").arg(id)};
  for (const QString &name : directory.entryList(patterns, QDir::Files)) {
    // "page_<id>_*" also matches the images of a project whose id starts with "<id>_".
    if (name.startsWith(QLatin1String("page_")) && !rasterNumberOf(name, id))
      continue;
    removed += removeFile(directory.filePath(name)) ? 1 : 0;
  }
  return removed;
}

bool LocalFileService::removeFile(const QString &path) const {
  static const QRegularExpression ownName(
      QStringLiteral("^(original_[A-Za-z0-9_-]+|page_[A-Za-z0-9_-]+_[0-9]+)\\.[a-z0-9]+$"));
  const QFileInfo file(path);
  if (path.isEmpty() || !ownName.match(file.fileName()).hasMatch() ||
      file.absoluteDir() != QDir(m_directory()))
    return false;
  return QFile::remove(file.absoluteFilePath());
}

QCoro::Task<QString> LocalFileService::saveOriginal(QByteArray bytes, QString extension,
                                                    QString id) const {
  co_return co_await write(std::move(bytes), originalFileName(id, extension));
}

QCoro::Task<QString> LocalFileService::saveRaster(QByteArray bytes, QString extension,
                                                  int64_t pageIndex, QString id) const {
  co_return co_await write(std::move(bytes), rasterFileName(id, pageIndex, extension));
}

QCoro::Task<QString> LocalFileService::write(QByteArray bytes, QString name) const {
  // No const locals around co_await: GCC 12 can destroy them too early.
  QString directory = m_directory();
  if (!QDir().mkpath(directory))
    throw FileWriteError("cannot create " + directory.toStdString());
  QString path = QDir(directory).filePath(name);
  // The lambda holds its own path and a shared reference to the byte buffer, so the worker does
  // not depend on this frame. Failure comes back as a value: an empty optional means the file was
  // written.
  QFuture<std::optional<QString>> writing =
      QtConcurrent::run([bytes, path] { return writeFileDurably(bytes, path); });
  std::optional<QString> error = co_await writing;
  if (error)
    throw FileWriteError("cannot write " + path.toStdString() + ": " + error->toStdString());
  co_return path;
}

} // namespace tavrin
