// What the user reads of a failure.
#include "projects/model/error_text.h"

#include "cloud/cloud_exception.h"
#include "sync/versioned_sync_api.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavrin {
namespace {

// A failure that carries a message shows it alone, without the code or plugin name passed beside
// it; a sync failure with an empty message gets a text chosen by its reason.
TEST(UserMessageTest, TheCloudsMessageNeverTheExceptionsDump) {
  using R = VersionedSyncErrorReason;
  const struct {
    // An exception_ptr can hold a thrown value of any type, so one table mixes cloud, sync and
    // standard exceptions with an int, which has no message and reads "Unknown error".
    std::exception_ptr error;
    const char *shown;
  } cases[] = {
      {std::make_exception_ptr(VersionedSyncException(R::unauthorized, "Permission denied.",
                                                      "permission-denied")),
       "Permission denied."},
      {std::make_exception_ptr(VersionedSyncException(R::notFound, {}, "not-found")),
       "It no longer exists on the server"},
      {std::make_exception_ptr(VersionedSyncException(R::unknown, {})),
       "The server could not make the change"},
      {std::make_exception_ptr(CloudException("cloud_functions", "internal", "Server error.")),
       "Server error."},
      {std::make_exception_ptr(std::runtime_error("Disk full")), "Disk full"},
      {std::make_exception_ptr(42), "Unknown error"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(userMessageOf(c.error), c.shown);
}

} // namespace
} // namespace tavrin
