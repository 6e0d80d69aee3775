// Writing a whole file so that a reader sees either the old file or the complete new one.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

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

} // namespace tavrin
