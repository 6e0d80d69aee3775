// The categorised logger: each of its category names stands for one of the application's
// logging categories, whose debug lines QT_LOGGING_RULES switches on and off (only "SYNC" is on
// by default). Nothing is shown to the user.
#pragma once

#include <QString>

#include <optional>

namespace tavrin::Logger {

// Whether lines of `category` print; false for a category the table does not know.
bool isEnabled(const QString &category);

// "[tag] message" ("[category] message" without a tag) when the category is enabled, else none.
std::optional<QString> line(const QString &category, const QString &message,
                            const QString &tag = {});

// Prints `line` as a debug line of the category's logging category.
void log(const QString &category, const QString &message, const QString &tag = {});

} // namespace tavrin::Logger
