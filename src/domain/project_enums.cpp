/*
 * Converts project statuses and file types to and from text through small tables indexed by enum
 * value. Names serve parsing and display texts serve output, and the two differ only in case, so
 * parsing accepts both.
 */
#include "domain/project_enums.h"

#include <array>
#include <cstddef>

namespace tavrin {

namespace {

// Each table must list its texts in the order of the enumerators, and a new enumerator needs an
// entry in both of its tables.
constexpr std::array kStatusNames{"ongoing", "completed"};
constexpr std::array kStatusTexts{"Ongoing", "Completed"};
constexpr std::array kFileTypeNames{"image", "pdf", "tiff"};
constexpr std::array kFileTypeTexts{"Image", "PDF", "TIFF"};

template <typename E, std::size_t N> QString textOf(const std::array<const char *, N> &texts, E e) {
  // The checked access throws std::out_of_range for an enum value beyond the table.
  return QString::fromLatin1(texts.at(static_cast<std::size_t>(e)));
}

// Index of the name equal to `text` ignoring case; 0, the default value, when none is.
template <std::size_t N>
std::size_t indexOfName(const std::array<const char *, N> &names, const QString &text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (text.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
      return i;
  }
  return 0;
}

} // namespace

QString projectStatusName(ProjectStatus status) { return textOf(kStatusNames, status); }

QString projectStatusDisplayText(ProjectStatus status) { return textOf(kStatusTexts, status); }

ProjectStatus projectStatusFromString(const QString &text) {
  // The index found is the enum value itself: "Completed" matches entry 1 and gives completed,
  // while "paused" matches nothing and gives 0, ongoing.
  return static_cast<ProjectStatus>(indexOfName(kStatusNames, text));
}

QString projectFileTypeName(ProjectFileType type) { return textOf(kFileTypeNames, type); }

QString projectFileTypeDisplayText(ProjectFileType type) { return textOf(kFileTypeTexts, type); }

ProjectFileType projectFileTypeFromString(const QString &text) {
  return static_cast<ProjectFileType>(indexOfName(kFileTypeNames, text));
}

} // namespace tavrin
