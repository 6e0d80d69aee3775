#include "support/durable_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tavrin {

std::optional<QString> writeFileDurably(const QByteArray &bytes, const QString &path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return file.errorString();
  if (file.write(bytes) != bytes.size()) {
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
