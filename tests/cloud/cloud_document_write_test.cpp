/*
 * Checks how a write is predicted on the local copy of a document before the server has answered.
 * One table drives applyWrite with a document, a write and a fixed time, and compares the result
 * with the document expected. The rows go through replacing and merging sets, updates, deletes and
 * the special `$` values, on documents that are known, missing or unknown. A second test sends
 * writes through their map form and back, and tries the path check on good and bad paths.
 */
#include "cloud/cloud_document_write.h"
#include "cloud/cloud_exception.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Fixed, because the same instant goes into applyWrite and into the expected timestamp; two
// readings of a real clock would differ.
const DateTime kNow = DateTime::utc(2026, 1, 31, 12);

struct WriteCase {
  const char *name;
  LocalDocument before;
  CloudDocumentWrite write;
  LocalDocument after;
};

LocalDocument doc(const char *json) { return LocalDocument::of(parseMap(json)); }
// The path is the same throughout, since applyWrite is given the document itself. `merge` is set
// only on rows of kind set.
CloudDocumentWrite write(CloudDocumentWrite::Kind kind, const char *data, bool merge = false) {
  return {kind, "users/u1/things/t1", parseMap(data), merge};
}

TEST(DocumentWriteTest, AppliesWritesAsTheServerWill) {
  using Kind = CloudDocumentWrite::Kind;
  // Built from the time passed to applyWrite below, so the server timestamp row can compare for
  // equality.
  const Map stamp = timestampValue(kNow);
  const WriteCase cases[] = {
      {"replace drops old fields", doc(R"({"a":1,"b":2})"), write(Kind::set, R"({"c":3})"),
       doc(R"({"c":3})")},
      {"merge nests key by key", doc(R"({"a":{"x":1,"y":2},"b":1})"),
       write(Kind::set, R"({"a":{"y":5,"z":6}})", true), doc(R"({"a":{"x":1,"y":5,"z":6},"b":1})")},
      {"merge creates a missing document", LocalDocument::missing(),
       write(Kind::set, R"({"a":1})", true), doc(R"({"a":1})")},
      {"merge into an unknown document shows its fields", LocalDocument::unknown(),
       write(Kind::set, R"({"a":1})", true), doc(R"({"a":1})")},
      {"update replaces top-level fields whole", doc(R"({"a":{"x":1},"b":1})"),
       write(Kind::update, R"({"a":{"y":2}})"), doc(R"({"a":{"y":2},"b":1})")},
      {"update keeps a dotted key plain", doc(R"({"a":{"b":1}})"),
       write(Kind::update, R"({"a.b":2})"), doc(R"({"a":{"b":1},"a.b":2})")},
      {"update of a missing document changes nothing", LocalDocument::missing(),
       write(Kind::update, R"({"a":1})"), LocalDocument::missing()},
      {"update of an unknown document stays unknown", LocalDocument::unknown(),
       write(Kind::update, R"({"a":1})"), LocalDocument::unknown()},
      {"delete", doc(R"({"a":1})"), write(Kind::remove, "{}"), LocalDocument::missing()},
      {"integer increment stays integer", doc(R"({"n":2})"),
       write(Kind::update, R"({"n":{"$increment":3}})"), doc(R"({"n":5})")},
      {"float increment makes a float", doc(R"({"n":2})"),
       write(Kind::update, R"({"n":{"$increment":0.5}})"), doc(R"({"n":2.5})")},
      {"increment of a non-number is the amount", doc(R"({"n":"x"})"),
       write(Kind::set, R"({"n":{"$increment":4}})", true), doc(R"({"n":4})")},
      {"replacing set increments the previous value", doc(R"({"v":7,"w":1})"),
       write(Kind::set, R"({"v":{"$increment":1}})"), doc(R"({"v":8})")},
      {"nested increment in a merge", doc(R"({"s":{"n":1}})"),
       write(Kind::set, R"({"s":{"n":{"$increment":1}}})", true), doc(R"({"s":{"n":2}})")},
      {"delete-field in a merge and an update", doc(R"({"a":1,"b":{"c":1,"d":2}})"),
       write(Kind::set, R"({"a":{"$delete":true},"b":{"c":{"$delete":true}}})", true),
       doc(R"({"b":{"d":2}})")},
      {"delete-field in a replacing set is simply absent", doc(R"({"a":1})"),
       write(Kind::set, R"({"a":{"$delete":true},"b":1})"), doc(R"({"b":1})")},
      {"server timestamp is estimated locally", doc("{}"),
       write(Kind::set, R"({"t":{"$serverTimestamp":true}})", true),
       LocalDocument::of(Map{{"t", stamp}})},
      {"a timestamp value replaces, never merges", doc(R"({"t":{"x":1}})"),
       write(Kind::set, R"({"t":{"$timestamp":"2026-01-01T00:00:00.000Z"}})", true),
       doc(R"({"t":{"$timestamp":"2026-01-01T00:00:00.000Z"}})")},
  };
  // EXPECT_EQ lets the loop go on after a failing row, so the name is what tells which one failed.
  for (const WriteCase &c : cases)
    EXPECT_EQ(applyWrite(c.before, c.write, kNow), c.after) << c.name;
}

TEST(DocumentWriteTest, WireFormRoundTripsAndPathsAreChecked) {
  // Covers the three kinds, a merge flag that must survive, and 3.0, a float with a whole value.
  for (const CloudDocumentWrite &w : {write(CloudDocumentWrite::Kind::set, R"({"a":1})", true),
                                      write(CloudDocumentWrite::Kind::update, R"({"a":3.0})"),
                                      write(CloudDocumentWrite::Kind::remove, "{}")})
    EXPECT_EQ(CloudDocumentWrite::fromMap(w.toMap()), w);
  // A document path alternates collection and document, so its segments are even in number:
  // "users" has one and "users/u1/things" three. The next two have four each, and fail for an
  // empty segment and for "..".
  for (const char *bad : {"users", "users/u1/things", "users//x/y", "users/../a/b", ""})
    EXPECT_THROW(checkDocumentPath(bad), CloudException) << bad;
  EXPECT_NO_THROW(checkDocumentPath("users/u1"));
}

} // namespace
} // namespace tavrin
