// The text of a failure as the projects screens and traces show it.
#pragma once

#include <QString>

#include <exception>

namespace tavrin {

// The message of the exception `error` holds; "Unknown error" for one that is not a
// std::exception.
QString errorTextOf(const std::exception_ptr &error);

} // namespace tavrin
