/*
 * Checks percent-encoding of URI components in both directions, and the form and uniqueness of
 * generated UUIDs.
 */
#include "support/uri_encoding.h"
#include "support/uuid.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>

using namespace tavrin;

TEST(UriEncoding, EncodesAndDecodes) {
  struct Case {
    QString plain;
    QString encoded;
  };
  const Case cases[] = {
      {"abcXYZ019-_.!~*'()", "abcXYZ019-_.!~*'()"},
      {"a:b#c", "a%3Ab%23c"},
      {"a b/c?d&e=f%", "a%20b%2Fc%3Fd%26e%3Df%25"},
      {QString::fromUtf8("é€"), "%C3%A9%E2%82%AC"},
      {QString::fromUtf8("😀"), "%F0%9F%98%80"},
      {"", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(encodeUriComponent(c.plain), c.encoded) << c.plain.toStdString();
    EXPECT_EQ(decodeUriComponent(c.encoded), c.plain) << c.encoded.toStdString();
  }
  // Lowercase hex is accepted but not written, so this case cannot go in the two-way table.
  EXPECT_EQ(decodeUriComponent("%c3%a9"), QString::fromUtf8("é"));
  // Besides broken escapes, these include bytes that are not valid UTF-8: a sequence cut short, a
  // wrong second byte and an encoded surrogate.
  for (const char *bad : {"%", "%4", "%zz", "%C3", "%FF", "%C3%28", "%ED%A0%80"})
    EXPECT_THROW(decodeUriComponent(bad), std::invalid_argument) << bad;
}

TEST(Uuid, IsRandomVersion4) {
  const QRegularExpression form(
      "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<QString> seen;
  for (int i = 0; i < 100; ++i) {
    const QString id = uuidV4();
    EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
    seen.insert(id);
  }
  // The set drops duplicates, so 100 entries mean 100 different ids.
  EXPECT_EQ(seen.size(), 100u);
}
