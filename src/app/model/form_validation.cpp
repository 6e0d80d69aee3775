/*
 * Independent checks that keep no state between calls; the form validators judge only their
 * arguments, while localFileExists asks the file system.
 */
#include "app/model/form_validation.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace tavrin::FormValidation {

std::optional<QString> validateEmail(const std::optional<QString> &value) {
  static const QRegularExpression pattern(
      R"(^(([^<>()\[\]\\.,;:\s@"]+(\.[^<>()\[\]\\.,;:\s@"]+)*)|(".+"))@)"
      R"(((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,}))$)");
  // An absent value passes, but an empty string fails. Surrounding spaces are ignored here, so a
  // caller that stores the value must trim it itself.
  if (!value || pattern.match(value->trimmed()).hasMatch())
    return std::nullopt;
  return QString("Invalid email address");
}

std::optional<QString> validatePassword(const QString &value) {
  // Counts UTF-16 units without trimming, so spaces count too.
  if (value.size() >= 8)
    return std::nullopt;
  return QString("Password has at least 8 characters");
}

std::optional<QString> confirmPasswordValidation(const QString &value, const QString &password) {
  if (value == password)
    return std::nullopt;
  return QString("Password doesn't match");
}

std::optional<QString> validatePhoneNumber(const std::optional<QString> &value) {
  static const QRegularExpression pattern(R"(^\+?[0-9]{10,15}$)");
  if (!value || value->trimmed().isEmpty())
    return std::nullopt;
  QString digits = *value;
  // "+12 345 678 90" becomes "+1234567890", ten digits, and passes; a dash left in fails.
  digits.remove(' ');
  if (pattern.match(digits).hasMatch())
    return std::nullopt;
  return QString("Please enter valid mobile number");
}

std::optional<QString> checkEmpty(const std::optional<QString> &value) {
  // Text of spaces alone counts as filled.
  if (value && !value->isEmpty())
    return std::nullopt;
  return QString("This field cannot be empty");
}

} // namespace tavrin::FormValidation

namespace tavrin {

bool localFileExists(const QString &path) {
  // A directory at the path gives false.
  return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace tavrin
