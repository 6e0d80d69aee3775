// Keys written from values: equal values give equal keys and digests; values that only look
// alike when run together do not.
#include "support/key_writer.h"
#include "support/shared_value.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavrin {
namespace {

// The writer fills the string it was given, so the digest is taken only after the callback has
// written everything.
QString digestOf(const std::function<void(KeyWriter &)> &write) {
  std::string bytes;
  KeyWriter key(bytes);
  write(key);
  return keyDigest(bytes);
}

TEST(KeyWriter, DigestsTellWrittenValuesApart) {
  struct Case {
    const char *what;
    std::function<void(KeyWriter &)> left, right;
    bool equal;
  };
  // Each pair isolates one thing the key must record. "ab" then "c" and "a" then "bc" both run
  // together as "abc", so the boundary between texts has to count. The two point cases hold the
  // same four numbers in the same order and differ only in where the first list ends. 0.0 and -0.0
  // compare equal in C++, yet their keys must differ.
  const Case cases[] = {
      {"same texts", [](KeyWriter &k) { k.putText("ab"); }, [](KeyWriter &k) { k.putText("ab"); },
       true},
      {"texts run together",
       [](KeyWriter &k) { k.putText("ab"), k.putText("c"); },
       [](KeyWriter &k) { k.putText("a"), k.putText("bc"); }, false},
      {"absent or zero", [](KeyWriter &k) { k.putOptional(std::optional<double>()); },
       [](KeyWriter &k) { k.putOptional(std::optional<double>(0)); }, false},
      {"signed zero", [](KeyWriter &k) { k.put(0.0); }, [](KeyWriter &k) { k.put(-0.0); }, false},
      {"points moved across lists",
       [](KeyWriter &k) { k.putPoints({{1, 2}, {3, 4}}), k.putPoints({}); },
       [](KeyWriter &k) { k.putPoints({{1, 2}}), k.putPoints({{3, 4}}); }, false},
      {"equal points", [](KeyWriter &k) { k.putPoints({{1, 2}}); },
       [](KeyWriter &k) { k.putPoints({{1, 2}}); }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(digestOf(c.left) == digestOf(c.right), c.equal);
  }
  // A key with nothing written still has a digest of the full 32 characters.
  EXPECT_EQ(digestOf([](KeyWriter &) {}).size(), 32);
}

TEST(Shared, CopiesShareOneValueAndCompareByValue) {
  const Shared<std::vector<int>> first(std::vector{1, 2});
  const Shared<std::vector<int>> copy = first;
  // The same address shows that the copy refers to the first one's vector and did not duplicate
  // it.
  EXPECT_EQ(&*copy, &*first);
  // This one is built separately, so equality here has to come from the contents, not the address.
  EXPECT_EQ(Shared<std::vector<int>>(std::vector{1, 2}), first);
  EXPECT_NE(Shared<std::vector<int>>(std::vector{2}), first);
  // An empty holder differs from any filled one, equals another empty one and tests as false.
  EXPECT_NE(Shared<std::vector<int>>(), first);
  EXPECT_EQ(Shared<std::vector<int>>(), Shared<std::vector<int>>());
  EXPECT_FALSE(Shared<std::vector<int>>());
}

} // namespace
} // namespace tavrin
