// The start-up of sync as the window hears it: what the engine tells passes on in words.
#include "app/model/sync_startup.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(SyncStartupTest, EditsOfMeasurementsDeletedElsewhereAreToldByName) {
  const struct {
    QStringList names;
    const char *text;
  } cases[] = {
      {{"Room Tab"}, "\"Room Tab\" was deleted on another device, so your change to it was not kept."},
      {{"Room Tab", "Area"},
       "\"Room Tab\" and \"Area\" were deleted on another device, so your changes to them were "
       "not kept."},
      {{"A", "B", "C"},
       "\"A\", \"B\" and \"C\" were deleted on another device, so your changes to them were not "
       "kept."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(AppSyncStartup::deletedElsewhereText(c.names), c.text);
}

} // namespace
} // namespace tavrin
