// Writing a whole file so that a reader sees either the old file or the complete new one.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavrin {

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and renames it over
// `path`; a failure at any step leaves an earlier file of that name untouched. The folder must
// exist. Returns the error text, none on success. Blocks: call it from a worker thread.
std::optional<QString> writeFileDurably(const QByteArray &bytes, const QString &path);

} // namespace tavrin
