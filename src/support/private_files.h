// Folders and files only their owner may read: folders 0700 and files 0600 whatever the umask.
// Whole files are written by `writeFileDurably` (support/durable_file.h).
#pragma once

#include <filesystem>

namespace tavrin {

// Creates the folder (and missing parents) and makes it 0700.
void makePrivateFolder(const std::filesystem::path &folder);

// Creates `file` empty when missing and makes it 0600 (SQLite gives its journal files the mode of
// the database file, so a database opened on it stays private). Throws std::runtime_error.
void makePrivateFile(const std::filesystem::path &file);

} // namespace tavrin
