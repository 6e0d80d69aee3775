// The words that tell a user their edit was not kept because what it changed was deleted on
// another device.
#include "sync/deleted_elsewhere.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(DeletedElsewhereTest, EditsOfMeasurementsDeletedElsewhereAreToldByName) {
  const struct {
    QStringList names;
    const char *text;
  } cases[] = {
      {{"Room Tab"},
       "\"Room Tab\" was deleted on another device, so your change to it was not kept."},
      {{"Room Tab", "Area"},
       "\"Room Tab\" and \"Area\" were deleted on another device, so your changes to them were "
       "not kept."},
      {{"A", "B", "C"},
       "\"A\", \"B\" and \"C\" were deleted on another device, so your changes to them were not "
       "kept."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(measurementsDeletedElsewhereText(c.names), c.text);
}

} // namespace
} // namespace tavrin
