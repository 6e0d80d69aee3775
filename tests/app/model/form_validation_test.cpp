/*
 * Checks the form validators and the local file test. A validator returns a message when the input
 * is refused and nothing when it is accepted, so the table calls them while it is built and one
 * loop compares the messages.
 */
#include "app/model/form_validation.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace FormValidation;

TEST(FormValidationTest, Validators) {
  struct Case {
    std::optional<QString> message;
    const char *expected; // "" when valid
  };
  // Absent and empty differ for an email: no value passes, an empty string fails. Spaces around an
  // address are ignored. Phone numbers may contain spaces but not hyphens; 9 digits are too few
  // and 16 too many, while blank input passes. For checkEmpty a single space already counts as
  // content.
  const Case cases[] = {
      {validateEmail(std::nullopt), ""},
      {validateEmail(QString()), "Invalid email address"},
      {validateEmail(QString(" ann@example.com ")), ""},
      {validateEmail(QString("ann.b@sub.example.co")), ""},
      {validateEmail(QString("\"a b\"@example.com")), ""},
      {validateEmail(QString("ann@[192.168.0.1]")), ""},
      {validateEmail(QString("ann@example")), "Invalid email address"},
      {validateEmail(QString("ann..b@example.com")), "Invalid email address"},
      {validateEmail(QString("ann@example.c")), "Invalid email address"},
      {validatePassword("1234567"), "Password has at least 8 characters"},
      {validatePassword("12345678"), ""},
      {confirmPasswordValidation("abc", "abc"), ""},
      {confirmPasswordValidation("abc", "abd"), "Password doesn't match"},
      {validatePhoneNumber(QString("+1 555 123 4567")), ""},
      {validatePhoneNumber(QString("555-123-4567")), "Please enter valid mobile number"},
      {validatePhoneNumber(QString("123456789")), "Please enter valid mobile number"},
      {validatePhoneNumber(QString("1234567890123456")), "Please enter valid mobile number"},
      {validatePhoneNumber(QString("   ")), ""},
      {validatePhoneNumber(std::nullopt), ""},
      {checkEmpty(std::nullopt), "This field cannot be empty"},
      {checkEmpty(QString()), "This field cannot be empty"},
      {checkEmpty(QString(" ")), ""},
  };
  int row = 0;
  for (const Case &c : cases) {
    // The row number identifies a failing case, since the input itself is not kept.
    EXPECT_EQ(c.message.value_or(""), c.expected) << "row " << row;
    ++row;
  }
}

TEST(FormValidationTest, LocalFileExists) {
  QTemporaryDir dir;
  QFile file(dir.filePath("a.png"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The file stays empty: existence counts, not size. A directory does not count as a file.
  file.close();
  EXPECT_TRUE(localFileExists(file.fileName()));
  EXPECT_FALSE(localFileExists(dir.filePath("missing.png")));
  EXPECT_FALSE(localFileExists(dir.path()));
  EXPECT_FALSE(localFileExists(""));
}

} // namespace
} // namespace tavrin
