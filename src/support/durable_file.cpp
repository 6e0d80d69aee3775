#include "support/durable_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace tavrin {

void writeAll(QIODevice &device, QByteArrayView bytes) {
  const qint64 written = device.write(bytes.data(), bytes.size());
  if (written == bytes.size())
    return;
  // A file that may grow no more takes part of a write without reporting an error.
  const QString reason =
      written < 0 ? device.errorString() : QStringLiteral("the disk is full or the file too large");
  throw std::runtime_error(reason.toStdString());
}

std::optional<QString> writeFileDurably(QByteArrayView bytes, const QString &path,
                                        FileAccess access) {
  return writeFileDurably(
      path, [bytes](QIODevice &file) { writeAll(file, bytes); }, access);
}

std::optional<QString> writeFileDurably(const QString &path,
                                        const std::function<void(QIODevice &)> &fill,
                                        FileAccess access) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return file.errorString();
  // Before any byte is written, so no other user may open the file while it fills.
  if (access == FileAccess::OwnerOnly &&
      !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  try {
    fill(file);
  } catch (const std::exception &error) {
    file.cancelWriting();
    return QString::fromUtf8(error.what());
  }
  if (file.error() != QFileDevice::NoError) {
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  // Flushes to the device, then renames over any earlier file of the name.
  if (!file.commit())
    return file.errorString();
  // The rename lives in the folder: flush it too, so a file reported saved survives power loss.
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return QString::fromLocal8Bit(std::strerror(errno));
  const bool synced = ::fsync(fd) == 0;
  const int syncError = errno;
  ::close(fd);
  if (!synced)
    return QString::fromLocal8Bit(std::strerror(syncError));
  return std::nullopt;
}

} // namespace tavrin
