// Files only their owner may read: folders 0700 and files 0600 whatever the umask, and writes
// that reach the disk before they are reported done.
#pragma once

#include <filesystem>
#include <string_view>

namespace tavrin {

// Creates the folder (and missing parents) and makes it 0700.
void makePrivateFolder(const std::filesystem::path &folder);

// Creates `file` empty when missing and makes it 0600 (SQLite gives its journal files the mode of
// the database file, so a database opened on it stays private).
void makePrivateFile(const std::filesystem::path &file);

// Writes `bytes` as a new file of mode 0600; an existing file is an error. With `durable`, the
// data and then the folder entry are flushed to the disk before it returns. Throws
// std::runtime_error; a file it could not write completely is removed.
void writePrivateFile(const std::filesystem::path &file, std::string_view bytes, bool durable);

} // namespace tavrin
