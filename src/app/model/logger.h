// Categorised diagnostic lines: a fixed table says which categories print; nothing is shown to
// the user.
#pragma once

#include <QString>

#include <optional>

namespace tavrin::Logger {

// Whether lines of `category` print; false for a category the table does not know.
bool isEnabled(const QString &category);

// "[tag] message" ("[category] message" without a tag) when the category is enabled, else none.
std::optional<QString> line(const QString &category, const QString &message,
                            const QString &tag = {});

// Prints `line` to the debug output when there is one.
void log(const QString &category, const QString &message, const QString &tag = {});

} // namespace tavrin::Logger
