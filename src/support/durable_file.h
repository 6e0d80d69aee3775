// Writing a whole file so that a reader sees either the old file or the complete new one.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

namespace tavrin {

// Who may read a file written by `writeFileDurably`.
enum class FileAccess {
  Default,   // as an earlier file of the name had it, else as the umask allows
  OwnerOnly, // 0600 whatever the umask
};

// Writes `bytes` to a temporary file beside `path`, flushes it to disk, renames it over `path`
// and flushes the folder; a failure at any step leaves an earlier file of that name untouched.
// The folder must exist. Returns the error text, none on success. Blocks: call it from a worker
// thread.
std::optional<QString> writeFileDurably(QByteArrayView bytes, const QString &path,
                                        FileAccess access = FileAccess::Default);
// Writes the whole of `bytes` onto `device`. Throws std::runtime_error saying why when it takes
// fewer (a full disk, a file size limit).
void writeAll(QIODevice &device, QByteArrayView bytes);

// The same as above with the content written by `fill` as it goes, so a large file is never whole
// in memory. An exception from `fill` drops the temporary file; its message is the error returned.
std::optional<QString> writeFileDurably(const QString &path,
                                        const std::function<void(QIODevice &)> &fill,
                                        FileAccess access = FileAccess::Default);

} // namespace tavrin
