// The text of a failure as the projects screens and traces show it.
#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace tavrin {

// The message of the exception `error` holds; "Unknown error" for one that is not a
// std::exception.
QString errorTextOf(const std::exception_ptr &error);
// What the user reads of a failure: the message the cloud gave, never the exception's dump; a
// short sentence for a versioned refusal that came without one.
QString userMessageOf(const std::exception_ptr &error);
// The whole message for a write refused because its project, page or measurements were deleted
// on another device; none for any other failure.
std::optional<QString> deletedElsewhereMessage(const std::exception_ptr &error);

} // namespace tavrin
