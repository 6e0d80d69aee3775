// Why the local database cannot be used, in the kinds a user is told about.
#pragma once

#include <optional>

namespace tavrin {

enum class LocalDataProblem {
  damaged,      // the file or a part of it cannot be read
  newerVersion, // written by a newer version of the application: never touched
  diskFull,
  notWritable, // the file, its folder or the disk refuses writes
};

// The problem an SQLite result code (extended or not) stands for; none for other failures.
std::optional<LocalDataProblem> localDataProblemOf(int sqliteCode);

} // namespace tavrin
