// Flat files next to the local database: imported originals ("original_<id>.<ext>") and page
// images ("page_<id>_<0001>.<ext>"). Each file is written under a temporary name, flushed to
// the device and renamed into place, so a crash never leaves a partly written file.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tavrin {

// A file that could not be written (no directory, no space, no permission, unsafe name).
class FileWriteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class LocalFileService {
public:
  // `directory` is asked on every write; by default the application-data directory.
  explicit LocalFileService(std::function<QString()> directory = nullptr);

  // Writes an imported original; returns its full path. Throws FileWriteError.
  QCoro::Task<QString> saveOriginal(QByteArray bytes, QString extension, QString id) const;
  // Writes the image of page `pageIndex` (1-based); returns its full path.
  QCoro::Task<QString> saveRaster(QByteArray bytes, QString extension, int64_t pageIndex,
                                  QString id) const;

  // Trimmed, lower case, one leading "." dropped, `fallback` when empty, "jpeg" as "jpg".
  static QString normExt(const QString &extension, const QString &fallback);
  static QString originalFileName(const QString &id, const QString &extension);
  static QString rasterFileName(const QString &id, int64_t pageIndex, const QString &extension);
  // The page number of a path named as a page image of `id`; none for any other name.
  static std::optional<int64_t> rasterNumberOf(const QString &path, const QString &id);
  // The smallest page number from `from` up that no page image of `id` uses, whatever its
  // extension.
  int64_t nextFreeRasterNumber(const QString &id, int64_t from) const;

  // Removes the files of project `id`: its original and every page image. Answers how many
  // were removed.
  int removeProjectFiles(const QString &id) const;
  // Removes one original or page image of this store; a path outside it, or named otherwise, is
  // left alone. Answers whether a file was removed.
  bool removeFile(const QString &path) const;

private:
  QCoro::Task<QString> write(QByteArray bytes, QString name) const;

  std::function<QString()> m_directory;
};

} // namespace tavrin
