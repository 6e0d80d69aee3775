// Validators of the forms: none means valid, otherwise the message shown under the field.
#pragma once

#include <QString>

#include <optional>

namespace tavrin::FormValidation {

std::optional<QString> validateEmail(const std::optional<QString> &value);
std::optional<QString> validatePassword(const QString &value);
std::optional<QString> confirmPasswordValidation(const QString &value, const QString &password);
// Optional field: blank passes; spaces are ignored, nothing else is.
std::optional<QString> validatePhoneNumber(const std::optional<QString> &value);
std::optional<QString> checkEmpty(const std::optional<QString> &value);

} // namespace tavrin::FormValidation

namespace tavrin {
// Whether a file exists at `path`; false on any failure to tell.
bool localFileExists(const QString &path);
} // namespace tavrin
